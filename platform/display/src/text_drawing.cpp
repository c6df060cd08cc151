// Drawing a text symbol's text: the glyphs of the layout it measures with,
// from the same font files, placed as its boundary places them, painted
// with cairo on the device context's surface (see text_drawing.h).
#include "text_drawing.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace ksys {
namespace {

// The font files drawn from, loaded once each and kept while the library is
// loaded (cairo's font faces need their FreeType faces for as long).
class FontFaces {
public:
    struct Loaded {
        FT_Face ft = nullptr;
        cairo_font_face_t* cairo = nullptr;
    };
    // The face of a file (null members when it cannot be loaded).
    Loaded Get(const ktext::Face& face) {
        std::lock_guard<std::mutex> hold(lock_);
        auto key = std::make_pair(face.file, face.index);
        auto found = faces_.find(key);
        if (found != faces_.end()) return found->second;
        Loaded made;
        if (!library_ && FT_Init_FreeType(&library_) != 0) library_ = nullptr;
        if (library_ && FT_New_Face(library_, face.file.c_str(), face.index, &made.ft) == 0) {
            // Unhinted outlines: the glyphs keep the shapes ktext measured.
            made.cairo = cairo_ft_font_face_create_for_ft_face(made.ft, FT_LOAD_NO_HINTING);
            if (cairo_font_face_status(made.cairo) != CAIRO_STATUS_SUCCESS) {
                cairo_font_face_destroy(made.cairo);
                made.cairo = nullptr;
            }
        } else {
            made.ft = nullptr;
        }
        faces_.emplace(key, made);
        return made;
    }

private:
    std::mutex lock_;
    FT_Library library_ = nullptr;
    std::map<std::pair<std::string, int>, Loaded> faces_;
};

FontFaces& Faces() {
    static FontFaces* faces = new FontFaces;  // never destroyed: cairo may hold its faces to the end
    return *faces;
}

// An affine map from a frame of the text (points, y up) to device pixels.
struct Affine {
    double xx, yx, xy, yy, x0, y0;
};

}  // namespace

HRESULT DrawPlacedText(const PlacedText& placed, const TextPaint& paint, kgdi::SurfaceContext* surface,
                       ICoordinateTransformation* toDevice) {
    if (!surface || !surface->Valid() || paint.color.none) return S_OK;
    const FontFaces::Loaded face = Faces().Get(placed.layout.face);
    if (!face.cairo) return E_FAIL;

    // The block turned half round about its centre, when it is to read
    // upright.
    WKSPoint centre{};
    const bool turnOver = paint.upright && placed.CellCentre(&centre);
    // Where a frame point lands on the device.
    auto device = [&](size_t frame, double x, double y, WKSPoint* out) -> HRESULT {
        WKSPoint p = placed.Finish(placed.frames[frame].Place(x, y));
        if (turnOver) p = {2 * centre.X - p.X, 2 * centre.Y - p.Y};
        if (toDevice) {
            HRESULT hr = toDevice->TransformPoints(keloTransformForward, 1, &p);
            if (FAILED(hr)) return hr;
        }
        *out = p;
        return S_OK;
    };
    auto affine = [&](size_t frame, Affine* m) -> HRESULT {
        WKSPoint o, x, y;
        HRESULT hr = device(frame, 0, 0, &o);
        if (SUCCEEDED(hr)) hr = device(frame, 1, 0, &x);
        if (SUCCEEDED(hr)) hr = device(frame, 0, 1, &y);
        if (FAILED(hr)) return hr;
        *m = {x.X - o.X, x.Y - o.Y, y.X - o.X, y.Y - o.Y, o.X, o.Y};
        return std::isfinite(m->xx * m->yy - m->xy * m->yx) && m->xx * m->yy - m->xy * m->yx != 0 ? S_OK : S_FALSE;
    };

    const ktext::Style& style = paint.style;
    const double widen = style.characterWidth / 100.0;
    const double shear = placed.layout.face.shear;
    cairo_t* cr = surface->Cairo();
    cairo_save(cr);
    cairo_set_source_rgba(cr, paint.color.r, paint.color.g, paint.color.b, paint.color.alpha);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_NONE);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_set_font_face(cr, face.cairo);
    // Glyph space (y down, one em) to the frame: size, the width share, the
    // slant of an italic made from an upright face.
    cairo_matrix_t font;
    cairo_matrix_init(&font, style.size * widen, 0, -style.size * widen * shear, -style.size, 0, 0);
    cairo_set_font_matrix(cr, &font);
    // The underline, in points about the baseline (negative: below).
    const double perUnit = face.ft && face.ft->units_per_EM > 0 ? style.size / face.ft->units_per_EM : 0;
    const double underlineAt = face.ft ? face.ft->underline_position * perUnit : 0;
    const double underlineThickness = face.ft ? std::max(face.ft->underline_thickness * perUnit, 0.0) : 0;

    HRESULT hr = S_OK;
    for (size_t f = 0; f < placed.frames.size() && SUCCEEDED(hr); ++f) {
        Affine m;
        hr = affine(f, &m);
        if (hr != S_OK) continue;
        cairo_matrix_t ctm;
        cairo_matrix_init(&ctm, m.xx, m.yx, m.xy, m.yy, m.x0, m.y0);
        cairo_set_matrix(cr, &ctm);
        std::vector<cairo_glyph_t> glyphs;
        for (const PlacedGlyph& g : placed.glyphs) {
            if (g.frame != f) continue;
            glyphs.push_back({g.glyph->id, g.x, g.y});
            if (paint.underline && underlineThickness > 0 && g.glyph->advance != 0) {
                const double from = g.cell.xmin, to = g.cell.xmax;
                cairo_rectangle(cr, from, g.baseline + underlineAt - underlineThickness / 2, to - from,
                                underlineThickness);
            }
        }
        cairo_fill(cr);
        if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), int(glyphs.size()));
    }
    cairo_restore(cr);
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace ksys
