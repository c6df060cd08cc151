// What the map-side sources share.
#pragma once

#include "platform/carto.h"
#include "value_object.h"

namespace ksys {

// The layer or standalone table of a map by id: its layers are 0 to n-1 in
// order, its standalone tables follow (n, n+1, ...). E_INVALIDARG for an id
// the map does not have.
HRESULT KcartoLayerOfMap(IBasicMap* map, LONG layerID, IUnknown** layer);

// The layer effects of a layer (ILayerEffects): transparency, contrast and
// brightness in per cent, stored as given, and a flag of the caller's own. A
// new layer has none (0, 0, 0, flag 0) and supports all three.
class LayerEffectsPart : public ILayerEffects {
public:
    HRESULT STDMETHODCALLTYPE get_SupportsTransparency(VARIANT_BOOL* s) override { return AnswerFlag(s, true); }
    HRESULT STDMETHODCALLTYPE get_SupportsContrast(VARIANT_BOOL* s) override { return AnswerFlag(s, true); }
    HRESULT STDMETHODCALLTYPE get_SupportsBrightness(VARIANT_BOOL* s) override { return AnswerFlag(s, true); }
    HRESULT STDMETHODCALLTYPE put_EffectFlag(USHORT flag) override { return Store(flag_, flag); }
    HRESULT STDMETHODCALLTYPE get_EffectFlag(USHORT* flag) override { return Answer(flag, flag_); }
    HRESULT STDMETHODCALLTYPE get_Transparency(SHORT* v) override { return Answer(v, transparency_); }
    HRESULT STDMETHODCALLTYPE put_Transparency(SHORT v) override { return Store(transparency_, v); }
    HRESULT STDMETHODCALLTYPE get_Contrast(SHORT* v) override { return Answer(v, contrast_); }
    HRESULT STDMETHODCALLTYPE put_Contrast(SHORT v) override { return Store(contrast_, v); }
    HRESULT STDMETHODCALLTYPE get_Brightness(SHORT* v) override { return Answer(v, brightness_); }
    HRESULT STDMETHODCALLTYPE put_Brightness(SHORT v) override { return Store(brightness_, v); }

private:
    template <class T> static HRESULT Store(T& field, T value) {
        field = value;
        return S_OK;
    }
    USHORT flag_ = 0;
    SHORT transparency_ = 0, contrast_ = 0, brightness_ = 0;
};

}  // namespace ksys

// The part answers a query for ILayerEffects.
template <> struct KcomIID<ksys::LayerEffectsPart> {
    static constexpr const GUID& value = IID_ILayerEffects;
};
