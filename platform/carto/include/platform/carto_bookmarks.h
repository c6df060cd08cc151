// Spatial bookmarks of a map document (see platform/carto.h): named places
// that a map service offers as its bookmarks. The extent bookmark holds a
// copy of its envelope (handed out as a copy); the feature bookmark names a
// feature of a feature class by id.
//
// Both persist through IPersistStream and copy through IClone; they have no
// XML form. Streams (little-endian): a 16-bit version 1 (a higher one is
// refused with E_FAIL), the name (String record), then
//   ExtentBookmark:  the envelope (object record)
//   FeatureBookmark: the feature id (32-bit)
// The feature bookmark's feature class is not stored: one that was loaded
// or copied has none until one is set.
#pragma once

#include "platform/data.h"
#include "platform/geometry.h"

KCOM_DEFINE_GUID(CLSID_ExtentBookmark, "{9F0F7C65-6D42-4A4B-A3E4-6B7B5C2C3E61}");
KCOM_DEFINE_GUID(CLSID_FeatureBookmark, "{2B1F5F0A-84C9-4E36-9D4E-0C6F4E8A9B52}");

// The name is copied; null sets the empty name.
KCOM_INTERFACE_IID(ISpatialBookmark, "{EE53528B-41C9-11D1-880A-080009EC732A}");
struct ISpatialBookmark : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;  // 3
    STDMETHOD(put_Name)(BSTR name) = 0;   // 4
};

// null: no extent.
KCOM_INTERFACE_IID(IExtentBookmark, "{EE53528D-41C9-11D1-880A-080009EC732A}");
struct IExtentBookmark : IUnknown {
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;  // 3
    STDMETHOD(put_Extent)(IEnvelope* extent) = 0;   // 4
};

// A new feature bookmark has id -1 and no feature class.
KCOM_INTERFACE_IID(IFeatureBookmark, "{3036D35F-EDE5-11D0-87FE-080009EC732A}");
struct IFeatureBookmark : IUnknown {
    STDMETHOD(get_FeatureId)(LONG* id) = 0;                            // 3
    STDMETHOD(put_FeatureId)(LONG id) = 0;                             // 4
    STDMETHOD(get_FeatureClass)(IFeatureClass** featureClass) = 0;     // 5
    STDMETHOD(putref_FeatureClass)(IFeatureClass* featureClass) = 0;   // 6
};
