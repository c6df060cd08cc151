// Geometry parts, colours, boundaries and the canvas of a device context
// (see drawing.h).
#include "drawing.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace ksys {
namespace {

// Turns geometries, colours and sizes into what cairo draws, or into the rings of a boundary
// polygon. To paint, PartsOf flattens a geometry to vertex lists, Canvas::ToDevice converts those
// to pixels in place, and Stroke, Fill or Marker paints with a Paint made by PaintOf. Canvas::Open
// has to succeed first, since it sets the surface, transformation and pixels per point that the
// canvas keeps. To measure, StrokeBoundary widens parts into rectangles and PutRings stores such
// rings in a polygon.
double Clamp(double v, double lo, double hi) { return std::min(hi, std::max(lo, v)); }

// One channel (0 to 255) with brightness and contrast applied.
double Channel(double c, const Effects& e) {
    // Brightness shifts first and contrast then stretches about 127.5, with no clamping in
    // between. A channel of 100 with brightness 20 and contrast 50 goes to 151, then 23.5 * 1.5 +
    // 127.5 = 162.75, and returns about 0.638.
    c += 255.0 * Clamp(e.brightness, -100, 100) / 100.0;
    c = (c - 127.5) * (1.0 + Clamp(e.contrast, -100, 100) / 100.0) + 127.5;
    return Clamp(c, 0, 255) / 255.0;
}

HRESULT PointsOf(IPointCollection* points, std::vector<WKSPoint>* out) {
    LONG n = 0;
    HRESULT hr = points->get_PointCount(&n);
    if (FAILED(hr)) return hr;
    if (n < 0) return E_FAIL;
    out->resize(size_t(n));
    return n ? points->QueryWKSPoints(0, n, out->data()) : S_OK;
}

void Trace(cairo_t* cr, const Parts& parts) {
    for (const auto& part : parts.parts) {
        if (part.empty()) continue;
        cairo_move_to(cr, part[0].X, part[0].Y);
        for (size_t i = 1; i < part.size(); ++i) cairo_line_to(cr, part[i].X, part[i].Y);
        // Closing adds the segment back to the first vertex and a join there; without it a stroke
        // would end in two caps.
        if (parts.area) cairo_close_path(cr);
    }
}

void Source(cairo_t* cr, const Paint& paint) { cairo_set_source_rgba(cr, paint.r, paint.g, paint.b, paint.alpha); }

}  // namespace

// Once the geometry is known not to be null the result is cleared, then point, envelope and point
// collections are tried in turn. An empty geometry succeeds with no parts; after a failure the
// result may hold the parts read so far.
HRESULT PartsOf(IGeometry* geometry, Parts* out) {
    if (!geometry) return E_POINTER;
    *out = Parts{};
    VARIANT_BOOL empty = VARIANT_FALSE;
    if (SUCCEEDED(geometry->get_IsEmpty(&empty)) && empty) return S_OK;
    return GuardAlloc([&]() -> HRESULT {
        if (ComPtr<IPoint> p = QueryAs<IPoint>(geometry)) {
            WKSPoint at{};
            HRESULT hr = p->QueryCoords(&at.X, &at.Y);
            if (FAILED(hr)) return hr;
            out->parts.push_back({at});
            return S_OK;
        }
        if (ComPtr<IEnvelope> e = QueryAs<IEnvelope>(geometry)) {
            double x0, y0, x1, y1;
            HRESULT hr = e->QueryCoords(&x0, &y0, &x1, &y1);
            if (FAILED(hr)) return hr;
            out->parts.push_back({{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}, {x0, y0}});
            out->area = true;
            return S_OK;
        }
        keloGeometryType type = keloGeometryNull;
        geometry->get_GeometryType(&type);
        out->area = type == keloGeometryPolygon || type == keloGeometryRing;
        // Arcs are drawn as the straight segments of a copy.
        ComPtr<IGeometry> straight(geometry);
        VARIANT_BOOL arcs = VARIANT_FALSE;
        if (ComPtr<ICurveDensify> d = QueryAs<ICurveDensify>(geometry);
            d && SUCCEEDED(d->get_HasArcs(&arcs)) && arcs) {
            // Densify changes the object it is called on, so it works on a clone and the caller's
            // geometry keeps its arcs.
            ComPtr<IClone> clone = QueryAs<IClone>(geometry), copy;
            if (!clone || FAILED(clone->Clone(&copy))) return E_FAIL;
            straight = copy.As<IGeometry>();
            ComPtr<ICurveDensify> densify = copy.As<ICurveDensify>();
            if (!straight || !densify) return E_FAIL;
            HRESULT hr = densify->Densify(0, 0);
            if (FAILED(hr)) return hr;
        }
        ComPtr<IGeometryCollection> collection = QueryAs<IGeometryCollection>(straight.get());
        LONG count = 0;
        if (collection && SUCCEEDED(collection->get_GeometryCount(&count))) {
            for (LONG i = 0; i < count; ++i) {
                ComPtr<IGeometry> part;
                HRESULT hr = collection->get_Geometry(i, &part);
                ComPtr<IPointCollection> points = part.As<IPointCollection>();
                if (FAILED(hr) || !points) return FAILED(hr) ? hr : E_NOINTERFACE;
                out->parts.emplace_back();
                hr = PointsOf(points.get(), &out->parts.back());
                if (FAILED(hr)) return hr;
            }
            return S_OK;
        }
        ComPtr<IPointCollection> points = QueryAs<IPointCollection>(straight.get());
        if (!points) return E_INVALIDARG;
        out->parts.emplace_back();
        return PointsOf(points.get(), &out->parts.back());
    });
}

Paint PaintOf(IColor* color, const Effects& effects) {
    Paint paint;
    VARIANT_BOOL noColor = VARIANT_FALSE;
    LONG rgb = 0;
    BYTE opacity = 255;
    if (!color || FAILED(color->get_RGB(&rgb))) return paint;
    if (SUCCEEDED(color->get_NoColor(&noColor)) && noColor) return paint;
    // Despite its name the value is used as opacity: 255 is opaque.
    color->get_Transparency(&opacity);
    paint.none = false;
    paint.r = Channel(rgb & 0xFF, effects);
    paint.g = Channel((rgb >> 8) & 0xFF, effects);
    paint.b = Channel((rgb >> 16) & 0xFF, effects);
    // The colour's own opacity and the effect multiply: opacity 128 with transparency 25 gives 128
    // / 255 * 0.75, about 0.376.
    paint.alpha = opacity / 255.0 * (1.0 - Clamp(effects.transparency, 0, 100) / 100.0);
    return paint;
}

HRESULT UnitsPerPoint(LONG hDC, ITransformation* transformation, double* factor, bool* device) {
    *device = false;
    if (ComPtr<IDisplayTransformation> display = QueryAs<IDisplayTransformation>(transformation))
        return display->ConvertDistance(1.0, factor);
    // At 96 dots per inch a point is 96 / 72, about 1.333 pixels.
    const int dpi = GetDeviceCaps(kgdi::FromLong(hDC), LOGPIXELSY);
    if (dpi <= 0) return E_INVALIDARG;
    *factor = dpi / 72.0;
    *device = true;
    return S_OK;
}

HRESULT PutRings(IPolygon* boundary, const std::vector<std::vector<WKSPoint>>& rings, IGeometry* geometry) {
    HRESULT hr = boundary->SetEmpty();
    if (FAILED(hr)) return hr;
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(boundary);
    if (!parts) return E_NOINTERFACE;
    ComPtr<IPointCollection> ring;
    // With no rings no ring object is created, and the emptied polygon still gets its spatial
    // reference.
    if (!rings.empty()) {
        hr = TsCreateInstance(CLSID_Ring, nullptr, CLSCTX_INPROC_SERVER, IID_IPointCollection, ring.out());
        if (FAILED(hr)) return hr;
    }
    for (const auto& r : rings) {
        std::vector<WKSPoint> points(r);
        hr = ring->SetWKSPoints(LONG(points.size()), points.data());
        if (SUCCEEDED(hr)) hr = parts->AddGeometry(QueryAs<IGeometry>(ring.get()).get(), nullptr, nullptr);
        if (FAILED(hr)) return hr;
    }
    ComPtr<ISpatialReference> reference;
    if (geometry) geometry->get_SpatialReference(&reference);
    return boundary->putref_SpatialReference(reference.get());
}

// ---------------------------------------------------------------- canvas
HRESULT Canvas::Open(LONG hDC, ITransformation* transformation) {
    HDC dc = kgdi::FromLong(hDC);
    const DWORD kind = GetObjectType(dc);
    if (kind != OBJ_DC && kind != OBJ_MEMDC) return E_INVALIDARG;
    surface_ = kgdi::SurfaceOf(dc);
    toDevice_ = QueryAs<ICoordinateTransformation>(transformation);
    const int dpi = GetDeviceCaps(dc, LOGPIXELSX);
    pixelsPerPoint_ = dpi / 72.0;
    ComPtr<IDisplayTransformation> display = QueryAs<IDisplayTransformation>(transformation);
    double units = 0;
    if (display && toDevice_ && SUCCEEDED(display->ConvertDistance(1.0, &units))) {
        // One point in map units is laid along the x axis and sent to the device; its length there
        // is the pixels per point. hypot is used because a rotated map turns the span: at 90
        // degrees its x difference alone would be 0. If a step fails, the value from the
        // resolution stays.
        WKSPoint span[2] = {{0, 0}, {units, 0}};
        if (SUCCEEDED(toDevice_->TransformPoints(keloTransformForward, 2, span)))
            pixelsPerPoint_ = std::hypot(span[1].X - span[0].X, span[1].Y - span[0].Y);
    }
    return S_OK;
}

// Overwrites the coordinates, so it must run once per set of parts; a second call would transform
// pixels again. If one part fails, those before it are already converted.
HRESULT Canvas::ToDevice(Parts& parts) const {
    if (!toDevice_) return S_OK;
    for (auto& part : parts.parts) {
        if (part.empty()) continue;
        HRESULT hr = toDevice_->TransformPoints(keloTransformForward, LONG(part.size()), part.data());
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

void Canvas::Stroke(const Parts& parts, double width, const Paint& paint) const {
    if (!surface_ || paint.none || !(width > 0)) return;
    cairo_t* cr = surface_->Cairo();
    // Save and restore keep the line settings and source from leaking into later drawing on the
    // same cairo context. The path is not part of the saved state; cairo_stroke itself clears it.
    cairo_save(cr);
    // A ring is stroked all the way round, joined where it closes.
    Trace(cr, parts);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_MITER);
    Source(cr, paint);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void Canvas::Fill(const Parts& parts, const Paint& paint) const {
    if (!surface_ || paint.none) return;
    cairo_t* cr = surface_->Cairo();
    cairo_save(cr);
    Parts rings = parts;
    rings.area = true;
    Trace(cr, rings);
    // Even-odd makes holes independent of ring direction: a point inside a hole lies within two
    // rings, an even number, and stays unpainted.
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    Source(cr, paint);
    cairo_fill(cr);
    cairo_restore(cr);
}

void Canvas::Marker(WKSPoint centre, double size, bool square, const Paint& paint) const {
    if (!surface_ || paint.none || !(size > 0)) return;
    cairo_t* cr = surface_->Cairo();
    cairo_save(cr);
    if (square)
        cairo_rectangle(cr, centre.X - size / 2, centre.Y - size / 2, size, size);
    else
        cairo_arc(cr, centre.X, centre.Y, size / 2, 0, 2 * M_PI);
    Source(cr, paint);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace ksys

namespace ksys {

// Adds to the rings already in the list, one closed rectangle per segment. The rectangles are not
// merged or mitred, so they overlap around corners. A part of one vertex adds nothing.
void StrokeBoundary(const Parts& parts, double width, std::vector<std::vector<WKSPoint>>* rings) {
    if (!(width > 0)) return;
    const double h = width / 2;
    for (const auto& part : parts.parts) {
        std::vector<WKSPoint> path = part;
        // Only an area whose last vertex differs from its first needs the closing segment added.
        if (parts.area && path.size() > 1 && (path.front().X != path.back().X || path.front().Y != path.back().Y))
            path.push_back(path.front());
        for (size_t i = 1; i < path.size(); ++i) {
            const WKSPoint a = path[i - 1], b = path[i];
            const double len = std::hypot(b.X - a.X, b.Y - a.Y);
            // Repeated vertices have no direction and would divide by zero below.
            if (len == 0) continue;
            // The normal of the segment, half the width long.
            const double nx = -(b.Y - a.Y) / len * h, ny = (b.X - a.X) / len * h;
            // From (0, 0) to (10, 0) with width 4 the normal is (0, 2), and the corners are (0,
            // 2), (10, 2), (10, -2) and (0, -2).
            rings->push_back({{a.X + nx, a.Y + ny}, {b.X + nx, b.Y + ny}, {b.X - nx, b.Y - ny}, {a.X - nx, a.Y - ny},
                              {a.X + nx, a.Y + ny}});
        }
    }
}

bool CentreOf(const Parts& parts, WKSPoint* centre) {
    if (parts.parts.empty() || parts.parts[0].empty()) return false;
    const auto& first = parts.parts[0];
    if (parts.area) {
        double x0 = first[0].X, x1 = x0, y0 = first[0].Y, y1 = y0;
        for (const auto& part : parts.parts)
            for (const WKSPoint& p : part) {
                x0 = std::min(x0, p.X), x1 = std::max(x1, p.X);
                y0 = std::min(y0, p.Y), y1 = std::max(y1, p.Y);
            }
        *centre = {(x0 + x1) / 2, (y0 + y1) / 2};
        return true;
    }
    double length = 0;
    for (size_t i = 1; i < first.size(); ++i) length += std::hypot(first[i].X - first[i - 1].X, first[i].Y - first[i - 1].Y);
    // Walks the path until half its length is used up. For (0, 0), (4, 0), (4, 2) the length is 6
    // and half is 3; the first step is 4, so t is 0.75 and the centre (3, 0).
    double half = length / 2;
    *centre = first[0];
    for (size_t i = 1; i < first.size(); ++i) {
        const double step = std::hypot(first[i].X - first[i - 1].X, first[i].Y - first[i - 1].Y);
        // A step of zero is passed over, which keeps t from being 0 / 0 when vertices coincide.
        if (step > 0 && half <= step) {
            const double t = half / step;
            *centre = {first[i - 1].X + t * (first[i].X - first[i - 1].X), first[i - 1].Y + t * (first[i].Y - first[i - 1].Y)};
            return true;
        }
        half -= step;
        *centre = first[i];
    }
    return true;
}

}  // namespace ksys
