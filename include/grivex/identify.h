// Public interfaces of the library (see include/grivex/grivex.h): one hit of
// a map service's identify operation. Clients read it through
// IMapServerIdentifyResult or IMapServerIdentifyResult2; the map service
// fills it through IMapServerIdentifyResultImpl.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/layer_description.h"

struct IGeometry;
struct IPropertySet;
struct IMapServerRelationships;
// The map service's identified object (the first operation its name, the
// third its property set).
struct IIdentifiedObject;

KCOM_INTERFACE_IID(IMapServerIdentifyResult, "{6FA7FC12-C195-4F24-A0D6-7FC0CC84EB01}");
struct IMapServerIdentifyResult : IUnknown {
    STDMETHOD(get_LayerID)(LONG* id) = 0;                                      // 3
    STDMETHOD(get_Name)(BSTR* name) = 0;                                       // 4
    STDMETHOD(get_Properties)(IPropertySet** properties) = 0;                  // 5
    STDMETHOD(get_Shape)(IGeometry** shape) = 0;                               // 6
    // Builds the related records on the first request (unless the server
    // context disables relates), then hands out what is held.
    STDMETHOD(get_Relationships)(IMapServerRelationships** relationships) = 0;  // 7
};
KCOM_INTERFACE_IID(IMapServerIdentifyResult2, "{D1EC29D0-F8EC-4F6E-8D6C-34101FAB98DE}");
struct IMapServerIdentifyResult2 : IMapServerIdentifyResult {
    using KcomBase = IMapServerIdentifyResult;
    STDMETHOD(get_HTMLPopup)(BSTR* popup) = 0;  // 8
    STDMETHOD(get_FeatureID)(LONG* id) = 0;     // 9
};
// The map service's side. putref_IdentifiedObject derives the name, the
// attribute values and the shape from the object at once (give the server
// context, map name and layer result options first); putref_ServerContext
// reads whether relates are disabled. None of the setters checks its
// argument.
KCOM_INTERFACE_IID(IMapServerIdentifyResultImpl, "{3A32D97F-C6E6-4387-8489-BD19708D0B19}");
struct IMapServerIdentifyResultImpl : IUnknown {
    STDMETHOD(putref_ServerContext)(IUnknown* context) = 0;                         // 3
    STDMETHOD(put_MapName)(BSTR name) = 0;                                          // 4
    STDMETHOD(put_LayerID)(LONG id) = 0;                                            // 5
    STDMETHOD(putref_IdentifiedObject)(IIdentifiedObject* object) = 0;              // 6
    STDMETHOD(putref_Shape)(IGeometry* shape) = 0;                                  // 7
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) = 0;         // 8
    STDMETHOD(putref_Properties)(IPropertySet* properties) = 0;                     // 9
    STDMETHOD(put_Name)(BSTR name) = 0;                                             // 10
    STDMETHOD(putref_Relationships)(IMapServerRelationships* relationships) = 0;    // 11
    STDMETHOD(put_HTMLPopup)(BSTR popup) = 0;                                       // 12
    STDMETHOD(put_FeatureID)(LONG id) = 0;                                          // 13
};
