// ISymbol of the display stand-in's symbols: they are held, copied, stored
// and written, but the stand-in draws nothing (E_NOTIMPL).
#pragma once

#include "platform/display.h"
#include "value_object.h"

namespace ksys {

class NoDrawing : public ISymbol {
public:
    HRESULT STDMETHODCALLTYPE SetupDC(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG, ITransformation*, IGeometry*, IPolygon*) override {
        return E_NOTIMPL;
    }
};

// A new black colour (null when none can be made).
inline ComPtr<IColor> NewBlack() {
    ComPtr<IColor> color;
    TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_INPROC_SERVER, IID_IColor, color.out());
    return color;
}

// A symbol's colour goes in and out as a copy, so that changing the colour
// given or handed out does not change the symbol.
inline HRESULT GetColorCopy(const ComPtr<IColor>& held, IColor** color) {
    if (!color) return E_POINTER;
    return CopyOf(held.get()).CopyTo(color);
}
inline HRESULT PutColorCopy(ComPtr<IColor>& held, IColor* color) {
    held = CopyOf(color);
    return S_OK;
}

}  // namespace ksys

// The base answers a query for ISymbol.
template <> struct KcomIID<ksys::NoDrawing> {
    static constexpr const GUID& value = IID_ISymbol;
};
