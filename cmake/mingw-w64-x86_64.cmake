# Cross-compiling for Windows x86-64 with Debian's MinGW-w64 (POSIX threads). Used for the
# MinGW Qt build and for Brivalo itself (scripts/windows).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(BRIVALO_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRIVALO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRIVALO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRIVALO_MINGW_TRIPLE}-windres)

# Programs come from the host; headers, libraries and CMake packages only from the MinGW sysroot
# and the prefixes passed in CMAKE_FIND_ROOT_PATH (the MinGW Qt, Brivalo's copy of nlohmann_json).
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${BRIVALO_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
