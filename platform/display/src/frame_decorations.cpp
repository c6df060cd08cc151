// The frame decorations: border, background and shadow (see
// platform/frame_decorations.h).
#include <algorithm>

#include "platform/frame_decorations.h"
#include "value_object.h"

namespace ksys {
namespace {

// A distance in points in the display's map units (as given without a
// display transformation).
double ToMap(IDisplay* display, double points) {
    // The conversion can drop out at three points: the getter fails, the display has no
    // transformation, or ConvertDistance fails. In each case the points come back unchanged and no
    // error is reported. Nothing is clamped here: Grown cuts off negative distances itself, while
    // a shadow offset may need them.
    ComPtr<IDisplayTransformation> t;
    double out = points;
    if (SUCCEEDED(display->get_DisplayTransformation(&t)) && t && SUCCEEDED(t->ConvertDistance(points, &out)))
        return out;
    return points;
}

// A new polygon of an area (polygon, envelope or bag of them).
HRESULT AreaPolygon(IGeometry* area, ComPtr<IGeometry>& out) {
    // The area is united with an empty polygon, so that an envelope or a bag also ends up as a
    // geometry that the buffering, the transformations and HandOut can work on.
    ComPtr<IGeometryTopology> empty;
    HRESULT hr = TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_INPROC_SERVER, IID_IGeometryTopology, empty.out());
    if (FAILED(hr)) return hr;
    // A success code without an object becomes a failure, since the next line calls through the
    // pointer.
    if (!empty) return E_FAIL;
    return empty->Union(area, &out);
}

// The area grown by h (across) and v (up and down) map units; corners
// mitred. Unequal gaps: grown by the larger, then scaled back in the other
// direction (exact for rectangles).
HRESULT Grown(IDisplay* display, IGeometry* area, double hPoints, double vPoints, ComPtr<IGeometry>& out) {
    ComPtr<IGeometry> polygon;
    HRESULT hr = AreaPolygon(area, polygon);
    if (FAILED(hr)) return hr;
    // Clamped after the conversion, so a negative gap counts as zero and does not shrink the area.
    // GrownDraw passes its gaps on unclamped and relies on this.
    const double h = std::max(0.0, ToMap(display, hPoints)), v = std::max(0.0, ToMap(display, vPoints));
    const double d = std::max(h, v);
    // Without a gap in either direction the plain polygon is the answer. Past this point d is
    // above zero, which keeps the divisors of the last line above zero too, even for an area
    // without width or height.
    if (!(d > 0)) {
        out = polygon;
        return S_OK;
    }
    ComPtr<IEnvelope> box;
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    // Compared with S_OK because another success code also means that there are no usable
    // coordinates. The extent is read before buffering, as the scale factors need the original
    // width and height.
    if (FAILED(polygon->get_Envelope(&box)) || box->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) {
        out = polygon;  // an empty area stays empty
        return S_OK;
    }
    ComPtr<IGeometryTopology> topology = QueryAs<IGeometryTopology>(polygon.get());
    hr = topology ? topology->Buffer(d, &out) : E_NOINTERFACE;
    // With equal gaps the buffer is already the result; the scaling below serves unequal gaps
    // alone.
    if (FAILED(hr) || h == v) return hr;
    const double w = x1 - x0, ht = y1 - y0;
    ComPtr<IPoint> centre;
    TsCreateInstance(CLSID_Point, nullptr, CLSCTX_INPROC_SERVER, IID_IPoint, centre.out());
    ComPtr<ITransform2D> scale = QueryAs<ITransform2D>(out.get());
    if (!centre || !scale) return E_FAIL;
    // The buffer adds d on each side, so the original centre is still the centre. Scaling about it
    // keeps the left and right margins equal, and likewise the upper and lower ones.
    centre->PutCoords((x0 + x1) / 2, (y0 + y1) / 2);
    // For an area 10 wide and 4 high with h = 1 and v = 3, d is 3 and the buffer measures 16 by
    // 10. The factors are 12/16 = 0.75 and 10/10 = 1, which gives 12 by 10: one unit more at each
    // side, three above and below.
    return scale->Scale(centre.get(), (w + 2 * h) / (w + 2 * d), (ht + 2 * v) / (ht + 2 * d));
}

// Detach passes the reference on to the caller, who has to release it. If the geometry is no
// polygon, the out pointer is left alone, so callers set it to null beforehand.
HRESULT HandOut(const ComPtr<IGeometry>& g, IPolygon** outline) {
    ComPtr<IPolygon> p = QueryAs<IPolygon>(g.get());
    if (!p) return E_FAIL;
    *outline = p.Detach();
    return S_OK;
}

// Sets the symbol and draws the geometry with the display's operation.
HRESULT Paint(IDisplay* display, IUnknown* symbol, IGeometry* g,
              HRESULT (STDMETHODCALLTYPE IDisplay::*draw)(IGeometry*)) {
    ComPtr<ISymbol> s = QueryAs<ISymbol>(symbol);
    // The symbol must be set first, because the draw method is given the geometry alone. If
    // setting it fails, nothing is drawn.
    HRESULT hr = display->SetSymbol(s.get());
    if (FAILED(hr)) return hr;
    // The member pointer names a virtual method, so the call still reaches the override of the
    // actual display object.
    return (display->*draw)(g);
}

// Both in points; they are converted at each use because the result depends on the display.
struct Gaps {
    double h = 0.0, v = 0.0;
};
// The values carry no names in the stream, so swapping the two would exchange the gaps of
// decorations already stored.
void PersistGaps(StreamIO& io, Gaps& g) { io.Value(g.h).Value(g.v); }
void XmlGaps(XmlIO& io, Gaps& g) {
    io.Double(u"HorizontalGap", g.h);
    io.Double(u"VerticalGap", g.v);
}

// The outline of a border or background: the area grown by its gaps and
// by extra points more.
HRESULT GrownOutline(IDisplay* display, IGeometry* area, const Gaps& gaps, double extra, IPolygon** outline) {
    // Checked and cleared ahead of the other arguments, so the caller finds null after any later
    // failure.
    if (!outline) return E_POINTER;
    *outline = nullptr;
    if (!display || !area) return E_POINTER;
    return GuardAlloc([&] {
        ComPtr<IGeometry> g;
        // The gaps are clamped before extra is added, so a negative gap cannot eat up the stroke's
        // share: a gap of -5 with extra 2 grows the area by 2, where the bare sum of -3 would end
        // up as 0.
        HRESULT hr = Grown(display, area, std::max(0.0, gaps.h) + extra, std::max(0.0, gaps.v) + extra, g);
        return FAILED(hr) ? hr : HandOut(g, outline);
    });
}
// Draws the area grown by the gaps with the symbol (nothing without one).
HRESULT GrownDraw(IDisplay* display, IGeometry* area, const Gaps& gaps, IUnknown* symbol,
                  HRESULT (STDMETHODCALLTYPE IDisplay::*draw)(IGeometry*)) {
    if (!display || !area) return E_POINTER;
    return GuardAlloc([&] {
        ComPtr<IGeometry> g;
        HRESULT hr = Grown(display, area, gaps.h, gaps.v, g);
        // The area is grown before the symbol is looked at, so a failure there is reported even
        // when there is nothing to draw with.
        if (FAILED(hr) || !symbol) return hr;
        return Paint(display, symbol, g.get(), draw);
    });
}

// IFrameGap over a class's gaps.
template <class Derived> class GapAccess : public IFrameGap {
public:
    HRESULT STDMETHODCALLTYPE get_HorizontalGap(double* points) override { return Answer(points, G().h); }
    HRESULT STDMETHODCALLTYPE put_HorizontalGap(double points) override { return Keep(&G().h, points); }
    HRESULT STDMETHODCALLTYPE get_VerticalGap(double* points) override { return Answer(points, G().v); }
    HRESULT STDMETHODCALLTYPE put_VerticalGap(double points) override { return Keep(&G().v, points); }

protected:
    ~GapAccess() = default;
    // Stores any value as given, negative ones included; the clamping is left to the moment of
    // use.
    static HRESULT Keep(double* field, double value) {
        *field = value;
        return S_OK;
    }

private:
    // The cast holds because Derived has GapAccess<Derived> as a base. GapsHeld must be public in
    // Derived and return a reference, so that the setters write into the state which Persist and
    // Xml store.
    Gaps& G() { return static_cast<Derived*>(this)->GapsHeld(); }
};

}  // namespace
}  // namespace ksys

// The gap mixin answers a query for IFrameGap.
template <class D> struct KcomIID<ksys::GapAccess<D>> {
    // Placed ahead of the decoration classes, since a specialisation has to be declared before
    // anything instantiates the template for that type.
    static constexpr const GUID& value = IID_IFrameGap;
};

namespace ksys {
namespace {

// ---------------------------------------------------------------- border
struct BorderState {
    ComPtr<ILineSymbol> line;
    Gaps gaps;
};

// Draw strokes along the edge of the area grown by the gaps, while GetOutline answers the area
// which the stroke covers and so goes half a line width further.
class SymbolBorder final
    : public ValueObject<SymbolBorder, BorderState, IBorder, IFrameDecoration, GapAccess<SymbolBorder>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SymbolBorder;
    static constexpr const WCHAR* kTypeName = u"SymbolBorder";
    static void Persist(StreamIO& io, State& s) {
        io.Object(s.line);
        PersistGaps(io, s.gaps);
    }
    static void Xml(XmlIO& io, State& s) {
        // The first string names the element, the last one is the fallback type of the symbol.
        io.Object(u"LineSymbol", s.line, u"LineSymbol");
        XmlGaps(io, s.gaps);
    }
    Gaps& GapsHeld() { return state_.gaps; }

    // The reserved slots of the decoration and of its gaps.
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6) KELO_RESERVED_BODY(7)
    HRESULT STDMETHODCALLTYPE GetOutline(IDisplay* display, IGeometry* area, IPolygon** outline) override {
        // The stroke reaches half its width beyond the line.
        double width = 0.0;
        // Without a line symbol the width stays 0 and the gaps alone count. With gaps of 3 points
        // and a width of 2, the area is grown by 3 + 1 = 4 points.
        if (state_.line) state_.line->get_Width(&width);
        return GrownOutline(display, area, state_.gaps, std::max(0.0, width) / 2, outline);
    }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay* display, IGeometry* area) override {
        return GrownDraw(display, area, state_.gaps, state_.line.get(), &IDisplay::DrawPolyline);
    }
    HRESULT STDMETHODCALLTYPE get_LineSymbol(ILineSymbol** symbol) override { return state_.line.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_LineSymbol(ILineSymbol* symbol) override {
        // Held as given and not through CopyOf, so a later change to the symbol also shows in the
        // border. Null leaves a border that draws nothing.
        state_.line.Reset(symbol);
        return S_OK;
    }
};

// ---------------------------------------------------------------- background
struct BackgroundState {
    ComPtr<IFillSymbol> fill;
    Gaps gaps;
};

// GetOutline adds no extra points here, so it answers the same shape that Draw fills.
class SymbolBackground final : public ValueObject<SymbolBackground, BackgroundState, IBackground, ISymbolBackground,
                                                  GapAccess<SymbolBackground>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SymbolBackground;
    static constexpr const WCHAR* kTypeName = u"SymbolBackground";
    static void Persist(StreamIO& io, State& s) {
        io.Object(s.fill);
        PersistGaps(io, s.gaps);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"FillSymbol", s.fill, u"FillSymbol");
        XmlGaps(io, s.gaps);
    }
    Gaps& GapsHeld() { return state_.gaps; }

    // The reserved slots of the decoration and of its gaps.
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6) KELO_RESERVED_BODY(7)
    HRESULT STDMETHODCALLTYPE GetOutline(IDisplay* display, IGeometry* area, IPolygon** outline) override {
        return GrownOutline(display, area, state_.gaps, 0.0, outline);
    }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay* display, IGeometry* area) override {
        return GrownDraw(display, area, state_.gaps, state_.fill.get(), &IDisplay::DrawPolygon);
    }
    HRESULT STDMETHODCALLTYPE get_FillSymbol(IFillSymbol** symbol) override { return state_.fill.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_FillSymbol(IFillSymbol* symbol) override {
        state_.fill.Reset(symbol);
        return S_OK;
    }
};

// ---------------------------------------------------------------- shadow
struct ShadowState {
    ComPtr<IFillSymbol> fill;
    // Offsets in points; negative ones are allowed and move the shadow the opposite way.
    double dx = 0.0, dy = 0.0;
};

// A shadow keeps the size of the area and shifts it. GetOutline and Draw both take their shape
// from Moved, so they agree on its place.
class SymbolShadow final : public ValueObject<SymbolShadow, ShadowState, IShadow, ISymbolBackground, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SymbolShadow;
    static constexpr const WCHAR* kTypeName = u"SymbolShadow";
    static void Persist(StreamIO& io, State& s) { io.Object(s.fill).Value(s.dx).Value(s.dy); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"FillSymbol", s.fill, u"FillSymbol");
        io.Double(u"HorizontalOffset", s.dx);
        io.Double(u"VerticalOffset", s.dy);
    }

    HRESULT STDMETHODCALLTYPE get_HorizontalOffset(double* points) override { return Answer(points, state_.dx); }
    HRESULT STDMETHODCALLTYPE put_HorizontalOffset(double points) override {
        state_.dx = points;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_VerticalOffset(double* points) override { return Answer(points, state_.dy); }
    HRESULT STDMETHODCALLTYPE put_VerticalOffset(double points) override {
        state_.dy = points;
        return S_OK;
    }
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9)
    HRESULT STDMETHODCALLTYPE GetOutline(IDisplay* display, IGeometry* area, IPolygon** outline) override {
        if (!outline) return E_POINTER;
        *outline = nullptr;
        if (!display || !area) return E_POINTER;
        return GuardAlloc([&] {
            ComPtr<IGeometry> g;
            HRESULT hr = Moved(display, area, g);
            return FAILED(hr) ? hr : HandOut(g, outline);
        });
    }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay* display, IGeometry* area) override {
        if (!display || !area) return E_POINTER;
        return GuardAlloc([&] {
            ComPtr<IGeometry> g;
            HRESULT hr = Moved(display, area, g);
            if (FAILED(hr) || !state_.fill) return hr;
            return Paint(display, state_.fill.get(), g.get(), &IDisplay::DrawPolygon);
        });
    }
    HRESULT STDMETHODCALLTYPE get_FillSymbol(IFillSymbol** symbol) override { return state_.fill.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_FillSymbol(IFillSymbol* symbol) override {
        state_.fill.Reset(symbol);
        return S_OK;
    }

private:
    HRESULT Moved(IDisplay* display, IGeometry* area, ComPtr<IGeometry>& out) {
        // The polygon built here is the one that gets moved; the caller's area stays where it is.
        HRESULT hr = AreaPolygon(area, out);
        if (FAILED(hr)) return hr;
        ComPtr<ITransform2D> move = QueryAs<ITransform2D>(out.get());
        // Each offset is converted by itself and keeps its sign: without a display transformation,
        // dx = 2 and dy = -2 move the polygon by exactly 2 and -2.
        return move ? move->Move(ToMap(display, state_.dx), ToMap(display, state_.dy)) : E_FAIL;
    }
};

const Classes<SymbolBorder, SymbolBackground, SymbolShadow> registered;
// Holders read their decorations with these fallback types.
const TypeAlias border{u"Border", CLSID_SymbolBorder};
const TypeAlias background{u"Background", CLSID_SymbolBackground};
const TypeAlias shadow{u"Shadow", CLSID_SymbolShadow};

}  // namespace
}  // namespace ksys
