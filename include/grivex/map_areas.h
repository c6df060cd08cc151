// Public interfaces of the library (see include/grivex/grivex.h): the map
// areas, which say which part of a map a request draws, and the interfaces
// through which a map service binds them to a request and fills them.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/image_description.h"

// The object model's types that the areas hold, hand out or are given.
struct IEnvelope;
struct IPoint;
struct IFIDSet;
struct ISpatialBookmark;
struct IMapDescription;
enum keloUnits : int32_t;

// The area of a map that a map description asks for. get_Extent hands out
// the envelope to draw: a copy of the given one (MapExtent), the
// bookmark's, or the one the area computes (E_FAIL when it cannot).
KCOM_INTERFACE_IID(IMapArea, "{0220F7A0-AE3D-4CD3-B990-349AFD102789}");
struct IMapArea : IUnknown {
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;
};

// Holds a copy of the envelope given (null: none).
KCOM_INTERFACE_IID(IMapExtent, "{FD1037C4-34D5-4783-8812-E06EFF6484E7}");
struct IMapExtent : IUnknown {
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;
};

// A named extent of the map document.
KCOM_INTERFACE_IID(IMapServerBookmark, "{D1E87C49-0BFB-41C3-A646-DB0A99BC3EB8}");
struct IMapServerBookmark : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
};

// How the service fills a bookmark. putref_SpatialBookmark takes the name
// and extent of an extent or feature bookmark of the object model.
KCOM_INTERFACE_IID(IMapServerBookmarkImpl, "{62225125-4AE3-404D-83C4-213CAE9395FB}");
struct IMapServerBookmarkImpl : IUnknown {
    STDMETHOD(putref_SpatialBookmark)(ISpatialBookmark* bookmark) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;
};

// A centre point and a map scale.
KCOM_INTERFACE_IID(ICenterAndScale, "{2A76D265-278E-4521-99AE-37C31F23B968}");
struct ICenterAndScale : IUnknown {
    STDMETHOD(get_Center)(IPoint** center) = 0;
    STDMETHOD(putref_Center)(IPoint* center) = 0;
    STDMETHOD(get_Scale)(double* scale) = 0;
    STDMETHOD(put_Scale)(double scale) = 0;
};

// Binds a computing area to a request: the map server (asked for
// IMapServer and the object-model interfaces it offers), the request's map
// description and its image display.
KCOM_INTERFACE_IID(IMapAreaImpl, "{4B8C2F28-662D-43AC-A15F-71014E1F4182}");
struct IMapAreaImpl : IUnknown {
    STDMETHOD(Init)(IUnknown* mapServer, IMapDescription* description, IImageDisplay* display) = 0;
};

// A centre point and a width and height in the given units.
KCOM_INTERFACE_IID(ICenterAndSize, "{003C322D-E8C1-43E2-8DA3-3BCD81FDD2F8}");
struct ICenterAndSize : IUnknown {
    STDMETHOD(get_Center)(IPoint** center) = 0;
    STDMETHOD(putref_Center)(IPoint* center) = 0;
    STDMETHOD(get_Height)(double* height) = 0;
    STDMETHOD(put_Height)(double height) = 0;
    STDMETHOD(get_Width)(double* width) = 0;
    STDMETHOD(put_Width)(double width) = 0;
    STDMETHOD(get_Units)(keloUnits* units) = 0;
    STDMETHOD(put_Units)(keloUnits units) = 0;
};

// The features of one layer of a map, by id; the extent is their union,
// widened where degenerate and expanded by the ratio (above 0).
KCOM_INTERFACE_IID(IFeatureExtent, "{FA56C255-CE10-46D9-AB63-505753DF12A4}");
struct IFeatureExtent : IUnknown {
    STDMETHOD(get_MapName)(BSTR* name) = 0;
    STDMETHOD(put_MapName)(BSTR name) = 0;
    STDMETHOD(get_LayerID)(LONG* id) = 0;
    STDMETHOD(put_LayerID)(LONG id) = 0;
    STDMETHOD(get_FeatureIDs)(IFIDSet** ids) = 0;
    STDMETHOD(putref_FeatureIDs)(IFIDSet* ids) = 0;
    STDMETHOD(get_ExpandRatio)(double* ratio) = 0;
    STDMETHOD(put_ExpandRatio)(double ratio) = 0;
    STDMETHOD(get_DefaultScale)(double* scale) = 0;
    STDMETHOD(put_DefaultScale)(double scale) = 0;
};
