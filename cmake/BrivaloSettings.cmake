# Compile settings shared by every Brivalo target, and the build-time default password.

add_library(brivalo_settings INTERFACE)
target_compile_features(brivalo_settings INTERFACE cxx_std_20)
# No implicit conversions out of JSON values: they are ambiguous next to Qt's own overloads
# (QDebug's operator<< for Windows' MSG, among others).
target_compile_definitions(brivalo_settings INTERFACE
    QT_NO_CAST_FROM_ASCII QT_NO_CAST_TO_ASCII JSON_USE_IMPLICIT_CONVERSIONS=0)
# Windows headers without the min/max macros and the rarely used APIs, for every target.
if(WIN32)
    target_compile_definitions(brivalo_settings INTERFACE NOMINMAX WIN32_LEAN_AND_MEAN)
endif()
if(MSVC)
    target_compile_options(brivalo_settings INTERFACE /W4 /utf-8)
else()
    target_compile_options(brivalo_settings INTERFACE -Wall -Wextra -Wpedantic)
endif()

# The log scanner's SSE2 kernels; OFF builds it with the plain loops alone.
option(BRIVALO_SIMD "Build the log scanner with its SIMD kernels" ON)
if(NOT BRIVALO_SIMD)
    target_compile_definitions(brivalo_settings INTERFACE BRIVALO_SCALAR_SCAN)
endif()

option(BRIVALO_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(BRIVALO_SANITIZE)
    target_compile_options(brivalo_settings INTERFACE
        -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    target_link_options(brivalo_settings INTERFACE -fsanitize=address,undefined)
endif()

# libFuzzer targets under fuzz/ (clang only; scripts/fuzz builds and runs them). Everything is
# built with coverage instrumentation and the sanitizers so that the fuzzer sees into the core.
option(BRIVALO_FUZZ "Build the libFuzzer targets in fuzz/ instead of their replays" OFF)
if(BRIVALO_FUZZ)
    if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message(FATAL_ERROR "BRIVALO_FUZZ needs clang (CXX=clang++)")
    endif()
    target_compile_options(brivalo_settings INTERFACE
        -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined)
    target_link_options(brivalo_settings INTERFACE -fsanitize=address,undefined)
endif()

# The default password opens a fresh installation and is the only one recovery accepts.
# Only its SHA-256 digest is compiled in.
set(BRIVALO_DEFAULT_PASSWORD "Brivalo2026Default01" CACHE STRING
    "Default password of a fresh installation: 20 letters and digits")
if(NOT BRIVALO_DEFAULT_PASSWORD MATCHES "^[A-Za-z0-9]+$")
    message(FATAL_ERROR "BRIVALO_DEFAULT_PASSWORD must consist of letters and digits only")
endif()
string(LENGTH "${BRIVALO_DEFAULT_PASSWORD}" _brivalo_pw_length)
if(NOT _brivalo_pw_length EQUAL 20)
    message(FATAL_ERROR
        "BRIVALO_DEFAULT_PASSWORD must be exactly 20 letters and digits (got ${_brivalo_pw_length})")
endif()
string(SHA256 BRIVALO_DEFAULT_PASSWORD_HASH "${BRIVALO_DEFAULT_PASSWORD}")
unset(_brivalo_pw_length)

# Executables and the media folder they read land side by side.
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bin")
