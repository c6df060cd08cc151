// The shared colour and clone helpers.
#include "features/annotation/symbol_helpers.h"

#include "framework/unknown.h"
#include "platform/display.h"

namespace grivex {

namespace {
// The shape of the interfaces whose slot 4 takes a colour object.
struct ColorSetter : IUnknown {
    STDMETHOD(get_Color)(IColor** color) = 0;  // 3
    STDMETHOD(put_Color)(IColor* color) = 0;   // 4
};
}  // namespace

void SetDefaultSymbolColor(IUnknown* symbol) {
    if (!symbol) return;
    ComPtr<IUnknown> made;
    if (FAILED(TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_ALL, IID_IUnknown, made.out())) || !made) return;
    ComPtr<IRgbColor> color = QueryAs<IRgbColor>(made.get());
    made.Reset();
    if (!color) return;
    color->put_RGB(255);
    static_cast<ColorSetter*>(symbol)->put_Color(color.get());
}

void AssignByClone(IUnknown* source, IUnknown* target) {
    ComPtr<IClone> from = QueryAs<IClone>(source);
    ComPtr<IClone> to = QueryAs<IClone>(target);
    if (from && to) to->Assign(from.get());
}

}  // namespace grivex
