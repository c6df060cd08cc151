// The five data-source descriptions: identity and version answers, accessor
// and dirty rules, the streams at every document version (and the older
// layout behind the word -1), the XML with its word rules, and joins of
// joins.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/data_sources.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A spatial reference is recognised by its factory code, which CodeOf reads back.
ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> r = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, r->put_FactoryCode(code));
    return r;
}
// A join takes its sides as IMapServerSourceDescription, so the builders' results pass through
// here first. It works for any of the description interfaces, the join's own included, which is
// how joins of joins are made.
template <class I> ComPtr<IMapServerSourceDescription> Source(const ComPtr<I>& s) {
    return QueryAs<IMapServerSourceDescription>(s.get());
}

// Only the table name varies. The version "sde.DEFAULT" and the workspace "ws1" are fixed and
// appear again in the expected bytes of StreamCases, so they must be changed together. The
// workspace is set through a second interface, IDataSourceDescription.
ComPtr<ITableDataSourceDescription> TableSource(const char16_t* table) {
    ComPtr<ITableDataSourceDescription> t = Create<ITableDataSourceDescription>(CLSID_TableDataSourceDescription);
    EXPECT_EQ(S_OK, t->put_TableName(BString(table)));
    EXPECT_EQ(S_OK, t->put_VersionName(BString(u"sde.DEFAULT")));
    EXPECT_EQ(S_OK, QueryAs<IDataSourceDescription>(t.get())->put_WorkspaceID(BString(u"ws1")));
    return t;
}
// Other tests rely on these values. The geometry type 16 is the one whose word,
// keloGeometryEllipticArc, is searched for in the XML, and the code 4326 is looked up and replaced
// in XmlReadingRules.
ComPtr<IQueryTableDataSourceDescription> QuerySource() {
    ComPtr<IQueryTableDataSourceDescription> q =
        Create<IQueryTableDataSourceDescription>(CLSID_QueryTableDataSourceDescription);
    EXPECT_EQ(S_OK, q->put_Query(BString(u"SELECT * FROM T")));
    EXPECT_EQ(S_OK, q->put_OIDFields(BString(u"ID")));
    EXPECT_EQ(S_OK, q->put_GeometryType(keloGeometryType(16)));
    EXPECT_EQ(S_OK, q->putref_SpatialReference(Reference(4326)));
    EXPECT_EQ(S_OK, QueryAs<IDataSourceDescription>(q.get())->put_WorkspaceID(BString(u"ws2")));
    return q;
}
ComPtr<IRasterDataSourceDescription> RasterSource() {
    ComPtr<IRasterDataSourceDescription> r = Create<IRasterDataSourceDescription>(CLSID_RasterDataSourceDescription);
    EXPECT_EQ(S_OK, r->put_RasterName(BString(u"dem")));
    EXPECT_EQ(S_OK, QueryAs<IDataSourceDescription>(r.get())->put_WorkspaceID(BString(u"ws3")));
    return r;
}
// This class has no workspace. An empty version is allowed, and then the XML has no VersionName
// element.
ComPtr<IMapTableSourceDescription> MapTableSource(LONG id, const char16_t* version) {
    ComPtr<IMapTableSourceDescription> m = Create<IMapTableSourceDescription>(CLSID_MapTableSourceDescription);
    EXPECT_EQ(S_OK, m->put_MapTableID(id));
    EXPECT_EQ(S_OK, m->put_VersionName(BString(version)));
    return m;
}
// Either side may be null, which the setters accept. The nested, circular and too deep joins start
// from joins without sides.
ComPtr<IJoinTableSourceDescription> Join(IMapServerSourceDescription* left, IMapServerSourceDescription* right) {
    ComPtr<IJoinTableSourceDescription> j = Create<IJoinTableSourceDescription>(CLSID_JoinTableSourceDescription);
    EXPECT_EQ(S_OK, j->putref_LeftSourceDescription(left));
    EXPECT_EQ(S_OK, j->putref_RightSourceDescription(right));
    EXPECT_EQ(S_OK, j->put_LeftTableKey(BString(u"ID")));
    EXPECT_EQ(S_OK, j->put_RightTableKey(BString(u"FK")));
    // A new join has keloLeftOuterJoin, so a lost join type shows. In the stream this value is the
    // number 1.
    EXPECT_EQ(S_OK, j->put_JoinType(keloLeftInnerJoin));
    return j;
}
// Works just for the three classes that answer IDataSourceDescription: the table, the query table
// and the raster.
std::u16string Workspace(IUnknown* o) { return TextOf(QueryAs<IDataSourceDescription>(o).get(), &IDataSourceDescription::get_WorkspaceID); }
// Returned as a number, since the tests also use types for which there is no word, such as 8.
LONG GeometryTypeOf(IQueryTableDataSourceDescription* q) {
    keloGeometryType t{};
    EXPECT_EQ(S_OK, q->get_GeometryType(&t));
    return t;
}
// The answer is -1 when there is no reference, so a comparison with a real code fails instead of
// going through a null pointer.
LONG CodeOf(ISpatialReference* r) {
    LONG code = -1;
    if (r) r->get_FactoryCode(&code);
    return code;
}

class DataSourcesTest : public ModuleLockTest {};

// One row for each description class, used by the tests that treat the five alike.
struct ClassCase {
    const char* name;
    const CLSID* clsid;
    const IID* own;
    // True for the classes that also answer IDataSourceDescription. The join and the map table
    // must refuse it.
    bool workspace;
    SHORT newest;
};
// A new description class needs a row here to take part in the identity checks and in the null
// checks of its stream and XML methods.
const ClassCase kClasses[] = {
    {"JoinTableSourceDescription", &CLSID_JoinTableSourceDescription, &IID_IJoinTableSourceDescription, false, 1},
    {"MapTableSourceDescription", &CLSID_MapTableSourceDescription, &IID_IMapTableSourceDescription, false, 1},
    {"QueryTableDataSourceDescription", &CLSID_QueryTableDataSourceDescription, &IID_IQueryTableDataSourceDescription,
     true, 2},
    {"RasterDataSourceDescription", &CLSID_RasterDataSourceDescription, &IID_IRasterDataSourceDescription, true, 1},
    {"TableDataSourceDescription", &CLSID_TableDataSourceDescription, &IID_ITableDataSourceDescription, true, 1},
};

TEST_F(DataSourcesTest, IdentityAndVersionAnswers) {
    for (const ClassCase& c : kClasses) {
        SCOPED_TRACE(c.name);
        // Made as IUnknown, so that each interface in the list has to be reached by a query.
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        for (const IID* iid : {c.own, &IID_IMapServerSourceDescription, &IID_IXMLSerialize, &IID_IPersistStream,
                               &IID_IPersist, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN}) {
            ComPtr<IUnknown> itf;
            ASSERT_EQ(S_OK, o->QueryInterface(*iid, itf.out()));
            // The identity rule of COM: whichever interface is asked for IUnknown, the same
            // pointer must come back.
            EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
        }
        ComPtr<IUnknown> itf;
        EXPECT_EQ(c.workspace ? S_OK : E_NOINTERFACE, o->QueryInterface(IID_IDataSourceDescription, itf.out()));
        // The class answers the GEN form of this interface and not the plain one.
        EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDocumentVersionSupport, itf.out()));
        CLSID got{};
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(o.get())->GetClassID(&got));
        EXPECT_TRUE(got == *c.clsid);
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(o.get())->GetClassID(nullptr));

        // Nothing to convert, and nothing written, also to a null out.
        ExpectVersionAnswers<IDocumentVersionSupportGEN>(o, keloOndrelVersion101, c_xml_ns_kelo_101, S_OK);
        // Answering the version questions must not mark the object as changed.
        EXPECT_EQ(S_FALSE, IsDirty(o));
    }
}

TEST_F(DataSourcesTest, DefaultsAndNullOutPointers) {
    ComPtr<IJoinTableSourceDescription> j = Create<IJoinTableSourceDescription>(CLSID_JoinTableSourceDescription);
    ComPtr<IMapTableSourceDescription> m = Create<IMapTableSourceDescription>(CLSID_MapTableSourceDescription);
    ComPtr<IQueryTableDataSourceDescription> q =
        Create<IQueryTableDataSourceDescription>(CLSID_QueryTableDataSourceDescription);
    // Starts at the opposite of the expected default, and the id below starts at 0 where -1 is
    // expected. A getter that returned S_OK without writing would be noticed.
    keloJoinType type = keloLeftInnerJoin;
    EXPECT_EQ(S_OK, j->get_JoinType(&type));
    EXPECT_EQ(keloLeftOuterJoin, type);
    LONG id = 0;
    EXPECT_EQ(S_OK, m->get_MapTableID(&id));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(0, GeometryTypeOf(q));
    ComPtr<IMapServerSourceDescription> left;
    EXPECT_EQ(S_OK, j->get_LeftSourceDescription(&left));
    EXPECT_FALSE(left);
    EXPECT_EQ(u"", TextOf(q.get(), &IQueryTableDataSourceDescription::get_Query));

    // The calls are stored as lambdas so that one loop can check them. Those that build their
    // object inside the lambda are sound because the temporary lives until the call has returned.
    const std::function<HRESULT()> nulls[] = {
        [&] { return j->get_LeftSourceDescription(nullptr); },
        [&] { return j->get_RightSourceDescription(nullptr); },
        [&] { return j->get_LeftTableKey(nullptr); },
        [&] { return j->get_RightTableKey(nullptr); },
        [&] { return j->get_JoinType(nullptr); },
        [&] { return m->get_MapTableID(nullptr); },
        [&] { return m->get_VersionName(nullptr); },
        [&] { return q->get_Query(nullptr); },
        [&] { return q->get_OIDFields(nullptr); },
        [&] { return q->get_GeometryType(nullptr); },
        [&] { return q->get_SpatialReference(nullptr); },
        [&] { return QueryAs<IDataSourceDescription>(q.get())->get_WorkspaceID(nullptr); },
        [&] { return RasterSource()->get_RasterName(nullptr); },
        [&] { return TableSource(u"t")->get_TableName(nullptr); },
        [&] { return TableSource(u"t")->get_VersionName(nullptr); },
    };
    for (const auto& call : nulls) EXPECT_EQ(E_POINTER, call());
}

// Every setter marks the object dirty, also when it is given what it holds.
TEST_F(DataSourcesTest, EverySetterMarksDirty) {
    // Shared by the cases as a side to set, and by the join after the loop.
    ComPtr<IMapServerSourceDescription> table = Source(TableSource(u"T"));
    using Set = std::function<HRESULT(IUnknown*)>;
    // The smart pointer returned here is a temporary that keeps the interface alive until the
    // setter called on it is done.
    auto join = [](IUnknown* o) { return QueryAs<IJoinTableSourceDescription>(o); };
    auto query = [](IUnknown* o) { return QueryAs<IQueryTableDataSourceDescription>(o); };
    // Several cases give a new object what it holds already: a null left side, the id -1, null
    // texts. They must mark it all the same. keloJoinType(5) is no known join type, and the setter
    // takes it too.
    const struct {
        const char* name;
        const CLSID* clsid;
        Set set;
    } cases[] = {
        {"putref_LeftSourceDescription", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->putref_LeftSourceDescription(table); }},
        {"putref_LeftSourceDescription null", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->putref_LeftSourceDescription(nullptr); }},
        {"putref_RightSourceDescription", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->putref_RightSourceDescription(table); }},
        {"put_LeftTableKey", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->put_LeftTableKey(nullptr); }},
        {"put_RightTableKey", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->put_RightTableKey(BString(u"k")); }},
        {"put_JoinType", &CLSID_JoinTableSourceDescription,
         [&](IUnknown* o) { return join(o)->put_JoinType(keloJoinType(5)); }},
        {"put_MapTableID", &CLSID_MapTableSourceDescription,
         [](IUnknown* o) { return QueryAs<IMapTableSourceDescription>(o)->put_MapTableID(-1); }},
        {"map put_VersionName", &CLSID_MapTableSourceDescription,
         [](IUnknown* o) { return QueryAs<IMapTableSourceDescription>(o)->put_VersionName(nullptr); }},
        {"put_Query", &CLSID_QueryTableDataSourceDescription,
         [&](IUnknown* o) { return query(o)->put_Query(BString(u"q")); }},
        {"put_OIDFields", &CLSID_QueryTableDataSourceDescription,
         [&](IUnknown* o) { return query(o)->put_OIDFields(nullptr); }},
        {"put_GeometryType", &CLSID_QueryTableDataSourceDescription,
         [&](IUnknown* o) { return query(o)->put_GeometryType(keloGeometryType(8)); }},
        {"putref_SpatialReference", &CLSID_QueryTableDataSourceDescription,
         [&](IUnknown* o) { return query(o)->putref_SpatialReference(nullptr); }},
        {"query put_WorkspaceID", &CLSID_QueryTableDataSourceDescription,
         [](IUnknown* o) { return QueryAs<IDataSourceDescription>(o)->put_WorkspaceID(nullptr); }},
        {"put_RasterName", &CLSID_RasterDataSourceDescription,
         [](IUnknown* o) { return QueryAs<IRasterDataSourceDescription>(o)->put_RasterName(nullptr); }},
        {"raster put_WorkspaceID", &CLSID_RasterDataSourceDescription,
         [](IUnknown* o) { return QueryAs<IDataSourceDescription>(o)->put_WorkspaceID(BString(u"w")); }},
        {"put_TableName", &CLSID_TableDataSourceDescription,
         [](IUnknown* o) { return QueryAs<ITableDataSourceDescription>(o)->put_TableName(nullptr); }},
        {"table put_VersionName", &CLSID_TableDataSourceDescription,
         [](IUnknown* o) { return QueryAs<ITableDataSourceDescription>(o)->put_VersionName(nullptr); }},
        {"table put_WorkspaceID", &CLSID_TableDataSourceDescription,
         [](IUnknown* o) { return QueryAs<IDataSourceDescription>(o)->put_WorkspaceID(nullptr); }},
    };
    for (const auto& c : cases) {
        // Each case gets a new object, which starts unchanged, so the first check cannot be met by
        // a mark that an earlier case left.
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        EXPECT_EQ(S_OK, c.set(o)) << c.name;
        EXPECT_EQ(S_OK, IsDirty(o)) << c.name;
        // Saving with TRUE clears the flag. The same value is then set a second time, which shows
        // that the setters do not compare the new value with the old one.
        Saved(o, keloOndrelVersion101, TRUE);
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
        EXPECT_EQ(S_OK, c.set(o)) << c.name;  // the same value again
        EXPECT_EQ(S_OK, IsDirty(o)) << c.name;
    }
    // The object already held stays held once, with no reference more.
    ComPtr<IJoinTableSourceDescription> j = Join(table, nullptr);
    ComPtr<IMapServerSourceDescription> got;
    ASSERT_EQ(S_OK, j->get_LeftSourceDescription(&got));
    // The getter hands out the very object that was set, not a copy of it.
    EXPECT_EQ(table.get(), got.get());
}

// ---------------------------------------------------------------- streams
struct StreamCase {
    const char* name;
    // A factory and not an object, because the test needs one object to save and a second to load
    // into.
    std::function<ComPtr<IUnknown>()> make;
    // The bytes after the version word; oldLayout: as behind the word -1.
    std::function<Bytes(IUnknown*, LONG doc, bool oldLayout)> rows;
    // The version word written from document version 5 on. Below that the word is -1 for each
    // class.
    SHORT current;
};
// The expected bytes are written out by hand from the builders' values, in the order of the
// stream. They do not come from the code under test, except that a nested object is turned into a
// record by Record. A change to a builder or to a layout has to be repeated here.
std::vector<StreamCase> StreamCases() {
    return {
        {"table", [] { return QueryAs<IUnknown>(TableSource(u"Parcels").get()); },
         [](IUnknown*, LONG, bool) { return Str(u"Parcels") + Str(u"sde.DEFAULT") + Str(u"ws1"); }, 1},
        {"raster", [] { return QueryAs<IUnknown>(RasterSource().get()); },
         [](IUnknown*, LONG, bool) { return Str(u"dem") + Str(u"ws3"); }, 1},
        {"map table", [] { return QueryAs<IUnknown>(MapTableSource(7, u"v2").get()); },
         [](IUnknown*, LONG, bool) { return I32(7) + Str(u"v2"); }, 1},
        {"query table", [] { return QueryAs<IUnknown>(QuerySource().get()); },
         [](IUnknown* o, LONG doc, bool old) {
             // Taken from the object being saved, so that its record is produced at the same
             // document version as the rest.
             ComPtr<ISpatialReference> r;
             QueryAs<IQueryTableDataSourceDescription>(o)->get_SpatialReference(&r);
             // Behind -1 the text that older streams hold, written empty.
             return Str(u"SELECT * FROM T") + Str(u"ID") + (old ? Str(u"") : Bytes{}) + I32(16) + Record(r, doc) +
                    Str(u"ws2");
         },
         2},
        {"join", [] { return QueryAs<IUnknown>(Join(Source(TableSource(u"A")), Source(MapTableSource(3, u""))).get()); },
         [](IUnknown* o, LONG doc, bool) {
             // The sides are fetched from the join itself and come first in the stream, the left
             // before the right. The two keys follow, and the join type comes last.
             ComPtr<IMapServerSourceDescription> l, r;
             QueryAs<IJoinTableSourceDescription>(o)->get_LeftSourceDescription(&l);
             QueryAs<IJoinTableSourceDescription>(o)->get_RightSourceDescription(&r);
             // The 1 is keloLeftInnerJoin, set by Join. A null side would have a null record in
             // its place, so the keys can be found either way.
             return Record(l, doc) + Record(r, doc) + Str(u"ID") + Str(u"FK") + I32(1);
         },
         1},
    };
}

TEST_F(DataSourcesTest, StreamsAtEveryDocumentVersion) {
    for (const StreamCase& c : StreamCases()) {
        ComPtr<IUnknown> o = c.make();
        for (LONG doc = 0; doc <= 6; ++doc) {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(doc));
            // Document version 5 is the border. At 4 the query table writes the word -1 and an
            // empty text between the OID fields and the geometry type; at 5 it writes the word 2
            // and goes from the OID fields straight to the geometry type.
            bool old = doc < 5;
            Bytes expected = I16(old ? -1 : c.current) + c.rows(o, doc, old);
            EXPECT_EQ(expected, Saved(o, doc));
            // Saved clears the flag unless told otherwise, which is checked here for each class
            // and version.
            EXPECT_EQ(S_FALSE, IsDirty(o));
            // What is written reads back to its last byte, also inside a
            // holder that goes on after it.
            ComPtr<IUnknown> back = c.make();
            // Tells whether the load stopped exactly at the end of the bytes. A reader that left
            // some over would still return S_OK.
            bool exact = false;
            ASSERT_EQ(S_OK, LoadExactly(back, expected, &exact));
            EXPECT_TRUE(exact);
            // Compares the bytes once more in place of the single members, so a member that was
            // read into the wrong place is found too.
            EXPECT_EQ(expected, Saved(back, doc));
            ComPtr<IUnknown> held = HeldRoundTrip(o, doc);
            ASSERT_TRUE(held);
            EXPECT_EQ(expected, Saved(held, doc));
            CLSID clsid{};
            QueryAs<IPersistStream>(o.get())->GetClassID(&clsid);
            // One version from each side of the border at 5 is cut at every length. This covers
            // the layout behind -1 and the current one.
            if (doc == 0 || doc == 5) ExpectEveryPrefixRefused(clsid, expected);
        }
    }
}

TEST_F(DataSourcesTest, QueryTableReadsTheOlderLayoutAndRefusesNewer) {
    ComPtr<ISpatialReference> r = Reference(3857);
    // Version 1: a text after the OID fields, read and dropped.
    Bytes v1 = I16(1) + Str(u"Q") + Str(u"OID") + Str(u"dropped") + I32(4) + Record(r) + Str(u"w");
    // Starts filled with other values, so each value checked below must have come from the stream.
    ComPtr<IQueryTableDataSourceDescription> q = QuerySource();
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(q, v1, &exact));
    // The dropped text has to be consumed as well. If it were not, the geometry type would be read
    // from its bytes.
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"Q", TextOf(q.get(), &IQueryTableDataSourceDescription::get_Query));
    EXPECT_EQ(u"OID", TextOf(q.get(), &IQueryTableDataSourceDescription::get_OIDFields));
    // The number behind the dropped text, so this also shows that the reader was at the right
    // place again.
    EXPECT_EQ(4, GeometryTypeOf(q));
    ComPtr<ISpatialReference> got;
    ASSERT_EQ(S_OK, q->get_SpatialReference(&got));
    EXPECT_EQ(3857, CodeOf(got));
    EXPECT_EQ(u"w", Workspace(q));
    EXPECT_EQ(S_FALSE, IsDirty(q));

    // A newer word is refused and changes nothing.
    ASSERT_EQ(S_OK, q->put_Query(BString(u"kept")));
    // Apart from its word the stream is complete, so it is the 3 alone, one above the newest 2,
    // that is refused. The flag set by put_Query just before has to survive, because a refused
    // load must not clear it.
    EXPECT_EQ(E_FAIL, LoadExactly(q, I16(3) + Str(u"Q") + Str(u"O") + I32(0) + Record(nullptr) + Str(u"")));
    EXPECT_EQ(u"kept", TextOf(q.get(), &IQueryTableDataSourceDescription::get_Query));
    EXPECT_EQ(S_OK, IsDirty(q));
    // A stream that ends part-way keeps what was read, the rest reset.
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(q, I16(2) + Str(u"part") + Str(u"O")));
    // The members are reset before reading begins. The stream ends after the OID fields, so the
    // query has its new value, while the workspace "w" and the reference with the code 3857 from
    // the first load are gone.
    EXPECT_EQ(u"part", TextOf(q.get(), &IQueryTableDataSourceDescription::get_Query));
    EXPECT_EQ(u"", Workspace(q));
    ASSERT_EQ(S_OK, q->get_SpatialReference(&got));
    EXPECT_FALSE(got);

    // The other classes refuse the word 2.
    ComPtr<ITableDataSourceDescription> t = TableSource(u"T");
    // For the table class 1 is the newest word. The name "T" that is left shows that the refusal
    // comes before the reset.
    EXPECT_EQ(E_FAIL, LoadExactly(t, I16(2) + Str(u"X") + Str(u"") + Str(u"")));
    EXPECT_EQ(u"T", TextOf(t.get(), &ITableDataSourceDescription::get_TableName));
}

// ---------------------------------------------------------------- XML
TEST_F(DataSourcesTest, XmlElementsInEveryNamespace) {
    // Each case lists the element names in the order of writing. The pairs show what may be left
    // out: sides that are null, and the version of a map table when it is empty.
    const struct {
        const char* name;
        std::function<ComPtr<IUnknown>()> make;
        Names names;
    } cases[] = {
        {"join", [] { return QueryAs<IUnknown>(Join(Source(TableSource(u"A")), Source(RasterSource())).get()); },
         {u"LeftSourceDescription", u"RightSourceDescription", u"LeftTableKey", u"RightTableKey", u"JoinType"}},
        {"join without sides",
         [] { return QueryAs<IUnknown>(Join(nullptr, nullptr).get()); },
         {u"LeftTableKey", u"RightTableKey", u"JoinType"}},
        {"map table", [] { return QueryAs<IUnknown>(MapTableSource(2, u"v").get()); }, {u"MapTableID", u"VersionName"}},
        {"map table without version", [] { return QueryAs<IUnknown>(MapTableSource(2, u"").get()); }, {u"MapTableID"}},
        {"query table", [] { return QueryAs<IUnknown>(QuerySource().get()); },
         {u"Query", u"OIDFields", u"GeometryType", u"SpatialReference", u"WorkspaceID"}},
        {"raster", [] { return QueryAs<IUnknown>(RasterSource().get()); }, {u"RasterName", u"WorkspaceID"}},
        {"table with an empty version",
         [] {
             // A table writes its VersionName element even when the version is empty, where the
             // map table leaves it out. The null passed below gives the same as an empty text.
             ComPtr<ITableDataSourceDescription> t = TableSource(u"T");
             t->put_VersionName(nullptr);
             return QueryAs<IUnknown>(t.get());
         },
         {u"TableName", u"VersionName", u"WorkspaceID"}},
    };
    for (const auto& c : cases) {
        ComPtr<IUnknown> o = c.make();
        // The element names and their order are the same in each of these namespaces.
        for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_92, c_xml_ns_kelo_93, c_xml_ns_kelo_10,
                                c_xml_ns_kelo_101, c_xml_ns_kelo}) {
            SCOPED_TRACE(std::string(c.name) + " in " + String(ns).ToUtf8());
            std::u16string xml = WriteXml(o, ns);
            EXPECT_EQ(c.names, ElementNames(xml));
            // Read back through the recorded types, the object writes the
            // same document again and saves the same bytes.
            ComPtr<IUnknown> back;
            // The reader gets c_xml_ns_kelo whichever namespace the document was written in. The
            // type recorded on the root element decides which class is made, so no class is passed
            // in.
            ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, u"", IID_IUnknown, back.out()));
            // Two checks: the text shows that writing is repeatable, and the saved bytes show that
            // nothing was lost that the XML would not reveal.
            EXPECT_EQ(xml, WriteXml(back, ns));
            EXPECT_EQ(Saved(o, keloOndrelVersion101), Saved(back, keloOndrelVersion101));
            EXPECT_EQ(S_FALSE, IsDirty(back));
        }
    }
    std::u16string xml = WriteXml(QuerySource(), c_xml_ns_kelo_101);
    // QuerySource sets the type 16, and the XML holds its word instead of the number.
    EXPECT_NE(std::u16string::npos, xml.find(u"<GeometryType>keloGeometryEllipticArc</GeometryType>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:QueryTableDataSourceDescription\""));
}

TEST_F(DataSourcesTest, GeometryTypeWords) {
    // The pairs are checked in both directions. The values 8, 10 and 12 are missing because they
    // have no word.
    const struct {
        LONG value;
        const char16_t* word;
    } words[] = {{0, u"keloGeometryNull"},          {1, u"keloGeometryPoint"},      {2, u"keloGeometryMultipoint"},
                 {3, u"keloGeometryPolyline"},      {4, u"keloGeometryPolygon"},    {5, u"keloGeometryEnvelope"},
                 {6, u"keloGeometryPath"},          {7, u"keloGeometryAny"},        {9, u"keloGeometryMultiPatch"},
                 {11, u"keloGeometryRing"},         {13, u"keloGeometryLine"},      {14, u"keloGeometryCircularArc"},
                 {15, u"keloGeometryBezier3Curve"}, {16, u"keloGeometryEllipticArc"}, {17, u"keloGeometryBag"},
                 {18, u"keloGeometryTriangleStrip"}, {19, u"keloGeometryTriangleFan"}, {20, u"keloGeometryRay"},
                 {21, u"keloGeometrySphere"},       {22, u"keloGeometryTriangles"}};
    for (const auto& w : words) {
        BString word = GeometryTypeToXMLString(w.value);
        // A null result is turned into an empty text first, since a string cannot be built from a
        // null pointer. A missing word then shows as a failed comparison and not as a crash.
        EXPECT_EQ(std::u16string(w.word), std::u16string(word.get() ? word.get() : u"")) << w.value;
        EXPECT_EQ(w.value, XMLStringToGeometryType(BString(w.word))) << w.value;
    }
    // The gaps in the table, and values below and above it, give a null string.
    for (LONG none : {8, 10, 12, -1, 23, 0x7FFFFFFF}) EXPECT_EQ(nullptr, GeometryTypeToXMLString(none).get()) << none;
    // A default BString gives 0, the value of keloGeometryNull, while an empty text gives E_FAIL.
    // The error comes back as the result itself. As an HRESULT it is negative, so it cannot be
    // taken for one of the types in the table.
    EXPECT_EQ(0, XMLStringToGeometryType(BString()));
    EXPECT_EQ(LONG(E_FAIL), XMLStringToGeometryType(BString(u"")));
    // The comparison is exact: other capitals or a blank at the end make the word unknown.
    EXPECT_EQ(LONG(E_FAIL), XMLStringToGeometryType(BString(u"keloGeometryPOLYGON")));
    EXPECT_EQ(LONG(E_FAIL), XMLStringToGeometryType(BString(u"keloGeometryPolygon ")));
}

TEST_F(DataSourcesTest, XmlWordRules) {
    // The query stands before the geometry word and the workspace after it, so the two show how
    // far a failed read got.
    auto query = [](const char16_t* word) {
        return std::u16string(u"<Q><Query>S</Query><GeometryType>") + word + u"</GeometryType><WorkspaceID>w</WorkspaceID></Q>";
    };
    ComPtr<IQueryTableDataSourceDescription> q =
        Create<IQueryTableDataSourceDescription>(CLSID_QueryTableDataSourceDescription);
    ASSERT_EQ(S_OK, DeserializeInto(q, query(u"keloGeometryEllipticArc")));
    EXPECT_EQ(16, GeometryTypeOf(q));
    EXPECT_EQ(u"w", Workspace(q));
    // The geometry word is compared exactly: a word in lower case is unknown,
    // and what was read before it keeps its value.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(q, query(u"kelogeometrypolygon")));
    // The read stopped at the bad word. The query in front of it was taken, and the workspace, "w"
    // from the first read, was reset and not filled again.
    EXPECT_EQ(u"S", TextOf(q.get(), &IQueryTableDataSourceDescription::get_Query));
    EXPECT_EQ(u"", Workspace(q));
    // A type without a word is written empty, which reading refuses.
    ASSERT_EQ(S_OK, q->put_GeometryType(keloGeometryType(8)));
    // The setter accepts 8, which has no word. The object can be written, but its own document is
    // then refused when read.
    std::u16string xml = WriteXml(q, c_xml_ns_kelo_101);
    EXPECT_NE(std::u16string::npos, xml.find(u"<GeometryType/>"));
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(q, xml));

    // The join type is compared without regard to case.
    auto join = [](const char16_t* word) {
        // The left key stands before the join type, so it is read even when the word behind it is
        // refused.
        return std::u16string(u"<J><LeftTableKey>L</LeftTableKey><JoinType>") + word + u"</JoinType></J>";
    };
    ComPtr<IJoinTableSourceDescription> j = Create<IJoinTableSourceDescription>(CLSID_JoinTableSourceDescription);
    // The cases use one join in turn. The last one follows a successful keloLeftInnerJoin and
    // still expects keloLeftOuterJoin, which shows that reading first puts the type back to its
    // default. The first word lacks a letter t and is unknown for that reason, not because of its
    // case.
    const struct {
        const char16_t* word;
        HRESULT hr;
        keloJoinType type;
    } joins[] = {{u"kelolefinnerjoin", E_XML_UNKNOWN_WORD, keloLeftOuterJoin},
                 {u"keloleftinnerjoin", S_OK, keloLeftInnerJoin},
                 {u"KELOLEFTOUTERJOIN", S_OK, keloLeftOuterJoin},
                 {u"keloLeftInnerJoin", S_OK, keloLeftInnerJoin},
                 {u"", E_XML_UNKNOWN_WORD, keloLeftOuterJoin}};
    for (const auto& c : joins) {
        EXPECT_EQ(c.hr, DeserializeInto(j, join(c.word))) << String(c.word).ToUtf8();
        keloJoinType type{};
        EXPECT_EQ(S_OK, j->get_JoinType(&type));
        EXPECT_EQ(c.type, type) << String(c.word).ToUtf8();
        EXPECT_EQ(u"L", TextOf(j.get(), &IJoinTableSourceDescription::get_LeftTableKey));
    }
    // A type outside the table is written as an empty word.
    ASSERT_EQ(S_OK, j->put_JoinType(keloJoinType(2)));
    // The empty word cannot be read back: the last of the cases above gets E_XML_UNKNOWN_WORD for
    // it.
    EXPECT_NE(std::u16string::npos, WriteXml(j, c_xml_ns_kelo_101).find(u"<JoinType/>"));
}

TEST_F(DataSourcesTest, XmlReadingRules) {
    // A map table without its id reads as -1; Deserialize resets and leaves
    // the dirty flag alone.
    ComPtr<IMapTableSourceDescription> m = MapTableSource(5, u"v");
    // The builder's setters have marked the object, and this save clears the mark. Otherwise the
    // S_FALSE below would say nothing about Deserialize.
    Saved(m, keloOndrelVersion101);
    ASSERT_EQ(S_OK, DeserializeInto(m, u"<M><VersionName>x</VersionName></M>"));
    LONG id = 0;
    EXPECT_EQ(S_OK, m->get_MapTableID(&id));
    // The 5 held before is not kept. A missing id is the same as that of a new object.
    EXPECT_EQ(-1, id);
    EXPECT_EQ(S_FALSE, IsDirty(m));
    // A number of the description's own that cannot be parsed fails the whole read, unlike the
    // nested objects further down.
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(m, u"<M><MapTableID>seven</MapTableID></M>"));

    // A join whose left side cannot be read keeps it empty and still reads
    // the right side, the keys and the type.
    std::u16string xml = WriteXml(Join(Source(TableSource(u"A")), Source(RasterSource())), c_xml_ns_kelo_101);
    // The first match is the left side, because the left side is written first and the right one
    // is a raster. The replacement therefore leaves the right side readable.
    const std::u16string table = u"typens:TableDataSourceDescription";
    size_t at = xml.find(table);
    ASSERT_NE(std::u16string::npos, at);
    xml.replace(at, table.size(), u"typens:NoSuchSourceDescription");
    // The target already has a left side, so the empty one found later shows that a failed side is
    // released and the old one not kept.
    ComPtr<IJoinTableSourceDescription> j = Join(Source(TableSource(u"old")), nullptr);
    ASSERT_EQ(S_OK, DeserializeInto(j, xml));
    ComPtr<IMapServerSourceDescription> left, right;
    ASSERT_EQ(S_OK, j->get_LeftSourceDescription(&left));
    ASSERT_EQ(S_OK, j->get_RightSourceDescription(&right));
    EXPECT_FALSE(left);
    // The side is asked for its own interface, which proves that a raster description was made and
    // not just some object.
    EXPECT_TRUE(QueryAs<IRasterDataSourceDescription>(right.get()));
    EXPECT_EQ(u"FK", TextOf(j.get(), &IJoinTableSourceDescription::get_RightTableKey));
    keloJoinType type{};
    EXPECT_EQ(S_OK, j->get_JoinType(&type));
    EXPECT_EQ(keloLeftInnerJoin, type);
    // An object that is no source description is held as none.
    xml = u"<J xmlns:n=\"" + std::u16string(c_xml_ns_kelo) +
          u"\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"><LeftSourceDescription "
          u"xsi:type=\"n:SpatialReference\"/><RightTableKey>R</RightTableKey></J>";
    ASSERT_EQ(S_OK, DeserializeInto(j, xml));
    ASSERT_EQ(S_OK, j->get_LeftSourceDescription(&left));
    EXPECT_FALSE(left);

    // A spatial reference that cannot be read leaves none; the rest is read.
    ComPtr<IQueryTableDataSourceDescription> q = QuerySource();
    xml = WriteXml(q, c_xml_ns_kelo_101);
    const std::u16string wkid = u"<WKID>4326</WKID>";
    at = xml.find(wkid);
    ASSERT_NE(std::u16string::npos, at);
    // The code becomes a text that is no number, so the nested reference cannot be read. The
    // description treats that as no reference, not as an error of its own.
    xml.replace(at, wkid.size(), u"<WKID>x</WKID>");
    ASSERT_EQ(S_OK, DeserializeInto(q, xml));
    ComPtr<ISpatialReference> r;
    ASSERT_EQ(S_OK, q->get_SpatialReference(&r));
    EXPECT_FALSE(r);
    // The workspace is written after the reference, so finding "ws2" shows that reading went on
    // past the failure.
    EXPECT_EQ(u"ws2", Workspace(q));
    for (const ClassCase& c : kClasses) {
        // Each of the five classes has to refuse a null stream or a null XML argument with
        // E_POINTER.
        ComPtr<IXMLSerialize> x = Create<IXMLSerialize>(*c.clsid);
        EXPECT_EQ(E_POINTER, x->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, x->Deserialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(x.get())->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(x.get())->Save(nullptr, TRUE));
    }
}

// A join of a join and a query table, both ways.
TEST_F(DataSourcesTest, JoinsOfJoinsRoundTrip) {
    // The outer join has the inner one on its left and a query table on its right, so four of the
    // five classes are nested in one object.
    ComPtr<IJoinTableSourceDescription> inner = Join(Source(TableSource(u"A")), Source(MapTableSource(1, u"")));
    ComPtr<IJoinTableSourceDescription> outer = Join(Source(inner), Source(QuerySource()));
    // These bytes contain the records of the nested objects. Comparing them once therefore covers
    // the members at both levels.
    Bytes bytes = Saved(outer, keloOndrelVersion101);
    ComPtr<IUnknown> held = HeldRoundTrip(outer, keloOndrelVersion101);
    ASSERT_TRUE(held);
    EXPECT_EQ(bytes, Saved(held, keloOndrelVersion101));
    std::u16string xml = WriteXml(outer, c_xml_ns_kelo_101);
    ComPtr<IUnknown> read;
    ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, u"", IID_IUnknown, read.out()));
    EXPECT_EQ(bytes, Saved(read, keloOndrelVersion101));
    ComPtr<IMapServerSourceDescription> left;
    ASSERT_EQ(S_OK, QueryAs<IJoinTableSourceDescription>(read.get())->get_LeftSourceDescription(&left));
    // The left side is again a join, so the nested type was restored through the description
    // interface.
    EXPECT_TRUE(QueryAs<IJoinTableSourceDescription>(left.get()));
}

// Joins nested deeper than the XML reader and writer take, and joins that
// hold each other, fail with a code and leave nothing alive.
TEST_F(DataSourcesTest, JoinsTooDeepOrInACircleFailInXml) {
    std::u16string open, close;
    // Builds 300 joins, each the left side of the one before. The closing tag is the same
    // throughout, so the order in which they are put together does not matter.
    for (int i = 0; i < 300; ++i) {
        open += u"<LeftSourceDescription xsi:type=\"n:JoinTableSourceDescription\">";
        close = u"</LeftSourceDescription>" + close;
    }
    std::u16string xml = u"<J xmlns:n=\"" + std::u16string(c_xml_ns_kelo) +
                         u"\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         u"xsi:type=\"n:JoinTableSourceDescription\">" + open + close + u"</J>";
    ComPtr<IUnknown> read;
    // The depth is refused with a code, and the outgoing pointer stays null although the outer
    // objects had been started.
    EXPECT_EQ(XML_E_TOOLARGE, XmlReadObject(xml.c_str(), c_xml_ns_kelo, u"", IID_IUnknown, read.out()));
    EXPECT_FALSE(read);

    // Here a has b on its left and b has a on its right. The writer has no end to reach, so it is
    // stopped by the same limit and the same code as the reader.
    ComPtr<IJoinTableSourceDescription> a = Join(nullptr, nullptr), b = Join(nullptr, nullptr);
    ASSERT_EQ(S_OK, a->putref_LeftSourceDescription(Source(b)));
    // From here on the two hold a reference to each other, so neither count can reach zero when
    // the local pointers go. One link has to be cleared by hand at the end.
    ASSERT_EQ(S_OK, b->putref_RightSourceDescription(Source(a)));
    BString text;
    EXPECT_EQ(XML_E_TOOLARGE, XmlWriteObject(a, nullptr, c_xml_ns_kelo_101, &text));
    // The circle is broken so that both go.
    ASSERT_EQ(S_OK, b->putref_RightSourceDescription(nullptr));
}

// The object record of a join holding joins depth levels deep on its left
// (the innermost one with no sides), built by hand.
Bytes NestedJoinRecord(int depth) {
    // What follows the left side in each join: no right side, two empty keys and the type 0.
    const Bytes rest = Record(nullptr) + Str(u"") + Str(u"") + I32(0);
    // The innermost join, with the version word 1 and no left side either. This alone is the
    // result for depth 1.
    Bytes data = I16(1) + Record(nullptr) + rest;
    // Wraps the data from the inside out, depth - 1 times. For depth 3 it runs twice and gives
    // three joins. A nested record is the class id, the length of its data and the data, so the
    // length has to be taken before the data is wrapped.
    for (int i = 1; i < depth; ++i)
        data = I16(1) + Raw(CLSID_JoinTableSourceDescription) + I32(LONG(data.size())) + data + rest;
    // The outermost join gets the same head of 20 bytes, a 16-byte class id and a 4-byte length,
    // which the stream test cuts off again.
    return Raw(CLSID_JoinTableSourceDescription) + I32(LONG(data.size())) + data;
}

// In streams too: a record nested deeper than the core library takes is
// refused as corrupt, and saving a chain that deep, or a circle, fails
// with a code instead of running out of stack.
TEST_F(DataSourcesTest, JoinsTooDeepOrInACircleFailInStreams) {
    // One depth on each side of the limit: 100 levels must load and 300 must not. The expected
    // answers below are worked out from depth > 256.
    for (int depth : {100, 300}) {
        SCOPED_TRACE(depth);
        TestStream s;
        s.Raw(NestedJoinRecord(depth));
        // The stream stands at its end after writing and has to go back before it can be read.
        s.Rewind();
        ComPtr<IUnknown> loaded;
        HRESULT hr = LoadObject(&loaded, IID_IUnknown, s, nullptr);
        EXPECT_EQ(depth > 256 ? TS_E_STREAMCORRUPT : S_OK, hr);
        // A refused load leaves no object behind, and an accepted one must give an object.
        EXPECT_EQ(depth > 256, !loaded);
        // The description itself answers the same through its own Load.
        ComPtr<IJoinTableSourceDescription> j = Join(nullptr, nullptr);
        Bytes record = NestedJoinRecord(depth);
        // Load expects the data from the version word on, so the 20 bytes of class id and length
        // are skipped. The join j then takes the place of the outermost one.
        EXPECT_EQ(depth > 256 ? TS_E_STREAMCORRUPT : S_OK, LoadExactly(j, Bytes(record.begin() + 20, record.end())));
    }

    ComPtr<IJoinTableSourceDescription> top = Join(nullptr, nullptr);
    ComPtr<IJoinTableSourceDescription> at = top;
    // Starts at 1 because top is the first join, so the chain has 300 joins in all. Each new join
    // hangs on the left of the last one. The variable at moves down, while top keeps the whole
    // chain alive.
    for (int i = 1; i < 300; ++i) {
        ComPtr<IJoinTableSourceDescription> next = Join(nullptr, nullptr);
        ASSERT_EQ(S_OK, at->putref_LeftSourceDescription(Source(next)));
        at = next;
    }
    TestStream deep;
    EXPECT_EQ(TS_E_TOODEEP, SaveObject(top, deep, FALSE));
    // The limit has to hold also when the description's Save is called directly, without going
    // through SaveObject.
    EXPECT_EQ(TS_E_TOODEEP, QueryAs<IPersistStream>(top.get())->Save(deep, FALSE));

    ComPtr<IJoinTableSourceDescription> a = Join(nullptr, nullptr), b = Join(nullptr, nullptr);
    ASSERT_EQ(S_OK, a->putref_LeftSourceDescription(Source(b)));
    ASSERT_EQ(S_OK, b->putref_RightSourceDescription(Source(a)));
    TestStream circle;
    // Asks for the flag to be cleared with TRUE. The save fails, so the flag that the setters put
    // on the join has to stay, since nothing complete was stored.
    EXPECT_EQ(TS_E_TOODEEP, SaveObject(a, circle, TRUE));
    EXPECT_EQ(S_OK, IsDirty(a));
    // Opens the circle, as in the XML test. Otherwise both joins would stay alive after the test.
    ASSERT_EQ(S_OK, b->putref_RightSourceDescription(nullptr));
}

}  // namespace
}  // namespace grivex
