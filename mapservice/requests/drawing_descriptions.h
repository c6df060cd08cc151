// Layer drawing descriptions: how a request redraws a layer of the service,
// or a dynamic layer. A feature layer's description holds a feature
// renderer, whether symbols scale, its effects, its label classes and the
// layer it takes its data from; a raster layer's holds a raster renderer and
// its effects. Both persist through IPersistStream and are exchanged as XML.
// The factory makes the drawing description of an existing layer through
// the suite's helper factories, or the factories registered for other kinds
// of layer.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/drawing.h"
#include "grivex/labeling.h"

namespace grivex {

// ILayerEffects of a drawing description over its transparency, contrast,
// brightness and effect flag. Derived states whether it supports contrast
// and brightness (kAllEffects: without, their operations keep the values
// but answer S_FALSE) and whether a change marks it dirty
// (kEffectsMarkDirty).
template <class Derived>
class LayerEffectsImpl : public ILayerEffects {
public:
    using KcomInterface = ILayerEffects;

    HRESULT STDMETHODCALLTYPE get_SupportsTransparency(VARIANT_BOOL* supports) override {
        return GetValue(VARIANT_BOOL(VARIANT_TRUE), supports);
    }
    HRESULT STDMETHODCALLTYPE get_SupportsContrast(VARIANT_BOOL* supports) override {
        return GetValue(AllSupported(), supports);
    }
    HRESULT STDMETHODCALLTYPE get_SupportsBrightness(VARIANT_BOOL* supports) override {
        return GetValue(AllSupported(), supports);
    }
    HRESULT STDMETHODCALLTYPE put_EffectFlag(USHORT flag) override { return Put(effectFlag_, flag, S_OK); }
    HRESULT STDMETHODCALLTYPE get_EffectFlag(USHORT* flag) override { return GetValue(effectFlag_, flag); }
    HRESULT STDMETHODCALLTYPE get_Transparency(SHORT* v) override { return GetValue(transparency_, v); }
    HRESULT STDMETHODCALLTYPE put_Transparency(SHORT v) override { return Put(transparency_, v, S_OK); }
    HRESULT STDMETHODCALLTYPE get_Contrast(SHORT* v) override { return Get(contrast_, v); }
    HRESULT STDMETHODCALLTYPE put_Contrast(SHORT v) override { return Put(contrast_, v, OthersAnswer()); }
    HRESULT STDMETHODCALLTYPE get_Brightness(SHORT* v) override { return Get(brightness_, v); }
    HRESULT STDMETHODCALLTYPE put_Brightness(SHORT v) override { return Put(brightness_, v, OthersAnswer()); }

protected:
    void ResetEffects() {
        transparency_ = contrast_ = brightness_ = 0;
        effectFlag_ = 0;
    }
    SHORT transparency_ = 0;
    SHORT contrast_ = 0;
    SHORT brightness_ = 0;
    USHORT effectFlag_ = 0;

private:
    // Functions, not constants: Derived is complete only when they run.
    static constexpr VARIANT_BOOL AllSupported() { return Derived::kAllEffects ? VARIANT_TRUE : VARIANT_FALSE; }
    static constexpr HRESULT OthersAnswer() { return Derived::kAllEffects ? S_OK : S_FALSE; }
    template <class T>
    HRESULT Put(T& field, T value, HRESULT answer) {
        field = value;
        if constexpr (Derived::kEffectsMarkDirty) static_cast<Derived*>(this)->SetDirty();
        return answer;
    }
    HRESULT Get(SHORT field, SHORT* out) {
        HRESULT hr = GetValue(field, out);
        return FAILED(hr) ? hr : OthersAnswer();
    }
};

class FeatureLayerDrawingDescription
    : public ComClass<FeatureLayerDrawingDescription, IFeatureLayerDrawingDescription,
                      IFeatureLayerDrawingDescription2, ILayerDrawingDescription, IXMLSerialize,
                      PersistStreamImpl<FeatureLayerDrawingDescription>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion92, false, true>,
                      LayerEffectsImpl<FeatureLayerDrawingDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"FeatureLayerDrawingDescription";
    static constexpr const CLSID& kClsid = CLSID_FeatureLayerDrawingDescription;
    // 9.0 documents and older cannot hold one; a 10.0 document gets the
    // newest version, 5 (version 4 is read, never written).
    static constexpr SHORT kSaveVersions[] = {-1, -1, 2, 3, 5};
    static constexpr SHORT kNewestStreamVersion = 5;
    static constexpr bool kResetBeforeVersion = true;
    static constexpr bool kSizeMaxBySave = true;
    // Contrast and brightness are kept but answer S_FALSE; each effect's
    // change marks the object dirty.
    static constexpr bool kAllEffects = false;
    static constexpr bool kEffectsMarkDirty = true;

    explicit FeatureLayerDrawingDescription(IUnknown* outer) : ComClass(outer) {}

    // IFeatureLayerDrawingDescription and ..2 (one body each)
    STDMETHOD(get_FeatureRenderer)(IFeatureRenderer** renderer) override;
    STDMETHOD(putref_FeatureRenderer)(IFeatureRenderer* renderer) override;
    STDMETHOD(get_ScaleSymbols)(VARIANT_BOOL* scale) override;
    STDMETHOD(put_ScaleSymbols)(VARIANT_BOOL scale) override;
    STDMETHOD(get_SourceLayerID)(LONG* id) override;
    STDMETHOD(put_SourceLayerID)(LONG id) override;
    STDMETHOD(get_LabelingDescription)(ILabelingDescription** labeling) override;
    STDMETHOD(putref_LabelingDescription)(ILabelingDescription* labeling) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IFeatureRenderer> renderer_;
    VARIANT_BOOL scaleSymbols_ = VARIANT_TRUE;
    ComPtr<ILabelingDescription> labeling_;
    LONG sourceLayerID_ = -1;
};

class RasterLayerDrawingDescription
    : public ComClass<RasterLayerDrawingDescription, IRasterLayerDrawingDescription, ILayerDrawingDescription,
                      IXMLSerialize, PersistStreamImpl<RasterLayerDrawingDescription>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion93, false, true>,
                      LayerEffectsImpl<RasterLayerDrawingDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"RasterLayerDrawingDescription";
    static constexpr const CLSID& kClsid = CLSID_RasterLayerDrawingDescription;
    // 9.2 documents and older cannot hold one.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr bool kWithoutDirtyFlag = true;
    static constexpr bool kSizeMaxBySave = true;
    static constexpr bool kAllEffects = true;
    static constexpr bool kEffectsMarkDirty = false;

    explicit RasterLayerDrawingDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_RasterRenderer)(IRasterRenderer** renderer) override;
    STDMETHOD(putref_RasterRenderer)(IRasterRenderer* renderer) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // Load reads the version word first and then drops the renderer only.
    void ResetForLoad() { renderer_.Reset(); }
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IRasterRenderer> renderer_;
};

class LayerDrawingDescriptionFactory
    : public ComClass<LayerDrawingDescriptionFactory, ILayerDrawingDescriptionFactory,
                      ILayerDrawingDescriptionFactory2> {
public:
    static constexpr const WCHAR* kClassName = u"LayerDrawingDescriptionFactory";
    static constexpr const CLSID& kClsid = CLSID_LayerDrawingDescriptionFactory;

    explicit LayerDrawingDescriptionFactory(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(CanCreate)(IUnknown* layer, VARIANT_BOOL* canCreate) override;
    STDMETHOD(Create)(IUnknown* layer, ILayerDrawingDescription** description) override;
    STDMETHOD(CreateEx)(IUnknown* layer, BSTR first, BSTR second, IUnknown* object, LONG value,
                        ILayerDrawingDescription** description) override;

private:
    // One request of Create and CreateEx; extended tells which was asked.
    HRESULT Request(IUnknown* layer, BSTR first, BSTR second, IUnknown* object, LONG value,
                    ILayerDrawingDescription** description, bool extended);

    // The suite's helpers, made on first need and kept.
    ComPtr<ILayerDrawingDescriptionFactory2> featureHelper_;
    ComPtr<ILayerDrawingDescriptionFactory> rasterHelper_;
};

}  // namespace grivex
