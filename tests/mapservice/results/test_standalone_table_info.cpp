// The standalone table information: its nine interfaces and their slots,
// its dirty rules (only setters touch the flag), the streams of every
// version up to 12 (-1, 9 and 12 written, older ones read exactly), the
// fields stored and written without domains, and its XML.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "../../framework/module_lock_test.h"
#include "field_fakes.h"
#include "mapservice/results/standalone_table_info.h"
#include "platform/wistane.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

ComPtr<IStandaloneTableInfoImpl> NewInfo() { return Create<IStandaloneTableInfoImpl>(CLSID_StandaloneTableInfo); }
// Hands back a raw pointer whose only reference is the one stored in keep, so the pointer stays
// valid only while the caller's keep is alive and not refilled. This lets a test chain a call on
// the result and then go on using keep, as the Full constructor does.
IMapTableInfoImpl* TableImpl(IUnknown* info, ComPtr<IMapTableInfoImpl>& keep) {
    keep = QueryAs<IMapTableInfoImpl>(info);
    return keep.get();
}
// Builds two relates that differ in every field, so a mix-up shows: id 1 is Owners with related
// table 11, id 2 is Permits with related table 12. The element order counts, because the saved
// bytes are compared with a record of this same collection.
ComPtr<IRelateInfos> TwoRelates() {
    ComPtr<IRelateInfos> relates = Create<IRelateInfos>(CLSID_RelateInfos);
    for (LONG id : {1, 2}) {
        ComPtr<IRelateInfoImpl> relate = Create<IRelateInfoImpl>(CLSID_RelateInfo);
        relate->put_Name(BString(id == 1 ? u"Owners" : u"Permits"));
        relate->put_RelationshipID(id);
        relate->put_RelatedTableID(10 + id);
        EXPECT_EQ(S_OK, relates->Add(QueryAs<IRelateInfo>(relate.get())));
    }
    return relates;
}
ComPtr<ITimeReference> Zone(const WCHAR* id) {
    ComPtr<ITimeReference> reference = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(S_OK, reference->put_TimeZoneID(BString(id)));
    return reference;
}
ComPtr<ITimeExtent> Span(DATE start, DATE end) {
    ComPtr<ITimeExtent> extent = Create<ITimeExtent>(CLSID_TimeExtent);
    EXPECT_EQ(S_OK, extent->SetExtent(start, end));
    return extent;
}

// Everything set, through the interfaces the service fills it with.
struct Full {
    // The parts are kept as members beside the object that holds them. The expected streams are
    // built from their records, and tests compare these pointers with what the getters return to
    // tell a kept object from a copy.
    ComPtr<IStandaloneTableInfoImpl> info = NewInfo();
    ComPtr<IFields> fields = FieldsWithDomain();
    ComPtr<IRelateInfos> relates = TwoRelates();
    ComPtr<ITimeReference> zone = Zone(u"UTC");
    ComPtr<ITimeExtent> span = Span(40000.0, 40100.0);
    Full() {
        // Several of these setters mark the object changed, so a Full starts out dirty. A test
        // that needs a clean object loads a Full's saved bytes into a new one instead.
        // DropFieldsDomain is left unset here, which is why the tail below carries a
        // VARIANT_FALSE.
        info->put_ID(6);
        info->put_Name(BString(u"Owners"));
        info->putref_Fields(fields);
        info->putref_RelateInfos(relates);
        info->put_SupportsTime(VARIANT_TRUE);
        info->put_StartTimeFieldName(BString(u"START"));
        info->put_EndTimeFieldName(BString(u"END"));
        info->put_TimeValueFormat(BString(u"yyyy"));
        info->put_TrackIDFieldName(BString(u"TRACK"));
        info->putref_TimeReference(zone);
        info->putref_FullTimeExtent(span);
        info->put_TimeInterval(2.5);
        info->put_TimeIntervalUnits(keloTimeUnitsDays);
        info->put_DisplayField(BString(u"NAME"));
        info->put_Description(BString(u"who owns what"));
        info->put_SupportsStatistics(VARIANT_TRUE);
        info->put_SupportsAdvancedQueries(VARIANT_TRUE);
        ComPtr<IMapTableInfoImpl> keep;
        TableImpl(info, keep)->put_HasAttachments(VARIANT_TRUE);
        keep->put_IDField(BString(u"OBJECTID"));
        keep->put_HasSubtype(VARIANT_TRUE);
    }
    // The rows of each block, as Save writes them at a document version.
    Bytes Head(SHORT version, LONG doc) const {
        // The version goes in unchecked, so the same helper serves the versions Save writes and
        // the older ones built by hand. The document version is passed on to the nested records
        // because their own bytes may depend on it.
        return I16(version) + I32(6) + Str(u"Owners") + Record(fields, doc) + Record(relates, doc);
    }
    Bytes Time(LONG doc) const {
        // Begins with SupportsTime, then the four texts, the two held objects, the interval and
        // its units. The order is part of the format: a changed order here would no longer match
        // what Save writes.
        return I16(VARIANT_TRUE) + Str(u"START") + Str(u"END") + Str(u"yyyy") + Str(u"TRACK") + Record(zone, doc) +
               Record(span, doc) + F64(2.5) + I32(keloTimeUnitsDays);
    }
    Bytes Tail9() const {
        // In order: IDField, DisplayField, Description, HasSubtype, the drop-domains flag and
        // HasAttachments. The middle flag is the only false one, so a swap with either neighbour
        // changes the bytes.
        return Str(u"OBJECTID") + Str(u"NAME") + Str(u"who owns what") + I16(VARIANT_TRUE) + I16(VARIANT_FALSE) +
               I16(VARIANT_TRUE);
    }
    Bytes Saved(LONG doc) const {
        // Picks the layout from the document version. Document 3 gives the head alone with version
        // -1; document 4 gives version 9 with head, time block and tail; document 5 gives version
        // 12, the same blocks followed by the statistics and advanced queries flags, both true.
        if (doc < 4) return Head(-1, doc);
        Bytes b = Head(doc == 4 ? 9 : 12, doc) + Time(doc) + Tail9();
        return doc == 4 ? b : b + I16(VARIANT_TRUE) + I16(VARIANT_TRUE);
    }
};

LONG IdOf(IUnknown* info) {
    LONG id = 0;
    EXPECT_EQ(S_OK, QueryAs<IStandaloneTableInfo>(info)->get_ID(&id));
    return id;
}
// Having no fields is not an error: the getter still answers S_OK and the returned pointer is
// null, so callers test the pointer itself.
ComPtr<IFields> FieldsOf(IUnknown* info) {
    ComPtr<IFields> fields;
    EXPECT_EQ(S_OK, QueryAs<IStandaloneTableInfo>(info)->get_Fields(&fields));
    return fields;
}
VARIANT_BOOL Flag(IUnknown* info, HRESULT (STDMETHODCALLTYPE IMapTableInfo2::*get)(VARIANT_BOOL*)) {
    // Seven is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that answers S_OK
    // without writing its result fails the caller's comparison instead of passing by luck.
    VARIANT_BOOL value = 7;
    EXPECT_EQ(S_OK, (QueryAs<IMapTableInfo2>(info).get()->*get)(&value));
    return value;
}
std::u16string TimeText(IUnknown* info, HRESULT (STDMETHODCALLTYPE IMapTableTimeInfo::*get)(BSTR*)) {
    // The temporary interface pointer lives until the end of the full expression, so the table
    // stays referenced while TextOf calls the getter through it.
    return TextOf(QueryAs<IMapTableTimeInfo>(info).get(), get);
}

class StandaloneTableInfoTest : public ModuleLockTest {
protected:
    void TearDown() override {
        // The test body's local pointers are already released when TearDown runs, so a fake still
        // alive here means some object kept or leaked a reference to it. The check comes before
        // the base class does its own teardown.
        EXPECT_EQ(0, FakeObjectsAlive());
        ModuleLockTest::TearDown();
    }
};

// ---------------------------------------------------------------- identity
TEST_F(StandaloneTableInfoTest, InterfacesAndTables) {
    ComPtr<IUnknown> info = Create<IUnknown>(CLSID_StandaloneTableInfo);
    for (const IID* iid : {&IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize, &IID_IDocumentVersionSupport,
                           &IID_IStandaloneTableInfo, &IID_IMapTableInfo, &IID_IMapTableInfo2,
                           &IID_IStandaloneTableInfoImpl, &IID_IMapTableTimeInfo, &IID_IMapTableInfoImpl,
                           &IID_IXMLVersionSupport}) {
        void* p = nullptr;
        EXPECT_EQ(S_OK, info->QueryInterface(*iid, &p)) << Guid(*iid).ToString().ToUtf8();
        // QueryInterface adds a reference on success, which has to be given back for each answer
        // or the object would outlive the test. The cast through IUnknown works for any of these
        // tables since each COM interface begins with the IUnknown slots.
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_FALSE(QueryAs<IDocumentVersionSupportGEN>(info.get()));
    // IMapTableInfo is answered with the IStandaloneTableInfo table.
    EXPECT_EQ(static_cast<void*>(QueryAs<IMapTableInfo>(info.get()).get()),
              static_cast<void*>(QueryAs<IStandaloneTableInfo>(info.get()).get()));
    // IMapTableInfo2 must have a table of its own, because its slot numbers mean other things:
    // slot 12 is the description in one and the statistics flag in the other.
    EXPECT_NE(static_cast<void*>(QueryAs<IMapTableInfo>(info.get()).get()),
              static_cast<void*>(QueryAs<IMapTableInfo2>(info.get()).get()));
    EXPECT_EQ(static_cast<void*>(QueryAs<IPersist>(info.get()).get()),
              static_cast<void*>(QueryAs<IPersistStream>(info.get()).get()));
    ExpectVersionAnswers<IDocumentVersionSupport>(info, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
    // The null argument is not examined: the answer is E_NOTIMPL, not the E_POINTER that the other
    // stream methods give for null.
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(nullptr));
}

// The slots callers know: put_DisplayField at 20 before get_DisplayField at
// 21, the statistics flags at 12 and 13 of IMapTableInfo2, the description
// at 12 of IStandaloneTableInfo, the pop-up type (always 0) at 8.
TEST_F(StandaloneTableInfoTest, Slots) {
    Full full;
    IStandaloneTableInfoImpl* impl = full.info.get();
    // CallSlot goes by position in the method table, so these calls catch a reordered declaration
    // that calls by name would still compile against. Slots 0 to 2 belong to IUnknown, which makes
    // 3 the first of an interface's own. The temporary BString lives until the call returns.
    EXPECT_EQ(S_OK, CallSlot(impl, 20, static_cast<BSTR>(BString(u"LABEL"))));
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, CallSlot(impl, 21, &text));
    EXPECT_EQ(u"LABEL", std::u16string(text));
    SysFreeString(text);
    // Slots 22 and 23 set the description and the statistics flag. Nothing is read back here; the
    // proof comes below, where other interfaces return D and VARIANT_FALSE for them.
    EXPECT_EQ(S_OK, CallSlot(impl, 22, static_cast<BSTR>(BString(u"D"))));
    EXPECT_EQ(S_OK, CallSlot(impl, 23, VARIANT_FALSE));
    EXPECT_EQ(S_OK, CallSlot(impl, 4, LONG(8)));
    LONG id = 0;
    // The id was 6 from Full and slot 4 has just been given 8, so reading 8 shows that slots 3 and
    // 4 are the getter and setter of the same value.
    EXPECT_EQ(S_OK, CallSlot(impl, 3, &id));
    EXPECT_EQ(8, id);

    ComPtr<IMapTableInfo2> second = QueryAs<IMapTableInfo2>(impl);
    VARIANT_BOOL flag = 7;
    EXPECT_EQ(S_OK, CallSlot(second.get(), 12, &flag));
    EXPECT_EQ(VARIANT_FALSE, flag);  // statistics, just cleared
    // Advanced queries is still true from Full while statistics was cleared, so the two
    // neighbouring slots give different answers and cannot be exchanged unnoticed.
    EXPECT_EQ(S_OK, CallSlot(second.get(), 13, &flag));
    EXPECT_EQ(VARIANT_TRUE, flag);  // advanced queries
    // The label set through slot 20 of the first interface is read through another one: both
    // tables work on one shared state. The returned string belongs to the caller, hence the
    // SysFreeString after each read.
    EXPECT_EQ(S_OK, CallSlot(second.get(), 9, &text));
    EXPECT_EQ(u"LABEL", std::u16string(text));
    SysFreeString(text);

    ComPtr<IMapTableInfo> first = QueryAs<IMapTableInfo>(impl);
    EXPECT_EQ(S_OK, CallSlot(first.get(), 12, &text));
    EXPECT_EQ(u"D", std::u16string(text));
    SysFreeString(text);
    LONG popup = 7;
    EXPECT_EQ(S_OK, CallSlot(first.get(), 8, &popup));
    EXPECT_EQ(0, popup);
    ComPtr<IMapTableInfoImpl> table;
    // The setter accepts the value with S_OK, yet the getter goes on answering 0. The variable
    // still holds 0 from the read before, so the second check shows only that no other value is
    // written.
    EXPECT_EQ(S_OK, TableImpl(impl, table)->put_HTMLPopupType(keloServerHTMLPopupTypeAsURL));
    EXPECT_EQ(S_OK, CallSlot(first.get(), 8, &popup));
    EXPECT_EQ(0, popup);
    EXPECT_EQ(E_POINTER, first->get_HTMLPopupType(nullptr));
    // IMapTableInfoImpl: 3 HasAttachments, 5 IDField, 6 HasSubtype, 7 DropFieldsDomain.
    EXPECT_EQ(S_OK, CallSlot(table.get(), 3, VARIANT_FALSE));
    EXPECT_EQ(S_OK, CallSlot(first.get(), 7, &flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(S_OK, CallSlot(table.get(), 5, static_cast<BSTR>(BString(u"FID"))));
    EXPECT_EQ(S_OK, CallSlot(first.get(), 10, &text));
    EXPECT_EQ(u"FID", std::u16string(text));
    SysFreeString(text);
}

TEST_F(StandaloneTableInfoTest, NewObject) {
    ComPtr<IUnknown> info = Create<IUnknown>(CLSID_StandaloneTableInfo);
    EXPECT_EQ(-1, IdOf(info));
    EXPECT_FALSE(FieldsOf(info));
    EXPECT_EQ(S_FALSE, IsDirty(info));
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapTableInfo2::get_SupportsStatistics));
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapTableInfo2::get_HasSubtype));
    ComPtr<IMapTableTimeInfo> time = QueryAs<IMapTableTimeInfo>(info.get());
    // Starts at -1 so that the 0.0 expected below has to come from the getter.
    double interval = -1;
    EXPECT_EQ(S_OK, time->get_TimeInterval(&interval));
    EXPECT_EQ(0.0, interval);
    EXPECT_EQ(E_POINTER, time->get_TimeReference(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IStandaloneTableInfo>(info.get())->get_Description(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Deserialize(nullptr));
    // Its XML: exactly the id, the name and SupportsTime.
    std::u16string xml = WriteXml(info);
    // The whole name list is compared, so an element written for an unset value, such as an empty
    // Description, would fail here.
    EXPECT_EQ((Names{u"ID", u"Name", u"SupportsTime"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<ID>-1</ID>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<SupportsTime>false</SupportsTime>"));
}

// ---------------------------------------------------------------- dirty
// The dirty setters mark it changed (putref_Fields also with the fields
// held); the others never do; nothing makes it clean again.
TEST_F(StandaloneTableInfoTest, DirtyRules) {
    using Setter = std::function<void(IStandaloneTableInfoImpl*, IMapTableInfoImpl*)>;
    // A setter receives both interfaces because the properties are split between them; each row
    // uses the one it needs. The text in what names the row in a failure.
    struct Case {
        const char* what;
        Setter set;
        bool dirties;
    };
    // A row's result must depend on the call alone, not on the value. That is why several dirtying
    // rows pass null or VARIANT_FALSE, and one passes back the very pointer the object holds: a
    // setter that skipped equal values would fail it.
    const Case cases[] = {
        {"ID", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_ID(-1); }, true},
        {"Name", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_Name(nullptr); }, true},
        {"Fields again", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->putref_Fields(FieldsOf(i)); }, true},
        {"no Fields", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->putref_Fields(nullptr); }, true},
        {"DisplayField", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_DisplayField(nullptr); }, true},
        {"Description", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_Description(nullptr); }, true},
        {"SupportsStatistics",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_SupportsStatistics(VARIANT_FALSE); }, true},
        {"SupportsAdvancedQueries",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_SupportsAdvancedQueries(VARIANT_FALSE); }, true},
        {"HasSubtype", [](IStandaloneTableInfoImpl*, IMapTableInfoImpl* t) { t->put_HasSubtype(VARIANT_FALSE); }, true},
        {"RelateInfos", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->putref_RelateInfos(TwoRelates()); },
         false},
        {"SupportsTime", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_SupportsTime(VARIANT_TRUE); },
         false},
        {"StartTimeFieldName",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_StartTimeFieldName(BString(u"S")); }, false},
        {"EndTimeFieldName",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_EndTimeFieldName(BString(u"E")); }, false},
        {"TimeValueFormat",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_TimeValueFormat(BString(u"F")); }, false},
        {"TrackIDFieldName",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_TrackIDFieldName(BString(u"T")); }, false},
        {"TimeReference", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->putref_TimeReference(Zone(u"CET")); },
         false},
        {"FullTimeExtent", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->putref_FullTimeExtent(Span(1, 2)); },
         false},
        {"TimeInterval", [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_TimeInterval(1.0); }, false},
        {"TimeIntervalUnits",
         [](IStandaloneTableInfoImpl* i, IMapTableInfoImpl*) { i->put_TimeIntervalUnits(keloTimeUnitsYears); }, false},
        {"HasAttachments", [](IStandaloneTableInfoImpl*, IMapTableInfoImpl* t) { t->put_HasAttachments(VARIANT_TRUE); },
         false},
        {"HTMLPopupType",
         [](IStandaloneTableInfoImpl*, IMapTableInfoImpl* t) { t->put_HTMLPopupType(keloServerHTMLPopupTypeAsURL); },
         false},
        {"IDField", [](IStandaloneTableInfoImpl*, IMapTableInfoImpl* t) { t->put_IDField(BString(u"I")); }, false},
        {"DropFieldsDomain",
         [](IStandaloneTableInfoImpl*, IMapTableInfoImpl* t) { t->put_DropFieldsDomain(VARIANT_TRUE); }, false},
    };
    // A clean object holding everything: a new one that loaded a stream
    // (Load never touches the flag).
    const Bytes stream = Full().Saved(5);
    // Each row gets a new object, because the flag cannot be cleared once set: with a shared one,
    // the first dirtying row would make every later answer S_OK.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IStandaloneTableInfoImpl> info = NewInfo();
        ASSERT_EQ(S_OK, LoadExactly(info, stream));
        // Without held fields, the row that hands the fields back would quietly pass null and
        // repeat the row for no fields.
        ASSERT_TRUE(FieldsOf(info));
        ASSERT_EQ(S_FALSE, IsDirty(info));
        ComPtr<IMapTableInfoImpl> table;
        c.set(info, TableImpl(info, table));
        // As in IPersistStream, S_OK means changed and S_FALSE means unchanged. Both are success
        // codes, so a test with SUCCEEDED could not tell them apart.
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(info));
    }
    // Nothing clears it: not Save (whatever it is told), not Load, not
    // Deserialize.
    Full full;
    ASSERT_EQ(S_OK, IsDirty(full.info));
    // TRUE asks Save to clear the flag, which an ordinary persistent object would do. This one
    // ignores the request, so both passes must leave it dirty.
    for (BOOL clear : {TRUE, FALSE}) {
        TestStream s;
        EXPECT_EQ(S_OK, Save(full.info, s, clear));
        EXPECT_EQ(S_OK, IsDirty(full.info));
    }
    EXPECT_EQ(S_OK, LoadExactly(full.info, full.Saved(5)));
    EXPECT_EQ(S_OK, IsDirty(full.info));
    EXPECT_EQ(S_OK, DeserializeInto(full.info, Document(u"StandaloneTableInfo", u"")));
    EXPECT_EQ(S_OK, IsDirty(full.info));
    // And a clean one stays clean through them.
    ComPtr<IStandaloneTableInfoImpl> clean = NewInfo();
    EXPECT_EQ(S_OK, LoadExactly(clean, full.Saved(5)));
    EXPECT_EQ(S_FALSE, IsDirty(clean));
}

// ---------------------------------------------------------------- streams
// -1 (id, name, fields, relates only) before 10.0, 9 at 10.0, 12 from 10.1
// on; a held object never shifts its holder's stream.
TEST_F(StandaloneTableInfoTest, StreamsAtEveryDocumentVersion) {
    Full full;
    // Documents 0 to 3 give stream version -1, 4 gives 9, and 5 and 6 give 12, so the loop crosses
    // both boundaries and goes one step beyond the last.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(full.Saved(doc), Saved(full.info, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(full.info, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(6, IdOf(loaded));
        // What the version holds comes back; the rest is the default.
        EXPECT_EQ(doc >= 4 ? u"START" : u"", TimeText(loaded, &IMapTableTimeInfo::get_StartTimeFieldName));
        // The two flags start at different documents: attachments is the last value of a version 9
        // stream, while statistics comes only with version 12. At document 4 the loaded object
        // therefore has attachments true and statistics false.
        EXPECT_EQ(doc >= 5 ? VARIANT_TRUE : VARIANT_FALSE, Flag(loaded, &IMapTableInfo2::get_SupportsStatistics));
        EXPECT_EQ(doc >= 4 ? VARIANT_TRUE : VARIANT_FALSE, Flag(loaded, &IMapTableInfo2::get_HasAttachments));
        // Saving the loaded object at the same document version gives the same bytes, even where
        // values were lost: what fell back to its default is exactly what that version does not
        // write.
        EXPECT_EQ(full.Saved(doc), Saved(loaded, doc));
    }
}

// Hand-built streams of the versions Save never writes are read exactly:
// the subtype block of versions 2 to 6 and the string array of 11 are read
// and dropped.
TEST_F(StandaloneTableInfoTest, OlderStreamsAreReadExactly) {
    Full full;
    const LONG doc = keloOndrelVersion101;
    ComPtr<IStringArray> strings = Create<IStringArray>(CLSID_StringArrayObject);
    strings->Add(BString(u"x"));
    ComPtr<ISubtypeInfos> subtypes = Create<ISubtypeInfos>(CLSID_SubtypeInfos);
    // Adds up the blocks by the version that brought them in, always in stream order. For v = 6
    // that is head, subtype block, time block, OBJECTID, NAME and the description; for v = 7 the
    // subtype block is gone and HasSubtype follows the description.
    auto stream = [&](SHORT v) {
        Bytes b = full.Head(v, doc);
        // The subtype block sits between the head and the time block, so a reader that failed to
        // consume it would take KIND for the start of the time values.
        if (v >= 2 && v <= 6) b = b + Str(u"KIND") + I32(3) + Record(subtypes);
        if (v >= 3) b = b + full.Time(doc);
        if (v >= 4) b = b + Str(u"OBJECTID");
        if (v >= 5) b = b + Str(u"NAME");
        if (v >= 6) b = b + Str(u"who owns what");
        if (v >= 7) b = b + I16(VARIANT_TRUE);
        if (v >= 8) b = b + I16(VARIANT_FALSE);
        if (v >= 9) b = b + I16(VARIANT_TRUE);
        // Statistics is true and advanced queries false here, unlike in Full where both are true,
        // so reading the pair in the wrong order shows.
        if (v >= 10) b = b + I16(VARIANT_TRUE) + I16(VARIANT_FALSE);
        if (v == 11) b = b + Record(strings);
        return b;
    };
    for (SHORT v : {SHORT(2), SHORT(3), SHORT(4), SHORT(6), SHORT(8), SHORT(9), SHORT(10), SHORT(11), SHORT(12)}) {
        SCOPED_TRACE(v);
        ComPtr<IStandaloneTableInfoImpl> info = NewInfo();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(info, stream(v), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(6, IdOf(info));
        // TRACK is the last of the four time texts. Getting it back shows that the texts before it
        // were read in step, and version 2 leaves it empty because the time block starts with 3.
        EXPECT_EQ(v >= 3 ? u"TRACK" : u"", TimeText(info, &IMapTableTimeInfo::get_TrackIDFieldName));
        EXPECT_EQ(v >= 6 ? u"who owns what" : u"",
                  TextOf(QueryAs<IStandaloneTableInfo>(info.get()).get(), &IStandaloneTableInfo::get_Description));
        // The flag comes only from its own value in version 7 and later. A version 6 stream holds
        // a subtype block with KIND, and the loaded object still answers VARIANT_FALSE.
        EXPECT_EQ(v >= 7 ? VARIANT_TRUE : VARIANT_FALSE, Flag(info, &IMapTableInfo2::get_HasSubtype));
        EXPECT_EQ(v >= 10 ? VARIANT_TRUE : VARIANT_FALSE, Flag(info, &IMapTableInfo2::get_SupportsStatistics));
        // False for each version in the list, but for two reasons: below 10 it is the default,
        // from 10 on it is the value the stream holds.
        EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapTableInfo2::get_SupportsAdvancedQueries));
    }
    // A version 9 stream holds no statistics flags: both stay false.
    ComPtr<IStandaloneTableInfoImpl> nine = NewInfo();
    ASSERT_EQ(S_OK, LoadExactly(nine, full.Saved(4)));
    EXPECT_EQ(VARIANT_FALSE, Flag(nine, &IMapTableInfo2::get_SupportsStatistics));
    // Uses the version 12 stream, which has each block Save can write, so the cuts fall within the
    // head, the time block and the tail alike.
    ExpectEveryPrefixRefused(CLSID_StandaloneTableInfo, full.Saved(5));
}

// A newer stream is refused before anything changes; Load resets the
// members it reads but keeps the time members, which a -1 stream does not
// hold.
TEST_F(StandaloneTableInfoTest, LoadResetsButKeepsTheTimeMembers) {
    Full full;
    Bytes newer = full.Saved(5);
    // The version is a little-endian 16-bit value, so changing its low byte turns 12 into 13 and
    // leaves the rest a well-formed stream. The refusal can then only come from the version
    // number.
    newer[0] = 13;
    EXPECT_EQ(E_FAIL, LoadExactly(full.info, newer));
    EXPECT_EQ(6, IdOf(full.info));
    EXPECT_EQ(u"NAME", TextOf(full.info.get(), &IStandaloneTableInfoImpl::get_DisplayField));

    // A complete version -1 stream: id 2, name T, and null records in the places of fields and
    // relates. It is loaded into a filled object, so whatever is empty afterwards was reset by the
    // load.
    const Bytes minus = I16(-1) + I32(2) + Str(u"T") + kNullRecord + kNullRecord;
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(full.info, minus, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(2, IdOf(full.info));
    EXPECT_FALSE(FieldsOf(full.info));
    // The stream has no display field or attachments flag, so these two going back to their
    // defaults is Load's own reset. Fields and relates go to null because their records are null.
    EXPECT_EQ(u"", TextOf(full.info.get(), &IStandaloneTableInfoImpl::get_DisplayField));
    EXPECT_EQ(VARIANT_FALSE, Flag(full.info, &IMapTableInfo2::get_HasAttachments));
    ComPtr<IRelateInfos> relates;
    EXPECT_EQ(S_OK, full.info->get_RelateInfos(&relates));
    EXPECT_FALSE(relates);
    // The time members stay.
    EXPECT_EQ(u"START", TimeText(full.info, &IMapTableTimeInfo::get_StartTimeFieldName));
    ComPtr<ITimeExtent> span;
    EXPECT_EQ(S_OK, QueryAs<IMapTableTimeInfo>(full.info.get())->get_FullTimeExtent(&span));
    // Compares pointers, not values: the object must still hold the very extent it was given.
    EXPECT_EQ(full.span.get(), span.get());
}

// ---------------------------------------------------------------- fields without domains
TEST_F(StandaloneTableInfoTest, DropFieldsDomainStoresAndWritesACopy) {
    Full full;
    ComPtr<IMapTableInfoImpl> table;
    ASSERT_EQ(S_OK, TableImpl(full.info, table)->put_DropFieldsDomain(VARIANT_TRUE));
    ComPtr<IFields> bare;
    // The expected copy is made from the same fields with the same helper, so its record can be
    // searched for inside the saved bytes without working out an offset.
    ASSERT_EQ(S_OK, DropFieldsDomain(full.fields, &bare));
    Bytes saved = Saved(full.info, 5);
    Bytes record = Record(bare);
    EXPECT_NE(saved.end(), std::search(saved.begin(), saved.end(), record.begin(), record.end()));
    // The loaded fields have no domains left to drop, so the comparison of saved bytes below turns
    // on the flag: if it came back false, that one value in the tail would differ.
    ComPtr<IUnknown> loaded = HeldRoundTrip(full.info, 5);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(HasDomain(FieldsOf(loaded), 0));
    // The loaded object has the flag (stream version 8 and later).
    EXPECT_EQ(saved, Saved(loaded, 5));

    std::u16string xml = WriteXml(full.info);
    EXPECT_EQ(std::u16string::npos, xml.find(u"CodedValueDomain"));
    // Guards the check before it: a missing domain proves nothing if the fields were not written
    // at all, and SURFACE shows that they were.
    EXPECT_NE(std::u16string::npos, xml.find(u"SURFACE"));
    // The held fields keep their domains.
    EXPECT_EQ(full.fields.get(), FieldsOf(full.info).get());
    EXPECT_TRUE(HasDomain(FieldsOf(full.info), 0));
    // With the flag off, the same object writes the domain again, so its absence above was due to
    // the flag and not to the fields.
    table->put_DropFieldsDomain(VARIANT_FALSE);
    EXPECT_NE(std::u16string::npos, WriteXml(full.info).find(u"CodedValueDomain"));
}

// A copy that cannot be made is answered with the helper's failure and
// nothing more is written; with no fields held nothing is copied.
TEST_F(StandaloneTableInfoTest, DropFieldsDomainFailureEndsTheWrite) {
    // What a new object writes before its fields: version 12, id -1 and an empty name. The stream
    // must end right there when the copy fails.
    const Bytes head = I16(12) + I32(-1) + Str(u"");
    for (HRESULT answer : {S_OK, E_ACCESSDENIED}) {
        ComPtr<IStandaloneTableInfoImpl> info = NewInfo();
        ComPtr<IFields> foreign;
        // Attach takes over the reference the new object starts with. Assigning the raw pointer
        // would add a second one that nobody releases, and the count of living fakes in TearDown
        // would fail.
        foreign.Attach(new ForeignFields(answer));
        info->putref_Fields(foreign);
        ComPtr<IMapTableInfoImpl> table;
        TableImpl(info, table)->put_DropFieldsDomain(VARIANT_TRUE);
        // The two rows fail in different ways. A fake that answers S_OK still ends in
        // E_NOINTERFACE, while one that answers E_ACCESSDENIED has that code passed through
        // unchanged to both Save and the XML writer.
        HRESULT expected = answer == S_OK ? E_NOINTERFACE : answer;
        TestStream s(keloOndrelVersion101);
        EXPECT_EQ(expected, Save(info, s, TRUE));
        EXPECT_EQ(head, s.bytes());
        BString xml;
        EXPECT_EQ(expected, XmlWriteObject(info, nullptr, c_xml_ns_kelo_101, &xml));
        // The failed writes leave the held fields as they were, so the caller can turn the flag
        // off and try again with the same object.
        EXPECT_EQ(foreign.get(), FieldsOf(info).get());
    }
    ComPtr<IStandaloneTableInfoImpl> empty = NewInfo();
    ComPtr<IMapTableInfoImpl> table;
    TableImpl(empty, table)->put_DropFieldsDomain(VARIANT_TRUE);
    Bytes saved = Saved(empty, 5);
    // The 40 bytes after the head are the two null records for fields and relates, 20 bytes each.
    // Dropping domains with no fields held thus writes an ordinary null record and does not fail.
    EXPECT_EQ(head + kNullRecord + kNullRecord, Bytes(saved.begin(), saved.begin() + long(head.size() + 40)));
    EXPECT_EQ((Names{u"ID", u"Name", u"SupportsTime"}), ElementNames(WriteXml(empty)));
}

// ---------------------------------------------------------------- XML
TEST_F(StandaloneTableInfoTest, XmlElementsInOrder) {
    Full full;
    // The list is compared in order and in full, so it fixes the sequence as well as the set. The
    // drop-domains flag and the pop-up type do not appear in it.
    const Names all = {u"ID",           u"Name",
                       u"Fields",       u"RelateInfos",
                       u"SupportsTime", u"StartTimeFieldName",
                       u"EndTimeFieldName", u"TimeValueFormat",
                       u"TrackIDFieldName", u"TimeReference",
                       u"FullTimeExtent", u"TimeInterval",
                       u"TimeIntervalUnits", u"HasAttachments",
                       u"IDField",      u"DisplayField",
                       u"Description",  u"HasSubtype",
                       u"SupportsStatistics", u"SupportsAdvancedQueries"};
    // No namespace gates: every namespace gets what the values give.
    for (const WCHAR* ns : {c_xml_ns_kelo_10, c_xml_ns_kelo_93, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(full.info, ns);
        EXPECT_EQ(all, ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"<TimeIntervalUnits>keloTimeUnitsDays</TimeIntervalUnits>"));
    }
    // The time texts do not wait for SupportsTime; the units wait for an
    // interval.
    full.info->put_SupportsTime(VARIANT_FALSE);
    // An interval of 0.0 counts as not set: the element is left out, and the units go with it
    // although they still hold days.
    full.info->put_TimeInterval(0.0);
    Names names = ElementNames(WriteXml(full.info));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), u"StartTimeFieldName"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), u"TimeInterval"));
    EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), u"TimeIntervalUnits"));
}

TEST_F(StandaloneTableInfoTest, XmlRoundTrips) {
    Full full;
    // The comparison at the end can cover the whole stream because Full leaves the drop-domains
    // flag false, the same as a new object. With the flag set, the copy would differ.
    ComPtr<IStandaloneTableInfo> copy = XmlCopy<IStandaloneTableInfo>(full.info, u"StandaloneTableInfo");
    ASSERT_TRUE(copy);
    EXPECT_EQ(6, IdOf(copy));
    ComPtr<IRelateInfos> relates;
    EXPECT_EQ(S_OK, copy->get_RelateInfos(&relates));
    ASSERT_TRUE(relates);
    LONG count = 0;
    relates->get_Count(&count);
    EXPECT_EQ(2, count);
    keloTimeUnits units = keloTimeUnitsUnknown;
    QueryAs<IMapTableTimeInfo>(copy.get())->get_TimeIntervalUnits(&units);
    EXPECT_EQ(keloTimeUnitsDays, units);
    // The copy stores what the original stores, but for the domains flag,
    // which is not in the XML.
    EXPECT_EQ(Saved(full.info, 5), Saved(copy, 5));
}

// Deserialize resets the time members too, never the relates or the domains
// flag; three elements of older documents are read and dropped; an unknown
// unit word is 0x80043066 with the members read before it kept.
TEST_F(StandaloneTableInfoTest, DeserializeResetsAndReadsOldElements) {
    Full full;
    ComPtr<IMapTableInfoImpl> table;
    // Set beforehand so that its survival can be seen later, once fields are given again. It has
    // no getter in use here and is not an XML element, so the written XML is the evidence.
    TableImpl(full.info, table)->put_DropFieldsDomain(VARIANT_TRUE);
    const std::u16string old =
        u"<ID>4</ID><SubtypeFieldName>KIND</SubtypeFieldName><DefaultSubtypeCode>2</DefaultSubtypeCode>"
        u"<SubtypeInfos xsi:type=\"typens:ArrayOfSubtypeInfo\"><SubtypeInfo xsi:type=\"typens:SubtypeInfo\">"
        u"<SubtypeCode>2</SubtypeCode><SubtypeName>Paved</SubtypeName></SubtypeInfo></SubtypeInfos>"
        u"<Unknown>ignored</Unknown>";
    // The document gives only the id besides elements that are dropped, so each other value
    // checked below shows what Deserialize itself resets or keeps. An unknown element is skipped
    // without an error.
    EXPECT_EQ(S_OK, DeserializeInto(full.info, Document(u"StandaloneTableInfo", old)));
    EXPECT_EQ(4, IdOf(full.info));
    EXPECT_EQ(u"", TimeText(full.info, &IMapTableTimeInfo::get_StartTimeFieldName));
    ComPtr<ITimeExtent> span;
    QueryAs<IMapTableTimeInfo>(full.info.get())->get_FullTimeExtent(&span);
    EXPECT_FALSE(span);
    double interval = -1;
    QueryAs<IMapTableTimeInfo>(full.info.get())->get_TimeInterval(&interval);
    EXPECT_EQ(0.0, interval);
    EXPECT_FALSE(FieldsOf(full.info));
    ComPtr<IRelateInfos> relates;
    full.info->get_RelateInfos(&relates);
    // The pointer is compared, so the relates are the same object as before, unlike Load, which
    // replaces them with what the stream holds.
    EXPECT_EQ(full.relates.get(), relates.get());
    // The domains flag stayed: fields given again are written without them.
    full.info->putref_Fields(full.fields);
    EXPECT_EQ(std::u16string::npos, WriteXml(full.info).find(u"CodedValueDomain"));

    // Elements are taken in document order and nothing is rolled back. The id 5 and the interval 3
    // are stored, the unit word then ends the read, and IDField after it is never reached.
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(full.info, Document(u"StandaloneTableInfo",
                                                  u"<ID>5</ID><TimeInterval>3</TimeInterval>"
                                                  u"<TimeIntervalUnits>keloTimeUnitsFortnights</TimeIntervalUnits>"
                                                  u"<IDField>late</IDField>")));
    EXPECT_EQ(5, IdOf(full.info));
    QueryAs<IMapTableTimeInfo>(full.info.get())->get_TimeInterval(&interval);
    EXPECT_EQ(3.0, interval);
    // Empty because the reset had cleared it and the element holding late comes after the failing
    // one. After a failure the object is therefore a mix of new values and defaults, not its
    // former state.
    EXPECT_EQ(u"", TextOf(QueryAs<IStandaloneTableInfo>(full.info.get()).get(), &IStandaloneTableInfo::get_IDField));
}

}  // namespace
}  // namespace grivex
