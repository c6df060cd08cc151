// grivex_host draw: draws an element document (its XML form or its object
// record) into an image of the size asked, the element's bounds fitted to
// it, and writes the image as PNG.
#include <png.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grivex/elements.h"
#include "host.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/tessum.h"

namespace host {
namespace {

// Turns a command line into a PNG of one element. RunDraw parses the arguments, has
// ReadObjectDocument load an object and asks it for IElement; DrawElementImage then draws it on a
// new display, and PixelsOf finds the drawn surface for WritePng. Control stops at the first step
// that fails, with a nonzero exit code. The pixels are looked up through the display's device
// context, so the display is held until they are written.
struct DrawArguments {
    long width = 0, height = 0;
    double dpi = 96;
    bool words = false;  // split a text element into one part per word first
    std::string input, output;
};

int DrawUsage(const char* problem) { return CommandUsage("draw", problem); }

// The largest side drawn, as the display takes it.
constexpr long kLargestSide = 16384;

// Returns 0 when the arguments are complete, else the usage exit code. Options may stand before,
// between or after the two file names, and a repeated option keeps its last value.
int ParseDrawArguments(const std::vector<std::string>& args, DrawArguments* parsed) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        double v = 0;
        if (arg == "--width" || arg == "--height" || arg == "--dpi") {
            if (i + 1 >= args.size() || !Number(args[i + 1], &v)) return DrawUsage(("bad value for " + arg).c_str());
            ++i;
            if (arg == "--dpi") {
                if (!(v >= 1 && v <= 10000)) return DrawUsage("the resolution must lie from 1 to 10000");
                parsed->dpi = v;
            } else {
                // The range is checked before the cast to long, so 1.5, 0 and 20000 are refused
                // here. Refusing 0 also lets a side of 0 mean "not given", which the test after
                // the loop relies on.
                if (v != std::floor(v) || v < 1 || v > kLargestSide)
                    return DrawUsage("a side must be a whole number of pixels from 1 to 16384");
                (arg == "--width" ? parsed->width : parsed->height) = long(v);
            }
        } else if (arg == "--words") {
            parsed->words = true;
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0) {
            return DrawUsage(("unknown option " + arg).c_str());
        } else {
            // A lone "-" lands here too, since it does not begin with "--"; it then stands for
            // standard input or output.
            files.push_back(arg);
        }
    }
    if (parsed->width == 0 || parsed->height == 0) return DrawUsage("--width and --height are needed");
    if (files.size() != 2) return DrawUsage("an input and an output file are needed");
    parsed->input = files[0];
    parsed->output = files[1];
    return 0;
}

}  // namespace

int ReadObjectDocument(const std::string& command, const std::string& name, IUnknown** object) {
    std::string bytes;
    if (!ReadFile(name, &bytes)) {
        std::fprintf(stderr, "%s: cannot read %s: %s\n", command.c_str(), name.c_str(), std::strerror(errno));
        return 1;
    }
    String text;
    std::string problem;
    // Bytes that do not decode as text are taken for an object record, so problem is not printed.
    // In decoded text the first character that is not blank decides: "\r\n <a" is XML, while an
    // empty or all-blank file goes to the record reader.
    const bool xml = DecodeDocument(bytes, &text, &problem) && [&] {
        for (char16_t c : text.str())
            if (c != u' ' && c != u'\t' && c != u'\r' && c != u'\n') return c == u'<';
        return false;
    }();
    if (xml) {
        if (!Fail(ObjectFromXml(text, nullptr, object), command + ": cannot read the XML document " + name)) return 1;
    } else {
        bool whole = false;
        std::vector<BYTE> record(bytes.begin(), bytes.end());
        if (!Fail(ObjectFromStream(record, object, &whole), command + ": cannot load the object record in " + name))
            return 1;
    }
    // The readers' success code alone is not enough: RunDraw calls through the pointer without
    // testing it, so a null object has to end here.
    if (!*object) {
        std::fprintf(stderr, "%s: %s holds no object\n", command.c_str(), name.c_str());
        return 1;
    }
    return 0;
}

bool WritePng(const std::string& path, const kgdi::SurfaceContext& pixels) {
    FILE* out = path == "-" ? stdout : std::fopen(path.c_str(), "wb");
    if (!out) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    // The row buffer is made before setjmp, because a libpng error jumps back there and would skip
    // the destructor of anything made later.
    std::vector<png_byte> row(size_t(pixels.Width()) * 3);
    if (info && !setjmp(png_jmpbuf(png))) {
        png_init_io(png, out);
        png_set_IHDR(png, info, png_uint_32(pixels.Width()), png_uint_32(pixels.Height()), 8, PNG_COLOR_TYPE_RGB,
                     PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        // PNG states resolution in pixels per metre: 96 / 0.0254 is about 3779.5, stored as 3780.
        const double metres = pixels.Dpi() / 0.0254;
        png_set_pHYs(png, info, png_uint_32(std::lround(metres)), png_uint_32(std::lround(metres)), PNG_RESOLUTION_METER);
        png_write_info(png, info);
        for (int y = 0; y < pixels.Height(); ++y) {
            for (int x = 0; x < pixels.Width(); ++x) {
                const DWORD p = pixels.Pixel(x, y);
                // A pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
                // 0xFF8040 gives the bytes 255, 128, 64.
                row[size_t(x) * 3] = png_byte(p >> 16);
                row[size_t(x) * 3 + 1] = png_byte(p >> 8);
                row[size_t(x) * 3 + 2] = png_byte(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, info);
        ok = true;
    }
    png_destroy_write_struct(&png, &info);
    // The close or flush comes first in each test, so it runs even after a failed write, and an
    // error met while emptying the buffer also makes the result false. Standard output is left
    // open.
    if (out != stdout) ok = std::fclose(out) == 0 && ok;
    else ok = std::fflush(out) == 0 && ok;
    return ok;
}

bool DrawElementImage(IElement* element, long width, long height, double dpi, IDisplay** drawn, LONG* words) {
    *drawn = nullptr;
    Ref<IDisplay> display;
    Ref<IDisplaySurface> surface;
    Ref<IDisplayTransformation> t;
    if (!Check(TsCreateInstance(CLSID_Display, nullptr, CLSCTX_ALL, IID_IDisplay, display.out()), "draw: display") ||
        !Check(display->QueryInterface(IID_IDisplaySurface, surface.out()), "draw: display surface") ||
        !Check(surface->CreateImage(LONG(width), LONG(height), dpi), "draw: image") ||
        !Check(display->get_DisplayTransformation(&t), "draw: transformation"))
        return false;

    // First a map unit a pixel about the geometry's centre; then the
    // element's bounds there, centred, shown whole (a map unit a pixel, or
    // more when they are larger than the image).
    Ref<IGeometry> geometry;
    Ref<IEnvelope> box;
    if (!Check(element->get_Geometry(&geometry), "draw: geometry")) return false;
    if (!geometry.get()) {
        std::fprintf(stderr, "draw: the element has no geometry\n");
        return false;
    }
    if (!Check(geometry->get_Envelope(&box), "draw: envelope")) return false;
    double x0, y0, x1, y1;
    if (box->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) {
        std::fprintf(stderr, "draw: the element's geometry is empty\n");
        return false;
    }
    const double w = double(width), h = double(height);
    // Centres a view of width by height pixels on a point. It overwrites box, so the corners must
    // be read out before the call. For a 400 by 200 image about (10, 20) at one unit a pixel it
    // sets (-190, -80) to (210, 120).
    auto show = [&](double cx, double cy, double perPixel) {
        box->PutCoords(cx - w / 2 * perPixel, cy - h / 2 * perPixel, cx + w / 2 * perPixel, cy + h / 2 * perPixel);
        return t->put_VisibleBounds(box.get());
    };
    if (!Check(show((x0 + x1) / 2, (y0 + y1) / 2, 1.0), "draw: bounds")) return false;
    // QueryBounds works with the display, so the first view is set before it; its answer replaces
    // that view in box.
    if (!Check(element->QueryBounds(display.get(), box.get()), "draw: the element's bounds")) return false;
    if (box->QueryCoords(&x0, &y0, &x1, &y1) == S_OK) {
        // Bounds of 800 by 100 in a 400 by 200 image give max(1, 2, 0.5) = 2 units a pixel, a view
        // of 800 by 400. The floor of 1 keeps a small element from being enlarged. Without
        // readable bounds the first view stays.
        const double perPixel = std::max({1.0, (x1 - x0) / w, (y1 - y0) / h});
        if (!Check(show((x0 + x1) / 2, (y0 + y1) / 2, perPixel), "draw: bounds")) return false;
    }
    // Words are measured on the display they are drawn on, so that each
    // part lies where the whole text would.
    if (words) {
        Ref<IMultiPartTextElement> multi;
        if (FAILED(element->QueryInterface(IID_IMultiPartTextElement, multi.out()))) {
            std::fprintf(stderr, "draw: --words needs a text element\n");
            return false;
        }
        // This splits the element itself, so it comes after the final view is set and before Draw.
        if (!Check(multi->ConvertToMultiPart(display.get()), "draw: split into words") ||
            !Check(multi->get_PartCount(words), "draw: part count"))
            return false;
    }
    if (!Check(element->Draw(display.get(), nullptr), "draw: the element")) return false;
    // The local Ref releases its reference on return; this extra one is what the caller owns and
    // must release.
    display->AddRef();
    *drawn = display.get();
    return true;
}

std::shared_ptr<kgdi::SurfaceContext> PixelsOf(IDisplay* display) {
    LONG hdc = 0;
    if (!display || FAILED(display->get_hDC(&hdc))) return nullptr;
    return kgdi::SurfaceOf(kgdi::FromLong(hdc));
}

int RunDraw(grivex::Library&, const Options& options) {
    DrawArguments args;
    if (int code = ParseDrawArguments(options.arguments, &args)) return code;
    Ref<IUnknown> object;
    if (int code = ReadObjectDocument("draw", args.input, &object)) return code;
    Ref<IElement> element;
    if (FAILED(object->QueryInterface(IID_IElement, element.out()))) {
        std::fprintf(stderr, "draw: %s holds no element\n", args.input.c_str());
        return 1;
    }
    Ref<IDisplay> display;
    LONG parts = 0;
    if (!DrawElementImage(element.get(), args.width, args.height, args.dpi, &display, args.words ? &parts : nullptr))
        return 1;
    std::shared_ptr<kgdi::SurfaceContext> pixels = PixelsOf(display.get());
    if (!pixels || !WritePng(args.output, *pixels)) {
        std::fprintf(stderr, "draw: cannot write %s\n", args.output.c_str());
        return 1;
    }
    // With "-" the PNG itself went to standard output, and a summary line there would be mixed
    // into its bytes.
    if (args.output != "-") {
        std::printf("%s: %ldx%ld pixels at %g dpi", args.output.c_str(), args.width, args.height, args.dpi);
        if (args.words) std::printf(", %ld words", long(parts));
        std::printf("\n");
    }
    return 0;
}

}  // namespace host
