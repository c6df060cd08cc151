// The related records of identify results, built on demand from a fixture
// map: relationships per map element showing the related table, labels and
// a relate's dataset name, classes left out of results, joined rows
// resolved to their base rows, and the faults of broken joins and
// relationship classes ending cleanly.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "data_fixture.h"
#include "failing_class.h"
#include "mapservice/results/identify_result.h"
#include "mapservice/results/relationship_builder.h"
#include "relationship_fakes.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;
using datafix::AddRow;
using datafix::NewRelationship;
using datafix::NewTable;
using datafix::Query;

std::string Utf8(BSTR b) { return TextOfBstr(b).ToUtf8(); }

// A relationship as text: its name and its rows' "name#feature id".
struct Described {
    std::string name;
    std::vector<std::string> rows;
    bool operator==(const Described&) const = default;
};
void PrintTo(const Described& d, std::ostream* os) {
    *os << d.name << " [";
    for (const std::string& r : d.rows) *os << r << " ";
    *os << "]";
}

std::vector<Described> Describe(IMapServerRelationships* relationships) {
    std::vector<Described> out;
    LONG count = 0;
    if (!relationships || FAILED(relationships->get_Count(&count))) return out;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapServerRelationship> relationship;
        EXPECT_EQ(relationships->get_Element(i, &relationship), S_OK);
        BString name;
        relationship->get_Name(&name);
        Described d{Utf8(name), {}};
        // The builder names no source: every direction of a class is kept.
        ComPtr<IUnknown> source;
        EXPECT_EQ(QueryAs<IMapServerRelationshipImpl>(relationship.get())->get_RelationshipSource(&source), S_OK);
        EXPECT_FALSE(source);
        ComPtr<IMapServerRows> rows;
        relationship->get_Rows(&rows);
        LONG n = 0;
        if (rows) rows->get_Count(&n);
        for (LONG r = 0; r < n; ++r) {
            ComPtr<IMapServerRow> row;
            rows->get_Element(r, &row);
            BString rowName;
            row->get_Name(&rowName);
            LONG id = 0;
            QueryAs<IMapServerRow2>(row.get())->get_FeatureID(&id);
            d.rows.push_back(Utf8(rowName) + "#" + std::to_string(id));
        }
        out.push_back(d);
    }
    return out;
}

// Parcels (a feature layer) with owners shown by two standalone tables,
// notes shown by none, districts on the other end of a class, a class left
// out of results, and a relate of the map to inspections shown by a table
// without a name.
class RelationshipMap : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        parcels_ = NewTable(u"Parcels",
                            {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger},
                             {u"Name", keloFieldTypeString}, {u"DID", keloFieldTypeInteger},
                             {u"Shape", keloFieldTypeGeometry}},
                            true);
        owners_ = NewTable(u"Owners", {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger},
                                       {u"Owner", keloFieldTypeString}});
        notes_ = NewTable(u"Notes", {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger},
                                     {u"Text", keloFieldTypeString}});
        districts_ = NewTable(u"Districts", {{u"OBJECTID", keloFieldTypeOID}, {u"DID", keloFieldTypeInteger},
                                             {u"DName", keloFieldTypeString}});
        hidden_ = NewTable(u"Hidden", {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger}});
        inspections_ = NewTable(u"Inspections", {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger},
                                                 {u"Inspector", keloFieldTypeString}});

        Ref<IPoint> corner = datafix::New<IPoint>(CLSID_Point);
        corner->PutCoords(1, 2);
        parcel_ = AddRow(parcels_.get(), {Variant(), Variant(LONG(10)), Variant(u"North"), Variant(LONG(1)),
                                          Variant(static_cast<IUnknown*>(corner.get()))});
        AddRow(parcels_.get(), {Variant(), Variant(LONG(20)), Variant(u"South"), Variant(LONG(2))});
        AddRow(owners_.get(), {Variant(), Variant(LONG(10)), Variant(u"Ann")});
        AddRow(owners_.get(), {Variant(), Variant(LONG(20)), Variant(u"Cid")});
        AddRow(owners_.get(), {Variant(), Variant(LONG(10)), Variant(u"Bob")});
        AddRow(notes_.get(), {Variant(), Variant(LONG(10)), Variant(u"Fence")});
        AddRow(districts_.get(), {Variant(), Variant(LONG(1)), Variant(u"Harbour")});
        AddRow(hidden_.get(), {Variant(), Variant(LONG(10))});
        AddRow(inspections_.get(), {Variant(), Variant(LONG(10)), Variant(u"Eve")});

        classes_.push_back(NewRelationship(u"ParcelOwners", parcels_.get(), u"PID", owners_.get(), u"PID", u"Owners",
                                           u"Owned parcel"));
        classes_.push_back(
            NewRelationship(u"ParcelNotes", parcels_.get(), u"PID", notes_.get(), u"PID", u"Notes", u"Noted parcel"));
        classes_.push_back(NewRelationship(u"DistrictParcels", districts_.get(), u"DID", parcels_.get(), u"DID",
                                           u"Parcels", u"District"));
        classes_.push_back(
            NewRelationship(u"Hidden", parcels_.get(), u"PID", hidden_.get(), u"PID", u"Hidden", u"Hidden parcel"));
        Query<IRelationshipClassSetup>(classes_.back().get())->put_SkipInResults(VARIANT_TRUE);
        classes_.push_back(NewRelationship(u"Inspection relate", parcels_.get(), u"PID", inspections_.get(), u"PID",
                                           u"Inspected by", u"Inspected parcel"));
        Query<IRelationshipClassSetup>(classes_.back().get())->put_IsMapRelate(VARIANT_TRUE);

        layer_ = datafix::NewLayer(u"Parcels", parcels_.get());
        ownersA_ = datafix::NewStandalone(u"Owners A", owners_.get());
        ownersB_ = datafix::NewStandalone(u"Owners B", owners_.get());
        ownersA_->put_DisplayField(BString(u"Owner"));
        Ref<IStandaloneTable> unnamed = datafix::NewStandalone(u"", inspections_.get());
        Ref<IMapSetup> map = datafix::New<IMapSetup>(CLSID_Map);
        map->put_Name(BString(u"Layers"));
        map->AddLayer(Query<ILayer>(layer_.get()).get());
        map->AddStandaloneTable(ownersA_.get());
        map->AddStandaloneTable(ownersB_.get());
        map->AddStandaloneTable(unnamed.get());
        Query<IMapRelationshipClasses>(map.get())->AddRelationshipClass(classes_.back().get());
        context_ = datafix::New<IServerContextSetup>(CLSID_ServerContext);
        context_->AddMap(BString(u"Layers"), map.get());
    }
    void TearDown() override {
        parcel_.reset();
        classes_.clear();
        layer_.reset();
        ownersA_.reset();
        ownersB_.reset();
        context_.reset();
        for (Ref<ITable>* t : {std::addressof(parcels_), std::addressof(owners_), std::addressof(notes_),
                               std::addressof(districts_), std::addressof(hidden_), std::addressof(inspections_)})
            t->reset();
        ModuleLockTest::TearDown();
    }

    // An identify result of a row found in the parcels layer (layer id 0).
    ComPtr<IMapServerIdentifyResultImpl> Result(IRow* row, const WCHAR* mapName = u"Layers") {
        Ref<IIdentifiedObjectSetup> hit = datafix::New<IIdentifiedObjectSetup>(CLSID_IdentifiedObject);
        hit->putref_Row(row);
        hit->putref_Layer(layer_.get());
        ComPtr<IMapServerIdentifyResultImpl> result =
            Create<IMapServerIdentifyResultImpl>(CLSID_MapServerIdentifyResult);
        result->putref_ServerContext(context_.get());
        result->put_MapName(BString(mapName));
        result->put_LayerID(0);
        result->putref_IdentifiedObject(Query<IIdentifiedObject>(hit.get()).get());
        return result;
    }
    static std::vector<Described> Relationships(IUnknown* result) {
        ComPtr<IMapServerRelationships> relationships;
        EXPECT_EQ(QueryAs<IMapServerIdentifyResult>(result)->get_Relationships(&relationships), S_OK);
        return Describe(relationships.get());
    }

    Ref<ITable> parcels_, owners_, notes_, districts_, hidden_, inspections_;
    Ref<IRow> parcel_;
    std::vector<Ref<IRelationshipClass>> classes_;
    Ref<IFeatureLayer> layer_;
    Ref<IStandaloneTable> ownersA_, ownersB_;
    Ref<IServerContextSetup> context_;
};

const std::vector<Described> kParcelRelationships = {
    {"Owners A", {"Ann#1", "Bob#3"}},  // one relationship per table showing the owners,
    {"Owners B", {"Ann#1", "Bob#3"}},  // named after it
    {"Notes", {"Fence#1"}},            // shown by none: the label
    {"District", {"Harbour#1"}},       // the parcels at the other end: the backward label
    {"Inspection relate", {"Eve#1"}},  // the map's relate, shown by a table without a name
};

TEST_F(RelationshipMap, RelationshipsPerShowingElementLabelsAndRelates) {
    EXPECT_EQ(Relationships(Result(parcel_.get()).get()), kParcelRelationships);

    // Each row is shown through the element of its relationship, with the
    // result's options.
    Ref<IFieldDisplayInfo> hidePid = datafix::New<IFieldDisplayInfo>(CLSID_FieldDisplayInfo);
    hidePid->put_Visible(VARIANT_FALSE);
    Query<IFieldInfosSetup>(ownersA_.get())->putref_FieldInfo(1, hidePid.get());
    ComPtr<ILayerResultOptions> options = Create<ILayerResultOptions>(CLSID_LayerResultOptions);
    options->put_FormatValuesInResults(VARIANT_FALSE);
    ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get());
    result->putref_LayerResultOptions(options.get());
    ComPtr<IMapServerRelationships> relationships;
    ASSERT_EQ(QueryAs<IMapServerIdentifyResult>(result.get())->get_Relationships(&relationships), S_OK);
    auto pidOfFirstRow = [&](LONG relationship, Variant* pid) {
        ComPtr<IMapServerRelationship> r;
        ComPtr<IMapServerRows> rows;
        ComPtr<IMapServerRow> row;
        ComPtr<IPropertySet> properties;
        relationships->get_Element(relationship, &r);
        r->get_Rows(&rows);
        rows->get_Element(0, &row);
        EXPECT_EQ(row->get_Properties(&properties), S_OK);
        return properties->GetProperty(BString(u"PID"), pid);
    };
    Variant pid;
    EXPECT_EQ(pidOfFirstRow(0, &pid), E_FAIL) << "Owners A hides the field";
    EXPECT_EQ(pidOfFirstRow(1, &pid), S_OK);
    EXPECT_EQ(pid.vt, VT_I4) << "values are not formatted";
}

TEST_F(RelationshipMap, ASelfRelationshipGivesBothDirections) {
    classes_.push_back(NewRelationship(u"Neighbours", parcels_.get(), u"PID", parcels_.get(), u"DID", u"Next",
                                       u"Previous"));
    ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get());
    std::vector<Described> found = Relationships(result.get());
    std::vector<std::string> names;
    for (const Described& d : found) names.push_back(d.name);
    // Both directions are shown by the parcels layer, so both take its name.
    EXPECT_EQ(names, (std::vector<std::string>{"Owners A", "Owners B", "Notes", "Parcels", "District", "Parcels",
                                               "Inspection relate"}));
}

TEST_F(RelationshipMap, JoinedRowsAreResolvedForTheClassesButNotForTheMapsRelates) {
    // A row of a join stands for the parcel behind it.
    Ref<ITable> joined = NewTable(u"Joined", {{u"OBJECTID", keloFieldTypeOID}, {u"PID", keloFieldTypeInteger}});
    Ref<IRow> joinedRow = AddRow(joined.get(), {Variant(), Variant(LONG(10))});
    Query<IRowSetup>(joinedRow.get())->putref_RelateLookupRow(parcel_.get());
    std::vector<Described> expected = kParcelRelationships;
    expected.back().rows.clear();  // the map's relate takes the joined row itself, which it does not relate
    ComPtr<IMapServerIdentifyResultImpl> result = Result(joinedRow.get());
    EXPECT_EQ(Relationships(result.get()), expected);

    // A row of a table joined to the parcels: the parcel of its object id.
    Ref<ITable> view = NewTable(u"View", {{u"OBJECTID", keloFieldTypeOID}});
    Query<ITableSetup>(view.get())->putref_RelateLookupSource(parcels_.get());
    Ref<IRow> viewRow = AddRow(view.get(), {});
    ComPtr<IRow> base = ResolveBaseRow(viewRow.get());
    LONG oid = 0;
    ComPtr<ITable> baseTable;
    base->get_OID(&oid);
    base->get_Table(&baseTable);
    EXPECT_EQ(oid, 1);
    EXPECT_TRUE(SameObject(baseTable.get(), parcels_.get()));
    result = Result(viewRow.get());
    EXPECT_EQ(Relationships(result.get()).size(), kParcelRelationships.size());
}

// Walks through joins end at a lookup giving nothing, at a row or table met
// before, and after 64 steps, with the row reached so far; references made
// into cycles are broken again, so the sanitizers see nothing left.
TEST_F(RelationshipMap, BrokenJoinsEndWithTheRowReachedSoFar) {
    auto oidOf = [](IRow* row) {
        LONG oid = -2;
        if (row) row->get_OID(&oid);
        return oid;
    };
    Ref<ITable> rows = NewTable(u"Chain", {{u"OBJECTID", keloFieldTypeOID}});
    std::vector<Ref<IRow>> chain;
    for (int i = 0; i < 70; ++i) chain.push_back(AddRow(rows.get(), {}));
    auto lookup = [&](int from, IRow* to) { Query<IRowSetup>(chain[size_t(from)].get())->putref_RelateLookupRow(to); };

    lookup(0, chain[0].get());  // itself
    EXPECT_EQ(oidOf(ResolveBaseRow(chain[0].get()).get()), 1);
    lookup(0, chain[1].get());  // 1 -> 2 -> 1
    lookup(1, chain[0].get());
    EXPECT_EQ(oidOf(ResolveBaseRow(chain[0].get()).get()), 2);
    for (int i = 0; i + 1 < 70; ++i) lookup(i, chain[size_t(i) + 1].get());
    EXPECT_EQ(oidOf(ResolveBaseRow(chain[0].get()).get()), 65) << "64 steps at most";
    for (int i = 0; i < 70; ++i) lookup(i, nullptr);

    // Tables joined in a circle: the walk stops at the table before the
    // first one met again, and takes its row of the object id.
    Ref<ITable> left = NewTable(u"Left", {{u"OBJECTID", keloFieldTypeOID}});
    Ref<ITable> right = NewTable(u"Right", {{u"OBJECTID", keloFieldTypeOID}});
    Query<ITableSetup>(left.get())->putref_RelateLookupSource(right.get());
    Query<ITableSetup>(right.get())->putref_RelateLookupSource(left.get());
    Ref<IRow> leftRow = AddRow(left.get(), {});
    AddRow(right.get(), {});
    ComPtr<IRow> base = ResolveBaseRow(leftRow.get());
    ComPtr<ITable> baseTable;
    base->get_Table(&baseTable);
    EXPECT_TRUE(SameObject(baseTable.get(), right.get()));
    Query<ITableSetup>(right.get())->putref_RelateLookupSource(nullptr);

    // A lookup that gives no row, a source that gives no table, a table that
    // finds no row: the row itself. Object id -1 is not looked up at all.
    LONG fakes = FakeObjectsAlive();
    {
        FakeJoinedTable* table = new FakeJoinedTable;
        Ref<ITable> tableRef(table);
        for (LONG id : {5, -1}) {
            Ref<IRow> row(new FakeJoinedRow(table, id));
            EXPECT_EQ(ResolveBaseRow(row.get()).get(), row.get());
        }
        EXPECT_EQ(table->rowLookups, 1);
        EXPECT_FALSE(ResolveBaseRow(nullptr));
    }
    EXPECT_EQ(FakeObjectsAlive(), fakes);
}

// Classes whose other end cannot be had add nothing; related objects that
// are not rows are left out; objects that cannot be made leave out their
// relationship or row.
TEST_F(RelationshipMap, FaultyClassesAndObjectsAreLeftOut) {
    LONG fakes = FakeObjectsAlive();
    {
        ComPtr<IMapServerRelationships> found = Create<IMapServerRelationships>(CLSID_MapServerRelationships);
        Ref<IRelationshipClass> noEnd(new FakeRelationshipClass(nullptr));
        AddRelationshipRows(found.get(), parcel_.get(), noEnd.get(), true, nullptr, nullptr);
        AddRelationshipRows(found.get(), parcel_.get(), noEnd.get(), false, nullptr, nullptr);
        LONG count = -1;
        found->get_Count(&count);
        EXPECT_EQ(count, 0);

        auto* mixed = new FakeRelationshipClass(Query<IObjectClass>(owners_.get()).get());
        Ref<IRelationshipClass> mixedRef(mixed);
        Ref<IRow> ann;
        owners_->GetRow(1, &ann);
        mixed->Relate(Create<IUnknown>(CLSID_Point).get());
        mixed->Relate(ann.get());
        AddRelationshipRows(found.get(), parcel_.get(), mixed, true, nullptr, nullptr);
        EXPECT_EQ(Describe(found.get()), (std::vector<Described>{{"forward", {"Ann#1"}}}));

        found->RemoveAll();
        {
            ScopedFailingClass noRows(CLSID_MapServerRow, 0);
            AddRelationshipRows(found.get(), parcel_.get(), mixed, true, nullptr, nullptr);
        }
        {
            ScopedFailingClass noRelationships(CLSID_MapServerRelationship, 0);
            AddRelationshipRows(found.get(), parcel_.get(), mixed, true, nullptr, nullptr);
        }
        EXPECT_EQ(Describe(found.get()), (std::vector<Described>{{"forward", {}}}));
        // Nothing to add to, no row, no class: nothing happens.
        AddRelationshipRows(nullptr, parcel_.get(), mixed, true, nullptr, nullptr);
        AddRelationshipRows(found.get(), nullptr, mixed, true, nullptr, nullptr);
        AddRelationshipRows(found.get(), parcel_.get(), nullptr, true, nullptr, nullptr);
        found->get_Count(&count);
        EXPECT_EQ(count, 1);
    }
    EXPECT_EQ(FakeObjectsAlive(), fakes);
}

// A build that cannot find the hit's map objects, layer or row leaves the
// relationships pending: the next request tries again. A failed collection
// creation does too.
TEST_F(RelationshipMap, RelationshipsStayPendingUntilTheHitCanBeFound) {
    ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get(), u"Elsewhere");
    EXPECT_TRUE(Relationships(result.get()).empty());
    result->put_MapName(BString(u"Layers"));
    {
        ScopedFailingClass noCollection(CLSID_MapServerRelationships, 0);
        EXPECT_TRUE(Relationships(result.get()).empty());
    }
    EXPECT_EQ(Relationships(result.get()), kParcelRelationships);

    // No row, no context, an object without row information: nothing, and
    // still pending.
    for (int c = 0; c < 3; ++c) {
        SCOPED_TRACE(c);
        ComPtr<IMapServerIdentifyResultImpl> other = Result(c == 0 ? nullptr : parcel_.get());
        if (c == 1) other->putref_ServerContext(nullptr);
        if (c == 2) {
            Ref<IIdentifiedObjectSetup> plain = datafix::New<IIdentifiedObjectSetup>(CLSID_IdentifiedObject);
            other->putref_IdentifiedObject(Query<IIdentifiedObject>(plain.get()).get());
        }
        EXPECT_TRUE(Relationships(other.get()).empty());
        if (c == 1) {
            other->putref_ServerContext(context_.get());
            EXPECT_EQ(Relationships(other.get()), kParcelRelationships);
        }
    }
}

// The relates switch: only the text "true", in any case, turns relates off;
// then nothing is built, by any request.
TEST_F(RelationshipMap, TheServerCanDisableRelates) {
    struct Case {
        Variant value;
        bool disabled;
    } cases[] = {{Variant(u"TRUE"), true}, {Variant(u"true"), true}, {Variant(true), false},
                 {Variant(u"false"), false}, {Variant(LONG(1)), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disabled);
        Query<IServerProperties>(context_.get())->SetProperty(BString(u"DisableIdentifyRelates"), c.value);
        ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get());
        std::u16string xml = WriteXml(result.get(), c_xml_ns_kelo_101);
        EXPECT_EQ(xml.find(u"<Relationships") == std::u16string::npos, c.disabled) << std::string(xml.begin(), xml.end());
        ComPtr<IMapServerIdentifyResult> back = Create<IMapServerIdentifyResult>(CLSID_MapServerIdentifyResult);
        ASSERT_EQ(LoadExactly(back.get(), Saved(result.get(), keloOndrelVersion101)), S_OK);
        ComPtr<IMapServerRelationships> relationships;
        EXPECT_EQ(back->get_Relationships(&relationships), S_OK);
        EXPECT_EQ(bool(relationships), !c.disabled);
        EXPECT_EQ(QueryAs<IMapServerIdentifyResult>(result.get())->get_Relationships(&relationships), S_OK);
        EXPECT_EQ(bool(relationships), !c.disabled);
    }
    // A value of another kind leaves the switch as it was.
    Query<IServerProperties>(context_.get())->SetProperty(BString(u"DisableIdentifyRelates"), Variant(u"True"));
    ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get());
    Query<IServerProperties>(context_.get())->SetProperty(BString(u"DisableIdentifyRelates"), Variant(false));
    result->putref_ServerContext(context_.get());
    ComPtr<IMapServerRelationships> relationships;
    EXPECT_EQ(QueryAs<IMapServerIdentifyResult>(result.get())->get_Relationships(&relationships), S_OK);
    EXPECT_FALSE(relationships);
}

// Save and Serialize build the relationships they write; Serialize only in
// the namespaces that have them. A collection given by the service
// suppresses the build until a new object is identified.
TEST_F(RelationshipMap, SaveAndSerializeBuildWhatTheyWrite) {
    // The 9.0 and 9.2 documents have no relationships, so nothing is built:
    // the relationships are still to be found afterwards (and, with the map
    // renamed away, cannot be).
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_92}) {
        ComPtr<IMapServerIdentifyResultImpl> result = Result(parcel_.get());
        EXPECT_EQ(ElementNames(WriteXml(result.get(), ns)), (Names{u"LayerID", u"Name", u"Properties", u"Shape"}));
        result->put_MapName(BString(u"Elsewhere"));
        EXPECT_TRUE(Relationships(result.get()).empty());
    }
    ComPtr<IMapServerIdentifyResultImpl> in93 = Result(parcel_.get());
    EXPECT_EQ(ElementNames(WriteXml(in93.get(), c_xml_ns_kelo_93)),
              (Names{u"LayerID", u"Name", u"Properties", u"Shape", u"Relationships"}));
    in93->put_MapName(BString(u"Elsewhere"));
    EXPECT_EQ(Relationships(in93.get()), kParcelRelationships) << "built by Serialize";

    ComPtr<IMapServerIdentifyResultImpl> serialized = Result(parcel_.get());
    ComPtr<IMapServerIdentifyResult2> read = Create<IMapServerIdentifyResult2>(CLSID_MapServerIdentifyResult);
    ASSERT_EQ(DeserializeInto(read.get(), WriteXml(serialized.get(), c_xml_ns_kelo_101)), S_OK);
    EXPECT_EQ(Relationships(read.get()), kParcelRelationships);

    ComPtr<IMapServerIdentifyResultImpl> saved = Result(parcel_.get());
    ComPtr<IMapServerIdentifyResult2> loaded = Create<IMapServerIdentifyResult2>(CLSID_MapServerIdentifyResult);
    ASSERT_EQ(LoadExactly(loaded.get(), Saved(saved.get(), keloOndrelVersion101)), S_OK);
    EXPECT_EQ(Relationships(loaded.get()), kParcelRelationships);

    // Reading a document lets go of the context and the hit: relationships
    // the document does not hold can no longer be built.
    ComPtr<IMapServerIdentifyResultImpl> reread = Result(parcel_.get());
    EXPECT_EQ(S_OK, DeserializeInto(reread.get(), Document(u"MapServerIdentifyResult", u"<LayerID>0</LayerID>")));
    EXPECT_TRUE(Relationships(reread.get()).empty());

    ComPtr<IMapServerIdentifyResultImpl> given = Result(parcel_.get());
    ComPtr<IMapServerRelationships> empty = Create<IMapServerRelationships>(CLSID_MapServerRelationships);
    given->putref_Relationships(empty.get());
    EXPECT_TRUE(Relationships(given.get()).empty());
    Ref<IIdentifiedObjectSetup> hit = datafix::New<IIdentifiedObjectSetup>(CLSID_IdentifiedObject);
    hit->putref_Row(parcel_.get());
    hit->putref_Layer(layer_.get());
    given->putref_IdentifiedObject(Query<IIdentifiedObject>(hit.get()).get());
    EXPECT_EQ(Relationships(given.get()), kParcelRelationships);
}

}  // namespace
}  // namespace grivex
