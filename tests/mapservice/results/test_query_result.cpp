// The query result: its interfaces, the byte array it owns, the one stream
// layout at every document version (also as a held object), hostile counts
// and arrays, and its XML with an untyped object.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/module_lock_test.h"
#include "../../platform/tessum/tessum_test_util.h"
#include "mapservice/results/find_result.h"
#include "mapservice/results/query_result.h"
#include "platform/geometry.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class QueryResultTest : public ModuleLockTest {};

// An object of the object model to hold: an envelope, as its IUnknown.
ComPtr<IUnknown> Shape(double xmin, double ymin, double xmax, double ymax) {
    return QueryAs<IUnknown>(Envelope(xmin, ymin, xmax, ymax).get());
}

// What get_MimeData hands out, destroyed after reading; held tells whether
// an array came out at all.
Bytes DataOf(IUnknown* result, bool* held = nullptr) {
    SAFEARRAY* copy = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(S_OK, QueryAs<IQueryResult>(result)->get_MimeData(&copy));
    if (held) *held = copy != nullptr;
    Bytes bytes = ContentsOf(copy);
    if (copy) SafeArrayDestroy(copy);
    return bytes;
}
ComPtr<IUnknown> ObjectOf(IUnknown* result) {
    ComPtr<IUnknown> object;
    EXPECT_EQ(S_OK, QueryAs<IQueryResult>(result)->get_Object(&object));
    return object;
}
ComPtr<IQueryResultEdit> Full(IUnknown* object) {
    ComPtr<IQueryResultEdit> result = Create<IQueryResultEdit>(CLSID_QueryResult);
    EXPECT_EQ(S_OK, result->put_MimeData(NewBytes({1, 2, 3})));
    EXPECT_EQ(S_OK, result->put_URL(BString(u"http://host/q.json")));
    EXPECT_EQ(S_OK, result->putref_Object(object));
    return result;
}
Bytes FullBytes(IUnknown* object, LONG documentVersion = keloOndrelVersionCurrent) {
    return I16(1) + I32(3) + Bytes{1, 2, 3} + Str(u"http://host/q.json") + Record(object, documentVersion);
}

// ---------------------------------------------------------------- identity
TEST_F(QueryResultTest, InterfacesAndVersionAnswers) {
    ComPtr<IUnknown> result = Create<IUnknown>(CLSID_QueryResult);
    for (const IID* iid : {&IID_IQueryResult, &IID_IQueryResultEdit, &IID_IXMLSerialize, &IID_IPersistStream,
                           &IID_IPersist, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN}) {
        void* p = nullptr;
        EXPECT_EQ(S_OK, result->QueryInterface(*iid, &p)) << Guid(*iid).ToString().ToUtf8();
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(result.get()));
    EXPECT_EQ(static_cast<void*>(QueryAs<IPersist>(result.get()).get()),
              static_cast<void*>(QueryAs<IPersistStream>(result.get()).get()));
    // From 9.3 on; offering no converted object writes nothing, not even to
    // a null out-pointer.
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(result, keloOndrelVersion93, c_xml_ns_kelo_93, S_OK);
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersist>(result.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_QueryResult, clsid);
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(result.get())->GetSizeMax(nullptr));
}

// The operations sit in the slots callers know them by.
TEST_F(QueryResultTest, Slots) {
    ComPtr<IQueryResultEdit> edit = Create<IQueryResultEdit>(CLSID_QueryResult);
    EXPECT_EQ(S_OK, CallSlot(edit.get(), 3, NewBytes({4})));
    EXPECT_EQ(S_OK, CallSlot(edit.get(), 4, static_cast<BSTR>(BString(u"u"))));
    ComPtr<IUnknown> object = Shape(0, 0, 1, 1);
    EXPECT_EQ(S_OK, CallSlot(edit.get(), 5, object.get()));
    ComPtr<IQueryResult> read = QueryAs<IQueryResult>(edit.get());
    SAFEARRAY* data = nullptr;
    EXPECT_EQ(S_OK, CallSlot(read.get(), 3, &data));
    EXPECT_EQ(Bytes{4}, ContentsOf(data));
    SafeArrayDestroy(data);
    BSTR url = nullptr;
    EXPECT_EQ(S_OK, CallSlot(read.get(), 4, &url));
    EXPECT_EQ(u"u", std::u16string(url));
    SysFreeString(url);
    IUnknown* got = nullptr;
    EXPECT_EQ(S_OK, CallSlot(read.get(), 5, &got));
    EXPECT_EQ(object.get(), got);
    got->Release();
}

// ---------------------------------------------------------------- values
TEST_F(QueryResultTest, NewObjectAndNullPointers) {
    ComPtr<IQueryResult> result = Create<IQueryResult>(CLSID_QueryResult);
    bool held = true;
    EXPECT_EQ(Bytes{}, DataOf(result, &held));
    EXPECT_FALSE(held);
    EXPECT_EQ(u"", TextOf(result.get(), &IQueryResult::get_URL));
    EXPECT_FALSE(ObjectOf(result));
    EXPECT_EQ(S_FALSE, IsDirty(result));
    EXPECT_EQ(E_POINTER, result->get_MimeData(nullptr));
    EXPECT_EQ(E_POINTER, result->get_URL(nullptr));
    EXPECT_EQ(E_POINTER, result->get_Object(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IQueryResultEdit>(result.get())->putref_Object(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(result.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(result.get())->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(result.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(result.get())->Deserialize(nullptr));
    // A new object saves the version, no bytes, an empty URL, no object.
    EXPECT_EQ(I16(1) + I32(0) + Str(u"") + kNullRecord, Saved(result, keloOndrelVersion101));
}

// The object owns the one array it holds; every get hands out a copy.
TEST_F(QueryResultTest, MimeDataOwnership) {
    ComPtr<IQueryResultEdit> edit = Create<IQueryResultEdit>(CLSID_QueryResult);
    SAFEARRAY* first = NewBytes({1, 2});
    EXPECT_EQ(S_OK, edit->put_MimeData(first));
    EXPECT_EQ(S_OK, IsDirty(edit));

    ComPtr<IQueryResult> read = QueryAs<IQueryResult>(edit.get());
    SAFEARRAY* a = nullptr;
    SAFEARRAY* b = nullptr;
    EXPECT_EQ(S_OK, read->get_MimeData(&a));
    EXPECT_EQ(S_OK, read->get_MimeData(&b));
    EXPECT_NE(a, b);
    EXPECT_NE(first, a);
    EXPECT_EQ((Bytes{1, 2}), ContentsOf(a));
    EXPECT_EQ((Bytes{1, 2}), ContentsOf(b));
    SafeArrayDestroy(a);
    SafeArrayDestroy(b);

    // The held array again is kept: a destroyed one would be read after
    // free (the sanitizer build sees it).
    EXPECT_EQ(S_OK, edit->put_MimeData(first));
    EXPECT_EQ(S_OK, IsDirty(edit));
    EXPECT_EQ((Bytes{1, 2}), DataOf(read));

    // A second array destroys the first; null empties.
    EXPECT_EQ(S_OK, edit->put_MimeData(NewBytes({3})));
    EXPECT_EQ((Bytes{3}), DataOf(read));
    EXPECT_EQ(S_OK, edit->put_MimeData(nullptr));
    bool held = true;
    DataOf(read, &held);
    EXPECT_FALSE(held);
    EXPECT_EQ(S_OK, edit->put_MimeData(NewBytes({4, 4})));  // destroyed with the object
}

// Arrays that Save could not store whole are refused and stay the
// caller's; what was held before stays held.
TEST_F(QueryResultTest, OnlyOneDimensionalByteArraysAreTaken) {
    ComPtr<IQueryResultEdit> edit = Create<IQueryResultEdit>(CLSID_QueryResult);
    EXPECT_EQ(S_OK, edit->put_MimeData(NewBytes({7, 8})));
    TestStream s;
    ASSERT_EQ(S_OK, Save(edit, s));
    edit->put_URL(nullptr);
    ASSERT_EQ(S_OK, IsDirty(edit));  // Save leaves the flag

    SAFEARRAYBOUND square[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* refused[] = {
        SafeArrayCreateVector(VT_I4, 0, 3),
        SafeArrayCreateVector(VT_R8, 0, 1),
        SafeArrayCreate(VT_UI1, 2, square),
        SafeArrayCreateVector(VT_BSTR, 0, 2),
    };
    for (SAFEARRAY* array : refused) {
        ASSERT_TRUE(array);
        EXPECT_EQ(E_INVALIDARG, edit->put_MimeData(array));
        EXPECT_EQ(S_OK, SafeArrayDestroy(array));  // still the caller's: no double free
    }
    EXPECT_EQ((Bytes{7, 8}), DataOf(edit));
    // Signed bytes are bytes too.
    SAFEARRAY* signedBytes = SafeArrayCreateVector(VT_I1, 0, 2);
    EXPECT_EQ(S_OK, edit->put_MimeData(signedBytes));
    EXPECT_EQ((Bytes{0, 0}), DataOf(edit));
}

TEST_F(QueryResultTest, ObjectAndDirtyRules) {
    ComPtr<IQueryResultEdit> edit = Create<IQueryResultEdit>(CLSID_QueryResult);
    ComPtr<IUnknown> a = Shape(0, 0, 1, 1), b = Shape(0, 0, 2, 2);
    EXPECT_EQ(S_OK, edit->putref_Object(a));
    EXPECT_EQ(S_OK, edit->putref_Object(a));
    EXPECT_EQ(S_FALSE, IsDirty(edit));  // the object never marks the result changed
    EXPECT_EQ(a.get(), ObjectOf(edit).get());
    EXPECT_EQ(S_OK, edit->putref_Object(b));
    EXPECT_EQ(b.get(), ObjectOf(edit).get());
    EXPECT_EQ(E_POINTER, edit->putref_Object(nullptr));
    EXPECT_EQ(b.get(), ObjectOf(edit).get());

    EXPECT_EQ(S_OK, edit->put_URL(BString(u"x")));
    EXPECT_EQ(S_OK, IsDirty(edit));
    // Save leaves the flag whatever it is told; Deserialize leaves it too;
    // only Load clears it.
    for (BOOL clear : {TRUE, FALSE}) {
        TestStream s;
        EXPECT_EQ(S_OK, Save(edit, s, clear));
        EXPECT_EQ(S_OK, IsDirty(edit));
    }
    EXPECT_EQ(S_OK, DeserializeInto(edit, Document(u"QueryResult", u"")));
    EXPECT_EQ(S_OK, IsDirty(edit));
    EXPECT_EQ(S_OK, LoadExactly(edit, I16(1) + I32(0) + Str(u"") + kNullRecord));
    EXPECT_EQ(S_FALSE, IsDirty(edit));
}

// ---------------------------------------------------------------- streams
// Version 1 at every document version, also before the class's own (the
// version answers refuse those): what is written always reads back, and a
// held result never shifts its holder's stream.
TEST_F(QueryResultTest, StreamsAtEveryDocumentVersion) {
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        ComPtr<IUnknown> envelope = Shape(1, 2, 3, 4);
        ComPtr<IQueryResultEdit> result = Full(envelope);
        EXPECT_EQ(FullBytes(envelope, doc), Saved(result, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(result, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ((Bytes{1, 2, 3}), DataOf(loaded));
        EXPECT_EQ(u"http://host/q.json", TextOf(QueryAs<IQueryResult>(loaded.get()).get(), &IQueryResult::get_URL));
        EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), CoordsOf(QueryAs<IEnvelope>(ObjectOf(loaded).get()).get()));
    }
}

TEST_F(QueryResultTest, LoadReplacesEverything) {
    ComPtr<IQueryResultEdit> result = Full(Envelope(1, 2, 3, 4));
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(result, I16(1) + I32(0) + Str(u"v") + kNullRecord, &exact));
    EXPECT_TRUE(exact);
    bool held = true;
    DataOf(result, &held);
    EXPECT_FALSE(held);  // a count of 0 leaves no array, whatever was held
    EXPECT_EQ(u"v", TextOf(QueryAs<IQueryResult>(result.get()).get(), &IQueryResult::get_URL));
    EXPECT_FALSE(ObjectOf(result));
}

// A newer stream is refused before anything changes; failures later leave
// no bytes (the URL's failure is E_FAIL, the object's its own code).
TEST_F(QueryResultTest, RefusedAndFailingStreams) {
    ComPtr<IUnknown> envelope = Shape(1, 2, 3, 4);
    const std::u16string url = u"http://host/q.json";
    struct Case {
        const char* what;
        Bytes bytes;  // the 2-byte sentinel follows
        HRESULT expected;
        Bytes data;            // the bytes held afterwards
        std::u16string url;    // the URL held afterwards
        bool objectKept;
    };
    const Case cases[] = {
        {"version 2", I16(2) + I32(0) + Str(u"") + kNullRecord, E_FAIL, {1, 2, 3}, url, true},
        {"bytes cut", I16(1) + I32(6) + Bytes{1, 2}, STG_E_READFAULT, {}, url, true},
        {"URL cut", I16(1) + I32(1) + Bytes{9} + Bytes{3, 0}, E_FAIL, {9}, url, true},
        {"object cut", I16(1) + I32(0) + Str(u"v") + Bytes(10, 0), STG_E_READFAULT, {}, u"v", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IQueryResultEdit> result = Full(envelope);
        EXPECT_EQ(c.expected, LoadExactly(result, c.bytes));
        EXPECT_EQ(c.data, DataOf(result));
        EXPECT_EQ(c.url, TextOf(QueryAs<IQueryResult>(result.get()).get(), &IQueryResult::get_URL));
        EXPECT_EQ(c.objectKept, ObjectOf(result).get() == envelope.get());
        EXPECT_EQ(c.objectKept, bool(ObjectOf(result)));
    }
    ExpectEveryPrefixRefused(CLSID_QueryResult, FullBytes(envelope));
}

// A count the stream cannot back is refused before anything is made, so a
// 4 GiB count over a few bytes neither allocates nor leaves bytes held; a
// failed allocation is E_OUTOFMEMORY with nothing held.
TEST_F(QueryResultTest, HugeCountsFailCleanly) {
    ComPtr<IQueryResultEdit> result = Full(Envelope(1, 2, 3, 4));
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(result, I16(1) + Raw(ULONG(0xFFFFFFFFu)) + Bytes{1, 2, 3}));
    bool held = true;
    DataOf(result, &held);
    EXPECT_FALSE(held);

    // A stream that cannot tell its size is read in pieces: the lie ends
    // with the stream.
    result->put_MimeData(NewBytes({5}));
    BareStream lying(I16(1) + Raw(ULONG(0xFFFFFFF0u)) + Bytes(100000, 7), 4096);
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(result.get())->Load(&lying));
    DataOf(result, &held);
    EXPECT_FALSE(held);

    result->put_MimeData(NewBytes({5}));
    TestStream s;
    s.Raw(I16(1) + I32(2) + Bytes{1, 2} + Str(u"") + kNullRecord).Rewind();
    KcomTestFailAllocationAfter(1);
    HRESULT hr = QueryAs<IPersistStream>(result.get())->Load(s);
    KcomTestFailAllocationAfter(0);
    EXPECT_EQ(E_OUTOFMEMORY, hr);
    DataOf(result, &held);
    EXPECT_FALSE(held);
}

// ---------------------------------------------------------------- XML
TEST_F(QueryResultTest, XmlElements) {
    ComPtr<IQueryResultEdit> result = Create<IQueryResultEdit>(CLSID_QueryResult);
    EXPECT_EQ((Names{u"URL"}), ElementNames(WriteXml(result)));
    result->put_URL(BString(u"http://a/b"));
    std::u16string onlyURL = WriteXml(result, c_xml_ns_kelo_93);
    EXPECT_EQ((Names{u"URL"}), ElementNames(onlyURL));
    // The document's own namespace is the type's.
    EXPECT_NE(std::u16string::npos, onlyURL.find(c_xml_ns_kelo_93));

    result->put_MimeData(NewBytes({1, 2, 3}));
    result->putref_Object(Envelope(1, 2, 3, 4));
    std::u16string full = WriteXml(result);
    EXPECT_EQ((Names{u"MimeData", u"URL", u"Object"}), ElementNames(full));
    EXPECT_NE(std::u16string::npos, full.find(u"<MimeData>AQID</MimeData>"));
}

// "Object" is read untyped: the object made is of the type the document
// records, a library class as well as one of the object model.
TEST_F(QueryResultTest, XmlRoundTripsObjectsOfOtherClasses) {
    ComPtr<IMapServerFindResult> found = Create<IMapServerFindResult>(CLSID_MapServerFindResult);
    found->put_Value(BString(u"Main St"));
    for (ComPtr<IUnknown> object : {Shape(1, 2, 3, 4), ComPtr<IUnknown>(found.get())}) {
        ComPtr<IQueryResultEdit> result = Full(object);
        ComPtr<IQueryResult> copy = XmlCopy<IQueryResult>(result, u"QueryResult");
        ASSERT_TRUE(copy);
        EXPECT_EQ((Bytes{1, 2, 3}), DataOf(copy));
        EXPECT_EQ(u"http://host/q.json", TextOf(copy.get(), &IQueryResult::get_URL));
        ComPtr<IUnknown> read = ObjectOf(copy);
        ASSERT_TRUE(read);
        CLSID a = CLSID_NULL, b = CLSID_NULL;
        QueryAs<IPersist>(object.get())->GetClassID(&a);
        QueryAs<IPersist>(read.get())->GetClassID(&b);
        EXPECT_EQ(a, b);
    }
    ComPtr<IQueryResult> copy = XmlCopy<IQueryResult>(Full(found.get()), u"QueryResult");
    EXPECT_EQ(u"Main St", TextOf(QueryAs<IMapServerFindResult>(ObjectOf(copy).get()).get(),
                                 &IMapServerFindResult::get_Value));
}

// Deserialize drops the bytes first but keeps the URL and the object whose
// elements are missing; a failing element ends the read with its code.
TEST_F(QueryResultTest, DeserializeKeepsWhatTheDocumentLeavesOut) {
    ComPtr<IUnknown> envelope = Shape(1, 2, 3, 4);
    ComPtr<IQueryResultEdit> result = Full(envelope);
    EXPECT_EQ(S_OK, DeserializeInto(result, Document(u"QueryResult", u"")));
    bool held = true;
    DataOf(result, &held);
    EXPECT_FALSE(held);
    EXPECT_EQ(u"http://host/q.json", TextOf(QueryAs<IQueryResult>(result.get()).get(), &IQueryResult::get_URL));
    EXPECT_EQ(envelope.get(), ObjectOf(result).get());

    EXPECT_EQ(S_OK, DeserializeInto(result, Document(u"QueryResult", u"<MimeData>BQY=</MimeData><URL>n</URL>")));
    EXPECT_EQ((Bytes{5, 6}), DataOf(result));
    EXPECT_EQ(u"n", TextOf(QueryAs<IQueryResult>(result.get()).get(), &IQueryResult::get_URL));

    HRESULT hr = DeserializeInto(
        result, Document(u"QueryResult", u"<URL>m</URL><Object xsi:type=\"typens:NoSuchType\"></Object>"));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(u"m", TextOf(QueryAs<IQueryResult>(result.get()).get(), &IQueryResult::get_URL));
    EXPECT_EQ(envelope.get(), ObjectOf(result).get());
    EXPECT_TRUE(FAILED(DeserializeInto(result, Document(u"QueryResult", u"<MimeData>@@@</MimeData>"))));
}

}  // namespace
}  // namespace grivex
