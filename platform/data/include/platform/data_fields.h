// Fields, field, geometry definition and attribute domains of the
// data-access stand-in (see platform/data.h for the library as a whole).
//
// Every class here is created by class identifier through the component
// runtime and set up through its edit interface; a reader uses only the
// read interfaces. A field is a plain value: name, alias, type, length,
// precision, scale, nullable/editable/required flags, default value, domain
// and (for a geometry field) a geometry definition. A field list is an
// ordered list of fields held by reference; FindField compares names
// without regard to case and answers -1 for a name it does not hold.
//
// Domains: the coded-value domain (an ordered list of value/name pairs) and
// the range domain (minimum and maximum value). Both answer IDomain (name,
// description, type, field type, merge and split policy).
#pragma once

#include "platform/geometry.h"
#include "platform/objects.h"

struct IDomain;
struct IGeometryDef;

// The object model's field-type values.
enum keloFieldType : int32_t {
    keloFieldTypeSmallInteger = 0,
    keloFieldTypeInteger = 1,
    keloFieldTypeSingle = 2,
    keloFieldTypeDouble = 3,
    keloFieldTypeString = 4,
    keloFieldTypeDate = 5,
    keloFieldTypeOID = 6,
    keloFieldTypeGeometry = 7,
    keloFieldTypeBlob = 8,
    keloFieldTypeRaster = 9,
    keloFieldTypeGUID = 10,
    keloFieldTypeGlobalID = 11,
    keloFieldTypeXML = 12,
};
// The word of a field type ("keloFieldTypeString"), as the result writers
// name it; null for a value outside the enumeration.
inline const WCHAR* FieldTypeWord(keloFieldType type) {
    constexpr const WCHAR* kWords[] = {
        u"keloFieldTypeSmallInteger", u"keloFieldTypeInteger", u"keloFieldTypeSingle", u"keloFieldTypeDouble",
        u"keloFieldTypeString",       u"keloFieldTypeDate",    u"keloFieldTypeOID",    u"keloFieldTypeGeometry",
        u"keloFieldTypeBlob",         u"keloFieldTypeRaster",  u"keloFieldTypeGUID",   u"keloFieldTypeGlobalID",
        u"keloFieldTypeXML",
    };
    return type >= 0 && size_t(type) < sizeof kWords / sizeof kWords[0] ? kWords[type] : nullptr;
}

enum keloDomainType : int32_t {
    keloDTRange = 1,
    keloDTCodedValue = 2,
};
enum keloMergePolicyType : int32_t {
    keloMPTSumValues = 1,
    keloMPTAreaWeighted = 2,
    keloMPTDefaultValue = 3,
};
enum keloSplitPolicyType : int32_t {
    keloSPTGeometryRatio = 1,
    keloSPTDuplicate = 2,
    keloSPTDefaultValue = 3,
};

KCOM_DEFINE_GUID(CLSID_Field, "{DF158639-C6EF-4E8C-92D2-5F152A26F60D}");
KCOM_DEFINE_GUID(CLSID_Fields, "{892A3FE4-A111-41BB-866F-443FE217E448}");
KCOM_DEFINE_GUID(CLSID_GeometryDef, "{781B737B-53B2-485A-A8EF-BA416CF2F95C}");
KCOM_DEFINE_GUID(CLSID_CodedValueDomain, "{3E9BCC52-BCEC-4785-AEDC-71F1010BB2FB}");
KCOM_DEFINE_GUID(CLSID_RangeDomain, "{A459EB11-DC5D-4679-B983-4B54D7F0A8BF}");

// An attribute domain. Slots 3 to 14.
KCOM_INTERFACE_IID(IDomain, "{DF18FE0A-84BA-11D2-AB61-000000000000}");
struct IDomain : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                          // 3
    STDMETHOD(put_Name)(BSTR name) = 0;                           // 4
    STDMETHOD(get_Description)(BSTR* text) = 0;                   // 5
    STDMETHOD(put_Description)(BSTR text) = 0;                    // 6
    STDMETHOD(get_Type)(keloDomainType* type) = 0;                // 7
    STDMETHOD(get_FieldType)(keloFieldType* type) = 0;            // 8
    STDMETHOD(put_FieldType)(keloFieldType type) = 0;             // 9
    STDMETHOD(get_MergePolicy)(keloMergePolicyType* policy) = 0;  // 10
    STDMETHOD(put_MergePolicy)(keloMergePolicyType policy) = 0;   // 11
    STDMETHOD(get_SplitPolicy)(keloSplitPolicyType* policy) = 0;  // 12
    STDMETHOD(put_SplitPolicy)(keloSplitPolicyType policy) = 0;   // 13
    // Whether a value lies in the domain (a coded value: equal as text to
    // a code; a range: min <= value <= max as doubles).
    STDMETHOD(MemberOf)(VARIANT value, VARIANT_BOOL* member) = 0;  // 14
};

// The codes of a coded-value domain, by index (E_INVALIDARG out of range).
KCOM_INTERFACE_IID(ICodedValues, "{FCB6BF33-475D-11D2-9932-0000F80372B4}");
struct ICodedValues : IUnknown {
    STDMETHOD(get_CodeCount)(LONG* count) = 0;              // 3
    STDMETHOD(get_Name)(LONG index, BSTR* name) = 0;        // 4
    STDMETHOD(get_Value)(LONG index, VARIANT* value) = 0;   // 5
};

// Setting up a coded-value domain. AddCode appends a code (a value already
// held, compared as text, gets the new name in place); DeleteCode removes
// the code of a value (S_FALSE when none has it).
KCOM_INTERFACE_IID(ICodedValueDomain, "{F8017488-A86E-4B84-91DE-1C4FF61C2EFE}");
struct ICodedValueDomain : ICodedValues {
    using KcomBase = ICodedValues;
    STDMETHOD(AddCode)(VARIANT value, BSTR name) = 0;  // 6
    STDMETHOD(DeleteCode)(VARIANT value) = 0;          // 7
    STDMETHOD(DeleteAll)() = 0;                        // 8
};

// The bounds of a range domain (any variant; new: both VT_EMPTY).
KCOM_INTERFACE_IID(IRangeDomain, "{64C8EDF3-559C-41ED-997A-CB63BAD0648A}");
struct IRangeDomain : IUnknown {
    STDMETHOD(get_MinValue)(VARIANT* value) = 0;  // 3
    STDMETHOD(put_MinValue)(VARIANT value) = 0;   // 4
    STDMETHOD(get_MaxValue)(VARIANT* value) = 0;  // 5
    STDMETHOD(put_MaxValue)(VARIANT value) = 0;   // 6
};

// The geometry definition of a geometry field: shape type, spatial
// reference, whether it carries Z and M values, and its average point count.
KCOM_INTERFACE_IID(IGeometryDef, "{4D670FF5-E4DE-445D-9BDA-48B395FC37F5}");
struct IGeometryDef : IUnknown {
    STDMETHOD(get_GeometryType)(keloGeometryType* type) = 0;             // 3
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;  // 4
    STDMETHOD(get_HasZ)(VARIANT_BOOL* hasZ) = 0;                         // 5
    STDMETHOD(get_HasM)(VARIANT_BOOL* hasM) = 0;                         // 6
    STDMETHOD(get_AvgNumPoints)(LONG* count) = 0;                        // 7
};
KCOM_INTERFACE_IID(IGeometryDefEdit, "{7655FBA3-8AA2-45CB-9878-9EEAE3464BD4}");
struct IGeometryDefEdit : IUnknown {
    STDMETHOD(put_GeometryType)(keloGeometryType type) = 0;              // 3
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 4
    STDMETHOD(put_HasZ)(VARIANT_BOOL hasZ) = 0;                          // 5
    STDMETHOD(put_HasM)(VARIANT_BOOL hasM) = 0;                          // 6
    STDMETHOD(put_AvgNumPoints)(LONG count) = 0;                         // 7
};

// A field. Its fourth operation (slot 6) hands out its domain (null: none).
KCOM_INTERFACE_IID(IField, "{0209CF9C-50BC-48B8-8253-0F277C342687}");
struct IField : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                   // 3
    STDMETHOD(get_AliasName)(BSTR* alias) = 0;             // 4: the name while no alias is set
    STDMETHOD(get_Type)(keloFieldType* type) = 0;          // 5
    STDMETHOD(get_Domain)(IDomain** domain) = 0;           // 6
    STDMETHOD(get_Length)(LONG* length) = 0;               // 7
    STDMETHOD(get_Precision)(LONG* precision) = 0;         // 8
    STDMETHOD(get_Scale)(LONG* scale) = 0;                 // 9
    STDMETHOD(get_IsNullable)(VARIANT_BOOL* nullable) = 0;  // 10
    STDMETHOD(get_Editable)(VARIANT_BOOL* editable) = 0;   // 11
    STDMETHOD(get_Required)(VARIANT_BOOL* required) = 0;   // 12
    STDMETHOD(get_DefaultValue)(VARIANT* value) = 0;       // 13
    STDMETHOD(get_GeometryDef)(IGeometryDef** def) = 0;    // 14
};
// Setting up a field (a new field: empty name, type small integer, length
// 0, nullable and editable, not required, default VT_EMPTY, no domain).
KCOM_INTERFACE_IID(IFieldEdit, "{7FEA7EB5-6D0C-4F74-8902-E0FEF9DACC29}");
struct IFieldEdit : IUnknown {
    STDMETHOD(put_Name)(BSTR name) = 0;                    // 3
    STDMETHOD(put_AliasName)(BSTR alias) = 0;              // 4
    STDMETHOD(put_Type)(keloFieldType type) = 0;           // 5
    STDMETHOD(putref_Domain)(IDomain* domain) = 0;         // 6
    STDMETHOD(put_Length)(LONG length) = 0;                // 7
    STDMETHOD(put_Precision)(LONG precision) = 0;          // 8
    STDMETHOD(put_Scale)(LONG scale) = 0;                  // 9
    STDMETHOD(put_IsNullable)(VARIANT_BOOL nullable) = 0;  // 10
    STDMETHOD(put_Editable)(VARIANT_BOOL editable) = 0;    // 11
    STDMETHOD(put_Required)(VARIANT_BOOL required) = 0;    // 12
    STDMETHOD(put_DefaultValue)(VARIANT value) = 0;        // 13
    STDMETHOD(putref_GeometryDef)(IGeometryDef* def) = 0;  // 14
};

// An ordered field list.
KCOM_INTERFACE_IID(IFields, "{6B2072E3-23F7-11D1-89D8-006097AFF44E}");
struct IFields : IUnknown {
    STDMETHOD(get_FieldCount)(LONG* count) = 0;                    // 3
    STDMETHOD(get_Field)(LONG index, IField** field) = 0;          // 4: E_INVALIDARG out of range
    STDMETHOD(FindField)(BSTR name, LONG* index) = 0;              // 5: -1 when absent (S_OK)
    STDMETHOD(FindFieldByAliasName)(BSTR alias, LONG* index) = 0;  // 6
};
// Setting up a field list: AddField appends (null: E_POINTER), DeleteField
// removes a held field (S_FALSE when not held), putref_Field replaces the
// field at an index.
KCOM_INTERFACE_IID(IFieldsEdit, "{8C71A5D9-79CD-4084-A185-52CCC63A95FA}");
struct IFieldsEdit : IUnknown {
    STDMETHOD(AddField)(IField* field) = 0;                  // 3
    STDMETHOD(DeleteField)(IField* field) = 0;               // 4
    STDMETHOD(putref_Field)(LONG index, IField* field) = 0;  // 5
    STDMETHOD(DeleteAllFields)() = 0;                        // 6
};
