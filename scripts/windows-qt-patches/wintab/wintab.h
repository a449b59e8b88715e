// Stand-in for Qt's copy of the Wacom tablet header, which Debian's qtbase source leaves out:
// Wine's LGPL wintab.h (package libwine-dev), with the Wine macros it expects.
#pragma once
#include <windows.h>
#ifndef API
#  define API WINAPI
#endif
#ifndef WINELIB_NAME_AW
#  ifdef UNICODE
#    define WINELIB_NAME_AW(func) func##W
#  else
#    define WINELIB_NAME_AW(func) func##A
#  endif
#endif
#ifndef DECL_WINELIB_TYPE_AW
#  define DECL_WINELIB_TYPE_AW(type) typedef WINELIB_NAME_AW(type) type;
#endif
#include "/usr/include/wine/wine/windows/wintab.h"
