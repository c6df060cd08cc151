// The shared colour and clone helpers.
#include "features/annotation/symbol_helpers.h"

#include "framework/unknown.h"
#include "platform/display.h"

namespace grivex {

namespace {
// Slot 4 of the symbol's interface: the colour setter of line and fill
// symbols (after the getter in slot 3), called by its place in the table.
HRESULT PutColorSlot(IUnknown* symbol, IColor* color) {
    using PutColor = HRESULT(STDMETHODCALLTYPE*)(void*, IColor*);
    void** table = *reinterpret_cast<void***>(symbol);
    return reinterpret_cast<PutColor>(table[4])(symbol, color);
}
}  // namespace

void SetDefaultSymbolColor(IUnknown* symbol) {
    if (!symbol) return;
    ComPtr<IUnknown> made;
    if (FAILED(TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_ALL, IID_IUnknown, made.out())) || !made) return;
    ComPtr<IRgbColor> color = QueryAs<IRgbColor>(made.get());
    made.Reset();
    if (!color) return;
    color->put_RGB(255);
    PutColorSlot(symbol, color.get());
}

void AssignByClone(IUnknown* source, IUnknown* target) {
    ComPtr<IClone> from = QueryAs<IClone>(source);
    ComPtr<IClone> to = QueryAs<IClone>(target);
    if (from && to) to->Assign(from.get());
}

}  // namespace grivex
