// ILineSymbolSettings of a line symbol over the decoration its state holds
// (see platform/display.h). Derived supplies
//   ComPtr<IMarkerSymbolSettings>& Decoration();
// and stores that decoration with its stream (version 2) and XML.
#pragma once

#include "platform/display.h"
#include "value_object.h"

namespace ksys {

template <class Derived>
class LineSettings : public ILineSymbolSettings {
public:
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, Decoration() ? 1 : 0); }
    HRESULT STDMETHODCALLTYPE get_Item(LONG index, IUnknown** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        if (index != 0 || !Decoration()) return E_INVALIDARG;
        return Decoration().template As<IUnknown>().CopyTo(item);
    }
    HRESULT STDMETHODCALLTYPE putref_Decoration(IUnknown* decoration) override {
        ComPtr<IMarkerSymbolSettings> settings = QueryAs<IMarkerSymbolSettings>(decoration);
        if (decoration && !settings) return E_NOINTERFACE;
        Decoration() = settings;
        return S_OK;
    }

    // The stream version a line needs: 2 only while it holds a decoration,
    // so that every other line saves the bytes it always did.
    static constexpr SHORT kDecoratedVersion = 2;

private:
    ComPtr<IMarkerSymbolSettings>& Decoration() { return static_cast<Derived*>(this)->Decoration(); }
};

}  // namespace ksys

template <class D> struct KcomIID<ksys::LineSettings<D>> {
    static constexpr const GUID& value = IID_ILineSymbolSettings;
};
