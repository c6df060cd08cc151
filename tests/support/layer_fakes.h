// Layers as the drawing-description factories see them: told apart only by
// the interfaces they answer.
#pragma once

#include "fake_object.h"
#include "platform/carto.h"

// A raster layer: it answers IRasterLayer.
class FakeRasterLayer final : public FakeObject<IRasterLayer> {};

// A layer that answers IFeatureLayer but not IDisplayFeatureLayer: not a
// feature layer for the factories.
class FakeFeatureOnlyLayer final : public FakeObject<IFeatureLayer> {
public:
    HRESULT STDMETHODCALLTYPE get_Name(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_FeatureClass(IFeatureClass**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_FeatureClass(IFeatureClass*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DisplayField(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_DisplayField(BSTR) override { return E_NOTIMPL; }
};

// Any other kind of layer.
class FakeOtherLayer final : public FakeObject<IUnknown> {};
