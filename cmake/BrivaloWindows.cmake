# Windows resources for an executable: the application manifest (asInvoker, Windows 10 and
# later, long paths), the version information from the project version, and optionally the
# icon Explorer shows.
#   brivalo_windows_resources(TARGET DESCRIPTION text [ICON file])

function(brivalo_windows_resources target)
    if(NOT WIN32)
        return()
    endif()
    cmake_parse_arguments(ARG "" "DESCRIPTION;ICON" "" ${ARGN})
    set(BRIVALO_RC_NAME "${target}")
    set(BRIVALO_RC_DESCRIPTION "${ARG_DESCRIPTION}")
    set(parts ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH})
    if(PROJECT_VERSION_TWEAK STREQUAL "")
        list(APPEND parts 0)
    else()
        list(APPEND parts ${PROJECT_VERSION_TWEAK})
    endif()
    list(JOIN parts "." BRIVALO_RC_VERSION)
    list(JOIN parts "," BRIVALO_RC_VERSION_COMMAS)
    set(BRIVALO_RC_ICON "")
    if(ARG_ICON)
        set(BRIVALO_RC_ICON "IDI_ICON1 ICON \"${ARG_ICON}\"")
    endif()
    set(dir "${CMAKE_CURRENT_BINARY_DIR}/generated/windows")
    set(BRIVALO_RC_MANIFEST "${dir}/${target}.manifest")
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/app.manifest.in" "${BRIVALO_RC_MANIFEST}"
                   @ONLY)
    configure_file("${PROJECT_SOURCE_DIR}/cmake/windows/resources.rc.in" "${dir}/${target}.rc"
                   @ONLY)
    target_sources(${target} PRIVATE "${dir}/${target}.rc")
    # The resource compiler does not see that the .rc includes the manifest and the icon.
    set_property(SOURCE "${dir}/${target}.rc" APPEND PROPERTY OBJECT_DEPENDS
                 "${BRIVALO_RC_MANIFEST}" ${ARG_ICON})
endfunction()
