// Rows, objects, features, tables and object/feature classes of the
// data-access stand-in (see platform/data.h).
//
// A table is created by class identifier (CLSID_Table, CLSID_FeatureClass)
// and set up through ITableSetup: its name, its fields (the first field of
// type OID is the object-id field; a feature class's first geometry field is
// its shape field), its subtypes (ITableSubtypesEdit) and its relationship
// classes. Rows come from ITable::CreateRow (a feature class hands out
// features); each value starts as VT_NULL; Store enters the row into its
// table under its object id (assigned at creation: 1, 2, ...), GetRow finds
// a stored row by id (E_FAIL for an id not stored). A row holds its table
// by reference; the table holds the values of its stored rows (not the row
// objects), so GetRow hands out a new row object over the stored values
// each time, and compare rows by table and object id, not by pointer.
//
// IRow::put_Value checks the index (E_INVALIDARG) and nothing else; the
// object-id field is read-only (E_FAIL). A feature's shape is the value of
// its shape field (VT_UNKNOWN of the geometry).
//
// Joined rows and tables: IRowSetup::putref_RelateLookupRow makes a row
// answer IRelateLookup with that row; ITableSetup::putref_RelateLookupSource
// makes a table answer IRelateLookupSource with that table. Until then they
// answer neither.
#pragma once

#include "platform/data_fields.h"

struct ITable;
struct IObjectClass;
struct IQueryFilter;
struct ISelectionSet;
struct IEnumRelationshipClass;
struct IRelationshipClass;

// The role of a class in a relationship class (relationship-class lookups).
enum keloRelRole : int32_t {
    keloRelRoleAny = 1,
    keloRelRoleOrigin = 2,
    keloRelRoleDestination = 3,
};

enum keloFeatureType : int32_t {
    keloFTSimple = 1,
    keloFTAnnotation = 11,
    keloFTDimension = 13,
};

KCOM_DEFINE_GUID(CLSID_Table, "{23FB0633-CB95-4684-9265-593FC4885138}");
KCOM_DEFINE_GUID(CLSID_FeatureClass, "{0F9753E6-0A95-46A0-928B-ECBCD6BA7C5C}");

// A row's values by field index, and its fields.
KCOM_INTERFACE_IID(IRowBuffer, "{93684651-1A83-11D1-8802-0000F877762D}");
struct IRowBuffer : IUnknown {
    STDMETHOD(get_Value)(LONG index, VARIANT* value) = 0;  // 3
    STDMETHOD(put_Value)(LONG index, VARIANT value) = 0;   // 4
    STDMETHOD(get_Fields)(IFields** fields) = 0;           // 5
};
KCOM_INTERFACE_IID(IRow, "{FCB01CB4-9F0B-11D0-BEC7-00805F7C4268}");
struct IRow : IRowBuffer {
    using KcomBase = IRowBuffer;
    STDMETHOD(get_HasOID)(VARIANT_BOOL* hasOID) = 0;  // 6
    STDMETHOD(get_OID)(LONG* oid) = 0;                // 7
    STDMETHOD(get_Table)(ITable** table) = 0;         // 8
    STDMETHOD(Store)() = 0;                           // 9
    STDMETHOD(Delete)() = 0;                          // 10
};
KCOM_INTERFACE_IID(IObject, "{1AFCDB34-AC09-11D2-8A1E-006097AFF44E}");
struct IObject : IRow {
    using KcomBase = IRow;
    STDMETHOD(get_Class)(IObjectClass** objectClass) = 0;  // 11
};
KCOM_INTERFACE_IID(IFeature, "{D4803EE9-79F4-11D0-97FC-0080C7F79481}");
struct IFeature : IObject {
    using KcomBase = IObject;
    STDMETHOD(get_ShapeCopy)(IGeometry** shape) = 0;    // 12: a clone (null: none)
    STDMETHOD(get_Shape)(IGeometry** shape) = 0;        // 13
    STDMETHOD(putref_Shape)(IGeometry* shape) = 0;      // 14
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;      // 15
    STDMETHOD(get_FeatureType)(keloFeatureType* type) = 0;  // 16
};
// A row's value writer (the same operation as IRowBuffer::put_Value).
KCOM_INTERFACE_IID(IRowValues, "{A1EC2E2B-33D9-11D3-9F6A-00C04F6BDF0C}");
struct IRowValues : IUnknown {
    STDMETHOD(put_Value)(LONG index, VARIANT value) = 0;  // 3
};
// The row's subtype code: the value of its table's subtype field as an
// integer (-1 and S_FALSE when the table has no subtypes or the value is
// not a number). put_SubtypeCode writes the subtype field (S_FALSE,
// nothing written, without one); InitDefaultValues gives each null field
// (not the object-id or shape field) its default: the row's subtype's,
// else the field's own.
KCOM_INTERFACE_IID(IRelationshipClassLink, "{D3F18540-BF77-11D2-AAF2-00C04FA37B82}");
struct IRelationshipClassLink : IUnknown {
    STDMETHOD(get_SubtypeCode)(LONG* code) = 0;  // 3
    STDMETHOD(put_SubtypeCode)(LONG code) = 0;   // 4
    STDMETHOD(InitDefaultValues)() = 0;          // 5
};
// The row of a joined (looked-up) row.
KCOM_INTERFACE_IID(IRelateLookup, "{096310A6-6CC3-489B-84E8-08FA5F6BA48F}");
struct IRelateLookup : IUnknown {
    STDMETHOD(get_SourceRow)(IRow** row) = 0;  // 3
};
// Setting up a row that joins another.
KCOM_INTERFACE_IID(IRowSetup, "{4E208013-AB06-449C-8CDF-B02EB7C44659}");
struct IRowSetup : IUnknown {
    STDMETHOD(putref_RelateLookupRow)(IRow* row) = 0;  // 3: null: answers no IRelateLookup
};

// What tables and object classes share. Slots 3 to 15.
KCOM_INTERFACE_IID(IClass, "{C512AE24-5E24-4719-A26B-C2A6074394E4}");
struct IClass : IUnknown {
    STDMETHOD(FindField)(BSTR name, LONG* index) = 0;         // 3: -1 when absent
    STDMETHOD(get_Fields)(IFields** fields) = 0;              // 4
    KELO_RESERVED_SLOT(5);                                    // indexes
    STDMETHOD(AddField)(IField* field) = 0;                   // 6
    STDMETHOD(DeleteField)(IField* field) = 0;                // 7
    KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9);
    STDMETHOD(get_HasOID)(VARIANT_BOOL* hasOID) = 0;          // 10
    STDMETHOD(get_OIDFieldName)(BSTR* name) = 0;              // 11
    STDMETHOD(get_CLSID)(GUID* clsid) = 0;                    // 12
    KELO_RESERVED_SLOT(13);
    STDMETHOD(get_Extension)(IUnknown** extension) = 0;       // 14
    STDMETHOD(get_ExtensionProperties)(IPropertySet** properties) = 0;  // 15
};
// A class of a workspace also answers IClass under this identifier (the
// same table): what the suite's class extensions ask for to reread a
// class's stored extension properties (slot 15).
KCOM_DEFINE_GUID(IID_IClassStoredProperties, "{3C259299-B90F-44FA-917A-0CC46E224121}");
// A table: rows by object id (its fifteenth operation, slot 17).
KCOM_INTERFACE_IID(ITable, "{FCB01CB5-9F0B-11D0-BEC7-00805F7C4268}");
struct ITable : IClass {
    using KcomBase = IClass;
    STDMETHOD(CreateRow)(IRow** row) = 0;          // 16
    STDMETHOD(GetRow)(LONG oid, IRow** row) = 0;   // 17
    // 18: a selection set of the table (platform/data_selection.h).
    STDMETHOD(Select)(IQueryFilter* filter, LONG selectionType, LONG selectionOption, IUnknown* workspace,
                      ISelectionSet** set) = 0;
    // 19: a new row buffer of the table: a row object (IRow, IRowValues)
    // with every value VT_NULL and object id -1, which its table does not
    // store (Store: E_FAIL).
    STDMETHOD(CreateRowBuffer)(IRowBuffer** buffer) = 0;
    KELO_RESERVED_SLOT(20);
    KELO_RESERVED_SLOT(21);
    STDMETHOD(RowCount)(IUnknown* filter, LONG* count) = 0;  // 22: every stored row (the filter is not applied)
};
// An object class: its relationship classes by role (its fifteenth
// operation, slot 17).
KCOM_INTERFACE_IID(IObjectClass, "{1AFCDB31-AC09-11D2-8A1E-006097AFF44E}");
struct IObjectClass : IClass {
    using KcomBase = IClass;
    STDMETHOD(get_ObjectClassID)(LONG* id) = 0;                                        // 16
    STDMETHOD(get_RelationshipClasses)(keloRelRole role, IEnumRelationshipClass** classes) = 0;  // 17
    STDMETHOD(get_AliasName)(BSTR* alias) = 0;                                         // 18
};
KCOM_INTERFACE_IID(IFeatureClass, "{D4803EE6-79F4-11D0-97FC-0080C7F79481}");
struct IFeatureClass : IObjectClass {
    using KcomBase = IObjectClass;
    STDMETHOD(get_ShapeType)(keloGeometryType* type) = 0;     // 19
    STDMETHOD(get_FeatureType)(keloFeatureType* type) = 0;    // 20
    STDMETHOD(get_ShapeFieldName)(BSTR* name) = 0;            // 21
    // 22: ITable::Select of the class.
    STDMETHOD(Select)(IQueryFilter* filter, LONG selectionType, LONG selectionOption, IUnknown* workspace,
                      ISelectionSet** set) = 0;
    KELO_RESERVED_SLOT(23);
    KELO_RESERVED_SLOT(24);
    STDMETHOD(CreateFeature)(IFeature** feature) = 0;         // 25
    STDMETHOD(GetFeature)(LONG oid, IFeature** feature) = 0;  // 26
};
// The subtypes of a table and the domains per subtype and field (its sixth
// operation, slot 8: a field without a domain of its own for that subtype
// answers the field's domain; an unknown subtype or field: null, S_FALSE).
KCOM_INTERFACE_IID(ITableSubtypes, "{AEF78514-848F-11D2-AABA-00C04FA37B82}");
struct ITableSubtypes : IUnknown {
    STDMETHOD(get_HasSubtype)(VARIANT_BOOL* has) = 0;                          // 3
    STDMETHOD(get_DefaultSubtypeCode)(LONG* code) = 0;                         // 4
    STDMETHOD(get_SubtypeFieldName)(BSTR* name) = 0;                           // 5: empty: none
    STDMETHOD(get_SubtypeFieldIndex)(LONG* index) = 0;                         // 6: -1: none
    STDMETHOD(get_SubtypeName)(LONG code, BSTR* name) = 0;                     // 7: E_FAIL for an unknown code
    STDMETHOD(get_Domain)(LONG code, BSTR fieldName, IDomain** domain) = 0;    // 8
    STDMETHOD(get_DefaultValue)(LONG code, BSTR fieldName, VARIANT* value) = 0;  // 9
    STDMETHOD(get_SubtypeCount)(LONG* count) = 0;                              // 10
    STDMETHOD(get_SubtypeCode)(LONG index, LONG* code) = 0;                    // 11: in the order added
};
KCOM_INTERFACE_IID(ITableSubtypesEdit, "{F9DE3A44-2F59-4F82-BE46-2164FF2A4AB4}");
struct ITableSubtypesEdit : IUnknown {
    STDMETHOD(put_SubtypeFieldName)(BSTR name) = 0;                            // 3
    STDMETHOD(put_DefaultSubtypeCode)(LONG code) = 0;                          // 4
    STDMETHOD(AddSubtype)(LONG code, BSTR name) = 0;                           // 5: a code held is renamed
    STDMETHOD(putref_Domain)(LONG code, BSTR fieldName, IDomain* domain) = 0;  // 6: E_FAIL for an unknown code
    STDMETHOD(put_DefaultValue)(LONG code, BSTR fieldName, VARIANT value) = 0;  // 7
};
// A dataset's name and workspace (slot 10; null unless set up).
KCOM_INTERFACE_IID(IDataset, "{2D04C042-7766-11D0-B77D-00805F7CED21}");
struct IDataset : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;       // 3
    STDMETHOD(get_BrowseName)(BSTR* name) = 0;  // 4
    STDMETHOD(put_BrowseName)(BSTR name) = 0;   // 5
    KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7);
    KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9);
    STDMETHOD(get_Workspace)(IUnknown** workspace) = 0;  // 10
};
// The table behind a joined table.
KCOM_INTERFACE_IID(IRelateLookupSource, "{E9075692-7072-11D3-A11E-0000F8775BF9}");
struct IRelateLookupSource : IUnknown {
    STDMETHOD(get_Source)(ITable** table) = 0;  // 3
};

// Setting up a table or feature class. putref_Fields keeps the list itself
// (its changes show). A table learns its relationship classes from them: a
// relationship class whose origin or destination is this table is listed
// under that role while it lives (the table holds no reference on it), and
// get_RelationshipClasses answers for keloRelRoleAny the classes of both
// roles. ClearRows drops the stored rows. put_AnswersRelationshipClassSource
// makes the class also answer IRelationshipClassSource (with the same lists).
KCOM_INTERFACE_IID(ITableSetup, "{A7F7828A-3FEA-44DD-96E8-8946978D009C}");
struct ITableSetup : IUnknown {
    STDMETHOD(put_Name)(BSTR name) = 0;                                 // 3
    STDMETHOD(put_AliasName)(BSTR alias) = 0;                           // 4
    STDMETHOD(putref_Fields)(IFields* fields) = 0;                      // 5
    STDMETHOD(put_ObjectClassID)(LONG id) = 0;                          // 6
    STDMETHOD(putref_RelateLookupSource)(ITable* source) = 0;           // 7: null: answers none
    STDMETHOD(ClearRows)() = 0;                                         // 8
    STDMETHOD(putref_Extension)(IUnknown* extension) = 0;               // 9
    STDMETHOD(putref_ExtensionProperties)(IPropertySet* properties) = 0;  // 10
    STDMETHOD(putref_Workspace)(IUnknown* workspace) = 0;               // 11
    STDMETHOD(put_FeatureType)(keloFeatureType type) = 0;               // 12
    STDMETHOD(put_AnswersRelationshipClassSource)(VARIANT_BOOL answers) = 0;  // 13
};
