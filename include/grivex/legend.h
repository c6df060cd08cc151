// Public interfaces of the library (see include/grivex/grivex.h): the legend
// a map service hands out for its layers. A legend info is one layer's
// legend (its id, name and groups); a legend group is one heading with its
// classes; a legend class is one entry (label, description, the swatch
// image and the colour that stands for transparency in it); a legend patch
// carries the caller's wishes for the swatches (size in points, resolution,
// line and area patch shapes).
//
// The map service fills a group through IMapServerLegendGroupImpl with the
// map's own legend group of a layer (the source group), the layer and the
// map, an output directory, an image type and a patch. The group renders
// the swatch of every source class once, when it is first read
// (get_Heading, get_LegendClasses), saved or written as XML; a group loaded
// from a stream or read from XML, or given its classes with AddLegendClass,
// never renders.
#pragma once
#include "platform/com.h"
#include "platform/display.h"
#include "platform/system.h"

struct IImageResult;
struct IImageType;
struct ILayer;
struct ILegendGroup;
struct IMapServerLegendClasses;
struct IMapServerLegendGroups;
struct IMapServerLegendPatch;

KCOM_INTERFACE_IID(IMapServerLegendClass, "{0AB95E54-7EBF-4DE8-81EB-F383F21CC9B0}");
struct IMapServerLegendClass : IUnknown {
    STDMETHOD(get_Label)(BSTR* label) = 0;                       // 3
    STDMETHOD(get_Description)(BSTR* description) = 0;           // 4
    STDMETHOD(get_SymbolImage)(IImageResult** image) = 0;        // 5
    STDMETHOD(get_TransparentColor)(IColor** color) = 0;         // 6
};
// Every setter marks the class changed; the objects are held themselves.
KCOM_INTERFACE_IID(IMapServerLegendClassEdit, "{2B86B677-85AB-4131-AFBC-A54DEFBCB9E1}");
struct IMapServerLegendClassEdit : IUnknown {
    STDMETHOD(put_Label)(BSTR label) = 0;                        // 3
    STDMETHOD(put_Description)(BSTR description) = 0;            // 4
    STDMETHOD(putref_SymbolImage)(IImageResult* image) = 0;      // 5
    STDMETHOD(putref_TransparentColor)(IColor* color) = 0;       // 6
};
// The interface get_Values asks of the values object (the suite's own; the
// library does not use it otherwise).
KCOM_DEFINE_GUID(IID_LegendClassValues, "{3A10189D-0377-4DDF-8C05-A2672AF6A403}");
// The values a class stands for: any object, held by reference, not
// persisted. putref_Values of null and get_Values into null answer
// E_POINTER; get_Values of a class without values clears the out-pointer
// and answers S_FALSE, else it answers the values object's own query for
// IID_LegendClassValues.
KCOM_INTERFACE_IID(IMapServerValueLegendClass, "{24661DBE-D473-4398-90F3-A909F3AE6B7F}");
struct IMapServerValueLegendClass : IUnknown {
    STDMETHOD(putref_Values)(IUnknown* values) = 0;              // 3
    STDMETHOD(get_Values)(IUnknown** values) = 0;                // 4
};

KCOM_INTERFACE_IID(IMapServerLegendGroup, "{57A9D75C-5EE5-4701-BC4C-57A71B0B4C97}");
struct IMapServerLegendGroup : IUnknown {
    // Both render the swatches first when the group has not rendered yet.
    STDMETHOD(get_Heading)(BSTR* heading) = 0;                            // 3
    STDMETHOD(get_LegendClasses)(IMapServerLegendClasses** classes) = 0;  // 4
};
// The map service's side of a group. Every operation marks the group
// changed, the putrefs even when the same object is given again, except
// put_Heading and AddLegendClass. The source group is held as given.
// AddLegendClass appends to the group's classes (made when there are none)
// and marks the group rendered.
KCOM_INTERFACE_IID(IMapServerLegendGroupImpl, "{327FFA2A-60F2-4A48-A594-44FEDACBC62F}");
struct IMapServerLegendGroupImpl : IUnknown {
    STDMETHOD(putref_LegendGroup)(ILegendGroup* group) = 0;               // 3
    STDMETHOD(putref_LegendPatch)(IMapServerLegendPatch* patch) = 0;         // 4
    STDMETHOD(put_OutputDirectory)(BSTR directory) = 0;                   // 5
    STDMETHOD(put_VirtualDirectory)(BSTR directory) = 0;                  // 6
    STDMETHOD(putref_ImageType)(IImageType* type) = 0;                    // 7
    STDMETHOD(put_ExtraName)(BSTR name) = 0;                              // 8
    STDMETHOD(putref_Layer)(ILayer* layer) = 0;                           // 9
    STDMETHOD(putref_Map)(IUnknown* map) = 0;                             // 10
    STDMETHOD(put_Heading)(BSTR heading) = 0;                             // 11
    STDMETHOD(AddLegendClass)(IMapServerLegendClass* legendClass) = 0;    // 12
};
// Two flags of a renderer's own, not persisted, stored as given without
// marking the group changed. A group asks its source group for this
// interface: when the source answers it, AdminFlag1 false means the layer
// effects are not applied to the swatches. A new group: AdminFlag1 true,
// AdminFlag2 false.
KCOM_INTERFACE_IID(ILegendGroupAdmin, "{8E60AE2F-FE70-4D55-9B14-DE1A315C4B37}");
struct ILegendGroupAdmin : IUnknown {
    STDMETHOD(get_AdminFlag1)(VARIANT_BOOL* flag) = 0;  // 3
    STDMETHOD(put_AdminFlag1)(VARIANT_BOOL flag) = 0;   // 4
    STDMETHOD(get_AdminFlag2)(VARIANT_BOOL* flag) = 0;  // 5
    STDMETHOD(put_AdminFlag2)(VARIANT_BOOL flag) = 0;   // 6
};

KCOM_INTERFACE_IID(IMapServerLegendInfo, "{D29CDEEF-6467-4AA8-B435-0293579A2D79}");
struct IMapServerLegendInfo : IUnknown {
    STDMETHOD(get_LayerID)(LONG* id) = 0;                                // 3
    STDMETHOD(get_Name)(BSTR* name) = 0;                                 // 4
    STDMETHOD(get_LegendGroups)(IMapServerLegendGroups** groups) = 0;    // 5
};
// Every setter marks the info changed (putref_LegendGroups also for the
// same object again).
KCOM_INTERFACE_IID(IMapServerLegendInfoImpl, "{2C520A8C-2AD2-4596-836E-9B69DB8D42B1}");
struct IMapServerLegendInfoImpl : IUnknown {
    STDMETHOD(put_LayerID)(LONG id) = 0;                                 // 3
    STDMETHOD(put_Name)(BSTR name) = 0;                                  // 4
    STDMETHOD(putref_LegendGroups)(IMapServerLegendGroups* groups) = 0;  // 5
};

// Width and height in points and the resolution of the swatches, and the
// shapes that line and fill symbols are drawn in. A new patch: 0 by 0
// points (used as they are), 96 DPI, no shapes. Values are stored as given;
// every setter marks the patch changed.
KCOM_INTERFACE_IID(IMapServerLegendPatch, "{E8807B4F-A2ED-43CB-954F-73B7ECD94422}");
struct IMapServerLegendPatch : IUnknown {
    STDMETHOD(get_Width)(double* width) = 0;                  // 3
    STDMETHOD(put_Width)(double width) = 0;                   // 4
    STDMETHOD(get_Height)(double* height) = 0;                // 5
    STDMETHOD(put_Height)(double height) = 0;                 // 6
    STDMETHOD(get_ImageDPI)(double* dpi) = 0;                 // 7
    STDMETHOD(put_ImageDPI)(double dpi) = 0;                  // 8
    STDMETHOD(get_LinePatch)(ILinePatch** patch) = 0;         // 9
    STDMETHOD(putref_LinePatch)(ILinePatch* patch) = 0;       // 10
    STDMETHOD(get_AreaPatch)(IAreaPatch** patch) = 0;         // 11
    STDMETHOD(putref_AreaPatch)(IAreaPatch* patch) = 0;       // 12
};
