// The solid fill symbol and the line symbol (see platform/display.h).
#include "no_drawing.h"

namespace ksys {
namespace {

struct FillState {
    ComPtr<IColor> color;
    ComPtr<ILineSymbol> outline;
};

class SolidFillSymbol final
    : public ValueObject<SolidFillSymbol, FillState, IFillSymbol, NoDrawing, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SolidFillSymbol;
    static constexpr const WCHAR* kTypeName = u"SolidFillSymbol";

    static void Persist(StreamIO& io, State& s) { io.Object(s.color).Object(s.outline); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Object(u"Outline", s.outline, u"LineSymbol");
    }

    // IFillSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override {
        if (!color) return E_POINTER;
        return CopyOf(state_.color.get()).CopyTo(color);
    }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override {
        state_.color = CopyOf(color);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Outline(ILineSymbol** outline) override { return state_.outline.CopyTo(outline); }
    HRESULT STDMETHODCALLTYPE put_Outline(ILineSymbol* outline) override {
        state_.outline.Reset(outline);
        return S_OK;
    }
};

struct LineState {
    ComPtr<IColor> color = NewBlack();
    double width = 1.0;
    LONG style = 0;
};

class LineSymbol final : public ValueObject<LineSymbol, LineState, ISimpleLineSymbol, NoDrawing, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_LineSymbol;
    static constexpr const WCHAR* kTypeName = u"LineSymbol";

    static void Persist(StreamIO& io, State& s) { io.Object(s.color).Value(s.width).Value(s.style); }
    static void Xml(XmlIO& io, State& s) {
        io.Object(u"Color", s.color, u"Color");
        io.Double(u"Width", s.width);
        io.Integer(u"Style", s.style, s.style != 0);
    }
    HRESULT STDMETHODCALLTYPE get_Style(LONG* style) override { return Answer(style, state_.style); }
    HRESULT STDMETHODCALLTYPE put_Style(LONG style) override {
        state_.style = style;
        return S_OK;
    }

    // ILineSymbol: the colour goes in and out as a copy.
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override {
        if (!color) return E_POINTER;
        return CopyOf(state_.color.get()).CopyTo(color);
    }
    HRESULT STDMETHODCALLTYPE put_Color(IColor* color) override {
        state_.color = CopyOf(color);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Width(double* width) override { return Answer(width, state_.width); }
    HRESULT STDMETHODCALLTYPE put_Width(double width) override {
        state_.width = width;
        return S_OK;
    }
};

const Classes<SolidFillSymbol, LineSymbol> registered;
// Holders read their fill symbols with the fallback type "FillSymbol".
const TypeAlias fillSymbol{u"FillSymbol", CLSID_SolidFillSymbol};

}  // namespace
}  // namespace ksys
