// Public interfaces of the library (see include/grivex/grivex.h): the map
// description, the central request object of a map service, with its
// geo-transformation and time interfaces and the map-descriptor registry
// that the service uses for its own drawing.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"
#include "grivex/map_areas.h"

// The object model's interfaces that a description holds or is handed.
struct ILayerDescriptions;
struct ISpatialReference;
struct IGraphicElements;
struct IColor;
struct IFillSymbol;
struct IGeoTransformation;
struct ITimeValue;
struct ITimeReference;
struct ISet;
struct IMapDescriptor;

KCOM_INTERFACE_IID(IMapDescription, "{4A81AFFE-0883-4062-8536-85AB858A10A5}");
struct IMapDescription : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(get_MapArea)(IMapArea** area) = 0;
    STDMETHOD(putref_MapArea)(IMapArea* area) = 0;
    STDMETHOD(get_LayerDescriptions)(ILayerDescriptions** layers) = 0;
    STDMETHOD(putref_LayerDescriptions)(ILayerDescriptions* layers) = 0;
    STDMETHOD(get_Rotation)(double* rotation) = 0;
    STDMETHOD(put_Rotation)(double rotation) = 0;
    // A null out-pointer is E_FAIL here, not E_POINTER.
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;
    STDMETHOD(get_CustomGraphics)(IGraphicElements** graphics) = 0;
    STDMETHOD(putref_CustomGraphics)(IGraphicElements* graphics) = 0;
    STDMETHOD(get_TransparentColor)(IColor** color) = 0;
    STDMETHOD(putref_TransparentColor)(IColor* color) = 0;
    STDMETHOD(get_SelectionColor)(IColor** color) = 0;
    STDMETHOD(putref_SelectionColor)(IColor* color) = 0;
};

KCOM_INTERFACE_IID(IMapDescription2, "{EEA2FCEB-F704-4DE2-B2CF-289D1788CDAB}");
struct IMapDescription2 : IMapDescription {
    using KcomBase = IMapDescription;
    // The description keeps a clone of the symbol it is given and hands out
    // clones of it, never the symbol it holds.
    STDMETHOD(get_BackgroundSymbol)(IFillSymbol** symbol) = 0;
    STDMETHOD(putref_BackgroundSymbol)(IFillSymbol* symbol) = 0;
};

KCOM_INTERFACE_IID(IMapDescription3, "{0BC2C50C-C79D-4E5D-8353-7A996EF3479B}");
struct IMapDescription3 : IMapDescription2 {
    using KcomBase = IMapDescription2;
    STDMETHOD(get_HonorLayerReordering)(VARIANT_BOOL* honor) = 0;
    STDMETHOD(put_HonorLayerReordering)(VARIANT_BOOL honor) = 0;
};

// Map descriptors placed at pixel positions with one of nine anchors (0 top
// left to 8 bottom right, row by row; any other value counts as 6, bottom
// left). Nothing of it is persisted or serialized.
KCOM_INTERFACE_IID(IMapDescriptorAdmin, "{D9609D74-AFEA-4739-8F29-F5993823F4CF}");
struct IMapDescriptorAdmin : IUnknown {
    // The elements of every descriptor for a view, a device rectangle and a
    // resolution (dots per inch), placed in device space, as a new set.
    STDMETHOD(GetDescriptorElements)(IUnknown* view, LONG left, LONG top, LONG right, LONG bottom, double dpi,
                                     ISet** elements) = 0;
    // A new set of the descriptor objects, in the order they were added.
    STDMETHOD(get_DescriptorObjects)(ISet** objects) = 0;
    STDMETHOD(AddDescriptor)(IMapDescriptor* descriptor, LONG x, LONG y, LONG anchor) = 0;
    STDMETHOD(ClearDescriptors)() = 0;
    STDMETHOD(AddDescriptorObject)(IUnknown* object) = 0;
    STDMETHOD(ClearDescriptorObjects)() = 0;
    STDMETHOD(putref_DescriptorContext)(IUnknown* context) = 0;
};

KCOM_INTERFACE_IID(IMapServerGeoTransformation, "{AE983588-93A2-465F-8228-0617D8D5C23B}");
struct IMapServerGeoTransformation : IUnknown {
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) = 0;
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) = 0;
};

KCOM_INTERFACE_IID(IMapTimeDescription, "{AA4291A6-8C04-4519-8AA5-4EDB246F726B}");
struct IMapTimeDescription : IUnknown {
    STDMETHOD(get_TimeValue)(ITimeValue** value) = 0;
    STDMETHOD(putref_TimeValue)(ITimeValue* value) = 0;
    STDMETHOD(get_TimeReference)(ITimeReference** reference) = 0;
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) = 0;
};

KCOM_INTERFACE_IID(IMapTimeDescription2, "{2305FE16-0E11-4291-B824-8E6CEB1649F4}");
struct IMapTimeDescription2 : IMapTimeDescription {
    using KcomBase = IMapTimeDescription;
    STDMETHOD(get_TimeRelation)(keloTimeRelation* relation) = 0;
    STDMETHOD(put_TimeRelation)(keloTimeRelation relation) = 0;
};
