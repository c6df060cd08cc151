// The RGB colour (see platform/display.h).
#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

struct ColorState {
    LONG rgb = 0;
    BYTE transparency = 255;
    bool flag = true;
    bool noColor = false;
};

class RgbColor final : public ValueObject<RgbColor, ColorState, IRgbColor, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_RgbColor;
    static constexpr const WCHAR* kTypeName = u"RgbColor";

    static void Persist(StreamIO& io, State& s) {
        io.Value(s.rgb).Value(s.transparency).Flag(s.flag).Flag(s.noColor);
        if (io.ok() && !io.writing() && !Valid(s.rgb)) io.Fail(TS_E_STREAMCORRUPT);
    }
    static void Xml(XmlIO& io, State& s) {
        LONG part[3] = {Part(s.rgb, 0), Part(s.rgb, 1), Part(s.rgb, 2)};
        io.Integer(u"Red", part[0]);
        io.Integer(u"Green", part[1]);
        io.Integer(u"Blue", part[2]);
        LONG transparency = s.transparency;
        io.Integer(u"Transparency", transparency, s.transparency != 255);
        io.Flag(u"Flag", s.flag, !s.flag);
        io.Flag(u"NoColor", s.noColor, s.noColor);
        if (io.writing() || !io.ok()) return;
        for (int i = 0; i < 3; ++i) {
            if (!ValidPart(part[i])) return io.Fail(XML_E_BADVALUE);
            s.rgb = WithPart(s.rgb, i, part[i]);
        }
        if (!ValidPart(transparency)) return io.Fail(XML_E_BADVALUE);
        s.transparency = BYTE(transparency);
    }

    // IColor
    HRESULT STDMETHODCALLTYPE put_RGB(LONG rgb) override {
        if (!Valid(rgb)) return E_INVALIDARG;
        state_.rgb = rgb;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_RGB(LONG* rgb) override { return Answer(rgb, state_.rgb); }
    HRESULT STDMETHODCALLTYPE get_Transparency(BYTE* value) override { return Answer(value, state_.transparency); }
    HRESULT STDMETHODCALLTYPE put_Transparency(BYTE value) override {
        state_.transparency = value;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Flag(VARIANT_BOOL* flag) override { return AnswerFlag(flag, state_.flag); }
    HRESULT STDMETHODCALLTYPE put_Flag(VARIANT_BOOL flag) override {
        state_.flag = flag != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_NoColor(VARIANT_BOOL* noColor) override { return AnswerFlag(noColor, state_.noColor); }
    HRESULT STDMETHODCALLTYPE put_NoColor(VARIANT_BOOL noColor) override {
        state_.noColor = noColor != VARIANT_FALSE;
        return S_OK;
    }
    KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(12)
    HRESULT STDMETHODCALLTYPE put_NullColor(VARIANT_BOOL none) override { return put_NoColor(none); }
    HRESULT STDMETHODCALLTYPE get_NullColor(VARIANT_BOOL* none) override { return get_NoColor(none); }

    // IRgbColor
    HRESULT STDMETHODCALLTYPE get_Red(LONG* v) override { return Answer(v, Part(state_.rgb, 0)); }
    HRESULT STDMETHODCALLTYPE put_Red(LONG v) override { return PutPart(0, v); }
    HRESULT STDMETHODCALLTYPE get_Green(LONG* v) override { return Answer(v, Part(state_.rgb, 1)); }
    HRESULT STDMETHODCALLTYPE put_Green(LONG v) override { return PutPart(1, v); }
    HRESULT STDMETHODCALLTYPE get_Blue(LONG* v) override { return Answer(v, Part(state_.rgb, 2)); }
    HRESULT STDMETHODCALLTYPE put_Blue(LONG v) override { return PutPart(2, v); }

private:
    // 0x00BBGGRR: red is part 0, the lowest byte.
    static bool Valid(LONG rgb) { return rgb >= 0 && rgb <= 0xFFFFFF; }
    static bool ValidPart(LONG v) { return v >= 0 && v <= 255; }
    static LONG Part(LONG rgb, int i) { return (rgb >> (8 * i)) & 0xFF; }
    static LONG WithPart(LONG rgb, int i, LONG v) { return (rgb & ~(0xFF << (8 * i))) | (v << (8 * i)); }
    HRESULT PutPart(int i, LONG v) {
        if (!ValidPart(v)) return E_INVALIDARG;
        state_.rgb = WithPart(state_.rgb, i, v);
        return S_OK;
    }
};

const Classes<RgbColor> registered;
// Holders read their colours with the fallback type "Color".
const TypeAlias color{u"Color", CLSID_RgbColor};

}  // namespace
}  // namespace ksys
