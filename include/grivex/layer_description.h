// Public interfaces of the library (see include/grivex/grivex.h): how one
// layer of a map is drawn and queried in a request (the layer and group-layer
// descriptions), and how its query and identify results come back (the
// layer result options).
#pragma once
#include "platform/com.h"
#include "platform/result_options.h"
#include "platform/system.h"

#include "grivex/data_sources.h"
#include "grivex/drawing.h"
#include "grivex/tables.h"

// The object model's interfaces that a layer description holds.
struct IFIDSet;
struct IColor;
struct ISymbol;
struct IFillSymbol;
struct ILayerDescriptions;

// Whether results carry geometry (and with which options), field names in
// place of aliases, and formatted values. The setter comes first in each
// pair. A null geometry-options object is refused with E_POINTER.
KCOM_INTERFACE_IID(ILayerResultOptions, "{874BA262-3901-4B69-B322-94104E4989C1}");
struct ILayerResultOptions : IUnknown {
    STDMETHOD(put_IncludeGeometry)(VARIANT_BOOL include) = 0;
    STDMETHOD(get_IncludeGeometry)(VARIANT_BOOL* include) = 0;
    STDMETHOD(putref_GeometryResultOptions)(IGeometryResultOptions* options) = 0;
    STDMETHOD(get_GeometryResultOptions)(IGeometryResultOptions** options) = 0;
    STDMETHOD(put_ReturnFieldNamesInResults)(VARIANT_BOOL fieldNames) = 0;
    STDMETHOD(get_ReturnFieldNamesInResults)(VARIANT_BOOL* fieldNames) = 0;
    STDMETHOD(put_FormatValuesInResults)(VARIANT_BOOL format) = 0;
    STDMETHOD(get_FormatValuesInResults)(VARIANT_BOOL* format) = 0;
};

// One layer of a request: visibility, labels, the selection (feature ids,
// colour or symbol, buffer) and the definition expression. Object setters
// hold what they are given (null allowed).
KCOM_INTERFACE_IID(ILayerDescription, "{F763BDBE-8EF9-4DA8-9628-DBE8EE4EB6DE}");
struct ILayerDescription : IUnknown {
    STDMETHOD(get_LayerID)(LONG* id) = 0;
    STDMETHOD(put_LayerID)(LONG id) = 0;
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;
    STDMETHOD(get_ScaleSymbols)(VARIANT_BOOL* scale) = 0;
    STDMETHOD(put_ScaleSymbols)(VARIANT_BOOL scale) = 0;
    STDMETHOD(get_ShowLabels)(VARIANT_BOOL* show) = 0;
    STDMETHOD(put_ShowLabels)(VARIANT_BOOL show) = 0;
    STDMETHOD(get_SelectionFeatures)(IFIDSet** features) = 0;
    STDMETHOD(putref_SelectionFeatures)(IFIDSet* features) = 0;
    STDMETHOD(get_SelectionColor)(IColor** color) = 0;
    STDMETHOD(putref_SelectionColor)(IColor* color) = 0;
    STDMETHOD(get_SelectionSymbol)(ISymbol** symbol) = 0;
    STDMETHOD(putref_SelectionSymbol)(ISymbol* symbol) = 0;
    STDMETHOD(get_SetSelectionSymbol)(VARIANT_BOOL* set) = 0;
    STDMETHOD(put_SetSelectionSymbol)(VARIANT_BOOL set) = 0;
    STDMETHOD(get_SelectionBufferDistance)(double* distance) = 0;
    STDMETHOD(put_SelectionBufferDistance)(double distance) = 0;
    STDMETHOD(get_ShowSelectionBuffer)(VARIANT_BOOL* show) = 0;
    STDMETHOD(put_ShowSelectionBuffer)(VARIANT_BOOL show) = 0;
    STDMETHOD(get_DefinitionExpression)(BSTR* expression) = 0;
    STDMETHOD(put_DefinitionExpression)(BSTR expression) = 0;
};

// The source id and the symbol of the selection buffer.
KCOM_INTERFACE_IID(ILayerDescription2, "{A8F3DB59-54B9-4BD0-83B9-A7E60C721F3A}");
struct ILayerDescription2 : ILayerDescription {
    using KcomBase = ILayerDescription;
    STDMETHOD(get_SourceID)(BSTR* sourceId) = 0;
    STDMETHOD(put_SourceID)(BSTR sourceId) = 0;
    STDMETHOD(get_SelectionBufferSymbol)(IFillSymbol** symbol) = 0;
    STDMETHOD(putref_SelectionBufferSymbol)(IFillSymbol* symbol) = 0;
};

// The result options of the layer; a null one is refused with E_POINTER.
KCOM_INTERFACE_IID(ILayerDescription3, "{4124D038-1E88-4743-B402-A1B2534DDAAE}");
struct ILayerDescription3 : ILayerDescription2 {
    using KcomBase = ILayerDescription2;
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) = 0;
    STDMETHOD(get_LayerResultOptions)(ILayerResultOptions** options) = 0;
};

// A layer made on the fly: its data source and how it is drawn. The
// drawing-description setter comes before its getter.
KCOM_INTERFACE_IID(IDynamicLayerDescription, "{95A91B6B-83AB-444A-B2A8-83C455BC97D4}");
struct IDynamicLayerDescription : IUnknown {
    STDMETHOD(get_Source)(IMapServerSourceDescription** source) = 0;
    STDMETHOD(putref_Source)(IMapServerSourceDescription* source) = 0;
    STDMETHOD(putref_DrawingDescription)(ILayerDrawingDescription* drawing) = 0;
    STDMETHOD(get_DrawingDescription)(ILayerDrawingDescription** drawing) = 0;
};

// The descriptions of a group layer's sub-layers (the collection itself is
// handed out, not a copy).
KCOM_INTERFACE_IID(IGroupLayerDescription, "{6004F6A7-9E0D-4BD9-854A-3CCD4CE1D351}");
struct IGroupLayerDescription : IUnknown {
    STDMETHOD(putref_LayerDescriptions)(ILayerDescriptions* layers) = 0;
    STDMETHOD(get_LayerDescriptions)(ILayerDescriptions** layers) = 0;
};
