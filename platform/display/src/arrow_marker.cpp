// The arrow marker symbol (see platform/display.h): the begin and end
// markers of dimension styles.
#include "drawing.h"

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
    : public ValueObject<ArrowMarkerSymbol, ArrowState, IMarkerSymbol, IArrowMarkerSymbol, NoDrawing, IXMLSerialize> {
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

private:
    static HRESULT Put(double& field, double value) {
        field = value;
        return S_OK;
    }
};

const Classes<ArrowMarkerSymbol> registered;

}  // namespace
}  // namespace ksys
