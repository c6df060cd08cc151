// StandaloneTableDescription: one table answering IStandaloneTableDescription
// and IMapTableDescription, the dirty flag, version answers, the stream at
// every document version (the versions that cannot hold it write only what
// Load reads back), legacy streams, refused and broken streams, and the XML
// with its time block and the Source cut.
#include <gtest/gtest.h>

#include <functional>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/layer_result_options.h"
#include "raw_slots.h"
#include "test_description.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Checks a table description against hand-built expectations: field snapshots for its state, byte
// strings for its streams and element lists for its XML. Two reference states carry most of the
// tests, a new table and a full one that differs from it in all fields. Loads mostly go into a
// table that is already full, so a value that the input lacks must be reset and cannot pass
// unnoticed as a leftover. The full table's setters, its expected fields and the stream pieces
// repeat the same values and have to be changed together.
class StandaloneTableDescriptionTest : public ModuleLockTest {
protected:
    // GoogleTest makes a new fixture for each test, so this object is built before the test body
    // runs and destroyed after it.
    TestDescriptionRegistration descriptions_;
};

using Table = IStandaloneTableDescription;
ComPtr<Table> NewTable() { return Create<Table>(CLSID_StandaloneTableDescription); }

// The kinds are flags that can be combined. They must include kTestSource here, because the result
// is queried for the source interface; a description without that kind is made with
// CreateTestDescription directly.
ComPtr<IMapServerSourceDescription> NewSource(LONG value, LONG kinds = kTestSource) {
    ComPtr<ITestDescription> d;
    EXPECT_EQ(S_OK, CreateTestDescription(value, kinds, &d));
    return QueryAs<IMapServerSourceDescription>(d.get());
}
// A table without a source still answers S_OK with a null pointer, which becomes -1 here.
LONG SourceValue(IUnknown* table) {
    ComPtr<IMapServerSourceDescription> source;
    EXPECT_EQ(S_OK, QueryAs<IDynamicMapTableDescription>(table)->get_Source(&source));
    return TestDescriptionValue(source.get());
}

struct Fields {
    LONG id;
    std::u16string expression, sourceId;
    VARIANT_BOOL useTime, cumulative;
    double offset;
    keloTimeUnits units;
    LONG source;  // the held source's value, -1 for none
};
// Reads the state through the public getters of the table, time and source interfaces. The
// snapshot starts zeroed, so a getter that fails leaves a defined value to compare.
Fields FieldsOf(Table* t) {
    Fields f{};
    EXPECT_EQ(S_OK, t->get_ID(&f.id));
    f.expression = TextOf(t, &IMapTableDescription::get_DefinitionExpression);
    f.sourceId = TextOf(t, &IMapTableDescription::get_SourceID);
    ComPtr<IMapTableTimeDescription> time = QueryAs<IMapTableTimeDescription>(t);
    EXPECT_EQ(S_OK, time->get_UseTime(&f.useTime));
    EXPECT_EQ(S_OK, time->get_TimeDataCumulative(&f.cumulative));
    EXPECT_EQ(S_OK, time->get_TimeOffset(&f.offset));
    EXPECT_EQ(S_OK, time->get_TimeOffsetUnits(&f.units));
    f.source = SourceValue(t);
    return f;
}
// Compares field by field so that a failure names the field. Exact comparison of the offset is
// fine, since 0.0 and 2.5 have exact binary forms.
void ExpectFields(Table* t, const Fields& want) {
    Fields f = FieldsOf(t);
    EXPECT_EQ(want.id, f.id);
    EXPECT_EQ(want.expression, f.expression);
    EXPECT_EQ(want.sourceId, f.sourceId);
    EXPECT_EQ(want.useTime, f.useTime);
    EXPECT_EQ(want.cumulative, f.cumulative);
    EXPECT_EQ(want.offset, f.offset);
    EXPECT_EQ(want.units, f.units);
    EXPECT_EQ(want.source, f.source);
}
const Fields kNew{-1, u"", u"", VARIANT_FALSE, VARIANT_FALSE, 0.0, keloTimeUnitsUnknown, -1};
// Differs from kNew in all eight fields, so both a value that was not read and one that was not
// reset show up. FullTable, Items2To4 and TimeItems must hold the same values.
const Fields kFull{7, u"POP > 10", u"src-1", VARIANT_TRUE, VARIANT_TRUE, 2.5, keloTimeUnitsDays, 42};

// The table comes back dirty, because it is filled through its setters. The tests of refused and
// broken streams rely on that when they check that the flag is still set.
ComPtr<Table> FullTable() {
    ComPtr<Table> t = NewTable();
    EXPECT_EQ(S_OK, t->put_ID(7));
    EXPECT_EQ(S_OK, t->put_DefinitionExpression(BString(u"POP > 10")));
    EXPECT_EQ(S_OK, t->put_SourceID(BString(u"src-1")));
    ComPtr<IMapTableTimeDescription> time = QueryAs<IMapTableTimeDescription>(t.get());
    EXPECT_EQ(S_OK, time->put_UseTime(VARIANT_TRUE));
    EXPECT_EQ(S_OK, time->put_TimeDataCumulative(VARIANT_TRUE));
    EXPECT_EQ(S_OK, time->put_TimeOffset(2.5));
    EXPECT_EQ(S_OK, time->put_TimeOffsetUnits(keloTimeUnitsDays));
    EXPECT_EQ(S_OK, QueryAs<IDynamicMapTableDescription>(t.get())->putref_Source(NewSource(42)));
    return t;
}

// Items 2 to 4, 5 to 8 and 10 of a full table.
Bytes Items2To4() { return I32(7) + Str(u"POP > 10") + Str(u"src-1"); }
// These come to 2 + 2 + 8 + 4 = 16 bytes, the booleans being 16-bit words.
Bytes TimeItems() { return I16(VARIANT_TRUE) + I16(VARIANT_TRUE) + F64(2.5) + I32(keloTimeUnitsDays); }

TEST_F(StandaloneTableDescriptionTest, OneTableForBothTableInterfacesAndTheVersionAnswers) {
    ComPtr<Table> t = NewTable();
    ExpectFields(t, kNew);
    EXPECT_EQ(S_FALSE, IsDirty(t));
    ComPtr<IMapTableDescription> map = QueryAs<IMapTableDescription>(t.get());
    ASSERT_TRUE(map);
    // Equal addresses mean that the query hands out the table interface's own base part and not a
    // second implementation with its own method table.
    EXPECT_EQ(static_cast<IMapTableDescription*>(t.get()), map.get());
    // The same six operations in the same slots.
    EXPECT_EQ(S_OK, CallSlot(map.get(), 4, LONG(12)));
    LONG id = 0;
    // IUnknown takes slots 0 to 2, so the six operations fill slots 3 to 8. The 12 written through
    // slot 4 of one pointer must come out of slot 3 of the other.
    EXPECT_EQ(S_OK, CallSlot(t.get(), 3, &id));
    EXPECT_EQ(12, id);
    EXPECT_EQ(S_OK, CallSlot(map.get(), 8, BString(u"s").get()));
    EXPECT_EQ(u"s", TextOf(t.get(), &IMapTableDescription::get_SourceID));
    for (const IID* iid : {&IID_IDynamicMapTableDescription, &IID_IMapTableTimeDescription, &IID_IXMLSerialize,
                           &IID_IPersistStream, &IID_IPersist, &IID_IDocumentVersionSupport, &IID_IXMLVersionSupport}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, t->QueryInterface(*iid, itf.out()));
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, t->QueryInterface(IID_IDocumentVersionSupportGEN, none.out()));
    EXPECT_EQ(E_NOINTERFACE, t->QueryInterface(IID_ILayerDescription, none.out()));

    ComPtr<IDocumentVersionSupport> support = QueryAs<IDocumentVersionSupport>(t.get());
    for (int v = 0; v <= 6; ++v) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never
        // written fails the comparison below.
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        // The border lies between 3, which is answered false, and 4, which is answered true.
        EXPECT_EQ(v >= 4 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
    }
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion10, nullptr));
    EXPECT_EQ(E_POINTER, support->ConvertToSupportedObject(keloOndrelVersion93, nullptr));
    // A marker that is never dereferenced. It is a plain pointer, since a ComPtr would try to
    // release it. The call succeeds and leaves it alone, so a caller cannot take S_OK as a sign
    // that an object was handed out.
    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersion93, &untouched));
    EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), untouched);
    BString ns;
    EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(t.get())->get_MinNamespaceSupported(&ns));
    // This answer does not stop the table from being written in an earlier namespace: the XML test
    // below writes it in the 93 one.
    EXPECT_EQ(std::u16string(c_xml_ns_kelo_10), std::u16string(ns.get()));
}

TEST_F(StandaloneTableDescriptionTest, EverySetterMarksTheObject) {
    using Setter = std::function<HRESULT(Table*)>;
    // Each entry stores the value that a new table already has. The flag must therefore be set by
    // the call itself, without comparing old and new values.
    const Setter setters[] = {
        [](Table* t) { return t->put_ID(-1); },
        [](Table* t) { return t->put_DefinitionExpression(nullptr); },
        [](Table* t) { return t->put_SourceID(nullptr); },
        [](Table* t) { return QueryAs<IDynamicMapTableDescription>(t)->putref_Source(nullptr); },
        [](Table* t) { return QueryAs<IMapTableTimeDescription>(t)->put_UseTime(VARIANT_FALSE); },
        [](Table* t) { return QueryAs<IMapTableTimeDescription>(t)->put_TimeDataCumulative(VARIANT_FALSE); },
        [](Table* t) { return QueryAs<IMapTableTimeDescription>(t)->put_TimeOffset(0.0); },
        [](Table* t) { return QueryAs<IMapTableTimeDescription>(t)->put_TimeOffsetUnits(keloTimeUnitsUnknown); },
    };
    // A fresh table for each setter, because the first one would leave the flag set for all that
    // follow.
    for (size_t i = 0; i < std::size(setters); ++i) {
        ComPtr<Table> t = NewTable();
        EXPECT_EQ(S_OK, setters[i](t.get())) << i;
        EXPECT_EQ(S_OK, IsDirty(t)) << i;
        // The null texts read back as empty strings and the null source as none, so the state is
        // still that of a new table.
        ExpectFields(t, kNew);
    }
    ComPtr<Table> t = NewTable();
    EXPECT_EQ(E_POINTER, t->get_ID(nullptr));
    EXPECT_EQ(E_POINTER, t->get_DefinitionExpression(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IDynamicMapTableDescription>(t.get())->get_Source(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IMapTableTimeDescription>(t.get())->get_TimeOffsetUnits(nullptr));
}

TEST_F(StandaloneTableDescriptionTest, StreamAtEveryDocumentVersion) {
    ComPtr<Table> t = FullTable();
    ComPtr<IMapServerSourceDescription> source;
    ASSERT_EQ(S_OK, QueryAs<IDynamicMapTableDescription>(t.get())->get_Source(&source));
    // Versions 0 to 3 write the word -1, followed by the id and the two texts. Load has to accept
    // that word, or a document saved at 9.3 could not be read back.
    const Bytes unsupported = I16(-1) + Items2To4();
    const Bytes at10 = I16(2) + Items2To4() + TimeItems();
    const Bytes at101 = I16(5) + Items2To4() + TimeItems() + Record(source);
    // Indexed by document version: 0 to 3 share the short form, 4 adds the time items, and 5 and 6
    // add the source record.
    const Bytes want[] = {unsupported, unsupported, unsupported, unsupported, at10, at101, at101};
    // What each version brings back: before 10 the id and texts alone.
    Fields early = kNew;
    early.id = kFull.id;
    early.expression = kFull.expression;
    early.sourceId = kFull.sourceId;
    Fields without = kFull;
    without.source = -1;
    const Fields back[] = {early, early, early, early, without, kFull, kFull};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(want[doc], Saved(t, doc));
        // Loading into a full table tests the reset. At version 0 the stream has no time items or
        // source, so the offset 2.5 must fall back to 0 and the source 42 to none.
        ComPtr<Table> loaded = FullTable();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(loaded, want[doc], &exact));
        EXPECT_TRUE(exact);
        ExpectFields(loaded, back[doc]);
        // The setters had marked this table, so a complete load has to clear the flag.
        EXPECT_EQ(S_FALSE, IsDirty(loaded));
        // Inside a holder the record is read back exactly.
        ComPtr<IUnknown> held = HeldRoundTrip(t, doc);
        ExpectFields(QueryAs<Table>(held.get()), back[doc]);
    }
    // A new table at 10: 2 + 4 + 4 + 4 + 2 + 2 + 8 + 4 bytes.
    EXPECT_EQ(30u, Saved(NewTable(), keloOndrelVersion10).size());
}

TEST_F(StandaloneTableDescriptionTest, SaveHandsOnItsClearDirtyArgument) {
    for (BOOL clear : {FALSE, TRUE}) {
        ComPtr<Table> t = FullTable();
        ComPtr<IMapServerSourceDescription> source;
        // The held source is fetched so that its own flag can be checked after the save.
        ASSERT_EQ(S_OK, QueryAs<IDynamicMapTableDescription>(t.get())->get_Source(&source));
        // The version matters: 10 writes no source record, so the argument could not reach the
        // source there.
        Saved(t, keloOndrelVersion101, clear);
        EXPECT_EQ(clear ? S_FALSE : S_OK, IsDirty(t));
        EXPECT_EQ(clear ? S_FALSE : S_OK, IsDirty(source.get()));
    }
}

TEST_F(StandaloneTableDescriptionTest, LegacyStreamsAreReadExactly) {
    ComPtr<ITestDescription> dropped;
    // Created with no kinds, for the places in old streams whose item is read and thrown away. Its
    // value 99 matches none of the expected sources.
    ASSERT_EQ(S_OK, CreateTestDescription(99, 0, &dropped));
    struct Case {
        const char* what;
        Bytes stream;
        LONG source;
    };
    // The version word alone tells Load which items follow. The expected sources 5, 8 and 9 differ
    // from the 42 that the table holds before the load, so a source kept by mistake is noticed.
    const Case cases[] = {
        {"word 1: items 2 to 4", I16(1) + Items2To4(), -1},
        {"word 2: no source", I16(2) + Items2To4() + TimeItems(), -1},
        {"word 3: a data-source description that is a source",
         I16(3) + Items2To4() + TimeItems() + Record(dropped.get()) +
             Record(NewSource(5, kTestDataSource | kTestSource).get()),
         5},
        {"word 4: the source between two dropped items",
         I16(4) + Items2To4() + TimeItems() + Record(dropped.get()) + Record(NewSource(8).get()) + Str(u"gone"), 8},
        {"word 5", I16(5) + Items2To4() + TimeItems() + Record(NewSource(9).get()), 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<Table> t = FullTable();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(t, c.stream, &exact));
        // Dropped items must still be consumed. If the text after the source in word 4 were left
        // unread, whatever follows this table in a larger stream would be read from the wrong
        // place.
        EXPECT_TRUE(exact);
        EXPECT_EQ(c.source, SourceValue(t.get()));
        EXPECT_EQ(7, FieldsOf(t).id);
    }
    // A data-source description of the old kind that is no source leaves
    // Source none.
    ComPtr<ITestDescription> oldOnly;
    // Made directly and not through NewSource, which would ask this object for an interface that
    // it lacks.
    ASSERT_EQ(S_OK, CreateTestDescription(3, kTestDataSource, &oldOnly));
    ComPtr<Table> t = FullTable();
    EXPECT_EQ(S_OK, LoadExactly(t, I16(3) + Items2To4() + TimeItems() + Record(dropped.get()) + Record(oldOnly.get())));
    // The load succeeds and the earlier source 42 is gone, so a record that does not fit counts as
    // no source and not as an error.
    EXPECT_EQ(-1, SourceValue(t.get()));
}

TEST_F(StandaloneTableDescriptionTest, NewerOrUnreadableVersionsChangeNothing) {
    // 6 is one above the highest word that Save writes. The rest follows the layout of word 5 with
    // a null source, which leaves the word as the reason for refusal.
    const Bytes newer = I16(6) + Items2To4() + TimeItems() + kNullRecord;
    // The other two streams end before the two-byte version word is complete, one empty and one
    // after a single byte.
    for (const Bytes& stream : {newer, Bytes{}, Bytes{0x02}}) {
        ComPtr<Table> t = FullTable();
        EXPECT_EQ(E_FAIL, LoadExactly(t, stream)) << stream.size();
        // The version is judged before any field is reset, so a refused load leaves both the
        // values and the dirty flag as they were.
        ExpectFields(t, kFull);
        EXPECT_EQ(S_OK, IsDirty(t));
    }
    // Cut short after the version word: the read's code, the object keeps
    // what it had read.
    Bytes full = Saved(FullTable(), keloOndrelVersion101);
    // With two bytes for the word and four for the id, a cut at 4 falls inside the id and a cut at
    // 12 inside the expression, which starts at byte 6. The last cut takes one byte off the source
    // record.
    for (size_t cut : {size_t(4), size_t(12), full.size() - 1}) {
        ComPtr<Table> t = FullTable();
        TestStream s;
        s.Raw(Bytes(full.begin(), full.begin() + long(cut)));
        s.Rewind();
        HRESULT hr = QueryAs<IPersistStream>(t.get())->Load(s);
        EXPECT_TRUE(FAILED(hr)) << cut;
        // E_FAIL stands for a version that was refused or could not be read. A later failure must
        // hand on the stream's own code, so that callers can tell the two apart.
        EXPECT_NE(E_FAIL, hr) << cut;
        // The flag set by the setters survives, since a load that stops midway must not make the
        // object look saved.
        EXPECT_EQ(S_OK, IsDirty(t));
    }
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(NewTable().get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(NewTable().get())->Save(nullptr, TRUE));
}

TEST_F(StandaloneTableDescriptionTest, XmlKeepsTheTimeBlockAndCutsTheSourceOnlyInTheTenNamespace) {
    ComPtr<Table> t = FullTable();
    // The order counts as well as the names, because the lists are compared element by element.
    const Names all = {u"ID",         u"DefinitionExpression", u"SourceID",        u"UseTime",
                       u"TimeDataCumulative", u"TimeOffset",   u"TimeOffsetUnits", u"Source"};
    Names withoutSource(all.begin(), all.end() - 1);
    EXPECT_EQ(all, ElementNames(WriteXml(t, c_xml_ns_kelo_101)));
    EXPECT_EQ(all, ElementNames(WriteXml(t, c_xml_ns_kelo)));
    // The cut applies to the 10 namespace alone and is no lower limit: 93 is older and still gets
    // the source. The stream differs here, as its early versions leave out the time items too.
    EXPECT_EQ(all, ElementNames(WriteXml(t, c_xml_ns_kelo_93)));
    EXPECT_EQ(withoutSource, ElementNames(WriteXml(t, c_xml_ns_kelo_10)));
    // A new table: the expression also when empty, no source id, the time
    // block with UseTime false.
    std::u16string fresh = WriteXml(NewTable(), c_xml_ns_kelo_101);
    EXPECT_EQ((Names{u"ID", u"DefinitionExpression", u"UseTime", u"TimeDataCumulative", u"TimeOffset",
                     u"TimeOffsetUnits"}),
              ElementNames(fresh));
    EXPECT_NE(std::u16string::npos, fresh.find(u"<UseTime>false</UseTime>"));
    EXPECT_NE(std::u16string::npos, fresh.find(u"<TimeOffsetUnits>keloTimeUnitsUnknown</TimeOffsetUnits>"));

    // Write, read, write: the same document; the reset leaves nothing over.
    std::u16string xml = WriteXml(t, c_xml_ns_kelo_101);
    // Reading starts from a full table, so the read must replace what is there.
    ComPtr<Table> back = FullTable();
    ASSERT_EQ(S_OK, DeserializeInto(back, xml));
    ExpectFields(back, kFull);
    EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_101));
    // A document without elements turns the full table into a new one. The fields are therefore
    // reset by the read itself and do not depend on which elements are present.
    ASSERT_EQ(S_OK, DeserializeInto(back, Document(u"StandaloneTableDescription", u"")));
    ExpectFields(back, kNew);
}

TEST_F(StandaloneTableDescriptionTest, XmlWordsAndObjectsThatCannotBeRead) {
    ComPtr<Table> t = FullTable();
    // An unknown unit word fails the whole read with its own code, unlike the unreadable source
    // below, which is tolerated.
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(t, Document(u"StandaloneTableDescription",
                                          u"<ID>3</ID><TimeOffsetUnits>keloTimeUnitsFortnights</TimeOffsetUnits>")));
    // A source that cannot be read is passed over; the reading goes on.
    ASSERT_EQ(S_OK, DeserializeInto(t, Document(u"StandaloneTableDescription",
                                                u"<ID>3</ID><Source xsi:type=\"typens:NoSuchClass\"/>")));
    EXPECT_EQ(3, FieldsOf(t).id);
    EXPECT_EQ(-1, SourceValue(t.get()));
    // A source that is not one leaves the field empty.
    ASSERT_EQ(S_OK,
              DeserializeInto(t, Document(u"StandaloneTableDescription",
                                          u"<Source xsi:type=\"typens:TestDescription\"><Kinds>2</Kinds></Source>")));
    EXPECT_EQ(-1, SourceValue(t.get()));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(t.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(t.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
