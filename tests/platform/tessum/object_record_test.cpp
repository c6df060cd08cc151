// Object records: SaveObject and LoadObject.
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

    // The header goes in, the object's own first write fails.
    Ref<ITestPersistObject> o = Make(3, u"x");
    TsTestFailStreamWriteAfter(2);
    EXPECT_EQ(SaveObject(o.get(), s.get(), FALSE), STG_E_MEDIUMFULL);
    TsTestFailStreamWriteAfter(0);

    EXPECT_EQ(SaveObject(o.get(), nullptr, FALSE), E_POINTER);
    EXPECT_EQ(LoadObject(nullptr, IID_IUnknown, s.get(), nullptr), E_POINTER);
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
