// Object records: SaveObject and LoadObject.
#include "failing_class.h"
#include "platform/objects.h"
#include "tessum_test_util.h"
#include "test_persist_object.h"

namespace {

// CLSID_TestPersistObject {D59C6EC6-89AA-482F-A18F-F42747DEFD40} as stored.
const Bytes kTestClsid = {0xC6, 0x6E, 0x9C, 0xD5, 0xAA, 0x89, 0x2F, 0x48,
                          0xA1, 0x8F, 0xF4, 0x27, 0x47, 0xDE, 0xFD, 0x40};
// The data of a test object holding 7 and "ab".
const Bytes kSevenAb = {0x07, 0, 0, 0, 0x02, 0, 0, 0, 0x61, 0, 0x62, 0};
const Bytes kMarker = {0x78, 0x56, 0x34, 0x12};

Bytes Count(ULONG n) { return {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)}; }

class ObjectRecord : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(registration_.result(), S_OK);
        alive_ = TestPersistObjectsAlive();
    }
    void TearDown() override { EXPECT_EQ(TestPersistObjectsAlive(), alive_); }

    static Ref<ITestPersistObject> Make(LONG value, const WCHAR* text) {
        Ref<ITestPersistObject> o;
        EXPECT_EQ(CreateTestPersistObject(value, text, &o), S_OK);
        return o;
    }
    // The marker that follows a record must be the next thing read.
    static void ExpectMarkerNext(IStream* s) {
        ULONG marker = 0;
        EXPECT_EQ(TsStreamRead(s, &marker), S_OK);
        EXPECT_EQ(marker, 0x12345678u);
    }

    TestPersistObjectRegistration registration_;
    LONG alive_ = 0;
};

TEST_F(ObjectRecord, SaveWritesClassCountAndDataThenLoadsBack) {
    Ref<IObjectStream> s = StreamOf({0xAA, 0xBB});  // the record need not start at 0
    SeekTo(s.get(), 2);
    Ref<ITestPersistObject> o = Make(7, u"ab");
    ASSERT_EQ(SaveObject(o.get(), s.get(), FALSE), S_OK);
    EXPECT_EQ(Position(s.get()), 2u + 20u + 12u);
    ASSERT_EQ(TsStreamWrite(s.get(), reinterpret_cast<const BYTE*>(kMarker.data()), 4), S_OK);
    EXPECT_EQ(Contents(s.get()), Concat({{0xAA, 0xBB}, kTestClsid, Count(12), kSevenAb, kMarker}));

    SeekTo(s.get(), 2);
    Ref<ITestPersistObject> back;
    ASSERT_EQ(LoadObject(&back, s.get()), S_OK);
    ASSERT_TRUE(back);
    LONG v = 0;
    BString text;
    back->get_Value(&v);
    back->get_Text(&text);
    EXPECT_EQ(v, 7);
    EXPECT_TRUE(text == u"ab");
    ExpectMarkerNext(s.get());
}

TEST_F(ObjectRecord, NullObjectIsNullRecord) {
    Ref<IObjectStream> s = NewStream();
    ASSERT_EQ(SaveObject(nullptr, s.get(), TRUE), S_OK);
    EXPECT_EQ(Contents(s.get()), Bytes(20, 0));
    SeekTo(s.get(), 0);
    IUnknown* out = reinterpret_cast<IUnknown*>(&out);
    EXPECT_EQ(LoadObject(&out, IID_IUnknown, s.get(), nullptr), S_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(Position(s.get()), 20u);
}

TEST_F(ObjectRecord, NullRecordWithDataIsCorrupt) {
    Ref<IObjectStream> s = StreamOf(Concat({Bytes(16, 0), Count(4), kMarker}));
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadObject(&out, IID_IUnknown, s.get(), nullptr), TS_E_STREAMCORRUPT);
    EXPECT_EQ(out, nullptr);
}

// Records the reader cannot make an object of are stepped over, so that
// the stream stays in step for whoever holds it.
TEST_F(ObjectRecord, UnknownClassIsSkipped) {
    const Bytes unknown = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Ref<IObjectStream> s = StreamOf(Concat({unknown, Count(4), {9, 9, 9, 9}, kMarker}));
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadObject(&out, IID_IUnknown, s.get(), nullptr), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    ExpectMarkerNext(s.get());
}

TEST_F(ObjectRecord, AggregationRefusedIsSkipped) {
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(12), kSevenAb, kMarker}));
    Ref<IObjectStream> outer = NewStream();
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadObject(&out, IID_IUnknown, s.get(), outer.get()), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);
    ExpectMarkerNext(s.get());
}

TEST_F(ObjectRecord, ObjectReadingLessThanRecordedStaysInStep) {
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(16), kSevenAb, {0xEE, 0xEE, 0xEE, 0xEE}, kMarker}));
    Ref<ITestPersistObject> back;
    ASSERT_EQ(LoadObject(&back, s.get()), S_OK);
    LONG v = 0;
    back->get_Value(&v);
    EXPECT_EQ(v, 7);
    ExpectMarkerNext(s.get());
}

TEST_F(ObjectRecord, ObjectReadingMoreThanRecordedIsCorrupt) {
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(8), kSevenAb, kMarker}));
    Ref<ITestPersistObject> back;
    EXPECT_EQ(LoadObject(&back, s.get()), TS_E_STREAMCORRUPT);
    EXPECT_FALSE(back);
}

TEST_F(ObjectRecord, TruncatedRecordFailsBeforeMakingTheObject) {
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(12), {7, 0, 0, 0}}));
    Ref<ITestPersistObject> back;
    EXPECT_EQ(LoadObject(&back, s.get()), STG_E_READFAULT);
    EXPECT_FALSE(back);

    Ref<IObjectStream> cut = StreamOf({0xC6, 0x6E, 0x9C});
    EXPECT_EQ(LoadObject(&back, cut.get()), STG_E_READFAULT);
    EXPECT_FALSE(back);
}

TEST_F(ObjectRecord, FailedLoadReleasesTheObject) {
    // The count admits the data but the object's own text record lies.
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(12), {7, 0, 0, 0, 0x09, 0, 0, 0, 0x61, 0, 0x62, 0}}));
    Ref<ITestPersistObject> back;
    EXPECT_EQ(LoadObject(&back, s.get()), STG_E_READFAULT);
    EXPECT_FALSE(back);
}

TEST_F(ObjectRecord, MissingInterfaceReleasesTheObject) {
    Ref<IObjectStream> s = StreamOf(Concat({kTestClsid, Count(12), kSevenAb, kMarker}));
    IUnknown* out = nullptr;
    EXPECT_EQ(LoadObject(&out, IID_IClone, s.get(), nullptr), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    ExpectMarkerNext(s.get());
}

// A stream that cannot tell its position cannot be checked, so the object's
// own reading is trusted; saving needs to patch the count and so fails.
TEST_F(ObjectRecord, BareStreams) {
    BareStream in(Concat({kTestClsid, Count(12), kSevenAb}), 5);
    Ref<ITestPersistObject> back;
    ASSERT_EQ(LoadObject(&back, &in), S_OK);
    EXPECT_EQ(in.consumed(), 32u);

    BareStream out;
    Ref<ITestPersistObject> o = Make(1, u"");
    EXPECT_EQ(SaveObject(o.get(), &out, FALSE), E_NOTIMPL);
    EXPECT_TRUE(out.written().empty());

    BareStream unknown(Concat({Bytes(15, 0), {1}, Count(3), {1, 2, 3}, kMarker}), 2);
    IUnknown* none = nullptr;
    EXPECT_EQ(LoadObject(&none, IID_IUnknown, &unknown, nullptr), REGDB_E_CLASSNOTREG);
    ExpectMarkerNext(&unknown);
}

TEST_F(ObjectRecord, SaveFailures) {
    Ref<IObjectStream> s = NewStream();
    Ref<IObjectStream> notPersistable = NewStream();
    EXPECT_EQ(SaveObject(notPersistable.get(), s.get(), FALSE), E_NOINTERFACE);
    EXPECT_TRUE(Contents(s.get()).empty());

    // The record goes in with one write; when that write fails the stream
    // holds nothing of it.
    Ref<ITestPersistObject> o = Make(3, u"x");
    TsTestFailStreamWriteAfter(1);
    EXPECT_EQ(SaveObject(o.get(), s.get(), FALSE), STG_E_MEDIUMFULL);
    TsTestFailStreamWriteAfter(0);
    EXPECT_TRUE(Contents(s.get()).empty());

    EXPECT_EQ(SaveObject(o.get(), nullptr, FALSE), E_POINTER);
    EXPECT_EQ(LoadObject(nullptr, IID_IUnknown, s.get(), nullptr), E_POINTER);
}

// Records held by records: the inner ones go into the outer record's bytes,
// the whole into the stream with one write, and read back from the bytes
// where they lie; an object's stream tells the holder's document version.
TEST_F(ObjectRecord, RecordsInsideRecords) {
    Ref<ISet> set;
    ASSERT_EQ(CoCreateInstance(CLSID_SetObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISet, set.out()), S_OK);
    for (LONG i = 1; i <= 3; ++i) {
        Ref<ITestPersistObject> o = Make(i, u"item");
        ASSERT_EQ(set->Add(o.get()), S_OK);
    }
    Ref<IObjectStream> s = StreamOf({0xAA});
    SeekTo(s.get(), 1);
    TsTestFailStreamWriteAfter(2);
    ASSERT_EQ(SaveObject(set.get(), s.get(), FALSE), S_OK);
    EXPECT_EQ(TsTestFailStreamWriteAfter(0), 1);  // one write: the second never came
    ASSERT_EQ(TsStreamWrite(s.get(), reinterpret_cast<const BYTE*>(kMarker.data()), 4), S_OK);
    const Bytes saved = Contents(s.get());
    // Each item is a whole record in the set's data, the set's count right.
    ULONG count = 0;
    std::memcpy(&count, saved.data() + 1 + 16, 4);
    EXPECT_EQ(count, saved.size() - 1 - 20 - 4);
    const Bytes item = Concat({kTestClsid, Count(16), {1, 0, 0, 0, 4, 0, 0, 0, 'i', 0, 't', 0, 'e', 0, 'm', 0}});
    EXPECT_NE(std::search(saved.begin(), saved.end(), item.begin(), item.end()), saved.end());

    SeekTo(s.get(), 1);
    Ref<ISet> back;
    ASSERT_EQ(LoadObject(&back, s.get()), S_OK);
    LONG n = 0;
    back->get_Count(&n);
    EXPECT_EQ(n, 3);
    ExpectMarkerNext(s.get());

    // A failing write leaves the stream as it was.
    Bytes before = Contents(s.get());
    TsTestFailStreamWriteAfter(1);
    EXPECT_EQ(SaveObject(set.get(), s.get(), FALSE), STG_E_MEDIUMFULL);
    TsTestFailStreamWriteAfter(0);
    EXPECT_EQ(Contents(s.get()), before);
    EXPECT_EQ(Position(s.get()), before.size());
}

// Sets of sets, nested as deep as a test wants.
Ref<ISet> NestedSets(int depth) {
    Ref<ISet> outer;
    EXPECT_EQ(CoCreateInstance(CLSID_SetObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISet, outer.out()), S_OK);
    ISet* at = outer.get();
    for (int level = 2; level <= depth; ++level) {
        Ref<ISet> inner;
        EXPECT_EQ(CoCreateInstance(CLSID_SetObject, nullptr, CLSCTX_INPROC_SERVER, IID_ISet, inner.out()), S_OK);
        EXPECT_EQ(at->Add(inner.get()), S_OK);
        at = inner.get();  // the outer set holds it now
    }
    return outer;
}

// The same stream built by hand: a set record holding one set record...
Bytes NestedSetRecords(int depth) {
    const BYTE* clsid = reinterpret_cast<const BYTE*>(&CLSID_SetObject);
    Bytes inner = Concat({Bytes(clsid, clsid + 16), Count(6), {1, 0}, Count(0)});
    for (int level = 2; level <= depth; ++level)
        inner = Concat({Bytes(clsid, clsid + 16), Count(ULONG(6 + inner.size())), {1, 0}, Count(1), inner});
    return inner;
}

// Object records nest 256 levels deep, the outermost being one of them;
// deeper ones are refused both ways, and an object holding itself stops
// there too.
TEST_F(ObjectRecord, RecordsNestAtMost256Deep) {
    for (int depth : {256, 257, 300}) {
        SCOPED_TRACE(depth);
        const HRESULT saved = depth <= 256 ? S_OK : TS_E_TOODEEP;
        const HRESULT loaded = depth <= 256 ? S_OK : TS_E_STREAMCORRUPT;
        Ref<IObjectStream> s = NewStream();
        EXPECT_EQ(SaveObject(NestedSets(depth).get(), s.get(), FALSE), saved);
        if (saved == S_OK) EXPECT_EQ(Contents(s.get()), NestedSetRecords(depth));
        else EXPECT_TRUE(Contents(s.get()).empty());
        Ref<IObjectStream> in = StreamOf(NestedSetRecords(depth));
        Ref<ISet> back;
        EXPECT_EQ(LoadObject(&back, in.get()), loaded);
        EXPECT_EQ(bool(back), loaded == S_OK);
    }
    Ref<ISet> cycle = NestedSets(1);
    ASSERT_EQ(cycle->Add(cycle.get()), S_OK);
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(SaveObject(cycle.get(), s.get(), FALSE), TS_E_TOODEEP);
    EXPECT_TRUE(Contents(s.get()).empty());
    cycle->RemoveAll();  // so that it can go
    // The depth is counted per thread and comes back down.
    EXPECT_EQ(SaveObject(NestedSets(256).get(), s.get(), FALSE), S_OK);
}

// A load keeps the class objects it has used until it ends, so that a
// stream of many records of one class asks the class table once; what is
// registered before a load is what it uses, and the next load asks anew.
TEST_F(ObjectRecord, EachLoadUsesTheClassObjectsRegisteredWhenItStarts) {
    Ref<ISet> set = NestedSets(1);
    for (LONG i = 1; i <= 3; ++i) ASSERT_EQ(set->Add(Make(i, u"item").get()), S_OK);
    Ref<IObjectStream> s = NewStream();
    ASSERT_EQ(SaveObject(set.get(), s.get(), FALSE), S_OK);
    auto load = [&] {
        SeekTo(s.get(), 0);
        Ref<ISet> back;
        return LoadObject(&back, s.get());
    };
    {
        ScopedFailingClass counting(CLSID_TestPersistObject, 100);
        ASSERT_EQ(counting.result(), S_OK);
        EXPECT_EQ(load(), S_OK);
        EXPECT_EQ(counting.requests(), 3);
    }
    {
        ScopedFailingClass refusing(CLSID_TestPersistObject, 1);
        ASSERT_EQ(refusing.result(), S_OK);
        EXPECT_EQ(load(), E_OUTOFMEMORY);
        EXPECT_EQ(refusing.requests(), 2);
    }
    EXPECT_EQ(load(), S_OK);
}

// Plain streams get no straight access; an object's record stream does.
TEST_F(ObjectRecord, StraightAccessIsForRecordStreamsOnly) {
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(TsStreamRecordAccess(s.get()), nullptr);
    EXPECT_EQ(TsStreamRecordAccess(nullptr), nullptr);
    EXPECT_EQ(TsRecordRead(nullptr, nullptr, 0), E_POINTER);
}

TEST_F(ObjectRecord, ClearDirtyIsHandedOn) {
    Ref<ITestPersistObject> o = Make(3, u"x");
    Ref<IPersistStream> ps;
    ASSERT_EQ(o->QueryInterface(IID_IPersistStream, ps.out()), S_OK);
    Ref<IObjectStream> s = NewStream();
    ASSERT_EQ(SaveObject(o.get(), s.get(), FALSE), S_OK);
    EXPECT_EQ(ps->IsDirty(), S_OK);
    ASSERT_EQ(SaveObject(o.get(), s.get(), TRUE), S_OK);
    EXPECT_EQ(ps->IsDirty(), S_FALSE);
}

}  // namespace
