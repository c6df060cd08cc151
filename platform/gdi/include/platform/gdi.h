// Stand-in for the window system's graphics device and user-interface
// functions, as far as the library and the other stand-ins need them: a
// table of handles, the screen's device context, and MessageBeep. A host
// here has no speaker: MessageBeep only records its calls, so that tests
// can tell a beep was sounded.
//
// Handles are small non-zero 32-bit values (a slot in the low 16 bits, the
// slot's generation in the next 15), so a device context travels intact in
// the 32-bit handle arguments of the suite's interfaces. A handle names one
// object of one kind for as long as it lives: a handle that was released
// (stale) or names an object of another kind is refused, by every function.
//
// The screen: GetDC(NULL) hands out a new device context of the screen, 96
// dots per inch, 1920 × 1080 pixels, 32 bits per pixel, which ReleaseDC
// gives back. There are no windows: GetDC of a window gives NULL.
//
// Memory and surface device contexts, brushes and rectangles: below. Other
// stand-ins add their own objects (bitmaps, fonts) through the table in
// namespace kgdi: an object of theirs derives
// from kgdi::Object, and a device context from kgdi::DeviceContext, whose
// capabilities GetDeviceCaps answers.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/com.h"
#include "platform/ocidl.h"

#if defined(KGDI_BUILD)
#define KGDI_API __attribute__((visibility("default")))
#else
#define KGDI_API
#endif

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;

// Records the beep's type (any thread) and answers TRUE.
KGDI_API BOOL MessageBeep(UINT type);

// Test support: how many beeps were recorded since the last reset, and the
// type of the last one (0 when none).
KGDI_API LONG KgdiTestBeepCount();
KGDI_API UINT KgdiTestLastBeep();
KGDI_API void KgdiTestResetBeeps();

typedef void* HWND;
typedef void* HGDIOBJ;
typedef void* HBRUSH;
typedef void* HBITMAP;
// A colour as 0x00BBGGRR.
typedef DWORD COLORREF;

struct tagRECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
};
typedef tagRECT RECT;
struct tagPOINT {
    LONG x;
    LONG y;
};
typedef tagPOINT POINT;

// The pixel surfaces of the device contexts (cairo's own types).
typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// Object kinds (GetObjectType).
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_PAL = 5;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_MEMDC = 10;

// Device capabilities (GetDeviceCaps).
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

// A device context of the screen (NULL for a window: there are none).
KGDI_API HDC GetDC(HWND window);
// Gives back a device context of GetDC: 1, or 0 for any other handle.
KGDI_API int ReleaseDC(HWND window, HDC dc);
// A capability of a device context; 0 for an unknown index or handle.
KGDI_API int GetDeviceCaps(HDC dc, int index);
// The kind of the object a handle names; 0 for a stale or unknown one.
KGDI_API DWORD GetObjectType(HGDIOBJ object);

// ---------------------------------------------------------------- fonts
// The fonts are the text layout library's (platform/text.h): its font set,
// never the machine's. EnumFontFamiliesExW calls back once per face whose
// family is the LOGFONTW's face name (without regard to case; every face
// for an empty name), with a LOGFONTW of that family and the face's kind:
// TRUETYPE_FONTTYPE for an outline face, RASTER_FONTTYPE for a bitmap-only
// one. It stops when the callback answers 0 and answers what the callback
// answered last, or 1 when no face matched (or the arguments are
// unusable). The character set and the flags are not looked at.
#define CALLBACK
typedef intptr_t LPARAM;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr DWORD RASTER_FONTTYPE = 0x0001;
constexpr DWORD DEVICE_FONTTYPE = 0x0002;
constexpr DWORD TRUETYPE_FONTTYPE = 0x0004;
constexpr size_t LF_FACESIZE = 32;

struct LOGFONTW {
    LONG lfHeight;
    LONG lfWidth;
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
};
// The metrics handed to the callback: all 0 here (nothing reads them).
struct TEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    LONG tmWeight;
};
typedef int(CALLBACK* FONTENUMPROCW)(const LOGFONTW* font, const TEXTMETRICW* metrics, DWORD fontType,
                                     LPARAM data);
KGDI_API int EnumFontFamiliesExW(HDC dc, LOGFONTW* font, FONTENUMPROCW proc, LPARAM data, DWORD flags);

namespace kgdi {

// An object the table holds.
class KGDI_API Object {
public:
    virtual ~Object();
};

// A device context: what GetDeviceCaps reads.
class KGDI_API DeviceContext : public Object {
public:
    DeviceContext(int dpi, int width, int height, int bitsPerPixel)
        : dpi_(dpi), width_(width), height_(height), bits_(bitsPerPixel) {}
    int Capability(int index) const;
    void SetResolution(int dpi) { dpi_ = dpi; }

protected:
    void SetSize(int width, int height) {
        width_ = width;
        height_ = height;
    }

private:
    int dpi_, width_, height_, bits_;
};

// A new handle of a kind for an object (NULL when the table is full or the
// kind is 0).
KGDI_API HGDIOBJ Add(DWORD kind, std::shared_ptr<Object> object);
// The object a live handle of that kind names, else null.
KGDI_API std::shared_ptr<Object> Find(HGDIOBJ handle, DWORD kind);
// Ends a live handle of that kind (its slot's next handle differs); false
// for a stale handle or another kind.
KGDI_API bool Remove(HGDIOBJ handle, DWORD kind);
// The number of live handles (tests check that nothing is left).
KGDI_API size_t LiveHandles();

// The 32-bit form of a handle that the suite's interfaces pass, and back.
inline LONG ToLong(HGDIOBJ handle) { return LONG(reinterpret_cast<uintptr_t>(handle)); }
inline HDC FromLong(LONG handle) { return reinterpret_cast<HDC>(uintptr_t(ULONG(handle))); }

}  // namespace kgdi

// ---------------------------------------------------------------- device contexts over pixels
// Memory device contexts (CreateCompatibleDC) and the contexts that image
// exporters draw into (kgdi::CreateSurfaceDC) are of kind OBJ_MEMDC and
// hold an RGB surface of 8 bits per channel: a memory context one pixel, at
// the resolution of the context it is made for (the screen's for NULL); a
// surface context the size and resolution asked for. Both draw with
// antialiasing off, so a rectangle or a line of whole-pixel coordinates and
// width covers exactly the pixels it spans. DeleteDC ends them.
//
// A memory or surface context draws on the bitmap selected into it: at
// first its own, of the context's size, which SelectObject answers when
// another bitmap replaces it (a handle made then, which DeleteObject leaves
// and DeleteDC ends). The context's size follows the bitmap selected. A
// bitmap (CreateCompatibleBitmap, kind OBJ_BITMAP) owns an RGB surface,
// black when new, and is selected into one context at a time; DeleteObject
// refuses it while it is selected.
//
// A context holds a brush (the stock white brush when new) and a stretch
// mode (BLACKONWHITE when new). Brushes (CreateSolidBrush) are of kind
// OBJ_BRUSH; the stock brushes (GetStockObject) live as long as the library
// and DeleteObject leaves them (TRUE). A brush selected into a context stays
// usable by it after DeleteObject ends its handle.
constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;

// A memory context for dc (NULL: the screen); NULL for a handle that is no
// device context, or while a test makes it fail.
KGDI_API HDC CreateCompatibleDC(HDC dc);
// Ends a memory or surface context (FALSE for any other handle).
KGDI_API BOOL DeleteDC(HDC dc);
// The previous mode (1 to 4; others are refused), 0 for a handle that is no
// memory or surface context.
KGDI_API int SetStretchBltMode(HDC dc, int mode);
KGDI_API int GetStretchBltMode(HDC dc);
// A brush of the colour (the high byte ignored); NULL without memory.
KGDI_API HBRUSH CreateSolidBrush(COLORREF color);
// A stock object (the brushes above), NULL for another index.
KGDI_API HGDIOBJ GetStockObject(int index);
// A bitmap of width × height pixels (1 to kLargestBitmapSide each) for a
// device context; NULL for another handle, another size, or without memory.
KGDI_API HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// Selects a brush or a bitmap into a memory or surface context and answers
// the one of its kind selected before; NULL when either handle is not of
// its kind, or the bitmap is selected into another context.
KGDI_API HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Ends a brush (TRUE; a stock brush stays) or a bitmap that no context
// holds (TRUE; a context's own stays); FALSE for a selected bitmap or any
// other handle.
KGDI_API BOOL DeleteObject(HGDIOBJ object);
// Fills [left, right) × [top, bottom) with the brush's colour (NULL_BRUSH:
// nothing); 1, or 0 when a handle is not of its kind or rect is null.
KGDI_API int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// Moves the rectangle; FALSE for a null one.
KGDI_API BOOL OffsetRect(RECT* rect, int dx, int dy);

namespace kgdi {

class Bitmap;

// A device context over a pixel surface.
class KGDI_API SurfaceContext : public DeviceContext {
public:
    // Its own bitmap and the drawing context; null when made without memory.
    SurfaceContext(int width, int height, int dpi);
    ~SurfaceContext() override;
    SurfaceContext(const SurfaceContext&) = delete;
    SurfaceContext& operator=(const SurfaceContext&) = delete;

    bool Valid() const { return cairo_ != nullptr; }
    int Width() const { return Capability(HORZRES); }
    int Height() const { return Capability(VERTRES); }
    int Dpi() const { return Capability(LOGPIXELSX); }
    // What drawing code draws with (antialiasing off). A caller that changes
    // the drawing state saves and restores it (cairo_save, cairo_restore).
    cairo_t* Cairo() const { return cairo_; }
    cairo_surface_t* Surface() const;
    // The pixel at (x, y) as 0x00RRGGBB (0 outside the surface); for tests.
    DWORD Pixel(int x, int y) const;

    int stretchMode = BLACKONWHITE;
    HGDIOBJ brushHandle = nullptr;
    std::shared_ptr<Object> brush;

    // Draws on the bitmap from now on and answers the handle of the one
    // selected before (see SelectObject).
    HGDIOBJ SelectBitmap(HGDIOBJ handle, const std::shared_ptr<Bitmap>& bitmap);
    // The handle given to its own bitmap, if one was (DeleteDC ends it).
    HGDIOBJ OwnBitmapHandle() const;

private:
    std::shared_ptr<Bitmap> own_;
    std::shared_ptr<Bitmap> bitmap_;  // the one selected
    HGDIOBJ ownHandle_ = nullptr;
    HGDIOBJ bitmapHandle_ = nullptr;  // null while its own has no handle
    cairo_t* cairo_ = nullptr;
};

// The largest side of a surface, in pixels.
constexpr int kLargestSurfaceSide = 32767;
// A new surface context of width × height pixels (1 to kLargestSurfaceSide
// each) at dpi (above 0), filled with the colour; NULL otherwise or
// without memory.
KGDI_API HDC CreateSurfaceDC(int width, int height, int dpi, COLORREF fill);
// The surface context a memory or surface context handle names, else null.
KGDI_API std::shared_ptr<SurfaceContext> SurfaceOf(HDC dc);
// The largest side of a bitmap, in pixels.
constexpr int kLargestBitmapSide = 16384;
// Sets the resolution GetDeviceCaps answers for a memory or surface context
// (dots per inch, above 0); false for another handle or resolution.
KGDI_API bool SetContextResolution(HDC dc, int dpi);

}  // namespace kgdi

// Test support: while set, GetDC(NULL) or CreateCompatibleDC fails (NULL).
KGDI_API void KgdiTestFailGetDC(BOOL fail);
KGDI_API void KgdiTestFailCreateCompatibleDC(BOOL fail);
