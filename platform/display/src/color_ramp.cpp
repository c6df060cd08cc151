// The algorithmic colour ramp (see platform/color_ramp.h).
#include "platform/color_ramp.h"
#include "value_object.h"

namespace ksys {
namespace {

struct RampState {
    String name;
    LONG size = 0;
    ComPtr<IColor> from;
    ComPtr<IColor> to;
};

class AlgorithmicColorRamp final
    : public ValueObject<AlgorithmicColorRamp, RampState, IAlgorithmicColorRamp, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_AlgorithmicColorRamp;
    static constexpr const WCHAR* kTypeName = u"AlgorithmicColorRamp";

    static void Persist(StreamIO& io, State& s) {
        io.Text(s.name).Value(s.size).Object(s.from).Object(s.to);
        if (io.ok() && !io.writing() && s.size < 0) io.Fail(TS_E_STREAMCORRUPT);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Text(u"Name", s.name, !s.name.IsEmpty());
        io.Integer(u"Size", s.size);
        io.Object(u"FromColor", s.from, u"Color");
        io.Object(u"ToColor", s.to, u"Color");
        if (io.ok() && !io.writing() && s.size < 0) io.Fail(XML_E_BADVALUE);
    }

    // IColorRamp
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_Size(LONG* size) override { return Answer(size, state_.size); }
    HRESULT STDMETHODCALLTYPE put_Size(LONG size) override {
        if (size < 0) return E_INVALIDARG;
        state_.size = size;
        return S_OK;
    }

    // IAlgorithmicColorRamp: the colours go in and out as copies.
    HRESULT STDMETHODCALLTYPE get_FromColor(IColor** color) override { return Copied(state_.from, color); }
    HRESULT STDMETHODCALLTYPE put_FromColor(IColor* color) override {
        state_.from = CopyOf(color);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ToColor(IColor** color) override { return Copied(state_.to, color); }
    HRESULT STDMETHODCALLTYPE put_ToColor(IColor* color) override {
        state_.to = CopyOf(color);
        return S_OK;
    }

private:
    static HRESULT Copied(const ComPtr<IColor>& held, IColor** color) {
        if (!color) return E_POINTER;
        return CopyOf(held.get()).CopyTo(color);
    }
};

const Classes<AlgorithmicColorRamp> registered;
// Holders read their ramps with the fallback type "ColorRamp".
const TypeAlias colorRamp{u"ColorRamp", CLSID_AlgorithmicColorRamp};

}  // namespace
}  // namespace ksys
