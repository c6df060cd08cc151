// The solid fill symbol, the line symbol, the simple marker symbol and
// display effects (see platform/display.h).
#include <cmath>

#include "painting_symbol.h"
#include "symbol_settings.h"

namespace ksys {
namespace {

// Keeps the state of a fill, a line and a marker symbol, paints them and works out the outlines of
// what they paint. Each symbol has a state struct that its Persist, Xml, property methods, Paint
// and Boundary share. Sizes, widths and offsets stay in points: Paint scales them by the canvas's
// pixels per point, Boundary by the units per point it is given. The two must therefore apply the
// same geometry, or a symbol's boundary no longer fits its picture. A separate object holds the
// display effects as plain numbers.
struct FillState {
    ComPtr<IColor> color;
    ComPtr<ILineSymbol> outline;
};

// A line of a colour and width (points) over parts, as a line symbol
// paints it; its boundary likewise.
void PaintLine(const Canvas& canvas, const Parts& parts, IColor* color, double width, const Effects& effects) {
    // The width arrives in points and is scaled here, so callers pass the symbol's own width: 1.5
    // points at 2 pixels per point strokes 3 pixels.
    canvas.Stroke(parts, width * canvas.PixelsPerPoint(), PaintOf(color, effects));
}
// The colour and width of a line symbol (none and 0 without one).
void LineOf(ILineSymbol* line, IColor** color, double* width) {
    *width = 0;
    // Without a line, *color is left as the caller set it, so callers pass a fresh, null ComPtr.
    if (!line) return;
    line->get_Color(color);
    line->get_Width(width);
}

// Fills the area and lets its outline symbol supply only a colour and a width. The outline's own
// Paint is not called, so nothing else that the line symbol holds reaches the picture of a fill.
class SolidFillSymbol final
    : public ValueObject<SolidFillSymbol, FillState, IFillSymbol, SymbolDrawing<SolidFillSymbol>,
                         SymbolProperties<SolidFillSymbol>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SolidFillSymbol;
    static constexpr const WCHAR* kTypeName = u"SolidFillSymbol";

    // Colour before outline is the stream layout; swapping the two would make saved symbols
    // unreadable.
    static void Persist(StreamIO& io, State& s) { io.Object(s.color).Object(s.outline); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Object(u"Outline", s.outline, u"LineSymbol");
    }

    // IFillSymbolColor is the IFillSymbol table under a second identifier.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (ppv && riid == IID_IFillSymbolColor) {
            *ppv = static_cast<IFillSymbol*>(this);
            // This branch bypasses the base class, so it must take the caller's reference itself;
            // without it the caller's Release would drop a reference that someone else holds.
            AddRef();
            return S_OK;
        }
        // A null ppv also comes here, so the base decides the answer to it.
        return ValueObject::QueryInterface(riid, ppv);
    }

    // IFillSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return GetColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override { return PutColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE get_Outline(ILineSymbol** outline) override { return state_.outline.CopyTo(outline); }
    HRESULT STDMETHODCALLTYPE put_Outline(ILineSymbol* outline) override {
        // Unlike the colour, the outline is held as the caller's own object: a later change to
        // that line symbol shows in this fill.
        state_.outline.Reset(outline);
        return S_OK;
    }

    // Painting: the area, then the outline along its rings.
    HRESULT Paint(const Canvas& canvas, Parts& parts, const Effects& effects) const {
        // This changes the caller's parts, and it must come before both calls below: the flag
        // tells them that the parts are rings of an area rather than open lines.
        parts.area = true;
        canvas.Fill(parts, PaintOf(state_.color.get(), effects));
        ComPtr<IColor> outlineColor;
        double width = 0;
        LineOf(state_.outline.get(), &outlineColor, &width);
        // The outline goes last so that it lies over the fill's edge. With no outline the call is
        // still made, with a null colour and width 0.
        PaintLine(canvas, parts, outlineColor.get(), width, effects);
        return S_OK;
    }
    void Boundary(const Parts& parts, double unitsPerPoint, bool, std::vector<std::vector<WKSPoint>>* rings) const {
        // The parts are const here, so the area flag is set on a copy, where Paint sets it on the
        // parts themselves.
        Parts area = parts;
        area.area = true;
        for (const auto& ring : area.parts)
            if (!ring.empty()) rings->push_back(ring);
        ComPtr<IColor> outlineColor;
        double width = 0;
        LineOf(state_.outline.get(), &outlineColor, &width);
        // The area's own rings are already in the list, and the outline's are added for the same
        // width that Paint strokes, in the caller's units.
        StrokeBoundary(area, width * unitsPerPoint, rings);
    }
    ComPtr<IColor>& PaintedColor() { return state_.color; }
};

// A new line is black and 1 point wide, and has no decoration.
struct LineState {
    ComPtr<IColor> color = NewBlack();
    double width = 1.0;
    LONG style = 0;
    ComPtr<IMarkerSymbolSettings> decoration;
};

// Strokes parts in one colour and width, and can carry a decoration that LineSettings exposes to
// callers. The decoration is kept and saved here, but Paint and Boundary work from colour and
// width alone.
class LineSymbol final : public ValueObject<LineSymbol, LineState, ISimpleLineSymbol, SymbolDrawing<LineSymbol>,
                                            SymbolProperties<LineSymbol>, LineSettings<LineSymbol>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_LineSymbol;
    static constexpr const WCHAR* kTypeName = u"LineSymbol";
    static constexpr SHORT kStreamVersion = kDecoratedVersion;
    // The version follows the state at each save: a line whose decoration has been removed goes
    // back to the plain value version.
    static SHORT SaveVersion(const State& s) { return s.decoration ? kDecoratedVersion : kValueStreamVersion; }

    static void Persist(StreamIO& io, State& s) {
        io.Object(s.color).Value(s.width).Value(s.style);
        // The test must agree with SaveVersion. A stream of the older version ends after the
        // style, so reading a decoration from it would run into whatever follows.
        if (io.version() >= kDecoratedVersion) io.Object(s.decoration);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Double(u"Width", s.width);
        io.Integer(u"Style", s.style, s.style != 0);
        io.Object(u"Decoration", s.decoration, u"LineDecoration");
    }
    // LineSettings calls this through Derived, so it must be public and keep this name. Without it
    // the call would find the base's own Decoration and recurse without end.
    ComPtr<IMarkerSymbolSettings>& Decoration() { return state_.decoration; }
    HRESULT STDMETHODCALLTYPE get_Style(LONG* style) override { return Answer(style, state_.style); }
    HRESULT STDMETHODCALLTYPE put_Style(LONG style) override {
        state_.style = style;
        return S_OK;
    }

    // ILineSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return GetColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override { return PutColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE get_Width(double* width) override { return Answer(width, state_.width); }
    HRESULT STDMETHODCALLTYPE put_Width(double width) override {
        state_.width = width;
        return S_OK;
    }

    HRESULT Paint(const Canvas& canvas, Parts& parts, const Effects& effects) const {
        PaintLine(canvas, parts, state_.color.get(), state_.width, effects);
        return S_OK;
    }
    void Boundary(const Parts& parts, double unitsPerPoint, bool, std::vector<std::vector<WKSPoint>>* rings) const {
        StrokeBoundary(parts, state_.width * unitsPerPoint, rings);
    }
    ComPtr<IColor>& PaintedColor() { return state_.color; }
};

// ---------------------------------------------------------------- markers
struct MarkerState {
    ComPtr<IColor> color = NewBlack();
    double size = 8.0;
    LONG style = 0;
    double xOffset = 0, yOffset = 0;
    double angle = 0;
};

// Paints a disc or a square of a size in points about the centre of the geometry's parts, moved by
// an offset. Only styles 0 and 1 exist, and each way in (stream, XML and put_Style) refuses
// others, so Paint and Boundary need to test only for 1.
class SimpleMarkerSymbol final
    : public ValueObject<SimpleMarkerSymbol, MarkerState, ISimpleMarkerSymbol, SymbolDrawing<SimpleMarkerSymbol>,
                         SymbolProperties<SimpleMarkerSymbol>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SimpleMarkerSymbol;
    static constexpr const WCHAR* kTypeName = u"SimpleMarkerSymbol";
    static constexpr int kCircleVertices = 64;

    static void Persist(StreamIO& io, State& s) {
        io.Object(s.color).Value(s.size).Value(s.style).Value(s.xOffset).Value(s.yOffset).Value(s.angle);
        // Checked only after a read that has gone well, so an earlier error keeps its own code. A
        // stored style of 2, for example, fails the load as a corrupt stream.
        if (io.ok() && !io.writing() && !ValidStyle(s.style)) io.Fail(TS_E_STREAMCORRUPT);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Double(u"Size", s.size);
        io.Integer(u"Style", s.style, s.style != 0);
        io.Double(u"XOffset", s.xOffset, s.xOffset != 0);
        io.Double(u"YOffset", s.yOffset, s.yOffset != 0);
        io.Double(u"Angle", s.angle, s.angle != 0);
        if (io.ok() && !io.writing() && !ValidStyle(s.style)) io.Fail(XML_E_BADVALUE);
    }

    // IMarkerSymbol, ISimpleMarkerSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Size(double* size) override { return Answer(size, state_.size); }
    HRESULT STDMETHODCALLTYPE put_Size(double size) override {
        state_.size = size;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return GetColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override { return PutColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE get_Angle(double* degrees) override { return Answer(degrees, state_.angle); }
    HRESULT STDMETHODCALLTYPE put_Angle(double degrees) override {
        state_.angle = degrees;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_XOffset(double* offset) override { return Answer(offset, state_.xOffset); }
    HRESULT STDMETHODCALLTYPE put_XOffset(double offset) override {
        state_.xOffset = offset;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_YOffset(double* offset) override { return Answer(offset, state_.yOffset); }
    HRESULT STDMETHODCALLTYPE put_YOffset(double offset) override {
        state_.yOffset = offset;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Style(LONG* style) override { return Answer(style, state_.style); }
    HRESULT STDMETHODCALLTYPE put_Style(LONG style) override {
        // Refused before the state is touched, so the marker keeps its former style.
        if (!ValidStyle(style)) return E_INVALIDARG;
        state_.style = style;
        return S_OK;
    }

    HRESULT Paint(const Canvas& canvas, Parts& parts, const Effects& effects) const {
        WKSPoint centre;
        // Parts without a centre paint nothing, and that counts as success.
        if (!CentreOf(parts, &centre)) return S_OK;
        // One factor serves offset and size. At 2 pixels per point, a y offset of 3 points moves a
        // centre at Y 100 up to 94, and a size of 8 becomes 16 pixels.
        const double k = canvas.PixelsPerPoint();
        // Device y runs downwards.
        centre = {centre.X + state_.xOffset * k, centre.Y - state_.yOffset * k};
        canvas.Marker(centre, state_.size * k, state_.style == 1, PaintOf(state_.color.get(), effects));
        return S_OK;
    }
    void Boundary(const Parts& parts, double unitsPerPoint, bool device,
                  std::vector<std::vector<WKSPoint>>* rings) const {
        WKSPoint c;
        // Written as a negated comparison so that a NaN size is turned away together with zero and
        // negative ones.
        if (!CentreOf(parts, &c) || !(state_.size > 0)) return;
        // The sign follows the direction of y in the output: a positive y offset is subtracted for
        // a device, as in Paint, and added in map units.
        c = {c.X + state_.xOffset * unitsPerPoint, c.Y + (device ? -1 : 1) * state_.yOffset * unitsPerPoint};
        // The size is the full width of the marker, so half of it is the radius, or half the
        // square's side: 8 points at 2 units each give 8.
        const double r = state_.size * unitsPerPoint / 2;
        std::vector<WKSPoint> ring;
        if (state_.style == 1) {
            // Five points: the first corner is repeated to close the ring.
            ring = {{c.X - r, c.Y - r}, {c.X - r, c.Y + r}, {c.X + r, c.Y + r}, {c.X + r, c.Y - r}, {c.X - r, c.Y - r}};
        } else {
            // Vertices on the circle, a quarter turn falling on vertices, so
            // the ring's extent is the disc's.
            for (int i = 0; i <= kCircleVertices; ++i) {
                // The last step, i = 64, wraps to 0, so the closing vertex equals the first one
                // exactly instead of differing by the rounding of cos and sin at a full turn.
                const int k = i % kCircleVertices;
                const double a = 2 * M_PI * k / kCircleVertices;
                double x = std::cos(a), y = std::sin(a);
                // Quarter turns are k = 0, 16, 32 and 48. At k = 16 the cosine comes out as a tiny
                // non-zero number; rounding gives exactly (0, 1).
                if (k % (kCircleVertices / 4) == 0) {
                    x = std::round(x);
                    y = std::round(y);
                }
                ring.push_back({c.X + r * x, c.Y + r * y});
            }
        }
        rings->push_back(std::move(ring));
    }
    ComPtr<IColor>& PaintedColor() { return state_.color; }

private:
    static bool ValidStyle(LONG style) { return style == 0 || style == 1; }
};

// ---------------------------------------------------------------- display effects
class DisplayEffects final : public ComObject<DisplayEffects, IDisplayEffects> {
public:
    static constexpr const CLSID& kClsid = CLSID_DisplayEffects;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Transparency(SHORT* v) override { return Answer(v, e_.transparency); }
    HRESULT STDMETHODCALLTYPE put_Transparency(SHORT v) override { return Put(e_.transparency, v); }
    HRESULT STDMETHODCALLTYPE get_Brightness(SHORT* v) override { return Answer(v, e_.brightness); }
    HRESULT STDMETHODCALLTYPE put_Brightness(SHORT v) override { return Put(e_.brightness, v); }
    HRESULT STDMETHODCALLTYPE get_Contrast(SHORT* v) override { return Answer(v, e_.contrast); }
    HRESULT STDMETHODCALLTYPE put_Contrast(SHORT v) override { return Put(e_.contrast, v); }

private:
    // Values are stored as given, with no range check, so code that uses the effects must cope
    // with any SHORT.
    static HRESULT Put(SHORT& field, SHORT value) {
        field = value;
        return S_OK;
    }
    Effects e_;
};

// A coclass added to this file has to join this list too.
const Classes<SolidFillSymbol, LineSymbol, SimpleMarkerSymbol, DisplayEffects> registered;
// Holders read their fill symbols with the fallback type "FillSymbol".
const TypeAlias fillSymbol{u"FillSymbol", CLSID_SolidFillSymbol};

}  // namespace
}  // namespace ksys
