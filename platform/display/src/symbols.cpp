// The solid fill symbol (see platform/display.h). Symbols have no XML form
// of their own: holders write them through the XML object wrapper.
#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

struct FillState {
    ComPtr<IColor> color;
    ComPtr<ILineSymbol> outline;
};

class SolidFillSymbol final : public ValueObject<SolidFillSymbol, FillState, IFillSymbol, ISymbol> {
public:
    static constexpr const CLSID& kClsid = CLSID_SolidFillSymbol;
    static constexpr const WCHAR* kTypeName = nullptr;

    static void Persist(StreamIO& io, State& s) { io.Object(s.color).Object(s.outline); }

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

    // ISymbol: the stand-in draws nothing.
    HRESULT STDMETHODCALLTYPE SetupDC(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG, ITransformation*, IGeometry*, IPolygon*) override {
        return E_NOTIMPL;
    }
};

const Classes<SolidFillSymbol> registered;

}  // namespace
}  // namespace ksys
