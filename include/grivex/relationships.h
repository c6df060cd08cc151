// Public interfaces of the library (see include/grivex/grivex.h): the
// records related to an identify result. A relationship has a name and
// rows; a row has a display name, its attribute values, a feature id and,
// for nesting, relationships of its own. Clients read them through
// IMapServerRelationship and IMapServerRow(2); the map service fills them
// through the two implementation interfaces.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/layer_description.h"

struct IPropertySet;
struct IRow;
struct IMapServerRows;
struct IMapServerRelationships;

KCOM_INTERFACE_IID(IMapServerRow, "{B60464E3-755A-4B84-A4D7-7ECC9232D26A}");
struct IMapServerRow : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                                       // 3
    // The held property set; without one, the set built from the row (E_FAIL
    // while no row is held).
    STDMETHOD(get_Properties)(IPropertySet** properties) = 0;                  // 4
    STDMETHOD(get_Relationships)(IMapServerRelationships** relationships) = 0;  // 5
};
KCOM_INTERFACE_IID(IMapServerRow2, "{5F96145F-57EC-4B5F-BD4A-504C6385ADED}");
struct IMapServerRow2 : IMapServerRow {
    using KcomBase = IMapServerRow;
    STDMETHOD(get_FeatureID)(LONG* id) = 0;  // 6
};
// The map service's side of a row. putref_Row builds the properties anew
// from the row at once. See the class for which setters mark it changed.
KCOM_INTERFACE_IID(IMapServerRowImpl, "{DC846EF0-ADBE-447E-AFE5-52A88A9895A3}");
struct IMapServerRowImpl : IUnknown {
    STDMETHOD(putref_Table)(IUnknown* table) = 0;                                      // 3
    STDMETHOD(putref_Map)(IUnknown* map) = 0;                                          // 4
    STDMETHOD(putref_Row)(IRow* row) = 0;                                              // 5
    STDMETHOD(put_Name)(BSTR name) = 0;                                                // 6
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) = 0;            // 7
    STDMETHOD(putref_Relationships)(IMapServerRelationships* relationships) = 0;       // 8
    STDMETHOD(putref_Properties)(IPropertySet* properties) = 0;                        // 9
    STDMETHOD(put_FeatureID)(LONG id) = 0;                                             // 10
};

KCOM_INTERFACE_IID(IMapServerRelationship, "{74F78603-A0A0-4078-B653-17D733FE95FD}");
struct IMapServerRelationship : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;          // 3
    STDMETHOD(get_Rows)(IMapServerRows** rows) = 0;  // 4
};
// The map service's side of a relationship; every setter marks it changed.
KCOM_INTERFACE_IID(IMapServerRelationshipImpl, "{969D32A7-18C3-4448-948D-4B24C03C10D3}");
struct IMapServerRelationshipImpl : IUnknown {
    STDMETHOD(putref_RelationshipSource)(IUnknown* source) = 0;   // 3
    STDMETHOD(get_RelationshipSource)(IUnknown** source) = 0;     // 4
    STDMETHOD(put_Name)(BSTR name) = 0;                           // 5
    STDMETHOD(putref_Rows)(IMapServerRows* rows) = 0;             // 6
};
