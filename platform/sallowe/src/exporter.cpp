// The PNG exporter and the exporter utility (see platform/sallowe.h).
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>

#include "grivex/image_description.h"
#include "platform/gdi.h"
#include "platform/sallowe.h"
#include "value_object.h"

namespace ksys {
namespace {

// Encodes a cairo drawing surface as an RGB PNG file and chooses exporters, extensions and file
// names by image type. A caller sets bounds, resolution and perhaps a background, StartExporting
// makes a surface context from them, the caller draws on it, and FinishExporting writes the pixels
// and ends the context. The file name is needed only by the finish. ExporterUtil creates exporters
// through their class id and may hand the same one out again, so settings left by one caller carry
// over to the next. The forced answers and the file counter are shared by all exporters.
std::atomic<HRESULT> failStart{S_OK}, failFinish{S_OK};
std::atomic<LONG> filesExported{0};
// Lets IsPng accept a missing type as PNG, while a type whose format cannot be read yields
// keloImageNone instead.
constexpr LONG kNoImageType = -2;  // no image type object at all

// The format of the library's image type (an object without it: none).
LONG FormatOf(IUnknown* imageType) {
    ComPtr<IImageType> type = QueryAs<IImageType>(imageType);
    if (!type) return kNoImageType;
    keloImageFormat format = keloImageNone;
    if (FAILED(type->get_ImageFormat(&format))) return keloImageNone;
    return LONG(format);
}
bool IsPng(LONG format) { return format == kNoImageType || format == 4 || format == 5 || format == 13 || format == 14; }

// The pixels of a surface written as an 8-bit RGB PNG. Only plain values
// live across the jump libpng makes on an error.
HRESULT WritePng(FILE* file, cairo_surface_t* surface, double dpi, const png_color_16* transparent) {
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    // Cairo may still hold pending drawing; it must reach the pixel memory before the bytes are
    // read directly.
    cairo_surface_flush(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return E_OUTOFMEMORY;
    png_infop info = png_create_info_struct(png);
    // One output row, 3 bytes a pixel. The warning variant of the allocator returns null on
    // failure; the plain one would jump to an error handler that is not set up yet.
    png_bytep row = info ? static_cast<png_bytep>(png_malloc_warn(png, png_alloc_size_t(width) * 3)) : nullptr;
    if (!info || !row) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return E_OUTOFMEMORY;
    }
    // Any libpng error below lands here. The row pointer is assigned before this point and not
    // changed after it, so its value is still defined when the jump arrives. The file stays open
    // for the caller to close.
    if (setjmp(png_jmpbuf(png))) {
        png_free(png, row);
        png_destroy_write_struct(&png, &info);
        return E_FAIL;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Dots per inch to dots per metre: 96 / 0.0254 = 3779.5, written as 3780.
    const png_uint_32 perMetre = png_uint_32(std::lround(dpi / 0.0254));
    png_set_pHYs(png, info, perMetre, perMetre, PNG_RESOLUTION_METER);
    // Has to come before png_write_info, which emits the chunks that precede the pixel data.
    if (transparent) png_set_tRNS(png, info, nullptr, 0, transparent);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) {
        // Rows are found by the stride, since cairo may pad a row beyond its pixels.
        const uint32_t* pixels = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < width; ++x) {
            // A pixel is a native-endian 32-bit value with red in bits 16 to 23, green in 8 to 15
            // and blue lowest, so shifts work on either byte order. The top byte is dropped:
            // 0xFF102030 becomes 10 20 30.
            row[3 * x] = png_byte(pixels[x] >> 16);
            row[3 * x + 1] = png_byte(pixels[x] >> 8);
            row[3 * x + 2] = png_byte(pixels[x]);
        }
        png_write_row(png, row);
    }
    png_write_end(png, info);
    png_free(png, row);
    png_destroy_write_struct(&png, &info);
    return S_OK;
}

class PngExporter final : public ComObject<PngExporter, IExport, IExportBackground> {
public:
    static constexpr const CLSID& kClsid = CLSID_PngExporter;
    static constexpr const WCHAR* kTypeName = nullptr;

    ~PngExporter() override { EndContext(); }

    // IExport
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(String(u"PNG"), name); }
    HRESULT STDMETHODCALLTYPE get_Filter(BSTR* filter) override {
        return CopyText(String(u"PNG (*.png)|*.png"), filter);
    }
    KELO_RESERVED_BODY(5)
    KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(13)
    HRESULT STDMETHODCALLTYPE get_PixelBounds(IEnvelope** bounds) override {
        if (!bounds) return E_POINTER;
        return CopyOf(bounds_.get()).CopyTo(bounds);
    }
    HRESULT STDMETHODCALLTYPE put_PixelBounds(IEnvelope* bounds) override {
        // Copied, so later changes to the caller's envelope do not reach this exporter.
        bounds_ = CopyOf(bounds);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ExportFileName(BSTR* name) override { return CopyText(fileName_, name); }
    HRESULT STDMETHODCALLTYPE put_ExportFileName(BSTR name) override { return PutText(&fileName_, name); }
    HRESULT STDMETHODCALLTYPE get_Resolution(double* dpi) override { return Answer(dpi, dpi_); }
    HRESULT STDMETHODCALLTYPE put_Resolution(double dpi) override {
        if (!std::isfinite(dpi) || dpi <= 0) return E_INVALIDARG;
        dpi_ = dpi;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StartExporting(LONG* hDC) override {
        if (!hDC) return E_POINTER;
        *hDC = 0;
        // Done before the checks, so a start that is then refused has still ended the earlier
        // context and leaves none to finish.
        EndContext();
        if (HRESULT hr = failStart.load(); hr != S_OK) return hr;
        double x0, y0, x1, y1;
        if (!bounds_ || bounds_->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) return E_INVALIDARG;
        // Only the differences count, so bounds need not begin at the origin. A width of 0.4
        // rounds to 0 and is refused; 0.5 rounds to 1 and passes.
        const double w = std::round(x1 - x0), h = std::round(y1 - y0);
        // Written as a negated conjunction so that NaN, which fails every comparison, is refused
        // before the conversion to int.
        if (!(w >= 1 && h >= 1 && w <= kgdi::kLargestSurfaceSide && h <= kgdi::kLargestSurfaceSide))
            return E_INVALIDARG;
        // The context takes a whole dpi: the cap keeps the conversion to int in range, and a value
        // such as 0.3, which rounds to 0, becomes 1 below. The file's own resolution still comes
        // from the unrounded dpi_.
        const int dpi = int(std::lround(std::min(dpi_, 1e6)));
        dc_ = kgdi::CreateSurfaceDC(int(w), int(h), dpi > 0 ? dpi : 1, background_ ? Rgb() : 0xFFFFFF);
        if (!dc_) return E_OUTOFMEMORY;
        *hDC = kgdi::ToLong(dc_);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE FinishExporting() override {
        if (!dc_) return E_FAIL;
        HRESULT hr = failFinish.load();
        if (hr == S_OK) hr = Write();
        // Ends the context after a failed write too, so a retry needs a new StartExporting and
        // fresh drawing.
        EndContext();
        if (SUCCEEDED(hr)) ++filesExported;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE Cleanup() override {
        EndContext();
        return S_OK;
    }

    // IExportBackground
    HRESULT STDMETHODCALLTYPE get_BackgroundColor(IColor** color) override {
        if (!color) return E_POINTER;
        return CopyOf(background_.get()).CopyTo(color);
    }
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE putref_BackgroundColor(IColor* color) override {
        background_ = CopyOf(color);
        return S_OK;
    }

private:
    // The background as 0x00BBGGRR.
    COLORREF Rgb() const {
        // White stands in when there is no background; the mask clears the byte above the three
        // colours.
        LONG rgb = 0xFFFFFF;
        if (background_) background_->get_RGB(&rgb);
        return COLORREF(rgb) & 0xFFFFFF;
    }
    HRESULT Write() {
        auto surface = kgdi::SurfaceOf(dc_);
        if (!surface || fileName_.IsEmpty()) return E_FAIL;
        std::string name = fileName_.ToUtf8();
        // Truncates an existing file, which lets a name reserved by GenerateFileName be filled in
        // here.
        FILE* file = std::fopen(name.c_str(), "wb");
        if (!file) return errno == EACCES || errno == EPERM ? E_ACCESSDENIED : E_FAIL;
        png_color_16 transparent{};
        // Read again at the finish, whereas the fill used the colour at the start: the background
        // must not change in between if the filled pixels are to match the transparent colour.
        // Drawn pixels of exactly that colour turn transparent as well.
        const COLORREF rgb = Rgb();
        transparent.red = png_uint_16(rgb & 0xFF);
        transparent.green = png_uint_16((rgb >> 8) & 0xFF);
        transparent.blue = png_uint_16((rgb >> 16) & 0xFF);
        HRESULT hr = WritePng(file, surface->Surface(), dpi_, background_ ? &transparent : nullptr);
        // Buffered bytes may reach the disk only on closing, so a failed close fails the export;
        // an earlier error is kept.
        if (std::fclose(file) != 0 && SUCCEEDED(hr)) hr = E_FAIL;
        return hr;
    }
    // Clearing the handle makes repeated calls harmless, as when Cleanup and then the destructor
    // follow a finish.
    void EndContext() {
        if (dc_) DeleteDC(dc_);
        dc_ = nullptr;
    }

    String fileName_;
    double dpi_ = 96.0;
    ComPtr<IEnvelope> bounds_;
    ComPtr<IColor> background_;
    HDC dc_ = nullptr;
};

const Classes<PngExporter> registered;

std::mutex namesLock;

uint64_t NextRandom() {
    // Seeded once, on first use, from two device draws forming the high and low halves. The
    // language guards that initialisation; the mutex guards the engine's state on each draw.
    static std::mt19937_64 engine{[] {
        std::random_device device;
        return (uint64_t(device()) << 32) ^ device();
    }()};
    std::lock_guard<std::mutex> hold(namesLock);
    return engine();
}

}  // namespace
}  // namespace ksys

using namespace ksys;

ExporterUtil::ExporterUtil() = default;

ExporterUtil::~ExporterUtil() {
    // Drops only the utility's own reference; a caller still holding the kept exporter can go on
    // using it.
    if (kept_) kept_->Release();
}

HRESULT ExporterUtil::GetExporter(IUnknown* imageType, bool newExporter, IExport** exporter) {
    if (!exporter) return E_POINTER;
    *exporter = nullptr;
    if (!IsPng(FormatOf(imageType))) return S_FALSE;
    if (!newExporter && kept_) {
        kept_->AddRef();
        *exporter = kept_;
        return S_OK;
    }
    ComPtr<IExport> made;
    HRESULT hr = TsCreateInstance(CLSID_PngExporter, nullptr, CLSCTX_INPROC_SERVER, IID_IExport, made.out());
    if (FAILED(hr)) return hr;
    if (!made) return E_FAIL;
    if (!newExporter) {
        // The kept exporter needs two references: this one for the utility, and the one from
        // creation, which Detach passes to the caller.
        made->AddRef();
        kept_ = made.get();
    }
    *exporter = made.Detach();
    return S_OK;
}

String ExporterUtil::GetFileExtension(IUnknown* imageType) {
    const LONG format = FormatOf(imageType);
    if (IsPng(format)) return String(u"png");
    // Indexed by format number from 0, so the order matters: 3 gives tif, 12 gives svgz. Formats
    // 13 and 14 never get here, as IsPng has answered them.
    static const WCHAR* const kExtensions[] = {u"bmp", u"jpg", u"bmp", u"tif", u"png", u"png", u"emf",
                                               u"ps",  u"pdf", u"ai",  u"gif", u"svg", u"svgz"};
    if (format < 0 || format >= LONG(std::size(kExtensions))) return String();
    return String(kExtensions[format]);
}

String ExporterUtil::GenerateFileName(const String& directory, const String& stem, const String& extension) {
    constexpr int kAttempts = 64;
    try {
        const std::u16string& ext = extension.str();
        // Both "png" and ".png" end up as ".png"; an empty extension still leaves the dot.
        const std::u16string dot = !ext.empty() && ext[0] == u'.' ? u"" : u".";
        for (int i = 0; i < kAttempts; ++i) {
            // Sixteen digits and the terminator; small values are padded with zeros, so names have
            // a fixed length.
            char hex[17];
            std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(NextRandom()));
            String name(directory.str() + stem.str() + String::FromUtf8(hex).str() + dot + ext);
            File file(name);
            // Cleared so that a stale EEXIST is not taken for the reason of this failure.
            errno = 0;
            if (file.Open(File::kWrite, 0, nullptr, File::kCreateNew, 0)) return name;
            // Only a name collision is worth another random name; other errors, such as a missing
            // directory, would just repeat.
            if (errno != EEXIST) break;
        }
    } catch (const std::bad_alloc&) {
    }
    return String();
}

SALLOWE_API void SalloweTestExportFailures(HRESULT start, HRESULT finish) {
    // Each code stays in force for later calls until it is set to S_OK again.
    failStart = start;
    failFinish = finish;
}

SALLOWE_API LONG SalloweTestFilesExported() { return filesExported; }
