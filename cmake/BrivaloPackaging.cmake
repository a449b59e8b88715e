# The portable layout: brivalo, brivalo-check and media/ side by side in one folder, since
# Brivalo reads media/ and writes its result and runner beside its own executable.
#   cmake --install build --prefix DIR    that folder
#   cpack -G TGZ (Linux) or -G ZIP (Windows) in the build folder: the same folder as an archive
# On Windows the folder also holds what windeployqt would add: the Qt DLLs, the platform and
# icon plugins, and the MinGW runtime DLLs.

install(TARGETS brivalo brivalo-check RUNTIME DESTINATION .)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/media/" DESTINATION media)

if(WIN32)
    foreach(module Core Gui Widgets Concurrent)
        install(FILES "$<TARGET_FILE:Qt6::${module}>" DESTINATION .)
    endforeach()
    install(FILES "$<TARGET_FILE:Qt6::QWindowsIntegrationPlugin>" DESTINATION platforms)
    install(FILES "$<TARGET_FILE:Qt6::QICOPlugin>" DESTINATION imageformats)
    if(MINGW)
        foreach(dll libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
            execute_process(COMMAND "${CMAKE_CXX_COMPILER}" -print-file-name=${dll}
                            OUTPUT_VARIABLE dll_path OUTPUT_STRIP_TRAILING_WHITESPACE)
            if(NOT IS_ABSOLUTE "${dll_path}" OR NOT EXISTS "${dll_path}")
                message(FATAL_ERROR "The MinGW runtime ${dll} was not found")
            endif()
            install(FILES "${dll_path}" DESTINATION .)
        endforeach()
    endif()
endif()

set(CPACK_PACKAGE_NAME Brivalo)
set(CPACK_PACKAGE_VENDOR Brivalo)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME "Brivalo-${PROJECT_VERSION}-windows-x86_64")
else()
    set(CPACK_GENERATOR TGZ)
    set(CPACK_PACKAGE_FILE_NAME "Brivalo-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
