// Memory and surface device contexts, brushes and rectangles (see
// platform/gdi.h).
#include <cairo.h>

#include <atomic>

#include "platform/gdi.h"

namespace kgdi {
namespace {

std::atomic<bool> failCompatible{false};

class Brush final : public Object {
public:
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
StockObjects& Stock() {
    static StockObjects stock;
    return stock;
}
const StockObjects& madeAtLoad = Stock();

std::shared_ptr<Brush> BrushOf(HGDIOBJ handle) {
    return std::static_pointer_cast<Brush>(Find(handle, OBJ_BRUSH));
}

}  // namespace

SurfaceContext::SurfaceContext(int width, int height, int dpi) : DeviceContext(dpi, width, height, 24) {
    surface_ = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface_);
        surface_ = nullptr;
        return;
    }
    cairo_ = cairo_create(surface_);
    if (cairo_status(cairo_) != CAIRO_STATUS_SUCCESS) {
        cairo_destroy(cairo_);
        cairo_ = nullptr;
        return;
    }
    cairo_set_antialias(cairo_, CAIRO_ANTIALIAS_NONE);
    brushHandle = Stock().Get(WHITE_BRUSH);
    brush = Find(brushHandle, OBJ_BRUSH);
}

SurfaceContext::~SurfaceContext() {
    if (cairo_) cairo_destroy(cairo_);
    if (surface_) cairo_surface_destroy(surface_);
}

DWORD SurfaceContext::Pixel(int x, int y) const {
    if (!surface_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
    cairo_surface_flush(surface_);
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const uint32_t*>(row)[x] & 0xFFFFFF;
}

HDC CreateSurfaceDC(int width, int height, int dpi, COLORREF fill) {
    if (width < 1 || height < 1 || width > kLargestSurfaceSide || height > kLargestSurfaceSide || dpi <= 0)
        return nullptr;
    auto context = std::make_shared<SurfaceContext>(width, height, dpi);
    if (!context->Valid()) return nullptr;
    cairo_t* cr = context->Cairo();
    cairo_set_source_rgb(cr, (fill & 0xFF) / 255.0, ((fill >> 8) & 0xFF) / 255.0, ((fill >> 16) & 0xFF) / 255.0);
    cairo_paint(cr);
    return static_cast<HDC>(Add(OBJ_MEMDC, std::move(context)));
}

std::shared_ptr<SurfaceContext> SurfaceOf(HDC dc) {
    return std::dynamic_pointer_cast<SurfaceContext>(Find(dc, OBJ_MEMDC));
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
    auto context = std::make_shared<kgdi::SurfaceContext>(1, 1, dpi > 0 ? dpi : 96);
    if (!context->Valid()) return nullptr;
    return static_cast<HDC>(kgdi::Add(OBJ_MEMDC, std::move(context)));
}

BOOL DeleteDC(HDC dc) { return kgdi::Remove(dc, OBJ_MEMDC) ? TRUE : FALSE; }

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
    auto brush = kgdi::BrushOf(object);
    if (!context || !brush) return nullptr;
    HGDIOBJ before = context->brushHandle;
    context->brushHandle = object;
    context->brush = std::move(brush);
    return before;
}

BOOL DeleteObject(HGDIOBJ object) {
    auto brush = kgdi::BrushOf(object);
    if (!brush) return FALSE;
    if (brush->stock) return TRUE;
    return kgdi::Remove(object, OBJ_BRUSH) ? TRUE : FALSE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
    auto context = SurfaceOf(dc);
    auto b = kgdi::BrushOf(brush);
    if (!context || !b || !rect) return 0;
    if (b->hollow || rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    cairo_t* cr = context->Cairo();
    cairo_save(cr);
    cairo_identity_matrix(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgb(cr, (b->color & 0xFF) / 255.0, ((b->color >> 8) & 0xFF) / 255.0,
                         ((b->color >> 16) & 0xFF) / 255.0);
    cairo_rectangle(cr, double(rect->left), double(rect->top), double(LONGLONG(rect->right) - rect->left),
                    double(LONGLONG(rect->bottom) - rect->top));
    cairo_fill(cr);
    cairo_restore(cr);
    return 1;
}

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
