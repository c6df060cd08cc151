// Relationship classes of the data-access stand-in (see platform/data.h).
//
// A relationship class links an origin class to a destination class by a
// key: the origin's primary-key field and the destination's foreign-key
// field (compared as text). It is created by class identifier and set up
// through IRelationshipClassSetup; GetObjectsRelatedToObject finds, for an
// object of either end, the stored rows of the other end whose key matches,
// in object-id order, handed out as a new set (the system library's
// SetObject). Explicit pairs added with AddRelationship are related too,
// whatever their keys. IRelatedRowSource answers whether the class is to be
// left out of results (IRelationshipClassSetup::put_SkipInResults), and
// IMapRelationshipClass is answered only by a class set up as a relate of a
// map (put_IsMapRelate), which belongs to the map: the tables at its ends do
// not list it. Either class answers IDataset with its name.
//
// A feature workspace makes relationship classes too
// (IRelationshipClassContainer): origin, destination, link flag, origin
// primary key and the destination's foreign key (the origin foreign key of
// IRelationshipClass). CreateRelationship writes the origin object's key
// into the destination object's foreign-key field (the destination is not
// stored) and hands out a relationship (IRelationship, both ends held).
//
// Events, once a row of a table at a relationship class's origin is
// stored (the row still tells which fields this store changed): for a new
// row, the destination class's extension hears IRelatedObjectClassEvents::
// RelatedObjectCreated; for a changed one, it is asked
// IConfirmSendRelatedObjectEvents::ConfirmSendRelatedObjectChanged (an
// extension without it, or a class without extension, confirms), and on
// -1 each related destination row hears IRelatedObjectEvents::
// RelatedObjectChanged. Relationship classes are taken in the order they
// were made, related rows in object-id order; the events' answers are not
// the store's. A relate of a map sends nothing.
#pragma once

#include "platform/data_tables.h"

KCOM_DEFINE_GUID(CLSID_RelationshipClass, "{E5192A75-B765-4708-BD79-B68397DFAADF}");

enum keloRelCardinality : int32_t {
    keloRelCardinalityOneToOne = 1,
    keloRelCardinalityOneToMany = 2,
    keloRelCardinalityManyToMany = 3,
};

// Slots 3 to 20 (its sixth, seventh, ninth, tenth and eighteenth
// operations: origin and destination class, forward and backward label,
// related objects).
KCOM_INTERFACE_IID(IRelationshipClass, "{CF35B4AC-ACA7-4C22-BAB2-29A90A7E16E7}");
struct IRelationshipClass : IUnknown {
    STDMETHOD(get_OriginPrimaryKey)(BSTR* name) = 0;                   // 3
    STDMETHOD(get_OriginForeignKey)(BSTR* name) = 0;                   // 4
    STDMETHOD(get_DestinationPrimaryKey)(BSTR* name) = 0;              // 5
    STDMETHOD(get_DestinationForeignKey)(BSTR* name) = 0;              // 6
    STDMETHOD(get_RelationshipClassID)(LONG* id) = 0;                  // 7
    STDMETHOD(get_OriginClass)(IObjectClass** origin) = 0;             // 8
    STDMETHOD(get_DestinationClass)(IObjectClass** destination) = 0;   // 9
    STDMETHOD(get_Cardinality)(keloRelCardinality* cardinality) = 0;   // 10
    STDMETHOD(get_ForwardPathLabel)(BSTR* label) = 0;                  // 11
    STDMETHOD(get_BackwardPathLabel)(BSTR* label) = 0;                 // 12
    KELO_RESERVED_SLOT(13);
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* composite) = 0;           // 14
    STDMETHOD(get_IsAttributed)(VARIANT_BOOL* attributed) = 0;         // 15
    KELO_RESERVED_SLOT(16);
    KELO_RESERVED_SLOT(17);
    KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19);
    STDMETHOD(GetObjectsRelatedToObject)(IObject* object, ISet** related) = 0;  // 20
    // 21, 22: ours. origin and destination: objects of the two ends (else
    // E_INVALIDARG); relationship may be null.
    STDMETHOD(CreateRelationship)(IObject* origin, IObject* destination, IUnknown** relationship) = 0;  // 21
    STDMETHOD(get_LinkFlag)(VARIANT_BOOL* linked) = 0;                                               // 22
};

// A relationship between two objects, as CreateRelationship hands it out.
KCOM_INTERFACE_IID(IRelationship, "{5C8B0D2E-4A3F-4B61-9E07-2D8F6A1C3B95}");
struct IRelationship : IUnknown {
    STDMETHOD(get_OriginObject)(IObject** origin) = 0;            // 3
    STDMETHOD(get_DestinationObject)(IObject** destination) = 0;  // 4
};

// Relationship classes made by a feature workspace (not kept by it: the
// caller holds what it is handed). Keys: field names; a null name is
// empty. E_POINTER for a null class or out.
KCOM_INTERFACE_IID(IRelationshipClassContainer, "{A3E1F6C2-8D47-4B90-B5C3-0E9D7A2F4186}");
struct IRelationshipClassContainer : IUnknown {
    STDMETHOD(CreateRelationshipClass)(BSTR name, IObjectClass* origin, IObjectClass* destination,
                                       VARIANT_BOOL linkFlag, BSTR originPrimaryKey, BSTR destinationForeignKey,
                                       IRelationshipClass** created) = 0;  // 3
};

// Whether a relationship class is left out of results (its thirtieth
// operation, slot 32).
KCOM_INTERFACE_IID(IRelatedRowSource, "{79CE2129-71DB-422A-87D8-B6A3807B2062}");
struct IRelatedRowSource : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20); KELO_RESERVED_SLOT(21); KELO_RESERVED_SLOT(22);
    KELO_RESERVED_SLOT(23); KELO_RESERVED_SLOT(24); KELO_RESERVED_SLOT(25); KELO_RESERVED_SLOT(26);
    KELO_RESERVED_SLOT(27); KELO_RESERVED_SLOT(28); KELO_RESERVED_SLOT(29); KELO_RESERVED_SLOT(30);
    KELO_RESERVED_SLOT(31);
    STDMETHOD(get_SkipInResults)(VARIANT_BOOL* skip) = 0;  // 32
};

// A relationship class kept by a map (a relate of the map's own).
KCOM_INTERFACE_IID(IMapRelationshipClass, "{60A325D2-D9C3-11D3-A154-0000F8775BF9}");
struct IMapRelationshipClass : IUnknown {
    STDMETHOD(get_IsMapRelate)(VARIANT_BOOL* isMapRelate) = 0;  // 3: always true
};

// The relationship classes of a lookup, one at a time (S_FALSE and null
// past the last).
KCOM_INTERFACE_IID(IEnumRelationshipClass, "{8E8C301E-C1CB-4BBA-BDD9-80DA22156E2A}");
struct IEnumRelationshipClass : IUnknown {
    STDMETHOD(Next)(IRelationshipClass** relationship) = 0;  // 3
    STDMETHOD(Reset)() = 0;                                  // 4
};

// A class that gives its relationship classes by role (its fourth
// operation, slot 6).
KCOM_INTERFACE_IID(IRelationshipClassSource, "{4561D304-1DFF-11D3-9F5D-00C04F6BC886}");
struct IRelationshipClassSource : IUnknown {
    KELO_RESERVED_SLOT(3);
    KELO_RESERVED_SLOT(4);
    KELO_RESERVED_SLOT(5);
    STDMETHOD(get_RelationshipClasses)(keloRelRole role, IEnumRelationshipClass** classes) = 0;  // 6
};

// Setting up a relationship class. putref_OriginClass and
// putref_DestinationClass hold the classes by reference.
KCOM_INTERFACE_IID(IRelationshipClassSetup, "{31BE648F-3C80-4F66-8F4A-AACCD5607633}");
struct IRelationshipClassSetup : IUnknown {
    STDMETHOD(put_Name)(BSTR name) = 0;                                    // 3
    STDMETHOD(putref_OriginClass)(IObjectClass* origin) = 0;               // 4
    STDMETHOD(putref_DestinationClass)(IObjectClass* destination) = 0;     // 5
    STDMETHOD(put_OriginPrimaryKey)(BSTR name) = 0;                        // 6
    STDMETHOD(put_OriginForeignKey)(BSTR name) = 0;                        // 7
    STDMETHOD(put_ForwardPathLabel)(BSTR label) = 0;                       // 8
    STDMETHOD(put_BackwardPathLabel)(BSTR label) = 0;                      // 9
    STDMETHOD(put_Cardinality)(keloRelCardinality cardinality) = 0;        // 10
    STDMETHOD(put_RelationshipClassID)(LONG id) = 0;                       // 11
    STDMETHOD(put_SkipInResults)(VARIANT_BOOL skip) = 0;                   // 12
    STDMETHOD(put_IsMapRelate)(VARIANT_BOOL isMapRelate) = 0;              // 13
    STDMETHOD(AddRelationship)(IObject* origin, IObject* destination) = 0;  // 14
    STDMETHOD(put_LinkFlag)(VARIANT_BOOL linked) = 0;                      // 15: false until set
};

// A new enumerator over relationship classes (held by reference), for
// stand-ins that list them (maps, tables).
extern "C" KDATA_API HRESULT KdataNewRelationshipEnum(IRelationshipClass* const* classes, LONG count,
                                                     IEnumRelationshipClass** out);
