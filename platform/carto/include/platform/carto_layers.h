// Layers, standalone tables, field display information, arrays, the map's
// contents, the server context and the identified objects of an identify
// operation, in memory (see platform/carto.h).
//
// Every class is created by class identifier and set up through its setup
// interface; a reader uses the object model's interfaces only.
//
// - FeatureLayer: a name, a feature class, a display field, a display
//   expression and field display information per field index. It answers
//   ITable (and IClass) by passing each call to its feature class (E_FAIL
//   without one), so holders may take the layer where a table is asked for.
// - StandaloneTable: a name, a table, a display field and field display
//   information; it answers ITable the same way.
// - FieldDisplayInfo: visibility, alias and the number of decimal places;
//   FormatValue writes a number with that many decimals (when not -1) and
//   every other value as the component runtime's conversion to text gives it;
//   a null value gives the empty text; a value without text, E_FAIL.
// - The display expression: a text in which each "[Field]" is replaced by
//   the text of that field of the row (no such field: left as written).
// - Array: an ordered list of objects held by reference.
// - The map (CLSID_Map, platform/carto_map.h) also answers IBasicMap (its
//   layers and standalone tables), IMapRelationshipClasses (the
//   relationship classes it keeps), IMapSetup and IMapLayerEffects.
// - ServerContext: server properties (IServerProperties) and the maps by
//   name (IMapServerObjects). Layer ids of a map: its layers are 0 to n-1 in
//   order, its standalone tables follow (n, n+1, ...).
// - IdentifiedObject: a name and property set (IIdentifiedObject); once a
//   row or a layer is set it also answers IIdentifiedObjectInfo (the row)
//   and IIdentifiedObjectExtra (the layer or table).
#pragma once

#include "platform/carto_map.h"
#include "platform/data.h"

struct IFieldDisplayInfo;
struct IStandaloneTable;
struct ILayer;

KCOM_DEFINE_GUID(CLSID_FieldDisplayInfo, "{7F89E5F1-8C62-4031-B434-50531F19978A}");
KCOM_DEFINE_GUID(CLSID_FeatureLayer, "{8982FDCF-7ED8-4F4A-9EB0-17E5BAE0392C}");
KCOM_DEFINE_GUID(CLSID_StandaloneTable, "{22C05D12-6050-4A88-995F-6EFF67620359}");
KCOM_DEFINE_GUID(CLSID_Array, "{74BF6FEE-D32C-42E5-8D17-C427F85B107E}");
KCOM_DEFINE_GUID(CLSID_ServerContext, "{C4B2CBB4-6F4F-4968-9D99-5BB460A7347B}");
KCOM_DEFINE_GUID(CLSID_IdentifiedObject, "{E5E4089F-C214-47EF-8311-5F337C6B4C5C}");

// How a layer or table shows one field: its first, third and seventh
// operations (slots 3, 5, 9) are the visibility, the alias and FormatValue.
KCOM_INTERFACE_IID(IFieldDisplayInfo, "{69197DCE-C451-4D47-BF16-42C47B085E3B}");
struct IFieldDisplayInfo : IUnknown {
    STDMETHOD(get_Visible)(VARIANT_BOOL* visible) = 0;        // 3
    STDMETHOD(put_Visible)(VARIANT_BOOL visible) = 0;         // 4
    STDMETHOD(get_Alias)(BSTR* alias) = 0;                    // 5
    STDMETHOD(put_Alias)(BSTR alias) = 0;                     // 6
    STDMETHOD(get_DecimalPlaces)(LONG* places) = 0;           // 7: -1: as the value is
    STDMETHOD(put_DecimalPlaces)(LONG places) = 0;            // 8
    STDMETHOD(FormatValue)(VARIANT* value, BSTR* text) = 0;   // 9
};

// The field display information of a layer, by field index (the lookup is
// the third operation, slot 5; null for a field without information).
KCOM_INTERFACE_IID(ILayerFieldInfos, "{A2BAAE2B-969B-11D2-AE77-080009EC732A}");
struct ILayerFieldInfos : IUnknown {
    STDMETHOD(get_FieldCount)(LONG* count) = 0;                                 // 3
    STDMETHOD(get_Field)(LONG index, IField** field) = 0;                       // 4
    STDMETHOD(get_FieldInfo)(LONG index, IFieldDisplayInfo** info) = 0;        // 5
};
// The same of a standalone table.
KCOM_INTERFACE_IID(ITableFieldInfos, "{E5966B0A-E3D9-11D3-A096-00C04F6BC626}");
struct ITableFieldInfos : IUnknown {
    STDMETHOD(get_FieldCount)(LONG* count) = 0;                                 // 3
    STDMETHOD(get_Field)(LONG index, IField** field) = 0;                       // 4
    STDMETHOD(get_FieldInfo)(LONG index, IFieldDisplayInfo** info) = 0;        // 5
};

// A layer of a map: its name first.
KCOM_INTERFACE_IID(ILayer, "{34C20002-4D3C-11D0-92D8-00805F7C28B0}");
struct ILayer : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;           // 3
    STDMETHOD(put_Name)(BSTR name) = 0;            // 4
    STDMETHOD(get_Visible)(VARIANT_BOOL* v) = 0;   // 5
    STDMETHOD(put_Visible)(VARIANT_BOOL v) = 0;    // 6
};
KCOM_INTERFACE_IID(IFeatureLayer, "{40A9E885-5533-11D0-98BE-00805F7CED21}");
struct IFeatureLayer : ILayer {
    using KcomBase = ILayer;
    STDMETHOD(get_FeatureClass)(IFeatureClass** featureClass) = 0;  // 7
    STDMETHOD(putref_FeatureClass)(IFeatureClass* featureClass) = 0;  // 8
    STDMETHOD(get_DisplayField)(BSTR* name) = 0;                    // 9
    STDMETHOD(put_DisplayField)(BSTR name) = 0;                     // 10
};
// The class a layer draws (its nineteenth operation, slot 21).
KCOM_INTERFACE_IID(IDisplayFeatureLayer, "{E156D7E5-22AF-11D3-9F99-00C04F6BC78E}");
struct IDisplayFeatureLayer : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20);
    STDMETHOD(get_DisplayFeatureClass)(IFeatureClass** featureClass) = 0;  // 21
};
// The display expression of a layer; FindText (its third operation, slot 5)
// evaluates it for an object.
KCOM_INTERFACE_IID(IDisplayExpression, "{8D090ACB-8C9E-4343-A3CC-F9DA9BE3C401}");
struct IDisplayExpression : IUnknown {
    STDMETHOD(get_Expression)(BSTR* expression) = 0;           // 3
    STDMETHOD(put_Expression)(BSTR expression) = 0;            // 4
    STDMETHOD(FindText)(IObject* object, BSTR* text) = 0;      // 5
};
// The table behind a layer.
KCOM_INTERFACE_IID(ILayerTableAccess, "{CCE71A6D-6135-46CD-BBED-616A74831B30}");
struct ILayerTableAccess : IUnknown {
    STDMETHOD(get_Table)(ITable** table) = 0;  // 3
};
// A standalone table of a map: its name first.
KCOM_INTERFACE_IID(IStandaloneTable, "{FFC6B179-E3EC-11D3-A096-00C04F6BC626}");
struct IStandaloneTable : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;            // 3
    STDMETHOD(put_Name)(BSTR name) = 0;             // 4
    STDMETHOD(get_Table)(ITable** table) = 0;       // 5
    STDMETHOD(putref_Table)(ITable* table) = 0;     // 6
    STDMETHOD(get_DisplayField)(BSTR* name) = 0;    // 7
    STDMETHOD(put_DisplayField)(BSTR name) = 0;     // 8
};
// Setting up a layer's or table's field display information and display
// expression.
KCOM_INTERFACE_IID(IFieldInfosSetup, "{24294795-01FD-41D5-B0E8-926D6BB84D36}");
struct IFieldInfosSetup : IUnknown {
    STDMETHOD(putref_FieldInfo)(LONG index, IFieldDisplayInfo* info) = 0;  // 3: index >= 0; null removes
};

// An ordered list of objects.
KCOM_INTERFACE_IID(IArray, "{CA8600E8-2B5E-4A21-9B99-053456517E00}");
struct IArray : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                      // 3
    STDMETHOD(get_Element)(LONG index, IUnknown** element) = 0;  // 4: E_INVALIDARG out of range
    STDMETHOD(Add)(IUnknown* element) = 0;                      // 5
    STDMETHOD(Remove)(LONG index) = 0;                          // 6
    STDMETHOD(RemoveAll)() = 0;                                 // 7
};

// A map's layers and standalone tables.
KCOM_INTERFACE_IID(IBasicMap, "{B9D60C9E-121E-11D4-AB6C-0008C73FD50C}");
struct IBasicMap : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                                    // 3
    STDMETHOD(get_LayerCount)(LONG* count) = 0;                             // 4
    STDMETHOD(get_Layer)(LONG index, ILayer** layer) = 0;                   // 5
    STDMETHOD(get_StandaloneTableCount)(LONG* count) = 0;                   // 6
    STDMETHOD(get_StandaloneTable)(LONG index, IStandaloneTable** table) = 0;  // 7
};
// A group layer (CLSID_GroupLayer): a name, visibility and the layers it
// holds, in order, by reference; it also answers ILayerEffects, as a
// feature layer does. A group layer cannot hold itself (E_INVALIDARG), a
// null layer neither (E_POINTER); get_Layer outside [0, count) is
// E_INVALIDARG with a null out.
KCOM_DEFINE_GUID(CLSID_GroupLayer, "{5B7D2C31-8E4A-4F06-9D1B-3A6C0E8F2471}");
KCOM_INTERFACE_IID(ICompositeLayer, "{5B7D2C32-8E4A-4F06-9D1B-3A6C0E8F2471}");
struct ICompositeLayer : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                 // 3
    STDMETHOD(get_Layer)(LONG index, ILayer** layer) = 0;  // 4
};
KCOM_INTERFACE_IID(IGroupLayerSetup, "{5B7D2C33-8E4A-4F06-9D1B-3A6C0E8F2471}");
struct IGroupLayerSetup : IUnknown {
    STDMETHOD(Add)(ILayer* layer) = 0;  // 3
    STDMETHOD(Clear)() = 0;             // 4
};
// Whether drawings of a map's symbols made outside the map (a legend's
// swatches) take on the effects of the layers (transparency, contrast,
// brightness). The map answers it; a new map uses them.
KCOM_INTERFACE_IID(IMapLayerEffects, "{900F7083-22AE-42B4-A00C-1776E316A910}");
struct IMapLayerEffects : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4);
    STDMETHOD(get_UseLayerEffects)(VARIANT_BOOL* use) = 0;  // 5
    STDMETHOD(put_UseLayerEffects)(VARIANT_BOOL use) = 0;   // 6
};
// The relationship classes a map keeps (relates of the map's own). Its
// second operation (slot 4) lists those with a class at an end (role
// keloRelRoleAny) or in a role.
KCOM_INTERFACE_IID(IMapRelationshipClasses, "{741D6114-FB6B-11D3-ADF5-00C04FA33A15}");
struct IMapRelationshipClasses : IUnknown {
    STDMETHOD(get_RelationshipClasses)(IEnumRelationshipClass** classes) = 0;                  // 3
    STDMETHOD(FindObjectClassInMemoryRelationshipClasses)(IObjectClass* objectClass, LONG role,
                                                          IEnumRelationshipClass** classes) = 0;  // 4
    STDMETHOD(AddRelationshipClass)(IRelationshipClass* relationship) = 0;                     // 5
    STDMETHOD(RemoveRelationshipClass)(IRelationshipClass* relationship) = 0;                  // 6
    STDMETHOD(ClearRelationshipClasses)() = 0;                                                 // 7
};
KCOM_INTERFACE_IID(IMapSetup, "{B614F22D-1A74-4442-867F-0834410CB8DD}");
struct IMapSetup : IUnknown {
    STDMETHOD(put_Name)(BSTR name) = 0;                           // 3
    STDMETHOD(AddLayer)(ILayer* layer) = 0;                       // 4
    STDMETHOD(AddStandaloneTable)(IStandaloneTable* table) = 0;   // 5
};

// The server's properties by name (E_FAIL with VT_EMPTY for a name not set).
KCOM_INTERFACE_IID(IServerProperties, "{ACA07875-2F37-4B25-8DC8-3F79BBFEFD34}");
struct IServerProperties : IUnknown {
    STDMETHOD(GetProperty)(BSTR name, VARIANT* value) = 0;  // 3
    STDMETHOD(SetProperty)(BSTR name, VARIANT value) = 0;   // 4
};
// The maps of a map service, by name, and their layers and tables by id
// (E_INVALIDARG for a map or id it does not have).
KCOM_INTERFACE_IID(IMapServerObjects, "{651521F3-AAFF-42B9-8C2D-1980625A13BF}");
struct IMapServerObjects : IUnknown {
    STDMETHOD(get_Map)(BSTR mapName, IUnknown** map) = 0;                     // 3
    STDMETHOD(get_Layer)(BSTR mapName, LONG layerID, IUnknown** layer) = 0;   // 4
};
KCOM_INTERFACE_IID(IServerContextSetup, "{1DF66C93-BC94-4FB3-8713-91F3A8B48493}");
struct IServerContextSetup : IUnknown {
    STDMETHOD(AddMap)(BSTR mapName, IUnknown* map) = 0;  // 3: the map must answer IBasicMap
};

// What an identify operation found: its name first, its property set third.
KCOM_INTERFACE_IID(IIdentifiedObject, "{79DE0A64-C5C7-4C27-B111-B769F37381AB}");
struct IIdentifiedObject : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                       // 3
    STDMETHOD(get_Shape)(IGeometry** shape) = 0;               // 4
    STDMETHOD(get_Properties)(IPropertySet** properties) = 0;  // 5
};
// The row found (its second operation, slot 4).
KCOM_INTERFACE_IID(IIdentifiedObjectInfo, "{061BDED1-1486-11D4-9FEC-00C04F6BC78E}");
struct IIdentifiedObjectInfo : IUnknown {
    STDMETHOD(get_Geometry)(IGeometry** shape) = 0;  // 3
    STDMETHOD(get_Row)(IRow** row) = 0;              // 4
};
// The layer or table the row was found in (its fourth operation, slot 6).
KCOM_INTERFACE_IID(IIdentifiedObjectExtra, "{3947C520-D34A-11D2-8CD0-00C04F5B951E}");
struct IIdentifiedObjectExtra : IUnknown {
    KELO_RESERVED_SLOT(3);
    KELO_RESERVED_SLOT(4);
    KELO_RESERVED_SLOT(5);
    STDMETHOD(get_Layer)(IUnknown** layer) = 0;  // 6
};
KCOM_INTERFACE_IID(IIdentifiedObjectSetup, "{170519D1-66FE-4B30-9FCE-8D874E9AB7D8}");
struct IIdentifiedObjectSetup : IUnknown {
    STDMETHOD(put_Name)(BSTR name) = 0;                        // 3
    STDMETHOD(putref_Properties)(IPropertySet* properties) = 0;  // 4
    STDMETHOD(putref_Row)(IRow* row) = 0;                      // 5
    STDMETHOD(putref_Layer)(IUnknown* layer) = 0;              // 6
};
