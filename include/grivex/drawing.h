// Public interfaces of the library (see include/grivex/grivex.h): the layer
// drawing descriptions, with which a request redraws a layer with a
// renderer of its own choosing, and their factory. The marker, the factory
// interfaces and the layer effects are the object model's
// (platform/carto_drawing.h).
#pragma once
#include "platform/carto_drawing.h"
#include "platform/com.h"
#include "platform/system.h"

struct ILabelingDescription;

// The setters leave the dirty flag as it is.
KCOM_INTERFACE_IID(IFeatureLayerDrawingDescription, "{558E4224-D1E8-43BA-8057-02317E7F8A5E}");
struct IFeatureLayerDrawingDescription : IUnknown {
    STDMETHOD(get_FeatureRenderer)(IFeatureRenderer** renderer) = 0;    // 3
    STDMETHOD(putref_FeatureRenderer)(IFeatureRenderer* renderer) = 0;  // 4
    STDMETHOD(get_ScaleSymbols)(VARIANT_BOOL* scale) = 0;               // 5
    STDMETHOD(put_ScaleSymbols)(VARIANT_BOOL scale) = 0;                // 6
};

// Its own four operations first (slots 3 to 6), then those of
// IFeatureLayerDrawingDescription in their order (slots 7 to 10).
KCOM_INTERFACE_IID(IFeatureLayerDrawingDescription2, "{AD0A78F4-F5F0-4AA3-B4B0-EE7801DF5D59}");
struct IFeatureLayerDrawingDescription2 : IUnknown {
    STDMETHOD(get_SourceLayerID)(LONG* id) = 0;                                   // 3
    STDMETHOD(put_SourceLayerID)(LONG id) = 0;                                    // 4
    STDMETHOD(get_LabelingDescription)(ILabelingDescription** labeling) = 0;      // 5
    STDMETHOD(putref_LabelingDescription)(ILabelingDescription* labeling) = 0;    // 6
    STDMETHOD(get_FeatureRenderer)(IFeatureRenderer** renderer) = 0;              // 7
    STDMETHOD(putref_FeatureRenderer)(IFeatureRenderer* renderer) = 0;            // 8
    STDMETHOD(get_ScaleSymbols)(VARIANT_BOOL* scale) = 0;                         // 9
    STDMETHOD(put_ScaleSymbols)(VARIANT_BOOL scale) = 0;                          // 10
};

KCOM_INTERFACE_IID(IRasterLayerDrawingDescription, "{2E8FC0CB-FEFE-4B85-829F-EF4DFEBF8E1A}");
struct IRasterLayerDrawingDescription : IUnknown {
    STDMETHOD(get_RasterRenderer)(IRasterRenderer** renderer) = 0;
    STDMETHOD(putref_RasterRenderer)(IRasterRenderer* renderer) = 0;
};
