// Public interfaces of the library (see include/grivex/grivex.h): one hit of
// a map service's find operation, and one hyperlink of a feature. The
// service fills them through these same interfaces; every setter marks the
// object changed, also when it is given the value or object it holds.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

// The object model's types that the results hold.
struct IGeometry;
struct IPropertySet;

// What was found (Value), in which layer, feature and field, the feature's
// shape and its attribute values. A new result has LayerID and FeatureID -1.
KCOM_INTERFACE_IID(IMapServerFindResult, "{6EC9D9F9-5E0F-4067-9783-07B162C3B868}");
struct IMapServerFindResult : IUnknown {
    STDMETHOD(get_Value)(BSTR* value) = 0;                         // 3
    STDMETHOD(put_Value)(BSTR value) = 0;                          // 4
    STDMETHOD(get_LayerID)(LONG* id) = 0;                          // 5
    STDMETHOD(put_LayerID)(LONG id) = 0;                           // 6
    STDMETHOD(get_FeatureID)(LONG* id) = 0;                        // 7
    STDMETHOD(put_FeatureID)(LONG id) = 0;                         // 8
    STDMETHOD(get_FieldName)(BSTR* name) = 0;                      // 9
    STDMETHOD(put_FieldName)(BSTR name) = 0;                       // 10
    STDMETHOD(get_Shape)(IGeometry** shape) = 0;                   // 11
    STDMETHOD(putref_Shape)(IGeometry* shape) = 0;                 // 12
    STDMETHOD(get_Properties)(IPropertySet** properties) = 0;      // 13
    STDMETHOD(putref_Properties)(IPropertySet* properties) = 0;    // 14
};

KCOM_INTERFACE_IID(IMapServerHyperlink, "{3A50D9DE-2BEF-44DB-9E83-D32853EEEBAE}");
struct IMapServerHyperlink : IUnknown {
    STDMETHOD(get_Location)(IGeometry** location) = 0;    // 3
    STDMETHOD(putref_Location)(IGeometry* location) = 0;  // 4
    STDMETHOD(get_URL)(BSTR* url) = 0;                    // 5
    STDMETHOD(put_URL)(BSTR url) = 0;                     // 6
};
