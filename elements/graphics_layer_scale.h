// The graphics-layer reference scale: a reference scale and its units.
#pragma once

#include "framework/clone.h"
#include "grivex/classes.h"
#include "grivex/elements.h"

namespace grivex {

class GraphicsLayerScale : public TSClone<GraphicsLayerScale, IGraphicsLayerScale> {
public:
    static constexpr const WCHAR* kClassName = u"GraphicsLayerScale";
    static constexpr const CLSID& kClsid = CLSID_GraphicsLayerScale;
    explicit GraphicsLayerScale(IUnknown* outer) : TSClone(outer) {}

    // IGraphicsLayerScale: every setter makes the object dirty, also with
    // the value it holds.
    STDMETHOD(get_ReferenceScale)(double* scale) override;
    STDMETHOD(put_ReferenceScale)(double scale) override;
    STDMETHOD(get_Units)(LONG* units) override;
    STDMETHOD(put_Units)(LONG units) override;

    // IPersistStream: version 2, the scale, the units (read from version 2
    // on). Every failure, and a newer version, is E_FAIL.
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override;

private:
    double referenceScale_ = 0.0;
    LONG units_ = 0;
};

}  // namespace grivex
