// Window and printer device contexts of the graphics device stand-in, which
// tests and hosts make with the capabilities they need. Both are plain
// device contexts (GetObjectType OBJ_DC) whose GetDeviceCaps answers the
// vertical resolution (VERTRES) and the logical pixels per inch (LOGPIXELSX,
// LOGPIXELSY) given, 0 included. A window context belongs to a window of
// its own (WindowFromDC answers a non-null window); a printer context to
// none. The screen's contexts (GetDC(NULL)) belong to the desktop window.
#pragma once

#include "platform/gdi.h"

// The window a device context draws into: non-null for window contexts and
// the screen's, NULL for printer and memory contexts and any other handle.
KGDI_API HWND WindowFromDC(HDC dc);

// A new window or printer context (NULL when the handle table is full).
KGDI_API HDC KgdiCreateWindowDC(int verticalResolution, int pixelsPerInch);
KGDI_API HDC KgdiCreatePrinterDC(int verticalResolution, int pixelsPerInch);
// Ends a window or printer context (FALSE for any other handle).
KGDI_API BOOL KgdiDeleteDeviceDC(HDC dc);
