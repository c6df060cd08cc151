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
// Other stand-ins add their own objects (memory device contexts, bitmaps,
// fonts) through the table in namespace kgdi: an object of theirs derives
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
