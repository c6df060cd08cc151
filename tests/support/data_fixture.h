// Building in-memory data for tests from the data-access stand-in: fields,
// coded-value domains, tables and feature classes with stored rows,
// relationship classes; and the map-side layers and standalone tables that
// show them. Everything is made by class identifier and set up
// through the stand-in's setup interfaces, as a host would.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>
#include <vector>

#include "com_ref.h"
#include "platform/carto.h"
#include "platform/data.h"

namespace datafix {

template <class I> Ref<I> New(REFCLSID clsid) {
    Ref<I> p;
    EXPECT_EQ(TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), p.out()), S_OK);
    return p;
}
// Whether two pointers are one object (their IUnknown identities).
inline bool Same(IUnknown* a, IUnknown* b) {
    if (!a || !b) return a == b;
    Ref<IUnknown> ua, ub;
    a->QueryInterface(IID_IUnknown, ua.out());
    b->QueryInterface(IID_IUnknown, ub.out());
    return ua.get() == ub.get();
}
template <class Q> Ref<Q> Query(IUnknown* p) {
    Ref<Q> q;
    if (p) p->QueryInterface(KCOM_UUIDOF(Q), q.out());
    return q;
}

struct FieldSpec {
    const char16_t* name;
    keloFieldType type;
    const char16_t* alias = nullptr;
    IDomain* domain = nullptr;
};

inline Ref<IField> NewField(const FieldSpec& spec) {
    Ref<IFieldEdit> f = New<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(f->put_Name(BString(spec.name)), S_OK);
    EXPECT_EQ(f->put_Type(spec.type), S_OK);
    if (spec.alias) {
        EXPECT_EQ(f->put_AliasName(BString(spec.alias)), S_OK);
    }
    if (spec.domain) {
        EXPECT_EQ(f->putref_Domain(spec.domain), S_OK);
    }
    return Query<IField>(f.get());
}

inline Ref<IFields> NewFields(std::initializer_list<FieldSpec> specs) {
    Ref<IFieldsEdit> fields = New<IFieldsEdit>(CLSID_Fields);
    for (const FieldSpec& s : specs) EXPECT_EQ(fields->AddField(NewField(s).get()), S_OK);
    return Query<IFields>(fields.get());
}

// A coded-value domain of (value, name) pairs.
inline Ref<IDomain> NewCodedDomain(const char16_t* name, std::initializer_list<std::pair<Variant, const char16_t*>> codes) {
    Ref<ICodedValueDomain> d = New<ICodedValueDomain>(CLSID_CodedValueDomain);
    for (const auto& [value, text] : codes) EXPECT_EQ(d->AddCode(value, BString(text)), S_OK);
    Ref<IDomain> domain = Query<IDomain>(d.get());
    EXPECT_EQ(domain->put_Name(BString(name)), S_OK);
    return domain;
}

// A table (or feature class) of a name over fields.
inline Ref<ITable> NewTable(const char16_t* name, std::initializer_list<FieldSpec> specs, bool feature = false) {
    Ref<ITableSetup> t = New<ITableSetup>(feature ? CLSID_FeatureClass : CLSID_Table);
    EXPECT_EQ(t->put_Name(BString(name)), S_OK);
    Ref<IFields> fields = NewFields(specs);
    EXPECT_EQ(t->putref_Fields(fields.get()), S_OK);
    return Query<ITable>(t.get());
}

// A stored row of a table: values by field index (VT_EMPTY entries are
// left as they are, so the object-id field can be skipped with Variant()).
inline Ref<IRow> AddRow(ITable* table, std::initializer_list<Variant> values) {
    Ref<IRow> row;
    EXPECT_EQ(table->CreateRow(&row), S_OK);
    LONG i = 0;
    for (const Variant& v : values) {
        if (v.vt != VT_EMPTY) {
            EXPECT_EQ(row->put_Value(i, v), S_OK);
        }
        ++i;
    }
    EXPECT_EQ(row->Store(), S_OK);
    return row;
}

// A feature class of a name with the fields OBJECTID and Shape (its shape
// field).
inline Ref<ITable> NewFeatureClass(const char16_t* name) {
    return NewTable(name, {{u"OBJECTID", keloFieldTypeOID}, {u"Shape", keloFieldTypeGeometry}}, true);
}
// A stored feature of such a class with a shape (null: none); its object id.
inline LONG AddFeature(ITable* featureClass, IUnknown* shape) {
    Variant value;
    if (shape) value = Variant(shape);
    Ref<IRow> row = AddRow(featureClass, {Variant(), shape ? value : Variant()});
    LONG oid = -1;
    EXPECT_EQ(row->get_OID(&oid), S_OK);
    return oid;
}

// A relationship class from origin (key originKey) to destination (key
// foreignKey), with its two labels.
inline Ref<IRelationshipClass> NewRelationship(const char16_t* name, ITable* origin, const char16_t* originKey,
                                               ITable* destination, const char16_t* foreignKey,
                                               const char16_t* forward, const char16_t* backward) {
    Ref<IRelationshipClassSetup> r = New<IRelationshipClassSetup>(CLSID_RelationshipClass);
    EXPECT_EQ(r->put_Name(BString(name)), S_OK);
    EXPECT_EQ(r->putref_OriginClass(Query<IObjectClass>(origin).get()), S_OK);
    EXPECT_EQ(r->putref_DestinationClass(Query<IObjectClass>(destination).get()), S_OK);
    EXPECT_EQ(r->put_OriginPrimaryKey(BString(originKey)), S_OK);
    EXPECT_EQ(r->put_OriginForeignKey(BString(foreignKey)), S_OK);
    EXPECT_EQ(r->put_ForwardPathLabel(BString(forward)), S_OK);
    EXPECT_EQ(r->put_BackwardPathLabel(BString(backward)), S_OK);
    return Query<IRelationshipClass>(r.get());
}

// A feature layer of a name over a feature class (none: no class).
inline Ref<IFeatureLayer> NewLayer(const char16_t* name, ITable* featureClass) {
    Ref<IFeatureLayer> layer = New<IFeatureLayer>(CLSID_FeatureLayer);
    EXPECT_EQ(layer->put_Name(BString(name)), S_OK);
    if (featureClass) {
        EXPECT_EQ(layer->putref_FeatureClass(Query<IFeatureClass>(featureClass).get()), S_OK);
    }
    return layer;
}
// A standalone table of a name over a table.
inline Ref<IStandaloneTable> NewStandalone(const char16_t* name, ITable* table) {
    Ref<IStandaloneTable> t = New<IStandaloneTable>(CLSID_StandaloneTable);
    EXPECT_EQ(t->put_Name(BString(name)), S_OK);
    EXPECT_EQ(t->putref_Table(table), S_OK);
    return t;
}

// The object ids of a set's members, in its order.
inline std::vector<LONG> Oids(ISet* set) {
    std::vector<LONG> oids;
    if (!set) return oids;
    set->Reset();
    IUnknown* member = nullptr;
    while (set->Next(&member) == S_OK) {
        Ref<IUnknown> held(member);
        Ref<IRow> row = Query<IRow>(member);
        LONG oid = -2;
        if (row) row->get_OID(&oid);
        oids.push_back(oid);
    }
    return oids;
}

}  // namespace datafix
