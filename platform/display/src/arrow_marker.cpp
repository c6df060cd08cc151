// The arrow marker symbol (see platform/display.h): the begin and end
// markers of dimension styles. It paints and measures a filled triangle
// through the same drawing as the other markers.
#include <cmath>

#include "painting_symbol.h"

namespace ksys {
namespace {

struct ArrowState {
    ComPtr<IColor> color = NewBlack();
    double size = 6.0;
    double angle = 0.0;
    double xOffset = 0.0;
    double yOffset = 0.0;
    double length = 6.0;
    double width = 4.0;
};

class ArrowMarkerSymbol final
    : public ValueObject<ArrowMarkerSymbol, ArrowState, IMarkerSymbol, IArrowMarkerSymbol,
                         SymbolDrawing<ArrowMarkerSymbol>, SymbolProperties<ArrowMarkerSymbol>, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_ArrowMarkerSymbol;
    static constexpr const WCHAR* kTypeName = u"ArrowMarkerSymbol";

    static void Persist(StreamIO& io, State& s) {
        io.Object(s.color).Value(s.size).Value(s.angle).Value(s.xOffset).Value(s.yOffset).Value(s.length).Value(s.width);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Double(u"Size", s.size);
        io.Double(u"Angle", s.angle);
        io.Double(u"XOffset", s.xOffset);
        io.Double(u"YOffset", s.yOffset);
        io.Double(u"Length", s.length);
        io.Double(u"Width", s.width);
    }

    // IMarkerSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Size(double* size) override { return Answer(size, state_.size); }
    HRESULT STDMETHODCALLTYPE put_Size(double size) override { return Put(state_.size, size); }
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return GetColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override { return PutColorCopy(state_.color, color); }
    HRESULT STDMETHODCALLTYPE get_Angle(double* degrees) override { return Answer(degrees, state_.angle); }
    HRESULT STDMETHODCALLTYPE put_Angle(double degrees) override { return Put(state_.angle, degrees); }
    HRESULT STDMETHODCALLTYPE get_XOffset(double* offset) override { return Answer(offset, state_.xOffset); }
    HRESULT STDMETHODCALLTYPE put_XOffset(double offset) override { return Put(state_.xOffset, offset); }
    HRESULT STDMETHODCALLTYPE get_YOffset(double* offset) override { return Answer(offset, state_.yOffset); }
    HRESULT STDMETHODCALLTYPE put_YOffset(double offset) override { return Put(state_.yOffset, offset); }

    // IArrowMarkerSymbol
    HRESULT STDMETHODCALLTYPE get_Length(double* length) override { return Answer(length, state_.length); }
    HRESULT STDMETHODCALLTYPE put_Length(double length) override { return Put(state_.length, length); }
    HRESULT STDMETHODCALLTYPE get_Width(double* width) override { return Answer(width, state_.width); }
    HRESULT STDMETHODCALLTYPE put_Width(double width) override { return Put(state_.width, width); }
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11)
    HRESULT STDMETHODCALLTYPE get_MarkerSymbol(IMarkerSymbol** marker) override {
        if (!marker) return E_POINTER;
        *marker = nullptr;
        return KsysStreamClone(RootUnknown(), IID_IMarkerSymbol, reinterpret_cast<void**>(marker));
    }
    HRESULT STDMETHODCALLTYPE put_MarkerSymbol(IMarkerSymbol* marker) override {
        if (!marker) return E_POINTER;
        State s = state_;
        ComPtr<IColor> color;
        HRESULT hr = marker->get_Color(&color);
        if (SUCCEEDED(hr)) hr = marker->get_Size(&s.size);
        if (SUCCEEDED(hr)) hr = marker->get_Angle(&s.angle);
        if (SUCCEEDED(hr)) hr = marker->get_XOffset(&s.xOffset);
        if (SUCCEEDED(hr)) hr = marker->get_YOffset(&s.yOffset);
        if (ComPtr<IArrowMarkerSymbol> arrow = QueryAs<IArrowMarkerSymbol>(marker); arrow && SUCCEEDED(hr)) {
            hr = arrow->get_Length(&s.length);
            if (SUCCEEDED(hr)) hr = arrow->get_Width(&s.width);
        }
        if (FAILED(hr)) return hr;
        s.color = color;
        state_ = std::move(s);
        return S_OK;
    }

    // The arrow is a filled triangle: its tip at the marker's place (moved
    // by the offsets), pointing along the angle (degrees, anticlockwise
    // from east), its base Length points behind the tip and Width points
    // across. Device y runs downwards.
    std::vector<WKSPoint> Triangle(WKSPoint at, double unitsPerPoint, bool yDown) const {
        const double flip = yDown ? -1 : 1;
        const double a = state_.angle * M_PI / 180;
        const double dx = std::cos(a), dy = std::sin(a) * flip;
        const WKSPoint tip{at.X + state_.xOffset * unitsPerPoint, at.Y + flip * state_.yOffset * unitsPerPoint};
        const double back = state_.length * unitsPerPoint, half = state_.width * unitsPerPoint / 2;
        const WKSPoint base{tip.X - dx * back, tip.Y - dy * back};
        return {tip, {base.X - dy * half, base.Y + dx * half}, {base.X + dy * half, base.Y - dx * half}, tip};
    }
    HRESULT Paint(const Canvas& canvas, Parts& parts, const Effects& effects) const {
        WKSPoint at;
        if (!CentreOf(parts, &at)) return S_OK;
        Parts triangle;
        triangle.area = true;
        triangle.parts.push_back(Triangle(at, canvas.PixelsPerPoint(), true));
        canvas.Fill(triangle, PaintOf(state_.color.get(), effects));
        return S_OK;
    }
    void Boundary(const Parts& parts, double unitsPerPoint, bool device,
                  std::vector<std::vector<WKSPoint>>* rings) const {
        WKSPoint at;
        if (!CentreOf(parts, &at) || !(state_.length > 0) || !(state_.width > 0)) return;
        rings->push_back(Triangle(at, unitsPerPoint, device));
    }
    ComPtr<IColor>& PaintedColor() { return state_.color; }

private:
    static HRESULT Put(double& field, double value) {
        field = value;
        return S_OK;
    }
};

const Classes<ArrowMarkerSymbol> registered;

}  // namespace
}  // namespace ksys
