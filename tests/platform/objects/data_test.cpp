// The data-access stand-in: fields and domains, tables with rows and
// subtypes, joined rows and tables, relationship classes; and the point-list
// geometries.
#include "data_fixture.h"
#include "objects_test_util.h"
#include "platform/data.h"

using namespace datafix;

namespace {

// A slot is a method's position in its interface's function table, counted from 0. Callers that go
// by position break when a method is inserted, removed or moved, since each method declared after
// it shifts. A failure here therefore means the declaration order in the interface has changed,
// and the number expected is not the thing to adjust.
TEST(DataSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IField::get_Domain), 6u);
    EXPECT_EQ(Slot(&IFields::get_FieldCount), 3u);
    EXPECT_EQ(Slot(&IFields::FindField), 5u);
    EXPECT_EQ(Slot(&ICodedValues::get_Value), 5u);
    // IUnknown takes slots 0 to 2, so 3 is the first method IRow declares itself.
    EXPECT_EQ(Slot(&IRow::get_Value), 3u);
    EXPECT_EQ(Slot(&IRow::get_Fields), 5u);
    EXPECT_EQ(Slot(&IRow::get_OID), 7u);
    EXPECT_EQ(Slot(&IRow::get_Table), 8u);
    // The count runs on from the row's methods, so a method added to IRow would also move the
    // slots checked here for IObject and IFeature.
    EXPECT_EQ(Slot(&IObject::get_Class), 11u);
    EXPECT_EQ(Slot(&IFeature::get_Shape), 13u);
    EXPECT_EQ(Slot(&IFeature::get_FeatureType), 16u);
    EXPECT_EQ(Slot(&ITable::get_HasOID), 10u);
    EXPECT_EQ(Slot(&ITable::get_Extension), 14u);
    EXPECT_EQ(Slot(&ITable::GetRow), 17u);
    EXPECT_EQ(Slot(&IObjectClass::get_RelationshipClasses), 17u);
    EXPECT_EQ(Slot(&IFeatureClass::get_ShapeFieldName), 21u);
    EXPECT_EQ(Slot(&ITableSubtypes::get_Domain), 8u);
    EXPECT_EQ(Slot(&IDataset::get_Workspace), 10u);
    EXPECT_EQ(Slot(&IRelationshipClass::get_OriginClass), 8u);
    EXPECT_EQ(Slot(&IRelationshipClass::get_DestinationClass), 9u);
    EXPECT_EQ(Slot(&IRelationshipClass::get_ForwardPathLabel), 11u);
    EXPECT_EQ(Slot(&IRelationshipClass::get_BackwardPathLabel), 12u);
    EXPECT_EQ(Slot(&IRelationshipClass::GetObjectsRelatedToObject), 20u);
    EXPECT_EQ(Slot(&IRelatedRowSource::get_SkipInResults), 32u);
    EXPECT_EQ(Slot(&IRelationshipClassSource::get_RelationshipClasses), 6u);
    EXPECT_EQ(Slot(&IPointList::get_PointCount), 15u);
}

// Both lookups answer with an index into the field list, and the checks use a different letter
// case from the one the fields were made with.
TEST(Fields, LookupByNameAndAliasIgnoresCase) {
    Ref<IFields> fields = NewFields({{u"OBJECTID", keloFieldTypeOID}, {u"Name", keloFieldTypeString, u"Full name"}});
    // The index starts at -2, which is neither a valid position nor the "not found" answer, so a
    // lookup that writes nothing can't pass.
    LONG n = 0, at = -2;
    EXPECT_EQ(fields->get_FieldCount(&n), S_OK);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(fields->FindField(B(u"name"), &at), S_OK);
    EXPECT_EQ(at, 1);
    // A name that isn't there is no error: the call still returns S_OK and the index is -1.
    // Callers have to test the index, not the result code.
    EXPECT_EQ(fields->FindField(B(u"missing"), &at), S_OK);
    EXPECT_EQ(at, -1);
    EXPECT_EQ(fields->FindFieldByAliasName(B(u"FULL NAME"), &at), S_OK);
    EXPECT_EQ(at, 1);
    Ref<IField> f;
    // Valid indexes run from 0 to the count less one. With two fields, 2 is the first index past
    // the end, and it is refused just as a negative one is.
    EXPECT_EQ(fields->get_Field(2, &f), E_INVALIDARG);
    EXPECT_EQ(fields->get_Field(-1, &f), E_INVALIDARG);
    EXPECT_EQ(fields->get_Field(0, &f), S_OK);
    BString alias;
    EXPECT_EQ(f->get_AliasName(&alias), S_OK);  // no alias: the name
    EXPECT_EQ(Utf8(alias), "OBJECTID");
}

// The clone is checked by what can be read from its domain and geometry definition, not by
// identity, so the test doesn't settle whether the copy shares those objects with the source or
// has its own.
TEST(Fields, CopyHoldsDomainAndGeometryDefinition) {
    Ref<IDomain> domain = NewCodedDomain(u"Kinds", {{Variant(LONG(1)), u"One"}});
    Ref<IFieldEdit> f = New<IFieldEdit>(CLSID_Field);
    f->put_Name(B(u"Shape"));
    f->put_Type(keloFieldTypeGeometry);
    f->putref_Domain(domain.get());
    Ref<IGeometryDefEdit> def = New<IGeometryDefEdit>(CLSID_GeometryDef);
    def->put_GeometryType(keloGeometryPolygon);
    f->putref_GeometryDef(As<IGeometryDef>(def.get()).get());
    // Setting the type is checked: a value that is not accepted gives E_INVALIDARG rather than
    // being stored.
    EXPECT_EQ(f->put_Type(keloFieldType(13)), E_INVALIDARG);

    Ref<IField> copy = As<IField>(CloneOf(f.get()).get());
    Ref<IDomain> d;
    // ASSERT is used where the next lines go through the pointer returned; going on with a null
    // one would crash the whole test program instead of failing one test.
    ASSERT_EQ(copy->get_Domain(&d), S_OK);
    ASSERT_TRUE(d);
    Ref<ICodedValues> codes = As<ICodedValues>(d.get());
    BString name;
    EXPECT_EQ(codes->get_Name(0, &name), S_OK);
    EXPECT_EQ(Utf8(name), "One");
    Ref<IGeometryDef> g;
    ASSERT_EQ(copy->get_GeometryDef(&g), S_OK);
    // Starting from keloGeometryNull shows that the getter really wrote the polygon type.
    keloGeometryType type = keloGeometryNull;
    EXPECT_EQ(g->get_GeometryType(&type), S_OK);
    EXPECT_EQ(type, keloGeometryPolygon);
}

// The two kinds of domain decide membership differently: a coded domain compares the text of the
// codes, a range compares numbers, whatever variant type the value arrives in.
TEST(Domains, CodedValuesCompareAsTextAndRangesAsNumbers) {
    Ref<IDomain> coded = NewCodedDomain(u"D", {{Variant(LONG(1)), u"One"}, {Variant(u"x"), u"Ex"}});
    Ref<ICodedValueDomain> edit = As<ICodedValueDomain>(coded.get());
    EXPECT_EQ(edit->AddCode(Variant(u"1"), B(u"Uno")), S_OK);  // the same code as text: renamed
    LONG n = 0;
    EXPECT_EQ(edit->get_CodeCount(&n), S_OK);
    // The number 1 and the text "1" are one code, so the list keeps its two entries, and the new
    // name lands at index 0, where "One" was.
    EXPECT_EQ(n, 2);
    BString name;
    EXPECT_EQ(edit->get_Name(0, &name), S_OK);
    EXPECT_EQ(Utf8(name), "Uno");
    VARIANT_BOOL member = VARIANT_FALSE;
    EXPECT_EQ(coded->MemberOf(Variant(u"x"), &member), S_OK);
    EXPECT_EQ(member, VARIANT_TRUE);
    // Codes are matched exactly: "x" is a member and "X" is not, unlike field names, whose lookup
    // ignores case.
    EXPECT_EQ(coded->MemberOf(Variant(u"X"), &member), S_OK);
    EXPECT_EQ(member, VARIANT_FALSE);
    EXPECT_EQ(edit->get_Name(2, &name), E_INVALIDARG);
    // The variable starts as the other domain type, so the check fails if the getter leaves it
    // alone.
    keloDomainType type = keloDTRange;
    EXPECT_EQ(coded->get_Type(&type), S_OK);
    EXPECT_EQ(type, keloDTCodedValue);

    Ref<IRangeDomain> range = New<IRangeDomain>(CLSID_RangeDomain);
    range->put_MinValue(Variant(LONG(0)));
    range->put_MaxValue(Variant(10.5));
    Ref<IDomain> r = As<IDomain>(range.get());
    // The text "10.5" is read as the number 10.5. It equals the maximum and still belongs, so the
    // upper bound is inclusive; 11.0 below lies outside.
    EXPECT_EQ(r->MemberOf(Variant(u"10.5"), &member), S_OK);
    EXPECT_EQ(member, VARIANT_TRUE);
    EXPECT_EQ(r->MemberOf(Variant(11.0), &member), S_OK);
    EXPECT_EQ(member, VARIANT_FALSE);
    Ref<IRangeDomain> copy = As<IRangeDomain>(CloneOf(range.get()).get());
    Variant hi;
    EXPECT_EQ(copy->get_MaxValue(&hi), S_OK);
    // The limit comes back from the clone as a double, the type it was put in with, not as text or
    // a rounded integer.
    EXPECT_EQ(hi.vt, VT_R8);
    EXPECT_EQ(hi.dblVal, 10.5);
}

// Creating a row and storing it are separate steps. The table finds a row by its id only once it
// is stored, which the two rows here show side by side.
TEST(Tables, RowsAreStoredByObjectId) {
    Ref<ITable> table = NewTable(u"Parcels", {{u"OBJECTID", keloFieldTypeOID}, {u"Owner", keloFieldTypeString}});
    // The empty first value stands in the object-id column, which the table fills itself; the
    // first stored row gets id 1.
    Ref<IRow> a = AddRow(table.get(), {Variant(), Variant(u"Ann")});
    Ref<IRow> unstored;
    ASSERT_EQ(table->CreateRow(&unstored), S_OK);
    LONG oid = 0;
    EXPECT_EQ(a->get_OID(&oid), S_OK);
    EXPECT_EQ(oid, 1);
    Variant v;
    EXPECT_EQ(a->get_Value(0, &v), S_OK);  // the object-id field reads the id
    EXPECT_EQ(v.vt, VT_I4);
    EXPECT_EQ(v.lVal, 1);
    // Two refusals to keep apart: column 0 exists but its id can't be written, which gives E_FAIL,
    // while column 2 is past the last of two fields, which gives E_INVALIDARG.
    EXPECT_EQ(a->put_Value(0, Variant(LONG(5))), E_FAIL);
    EXPECT_EQ(a->put_Value(2, Variant(LONG(5))), E_INVALIDARG);
    EXPECT_EQ(unstored->get_Value(1, &v), S_OK);
    // A field never written reads as VT_NULL, not VT_EMPTY, so callers can tell it by that one
    // type.
    EXPECT_EQ(v.vt, VT_NULL);

    Ref<IRow> found;
    EXPECT_EQ(table->GetRow(1, &found), S_OK);
    EXPECT_EQ(found->get_Value(1, &v), S_OK);
    EXPECT_EQ(Utf8(v.bstrVal), "Ann");
    EXPECT_EQ(table->GetRow(2, &found), E_FAIL);  // created, never stored
    Ref<ITable> back;
    EXPECT_EQ(a->get_Table(&back), S_OK);
    // Same is used because the row must lead back to the very table that made it, not to an equal
    // one.
    EXPECT_TRUE(Same(back.get(), table.get()));
    BString name;
    EXPECT_EQ(As<IDataset>(table.get())->get_Name(&name), S_OK);
    EXPECT_EQ(Utf8(name), "Parcels");
    EXPECT_EQ(table->get_OIDFieldName(&name), S_OK);
    EXPECT_EQ(Utf8(name), "OBJECTID");
    // This table was made without the feature-class flag, so neither it nor its rows answer the
    // feature interfaces. Callers tell plain tables from feature classes by that query.
    EXPECT_FALSE(As<IFeatureClass>(table.get()));
    EXPECT_FALSE(As<IFeature>(a.get()));
    Ref<IObjectClass> cls;
    EXPECT_EQ(As<IObject>(a.get())->get_Class(&cls), S_OK);
    // The class of a row is the table object itself, reached through another interface.
    EXPECT_TRUE(Same(cls.get(), table.get()));
}

TEST(Tables, FeaturesKeepTheirShapeInTheShapeField) {
    // The final true makes this a feature class; without it the query for IFeatureClass below
    // would give null.
    Ref<ITable> fc = NewTable(u"Roads", {{u"FID", keloFieldTypeOID}, {u"Shape", keloFieldTypeGeometry}}, true);
    Ref<IFeature> f;
    ASSERT_EQ(As<IFeatureClass>(fc.get())->CreateFeature(&f), S_OK);
    Ref<IPointList> line = Make<IPointList>(CLSID_Polyline);
    line->AddXY(0, 0);
    line->AddXY(3, 4);
    EXPECT_EQ(f->putref_Shape(As<IGeometry>(line.get()).get()), S_OK);
    Ref<IGeometry> shape, copy;
    EXPECT_EQ(f->get_Shape(&shape), S_OK);
    // get_Shape hands out the stored object itself, so a caller that alters it alters the
    // feature's shape. get_ShapeCopy gives a separate object with equal content, which can be
    // edited freely.
    EXPECT_TRUE(Same(shape.get(), line.get()));
    EXPECT_EQ(f->get_ShapeCopy(&copy), S_OK);
    ASSERT_TRUE(copy);
    EXPECT_FALSE(Same(copy.get(), line.get()));
    EXPECT_TRUE(Equal(copy.get(), line.get()));
    BString name;
    EXPECT_EQ(As<IFeatureClass>(fc.get())->get_ShapeFieldName(&name), S_OK);
    EXPECT_EQ(Utf8(name), "Shape");
    Ref<IEnvelope> extent;
    EXPECT_EQ(f->get_Extent(&extent), S_OK);
    double w = 0;
    EXPECT_EQ(extent->get_Width(&w), S_OK);
    // The line runs from x 0 to x 3, so its extent is 3 wide.
    EXPECT_EQ(w, 3.0);
}

// The lookup has three outcomes: the domain set for that subtype and field, else the field's own
// domain when the subtype exists, else nothing when the code is unknown.
TEST(Tables, SubtypesGiveDomainsPerCodeElseTheFieldsOwn) {
    Ref<IDomain> own = NewCodedDomain(u"Own", {{Variant(LONG(1)), u"Plain"}});
    Ref<IDomain> special = NewCodedDomain(u"Special", {{Variant(LONG(1)), u"Fancy"}});
    Ref<ITable> table = NewTable(u"T", {{u"OID", keloFieldTypeOID}, {u"Kind", keloFieldTypeInteger},
                                        {u"Size", keloFieldTypeInteger, nullptr, own.get()}});
    Ref<ITableSubtypesEdit> edit = As<ITableSubtypesEdit>(table.get());
    edit->put_SubtypeFieldName(B(u"Kind"));
    edit->AddSubtype(1, B(u"Small"));
    edit->AddSubtype(2, B(u"Large"));
    // The field is given as "size" and later asked for as "Size", so the key under which the
    // domain is kept ignores case.
    EXPECT_EQ(edit->putref_Domain(2, B(u"size"), special.get()), S_OK);
    // A domain can only be set for a subtype already added; 9 never was, so the AddSubtype calls
    // have to come first.
    EXPECT_EQ(edit->putref_Domain(9, B(u"Size"), special.get()), E_FAIL);
    Ref<ITableSubtypes> subtypes = As<ITableSubtypes>(table.get());
    Ref<IDomain> d;
    EXPECT_EQ(subtypes->get_Domain(2, B(u"Size"), &d), S_OK);
    EXPECT_TRUE(Same(d.get(), special.get()));
    // Subtype 1 exists but has no domain set for Size, so the field's own one is returned.
    EXPECT_EQ(subtypes->get_Domain(1, B(u"Size"), &d), S_OK);
    EXPECT_TRUE(Same(d.get(), own.get()));
    // An unknown code does not fall back to the field's domain. The call returns S_FALSE, which
    // SUCCEEDED accepts, so callers must look at the pointer too.
    EXPECT_EQ(subtypes->get_Domain(7, B(u"Size"), &d), S_FALSE);
    EXPECT_FALSE(d);
    LONG index = -2;
    EXPECT_EQ(subtypes->get_SubtypeFieldIndex(&index), S_OK);
    // Kind is the second field of the table, hence index 1.
    EXPECT_EQ(index, 1);

    // The row's subtype is whatever its Kind field holds, here 2; nothing else on the row is set
    // to say so.
    Ref<IRow> row = AddRow(table.get(), {Variant(), Variant(LONG(2))});
    LONG code = 0;
    EXPECT_EQ(As<IRelationshipClassLink>(row.get())->get_SubtypeCode(&code), S_OK);
    EXPECT_EQ(code, 2);
    // With no values given, Kind is null, and the row reports S_FALSE with code -1 rather than a
    // default subtype.
    Ref<IRow> none = AddRow(table.get(), {});
    EXPECT_EQ(As<IRelationshipClassLink>(none.get())->get_SubtypeCode(&code), S_FALSE);
    EXPECT_EQ(code, -1);
}

// Whether these objects answer the lookup interfaces depends on their state. A null answer taken
// before setup doesn't hold afterwards, so callers should query again rather than remember it.
TEST(Tables, JoinedRowsAndTablesAnswerTheirLookupOnlyOnceSetUp) {
    Ref<ITable> base = NewTable(u"Base", {{u"OID", keloFieldTypeOID}});
    Ref<ITable> joined = NewTable(u"Joined", {{u"OID", keloFieldTypeOID}});
    Ref<IRow> b = AddRow(base.get(), {});
    Ref<IRow> j = AddRow(joined.get(), {});
    EXPECT_FALSE(As<IRelateLookup>(j.get()));
    EXPECT_FALSE(As<IRelateLookupSource>(joined.get()));
    // Setup goes through a separate interface, because the lookup interface can't be reached until
    // this call has been made.
    As<IRowSetup>(j.get())->putref_RelateLookupRow(b.get());
    As<ITableSetup>(joined.get())->putref_RelateLookupSource(base.get());
    Ref<IRow> source;
    ASSERT_TRUE(As<IRelateLookup>(j.get()));
    EXPECT_EQ(As<IRelateLookup>(j.get())->get_SourceRow(&source), S_OK);
    // The raw pointers are compared: the row given at setup is returned as it was, as is the table
    // below.
    EXPECT_EQ(source.get(), b.get());
    Ref<ITable> behind;
    EXPECT_EQ(As<IRelateLookupSource>(joined.get())->get_Source(&behind), S_OK);
    EXPECT_EQ(behind.get(), base.get());
}

// A related object is one whose key field matches the given object's key. The table the object
// belongs to decides the direction, so one call serves both ends.
TEST(Relationships, RelatedObjectsMatchByKeyInBothDirections) {
    Ref<ITable> owners = NewTable(u"Owners", {{u"OID", keloFieldTypeOID}, {u"Key", keloFieldTypeInteger}});
    Ref<ITable> parcels = NewTable(u"Parcels", {{u"OID", keloFieldTypeOID}, {u"OwnerKey", keloFieldTypeString}});
    // Ann's key is the integer 7 and the parcels hold the text "7", so a match shows that keys are
    // compared across types.
    Ref<IRow> ann = AddRow(owners.get(), {Variant(), Variant(LONG(7))});
    Ref<IRow> bob = AddRow(owners.get(), {Variant(), Variant(LONG(8))});
    Ref<IRow> p1 = AddRow(parcels.get(), {Variant(), Variant(u"7")});
    Ref<IRow> p2 = AddRow(parcels.get(), {Variant(), Variant(u"9")});
    Ref<IRow> p3 = AddRow(parcels.get(), {Variant(), Variant(u"7")});
    Ref<IRelationshipClass> rel =
        NewRelationship(u"OwnerParcels", owners.get(), u"Key", parcels.get(), u"OwnerKey", u"Parcels", u"Owner");

    Ref<ISet> set;
    ASSERT_EQ(rel->GetObjectsRelatedToObject(As<IObject>(ann.get()).get(), &set), S_OK);
    // Parcels 1 and 3 carry key 7; parcel 2 carries 9, which no owner has.
    EXPECT_EQ(Oids(set.get()), (std::vector<LONG>{1, 3}));
    ASSERT_EQ(rel->GetObjectsRelatedToObject(As<IObject>(p3.get()).get(), &set), S_OK);
    // From the destination end, parcel 3 leads back to the owner with key 7, whose id is 1.
    EXPECT_EQ(Oids(set.get()), (std::vector<LONG>{1}));
    ASSERT_EQ(rel->GetObjectsRelatedToObject(As<IObject>(bob.get()).get(), &set), S_OK);
    // Bob's key 8 matches no parcel. That is a success with an empty set, not a failure or a null
    // set.
    EXPECT_TRUE(Oids(set.get()).empty());
    EXPECT_TRUE(As<IUnknown>(set.get()));
    Ref<IUnknown> alias;
    EXPECT_EQ(set->QueryInterface(IID_ISetData, alias.out()), S_OK);  // the data-access name of the set

    // Explicit pairs relate whatever their keys.
    As<IRelationshipClassSetup>(rel.get())->AddRelationship(As<IObject>(bob.get()).get(), As<IObject>(p2.get()).get());
    ASSERT_EQ(rel->GetObjectsRelatedToObject(As<IObject>(bob.get()).get(), &set), S_OK);
    // Bob has key 8 and parcel 2 has key 9, so only the explicit pair can have produced this
    // result.
    EXPECT_EQ(Oids(set.get()), (std::vector<LONG>{2}));

    Ref<ITable> stranger = NewTable(u"Other", {{u"OID", keloFieldTypeOID}});
    Ref<IRow> s = AddRow(stranger.get(), {});
    // A row whose table is neither end of the relationship is refused, rather than answered with
    // an empty set.
    EXPECT_EQ(rel->GetObjectsRelatedToObject(As<IObject>(s.get()).get(), &set), E_INVALIDARG);
    EXPECT_EQ(rel->GetObjectsRelatedToObject(nullptr, &set), E_POINTER);
}

// A class's list of relationships follows their lifetime: they show up when made, leave when they
// become a map's, and are gone once released.
TEST(Relationships, ClassesListTheirRelationshipsByRoleWhileTheyLive) {
    Ref<ITable> a = NewTable(u"A", {{u"OID", keloFieldTypeOID}});
    Ref<ITable> b = NewTable(u"B", {{u"OID", keloFieldTypeOID}});
    auto count = [](ITable* t, keloRelRole role) {
        Ref<IEnumRelationshipClass> e;
        EXPECT_EQ(As<IObjectClass>(t)->get_RelationshipClasses(role, &e), S_OK);
        int n = 0;
        IRelationshipClass* r = nullptr;
        // Next hands over a reference each time, which is released here by hand because the
        // pointer is raw. The loop ends at the first result that isn't S_OK. A reference left
        // behind would keep the relationship alive and spoil the final count of 0.
        while (e->Next(&r) == S_OK) {
            r->Release();
            ++n;
        }
        return n;
    };
    {
        Ref<IRelationshipClass> ab = NewRelationship(u"AB", a.get(), u"OID", b.get(), u"OID", u"f", u"b");
        // A relates to itself here, so this relationship counts once as origin and once as
        // destination: 2 as origin plus 1 as destination makes the 3 found for any role.
        Ref<IRelationshipClass> aa = NewRelationship(u"AA", a.get(), u"OID", a.get(), u"OID", u"f", u"b");
        EXPECT_EQ(count(a.get(), keloRelRoleOrigin), 2);
        EXPECT_EQ(count(a.get(), keloRelRoleDestination), 1);
        EXPECT_EQ(count(a.get(), keloRelRoleAny), 3);
        EXPECT_EQ(count(b.get(), keloRelRoleOrigin), 0);
        EXPECT_EQ(count(b.get(), keloRelRoleDestination), 1);
        // The table answers this interface only once the flag is put, and the relationship class
        // does likewise with its map flag below.
        EXPECT_FALSE(As<IRelationshipClassSource>(a.get()));
        As<ITableSetup>(a.get())->put_AnswersRelationshipClassSource(VARIANT_TRUE);
        EXPECT_TRUE(As<IRelationshipClassSource>(a.get()));
        EXPECT_FALSE(As<IMapRelationshipClass>(ab.get()));
        As<IRelationshipClassSetup>(ab.get())->put_IsMapRelate(VARIANT_TRUE);
        EXPECT_TRUE(As<IMapRelationshipClass>(ab.get()));
        // A relate of a map is the map's: its ends no longer list it.
        EXPECT_EQ(count(a.get(), keloRelRoleOrigin), 1);
        EXPECT_EQ(count(b.get(), keloRelRoleDestination), 0);
        VARIANT_BOOL skip = VARIANT_TRUE;
        EXPECT_EQ(As<IRelatedRowSource>(ab.get())->get_SkipInResults(&skip), S_OK);
        EXPECT_EQ(skip, VARIANT_FALSE);
    }
    // The references went with the block above, and the list is empty, so being listed by a class
    // does not keep a relationship alive.
    EXPECT_EQ(count(a.get(), keloRelRoleAny), 0);
}

// The four kinds share one interface and one test body. The table holds what differs between them:
// the type, its name in XML, and the bytes written around the points.
TEST(PointLists, KindBoundsStreamAndXml) {
    struct Case {
        const CLSID& clsid;
        keloGeometryType type;
        const char* typeName;
        Bytes parts;  // what comes between the empty flag and the points
        Bytes segments;
    } cases[] = {{CLSID_Multipoint, keloGeometryMultipoint, "Multipoint", I32(2), {}},
                 // Curves hold parts of vertices and the segments between.
                 {CLSID_Polyline, keloGeometryPolyline, "Polyline", Concat({I32(1), I32(2)}), I16(0)},
                 {CLSID_Polygon, keloGeometryPolygon, "Polygon", Concat({I32(1), I32(2)}), I16(0)},
                 {CLSID_MultiPatch, keloGeometryMultiPatch, "MultiPatch", I32(2), {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typeName);
        Ref<IPointList> g = Make<IPointList>(c.clsid);
        keloGeometryType type = keloGeometryNull;
        EXPECT_EQ(g->get_GeometryType(&type), S_OK);
        EXPECT_EQ(type, c.type);
        VARIANT_BOOL empty = VARIANT_FALSE;
        EXPECT_EQ(g->get_IsEmpty(&empty), S_OK);
        EXPECT_EQ(empty, VARIANT_TRUE);
        g->AddXY(1, 2);
        g->AddXY(-1.5, 5);
        // The points are written as plain doubles, x before y. A multipoint puts only its count,
        // 2, in front, while a polyline writes 1 part and then 2 vertices, and adds a 16-bit 0
        // after the points.
        EXPECT_EQ(Saved(g.get()),
                  Concat({kVersion1, kFalse16, c.parts, F64(1), F64(2), F64(-1.5), F64(5), c.segments, kNullRecord}));
        std::string xml = XmlOf(g.get());
        // In XML a comma separates x from y and a space separates points, and whole numbers carry
        // no decimals.
        EXPECT_NE(xml.find("<Points>1,2 -1.5,5</Points>"), std::string::npos) << xml;
        EXPECT_NE(xml.find(c.typeName), std::string::npos) << xml;
        Ref<IGeometry> read;
        ASSERT_EQ(ReadXml(xml, read), S_OK);
        EXPECT_TRUE(Equal(read.get(), g.get()));
        Ref<IEnvelope> e;
        ASSERT_EQ(g->get_Envelope(&e), S_OK);
        double x0, y0, x1, y1;
        EXPECT_EQ(e->QueryCoords(&x0, &y0, &x1, &y1), S_OK);
        // The second point lies left of the first, so the minimum has to be worked out: the
        // smaller of 1 and -1.5 is -1.5, and the larger of 2 and 5 is 5.
        EXPECT_EQ(x0, -1.5);
        EXPECT_EQ(y1, 5.0);
    }
    Ref<IGeometry> bad;
    // One coordinate that isn't a number must fail the whole read. Only failure is asked for, not
    // a particular code.
    EXPECT_NE(ReadXml("<Polyline xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                      "xsi:type='typens:Polyline' xmlns:typens='" +
                          String(c_xml_ns_kelo).ToUtf8() + "'><Points>1,x</Points></Polyline>",
                      bad),
              S_OK);
}

}  // namespace
