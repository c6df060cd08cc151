// Memory and surface device contexts, brushes and rectangles (see
// platform/gdi.h).
#include <cairo.h>

#include <atomic>
#include <mutex>

#include "platform/gdi.h"

namespace kgdi {
namespace {

std::atomic<bool> failCompatible{false};

class Brush final : public Object {
public:
    // Masking drops the high byte, so 0x80FF0000 is kept as 0x00FF0000, plain blue in COLORREF
    // order.
    Brush(COLORREF color, bool stock, bool hollow) : color(color & 0xFFFFFF), stock(stock), hollow(hollow) {}
    const COLORREF color;
    const bool stock;
    const bool hollow;  // NULL_BRUSH: paints nothing
};

// The stock brushes, made when the library loads and kept while it is.
struct StockBrush {
    int index;
    COLORREF color;
    bool hollow;
};
// The indices run from 0 to NULL_BRUSH without a gap; StockObjects uses them directly as array
// positions, so a larger index here needs a larger handles_.
constexpr StockBrush kStock[] = {
    {WHITE_BRUSH, 0xFFFFFF, false}, {LTGRAY_BRUSH, 0xC0C0C0, false}, {GRAY_BRUSH, 0x808080, false},
    {DKGRAY_BRUSH, 0x404040, false}, {BLACK_BRUSH, 0x000000, false}, {NULL_BRUSH, 0, true},
};
class StockObjects {
public:
    StockObjects() {
        for (const StockBrush& s : kStock)
            handles_[s.index] = Add(OBJ_BRUSH, std::make_shared<Brush>(s.color, true, s.hollow));
    }
    HGDIOBJ Get(int index) const { return index >= 0 && index <= NULL_BRUSH ? handles_[index] : nullptr; }

private:
    HGDIOBJ handles_[NULL_BRUSH + 1] = {};
};
// Each stock brush takes a slot of the handle table, so LiveHandles counts these too. The
// reference below forces construction at load, before a test takes its first count.
StockObjects& Stock() {
    static StockObjects stock;
    return stock;
}
const StockObjects& madeAtLoad = Stock();

// The static cast relies on objects of kind OBJ_BRUSH being Brush objects; another class added
// under that kind would be misread.
std::shared_ptr<Brush> BrushOf(HGDIOBJ handle) {
    return std::static_pointer_cast<Brush>(Find(handle, OBJ_BRUSH));
}

// Which context holds which bitmap, for every context and bitmap. Taken
// before the handle table's lock, never while a context may be destroyed.
std::mutex& Selection() {
    static std::mutex lock;
    return lock;
}

// A drawing context on a surface, antialiasing off; null when cairo cannot.
cairo_t* DrawingOn(cairo_surface_t* surface) {
    // cairo_create reports failure through the status of the context it returns, not by a null
    // pointer, and even a failed context has to be destroyed.
    cairo_t* cr = cairo_create(surface);
    if (cairo_status(cr) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cr);
        return nullptr;
    }
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    return cr;
}

}  // namespace

// Image surfaces start all 0: black, as a new bitmap is.
class Bitmap final : public Object {
public:
    Bitmap(int width, int height, bool own)
        : width(width), height(height), own(own),
          surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)) {}
    ~Bitmap() override { cairo_surface_destroy(surface); }
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    bool Valid() const { return cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS; }

    const int width, height;
    const bool own;  // a context's first bitmap: lives as long as the context
    cairo_surface_t* const surface;
    // Only compared, never dereferenced. The context's destructor clears it, which frees the
    // bitmap for another context or for DeleteObject.
    const SurfaceContext* selectedInto = nullptr;  // under Selection()
};

namespace {
std::shared_ptr<Bitmap> BitmapOf(HGDIOBJ handle) {
    return std::static_pointer_cast<Bitmap>(Find(handle, OBJ_BITMAP));
}
}  // namespace

// On failure cairo_ stays null and the partly built object owns nothing; creators test Valid()
// before adding it to the table. The own bitmap gets no handle here, since many contexts may never
// need one.
SurfaceContext::SurfaceContext(int width, int height, int dpi) : DeviceContext(dpi, width, height, 24) {
    auto own = std::make_shared<Bitmap>(width, height, true);
    if (!own->Valid()) return;
    cairo_ = DrawingOn(own->surface);
    if (!cairo_) return;
    own->selectedInto = this;  // no other thread knows the context yet
    own_ = own;
    bitmap_ = std::move(own);
    brushHandle = Stock().Get(WHITE_BRUSH);
    brush = Find(brushHandle, OBJ_BRUSH);
}

// Takes Selection(), so the last reference to a context must not be dropped while that lock is
// held: the thread would block on itself.
SurfaceContext::~SurfaceContext() {
    if (cairo_) cairo_destroy(cairo_);
    std::lock_guard<std::mutex> hold(Selection());
    if (bitmap_ && bitmap_->selectedInto == this) bitmap_->selectedInto = nullptr;
}

cairo_surface_t* SurfaceContext::Surface() const { return bitmap_ ? bitmap_->surface : nullptr; }

// Swaps the drawing target as one step under the lock. Example: a new context selecting B creates
// handle O for its own bitmap and answers O; selecting O again answers B; selecting C then answers
// O, with no second handle made.
HGDIOBJ SurfaceContext::SelectBitmap(HGDIOBJ handle, const std::shared_ptr<Bitmap>& bitmap) {
    std::lock_guard<std::mutex> hold(Selection());
    if (!cairo_) return nullptr;
    if (bitmap == bitmap_) return handle;
    // The bitmap is not this context's current one, so a non-null holder is another context.
    if (bitmap->selectedInto) return nullptr;
    // Everything that can fail is done before any member of the selection changes, so a refused
    // call leaves the old bitmap selected and drawable.
    cairo_t* cr = DrawingOn(bitmap->surface);
    if (!cr) return nullptr;
    HGDIOBJ before = bitmapHandle_;
    if (!before) {
        // Its own bitmap leaves it for the first time: the caller gets a
        // handle to select it back with.
        before = ownHandle_ = Add(OBJ_BITMAP, own_);
        if (!before) {
            cairo_destroy(cr);
            return nullptr;
        }
    }
    // Transform, clip and source colour go with the old drawing context, and a pointer obtained
    // earlier from Cairo() dangles from here on.
    cairo_destroy(cairo_);
    cairo_ = cr;
    bitmap_->selectedInto = nullptr;
    bitmap->selectedInto = this;
    bitmap_ = bitmap;
    bitmapHandle_ = handle;
    // Keeps the bounds used by Pixel and GetDeviceCaps in step with the surface: a 1 × 1 memory
    // context holding a 200 × 100 bitmap reports 200 and 100.
    SetSize(bitmap->width, bitmap->height);
    return before;
}

// Null until the own bitmap is first replaced. Locked because SelectBitmap may be writing the
// handle on another thread.
HGDIOBJ SurfaceContext::OwnBitmapHandle() const {
    std::lock_guard<std::mutex> hold(Selection());
    return ownHandle_;
}

DWORD SurfaceContext::Pixel(int x, int y) const {
    cairo_surface_t* surface = Surface();
    if (!surface || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    // Pending drawing must reach memory before the bytes are read directly. Rows lie stride bytes
    // apart, and the top byte of an RGB24 pixel is undefined, hence the mask below.
    cairo_surface_flush(surface);
    const unsigned char* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

HDC CreateSurfaceDC(int width, int height, int dpi, COLORREF fill) {
    if (width < 1 || height < 1 || width > kLargestSurfaceSide || height > kLargestSurfaceSide || dpi <= 0)
        return nullptr;
    auto context = std::make_shared<SurfaceContext>(width, height, dpi);
    if (!context->Valid()) return nullptr;
    cairo_t* cr = context->Cairo();
    // COLORREF keeps red in the low byte, while Pixel answers red in the high one: a fill of
    // 0x000000FF reads back as 0x00FF0000.
    cairo_set_source_rgb(cr, (fill & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, ((fill >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    return static_cast<HDC>(Add(OBJ_MEMDC, std::move(context)));
}

std::shared_ptr<SurfaceContext> SurfaceOf(HDC dc) {
    return std::dynamic_pointer_cast<SurfaceContext>(Find(dc, OBJ_MEMDC));
}

// Changes only the reported figure; the surface keeps its pixels and size.
bool SetContextResolution(HDC dc, int dpi) {
    auto context = SurfaceOf(dc);
    if (!context || dpi <= 0) return false;
    context->SetResolution(dpi);
    return true;
}

}  // namespace kgdi

using kgdi::SurfaceOf;

HDC CreateCompatibleDC(HDC dc) {
    if (kgdi::failCompatible) return nullptr;
    int dpi = 96;
    if (dc) {
        DWORD kind = GetObjectType(dc);
        if (kind != OBJ_DC && kind != OBJ_MEMDC) return nullptr;
        dpi = GetDeviceCaps(dc, LOGPIXELSX);
    }
    // A source context may report 0 dots per inch, as a printer context made with 0 does; 96 is
    // used then, so the new context's resolution is always positive.
    auto context = std::make_shared<kgdi::SurfaceContext>(1, 1, dpi > 0 ? dpi : 96);
    if (!context->Valid()) return nullptr;
    return static_cast<HDC>(kgdi::Add(OBJ_MEMDC, std::move(context)));
}

BOOL DeleteDC(HDC dc) {
    auto context = SurfaceOf(dc);
    if (!context) return FALSE;
    // Read before the handle is ended. The local reference keeps the context alive until return,
    // so its destructor, which releases the selected bitmap, runs with no lock held.
    HGDIOBJ own = context->OwnBitmapHandle();
    // When two threads delete the same context, one fails here and leaves the own bitmap's handle
    // to the other.
    if (!kgdi::Remove(dc, OBJ_MEMDC)) return FALSE;
    // Its own bitmap's handle ends with it (the bitmap itself lives on while
    // another context holds it).
    if (own) kgdi::Remove(own, OBJ_BITMAP);
    return TRUE;
}

HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height) {
    DWORD kind = GetObjectType(dc);
    if (kind != OBJ_DC && kind != OBJ_MEMDC) return nullptr;
    // Checked before any allocation: a side out of range never reaches cairo.
    if (width < 1 || height < 1 || width > kgdi::kLargestBitmapSide || height > kgdi::kLargestBitmapSide)
        return nullptr;
    auto bitmap = std::make_shared<kgdi::Bitmap>(width, height, false);
    if (!bitmap->Valid()) return nullptr;
    return kgdi::Add(OBJ_BITMAP, std::move(bitmap));
}

// Modes start at 1, so 0 is free to mean failure; a refused mode leaves the current one in place.
int SetStretchBltMode(HDC dc, int mode) {
    auto context = SurfaceOf(dc);
    if (!context || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int before = context->stretchMode;
    context->stretchMode = mode;
    return before;
}

int GetStretchBltMode(HDC dc) {
    auto context = SurfaceOf(dc);
    return context ? context->stretchMode : 0;
}

HBRUSH CreateSolidBrush(COLORREF color) {
    return kgdi::Add(OBJ_BRUSH, std::make_shared<kgdi::Brush>(color, false, false));
}

HGDIOBJ GetStockObject(int index) { return kgdi::Stock().Get(index); }

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
    auto context = SurfaceOf(dc);
    if (!context) return nullptr;
    if (auto bitmap = kgdi::BitmapOf(object)) return context->SelectBitmap(object, bitmap);
    auto brush = kgdi::BrushOf(object);
    if (!brush) return nullptr;
    // The handle answered may already have been ended by DeleteObject; the context's shared
    // pointer, not the handle, is what keeps a selected brush alive. Unlike a bitmap, one brush
    // may be selected into several contexts.
    HGDIOBJ before = context->brushHandle;
    context->brushHandle = object;
    context->brush = std::move(brush);
    return before;
}

BOOL DeleteObject(HGDIOBJ object) {
    if (auto bitmap = kgdi::BitmapOf(object)) {
        // Held across both the test and the removal, so no context can select the bitmap in
        // between.
        std::lock_guard<std::mutex> hold(kgdi::Selection());
        // Tested before own: a context's first bitmap gives FALSE while selected, and TRUE with
        // its handle kept once replaced.
        if (bitmap->selectedInto) return FALSE;
        if (bitmap->own) return TRUE;
        return kgdi::Remove(object, OBJ_BITMAP) ? TRUE : FALSE;
    }
    auto brush = kgdi::BrushOf(object);
    if (!brush) return FALSE;
    if (brush->stock) return TRUE;
    return kgdi::Remove(object, OBJ_BRUSH) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = SurfaceOf(dc);
    auto b = kgdi::BrushOf(brush);
    if (!context || !b || !rect) return 0;
    // Empty and inverted rectangles count as success. They must stop here, because cairo would
    // fill a negative width or height as a mirrored rectangle.
    if (b->hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    cairo_t* cr = context->Cairo();
    cairo_save(cr);
    // Coordinates are device pixels, whatever transform drawing code has set; the restore below
    // brings that transform back.
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, (b->color & 0xFF) / 255.0, ((b->color >> 8) & 0xFF) / 255.0,
                         ((b->color >> 16) & 0xFF) / 255.0);
    // Widened before subtracting: left -2000000000 and right 2000000000 give a width of
    // 4000000000, which a 32-bit LONG cannot hold.
    cairo_rectangle(cr, double(rect->left), double(rect->top), double(LONGLONG(rect->right) - rect->left),
                    double(LONGLONG(rect->bottom) - rect->top));
    cairo_fill(cr);
    cairo_restore(cr);
    return 1;
}

// A right edge of 2147483647 moved by 1 becomes -2147483648, so a rectangle near the limit can
// turn inverted, which FillRect treats as empty.
BOOL OffsetRect(RECT* rect, int dx, int dy) {
    if (!rect) return FALSE;
    // Wraps as 32-bit arithmetic does, without overflowing a signed value.
    rect->left = LONG(ULONG(rect->left) + ULONG(dx));
    rect->right = LONG(ULONG(rect->right) + ULONG(dx));
    rect->top = LONG(ULONG(rect->top) + ULONG(dy));
    rect->bottom = LONG(ULONG(rect->bottom) + ULONG(dy));
    return TRUE;
}

void KgdiTestFailCreateCompatibleDC(BOOL fail) { kgdi::failCompatible = fail != FALSE; }
