// Public interfaces of the library (see include/grivex/grivex.h): the
// descriptions of a map's tables (the operations layer and standalone-table
// descriptions share) and the table information of a service.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/data_sources.h"
#include "grivex/enumerations.h"

// The time units of the service helper library (platform/grivexlib.h), the
// relationship roles and cardinalities of the object model (platform/data.h).
enum keloTimeUnits : int32_t;
enum keloRelRole : int32_t;
enum keloRelCardinality : int32_t;
// The object model's types that table information holds or hands out, and
// the collections of include/grivex/collections.h.
struct IFields;
struct IDomain;
struct ITimeReference;
struct ITimeExtent;
struct IRelateInfos;
struct ISubtypeInfos;
struct IFieldDomainInfos;

// What a request says of one table of a map: its id, the definition
// expression that filters its rows, and the id of its source.
KCOM_INTERFACE_IID(IMapTableDescription, "{DBA8935B-8FA9-49BD-80A7-061D5F0295AA}");
struct IMapTableDescription : IUnknown {
    STDMETHOD(get_ID)(LONG* id) = 0;
    STDMETHOD(put_ID)(LONG id) = 0;
    STDMETHOD(get_DefinitionExpression)(BSTR* expression) = 0;
    STDMETHOD(put_DefinitionExpression)(BSTR expression) = 0;
    STDMETHOD(get_SourceID)(BSTR* sourceId) = 0;
    STDMETHOD(put_SourceID)(BSTR sourceId) = 0;
};

// A table made on the fly: the data source it is drawn or queried from
// (null allowed).
KCOM_INTERFACE_IID(IDynamicMapTableDescription, "{475FD083-31BC-49F5-B3A4-E14AFC5B9DA8}");
struct IDynamicMapTableDescription : IUnknown {
    STDMETHOD(get_Source)(IMapServerSourceDescription** source) = 0;
    STDMETHOD(putref_Source)(IMapServerSourceDescription* source) = 0;
};

// The time filter of a table: whether the request's time applies to it,
// whether its data accumulate over time, and an offset of its times.
KCOM_INTERFACE_IID(IMapTableTimeDescription, "{7AE9366E-4894-43A6-96BA-3ABC58294058}");
struct IMapTableTimeDescription : IUnknown {
    STDMETHOD(get_UseTime)(VARIANT_BOOL* useTime) = 0;
    STDMETHOD(put_UseTime)(VARIANT_BOOL useTime) = 0;
    STDMETHOD(get_TimeDataCumulative)(VARIANT_BOOL* cumulative) = 0;
    STDMETHOD(put_TimeDataCumulative)(VARIANT_BOOL cumulative) = 0;
    STDMETHOD(get_TimeOffset)(double* offset) = 0;
    STDMETHOD(put_TimeOffset)(double offset) = 0;
    STDMETHOD(get_TimeOffsetUnits)(keloTimeUnits* units) = 0;
    STDMETHOD(put_TimeOffsetUnits)(keloTimeUnits units) = 0;
};

// A standalone table's description: the six operations of
// IMapTableDescription, in the same order (one table answers both).
KCOM_INTERFACE_IID(IStandaloneTableDescription, "{70C23ACE-D2FA-4D3B-8847-9987454B01F0}");
struct IStandaloneTableDescription : IMapTableDescription {
    using KcomBase = IMapTableDescription;
};

// One relationship of a layer or table: its name, the relationship's id and
// the id of the related table.
KCOM_INTERFACE_IID(IRelateInfo, "{D44CFDBD-E724-4EF9-92AE-873C8ACD18C6}");
struct IRelateInfo : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                // 3
    STDMETHOD(get_RelationshipID)(LONG* id) = 0;        // 4
    STDMETHOD(get_RelatedTableID)(LONG* id) = 0;        // 5
};
// The three of IRelateInfo, then the role and cardinality of the
// relationship, its key fields and whether it is composite. A new relate
// has the role keloRelRoleAny and the cardinality keloRelCardinalityOneToOne,
// no relationship table (-1), and is not composite.
KCOM_INTERFACE_IID(IRelateInfo2, "{597FDA74-3CF8-47BF-B6D4-1EA0A1B0526F}");
struct IRelateInfo2 : IRelateInfo {
    using KcomBase = IRelateInfo;
    STDMETHOD(get_Role)(keloRelRole* role) = 0;                        // 6
    STDMETHOD(get_Cardinality)(keloRelCardinality* cardinality) = 0;   // 7
    STDMETHOD(get_KeyField)(BSTR* field) = 0;                          // 8
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* composite) = 0;           // 9
    STDMETHOD(get_RelationshipTableId)(LONG* id) = 0;                  // 10
    STDMETHOD(get_KeyFieldInRelationshipTable)(BSTR* field) = 0;       // 11
};
// How the service fills a relate: every value stored unchecked. Only
// put_InternalFlag marks it changed; the internal name is stored (from the
// 10.0 documents on) but never written to XML, the flag neither. Note the
// order: for Name, RelationshipID and RelatedTableID the setter comes
// first, from slot 11 on the getter.
KCOM_INTERFACE_IID(IRelateInfoImpl, "{20B5E0D6-AAE7-4A84-8FBC-53104A4B8371}");
struct IRelateInfoImpl : IUnknown {
    STDMETHOD(get_InternalName)(BSTR* name) = 0;                           // 3
    STDMETHOD(put_InternalName)(BSTR name) = 0;                            // 4
    STDMETHOD(put_Name)(BSTR name) = 0;                                    // 5
    STDMETHOD(get_Name)(BSTR* name) = 0;                                   // 6
    STDMETHOD(put_RelationshipID)(LONG id) = 0;                            // 7
    STDMETHOD(get_RelationshipID)(LONG* id) = 0;                           // 8
    STDMETHOD(put_RelatedTableID)(LONG id) = 0;                            // 9
    STDMETHOD(get_RelatedTableID)(LONG* id) = 0;                           // 10
    STDMETHOD(get_Role)(keloRelRole* role) = 0;                            // 11
    STDMETHOD(put_Role)(keloRelRole role) = 0;                             // 12
    STDMETHOD(get_Cardinality)(keloRelCardinality* cardinality) = 0;       // 13
    STDMETHOD(put_Cardinality)(keloRelCardinality cardinality) = 0;        // 14
    STDMETHOD(get_KeyField)(BSTR* field) = 0;                              // 15
    STDMETHOD(put_KeyField)(BSTR field) = 0;                               // 16
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* composite) = 0;               // 17
    STDMETHOD(put_IsComposite)(VARIANT_BOOL composite) = 0;                // 18
    STDMETHOD(get_RelationshipTableId)(LONG* id) = 0;                      // 19
    STDMETHOD(put_RelationshipTableId)(LONG id) = 0;                       // 20
    STDMETHOD(get_KeyFieldInRelationshipTable)(BSTR* field) = 0;           // 21
    STDMETHOD(put_KeyFieldInRelationshipTable)(BSTR field) = 0;            // 22
    STDMETHOD(get_InternalFlag)(VARIANT_BOOL* flag) = 0;                   // 23
    STDMETHOD(put_InternalFlag)(VARIANT_BOOL flag) = 0;                    // 24
};

// One subtype: its code, its name and the field domains that apply to it.
KCOM_INTERFACE_IID(ISubtypeInfo, "{82DF7153-956D-46C4-9A0A-27D175E21697}");
struct ISubtypeInfo : IUnknown {
    STDMETHOD(get_SubtypeCode)(LONG* code) = 0;                       // 3
    STDMETHOD(get_SubtypeName)(BSTR* name) = 0;                       // 4
    STDMETHOD(get_FieldDomainInfos)(IFieldDomainInfos** infos) = 0;  // 5
};
// How the service fills a subtype; nothing marks it changed. The domains
// are kept by reference (null allowed).
KCOM_INTERFACE_IID(ISubtypeInfoImpl, "{839A7C25-4892-4B07-A68B-381155E05046}");
struct ISubtypeInfoImpl : IUnknown {
    STDMETHOD(put_SubtypeCode)(LONG code) = 0;                          // 3
    STDMETHOD(put_SubtypeName)(BSTR name) = 0;                          // 4
    STDMETHOD(putref_FieldDomainInfos)(IFieldDomainInfos* infos) = 0;  // 5
};

// A field name with the attribute domain that applies to the field, and
// whether the domain is inherited. The domain is handed out itself.
KCOM_INTERFACE_IID(IFieldDomainInfo, "{004CF931-41EA-49A7-8865-98E03E2FC1DE}");
struct IFieldDomainInfo : IUnknown {
    STDMETHOD(get_FieldName)(BSTR* name) = 0;               // 3
    STDMETHOD(get_Domain)(IDomain** domain) = 0;            // 4
    STDMETHOD(get_IsInherited)(VARIANT_BOOL* inherited) = 0;  // 5
};
// How the service fills it: each setter marks the object changed, also when
// the value is the one held; the domain is kept by reference (null allowed).
KCOM_INTERFACE_IID(IFieldDomainInfoImpl, "{15EE3AAD-3384-443A-8704-88EA14E1120F}");
struct IFieldDomainInfoImpl : IUnknown {
    STDMETHOD(put_FieldName)(BSTR name) = 0;               // 3
    STDMETHOD(putref_Domain)(IDomain* domain) = 0;         // 4
    STDMETHOD(put_IsInherited)(VARIANT_BOOL inherited) = 0;  // 5
};

// ---------------------------------------------------------------- table information
// What a service tells of one of its tables (a layer's table or a
// standalone table). The fields and relates are handed out themselves.
KCOM_INTERFACE_IID(IMapTableInfo, "{08AB1BE0-D464-4882-A721-D72FBB36903A}");
struct IMapTableInfo : IUnknown {
    STDMETHOD(get_ID)(LONG* id) = 0;                                    // 3
    STDMETHOD(get_Name)(BSTR* name) = 0;                                // 4
    STDMETHOD(get_Fields)(IFields** fields) = 0;                        // 5
    STDMETHOD(get_RelateInfos)(IRelateInfos** relates) = 0;             // 6
    STDMETHOD(get_HasAttachments)(VARIANT_BOOL* hasAttachments) = 0;    // 7
    STDMETHOD(get_HTMLPopupType)(keloServerHTMLPopupType* type) = 0;    // 8
    STDMETHOD(get_DisplayField)(BSTR* field) = 0;                       // 9
    STDMETHOD(get_IDField)(BSTR* field) = 0;                            // 10
    STDMETHOD(get_HasSubtype)(VARIANT_BOOL* hasSubtype) = 0;            // 11
};
// The nine of IMapTableInfo, then two more.
KCOM_INTERFACE_IID(IMapTableInfo2, "{8F7C2914-C653-41BB-865B-88F229D262CE}");
struct IMapTableInfo2 : IMapTableInfo {
    using KcomBase = IMapTableInfo;
    STDMETHOD(get_SupportsStatistics)(VARIANT_BOOL* supports) = 0;       // 12
    STDMETHOD(get_SupportsAdvancedQueries)(VARIANT_BOOL* supports) = 0;  // 13
};
// The time properties of a table.
KCOM_INTERFACE_IID(IMapTableTimeInfo, "{3BB80BF2-3E29-4B85-B6D6-551ABE327EAF}");
struct IMapTableTimeInfo : IUnknown {
    STDMETHOD(get_SupportsTime)(VARIANT_BOOL* supports) = 0;          // 3
    STDMETHOD(get_StartTimeFieldName)(BSTR* name) = 0;                // 4
    STDMETHOD(get_EndTimeFieldName)(BSTR* name) = 0;                  // 5
    STDMETHOD(get_TimeValueFormat)(BSTR* format) = 0;                 // 6
    STDMETHOD(get_TrackIDFieldName)(BSTR* name) = 0;                  // 7
    STDMETHOD(get_TimeReference)(ITimeReference** reference) = 0;     // 8
    STDMETHOD(get_FullTimeExtent)(ITimeExtent** extent) = 0;          // 9
    STDMETHOD(get_TimeInterval)(double* interval) = 0;                // 10
    STDMETHOD(get_TimeIntervalUnits)(keloTimeUnits* units) = 0;       // 11
};
// How the service fills the table parts. The values are stored unchecked;
// while DropFieldsDomain is set the fields are written without their
// domains (the held fields keep theirs).
KCOM_INTERFACE_IID(IMapTableInfoImpl, "{B5D255D9-7909-4D7D-AE18-E4DF16C25751}");
struct IMapTableInfoImpl : IUnknown {
    STDMETHOD(put_HasAttachments)(VARIANT_BOOL hasAttachments) = 0;   // 3
    STDMETHOD(put_HTMLPopupType)(keloServerHTMLPopupType type) = 0;   // 4
    STDMETHOD(put_IDField)(BSTR field) = 0;                           // 5
    STDMETHOD(put_HasSubtype)(VARIANT_BOOL hasSubtype) = 0;           // 6
    STDMETHOD(put_DropFieldsDomain)(VARIANT_BOOL drop) = 0;           // 7
};

// What a standalone table's information adds to IMapTableInfo (one table
// answers both): its description.
KCOM_INTERFACE_IID(IStandaloneTableInfo, "{1095230C-75D1-459C-BD67-5C2C3F3B01B7}");
struct IStandaloneTableInfo : IMapTableInfo {
    using KcomBase = IMapTableInfo;
    STDMETHOD(get_Description)(BSTR* description) = 0;  // 12
};
// How the service fills a standalone table's information; the values are
// stored unchecked. put_ID, put_Name, putref_Fields (also with the fields
// held), put_DisplayField, put_Description, the two statistics flags and
// IMapTableInfoImpl::put_HasSubtype mark it changed; nothing makes it clean
// again. Note the order: put_DisplayField comes before get_DisplayField.
KCOM_INTERFACE_IID(IStandaloneTableInfoImpl, "{1EE9EC37-F40B-4823-9A29-8D3B6A8BE132}");
struct IStandaloneTableInfoImpl : IUnknown {
    STDMETHOD(get_ID)(LONG* id) = 0;                                     // 3
    STDMETHOD(put_ID)(LONG id) = 0;                                      // 4
    STDMETHOD(get_Name)(BSTR* name) = 0;                                 // 5
    STDMETHOD(put_Name)(BSTR name) = 0;                                  // 6
    STDMETHOD(get_Fields)(IFields** fields) = 0;                         // 7
    STDMETHOD(putref_Fields)(IFields* fields) = 0;                       // 8
    STDMETHOD(get_RelateInfos)(IRelateInfos** relates) = 0;              // 9
    STDMETHOD(putref_RelateInfos)(IRelateInfos* relates) = 0;            // 10
    STDMETHOD(put_SupportsTime)(VARIANT_BOOL supports) = 0;              // 11
    STDMETHOD(put_StartTimeFieldName)(BSTR name) = 0;                    // 12
    STDMETHOD(put_EndTimeFieldName)(BSTR name) = 0;                      // 13
    STDMETHOD(put_TimeValueFormat)(BSTR format) = 0;                     // 14
    STDMETHOD(put_TrackIDFieldName)(BSTR name) = 0;                      // 15
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) = 0;      // 16
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) = 0;           // 17
    STDMETHOD(put_TimeInterval)(double interval) = 0;                    // 18
    STDMETHOD(put_TimeIntervalUnits)(keloTimeUnits units) = 0;           // 19
    STDMETHOD(put_DisplayField)(BSTR field) = 0;                         // 20
    STDMETHOD(get_DisplayField)(BSTR* field) = 0;                        // 21
    STDMETHOD(put_Description)(BSTR description) = 0;                    // 22
    STDMETHOD(put_SupportsStatistics)(VARIANT_BOOL supports) = 0;        // 23
    STDMETHOD(put_SupportsAdvancedQueries)(VARIANT_BOOL supports) = 0;  // 24
};

// The subtypes of one table: its id, its subtype field and the subtypes.
KCOM_INTERFACE_IID(IMapTableSubtypeInfo, "{BD18550B-ADFB-4FD4-BA80-C26814B5F3FE}");
struct IMapTableSubtypeInfo : IUnknown {
    STDMETHOD(get_TableID)(LONG* id) = 0;                          // 3
    STDMETHOD(get_SubtypeFieldName)(BSTR* name) = 0;               // 4
    STDMETHOD(get_SubtypeInfos)(ISubtypeInfos** subtypes) = 0;    // 5
};
// How the service fills it: each setter marks it changed, putref_SubtypeInfos
// also with the list held.
KCOM_INTERFACE_IID(IMapTableSubtypeInfoImpl, "{E6B22ED4-3CD2-4CE9-BE11-129E4AD800C2}");
struct IMapTableSubtypeInfoImpl : IUnknown {
    STDMETHOD(put_TableID)(LONG id) = 0;                           // 3
    STDMETHOD(put_SubtypeFieldName)(BSTR name) = 0;                // 4
    STDMETHOD(putref_SubtypeInfos)(ISubtypeInfos* subtypes) = 0;   // 5
};
