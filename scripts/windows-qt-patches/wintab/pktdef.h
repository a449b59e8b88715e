// Stand-in for Qt's copy of the Wacom tablet packet header: Wine's LGPL pktdef.h (libwine-dev).
#include "wintab.h"
#include "/usr/include/wine/wine/windows/pktdef.h"
