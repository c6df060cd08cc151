// The core library's variant record: pinned bytes of each kind, objects as
// object records, kinds the record cannot hold, and reads that fail
// leaving the variant as it was.
#include "platform/objects.h"
#include "tessum_test_util.h"

namespace {

// A null BSTR becomes an empty string. The length comes from SysStringLen, so zero characters
// inside the text are kept.
std::u16string Text(BSTR text) { return std::u16string(text ? text : u"", text ? SysStringLen(text) : 0); }

Bytes Written(const Variant& v) {
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(v.Write(s.get()), S_OK);
    return Contents(s.get());
}

TEST(VariantRecord, KindThenWhatTheKindCarries) {
    Variant empty, null, text(u"Hi"), flag(true), shortValue(SHORT(-2)), longValue(LONG(0x01020304)), real(0.5);
    null.vt = VT_NULL;
    struct Case {
        const Variant* value;
        Bytes bytes;
    };
    // Each record opens with the kind as two little-endian bytes. "Hi" then carries a byte count
    // of 6: two UTF-16 units and a terminating zero unit, 3 * 2. True is stored as -1, hence FF
    // FF, and 0.5 is 0x3FE0000000000000 with its low byte first.
    const Case cases[] = {
        {&empty, {0, 0}},
        {&null, {1, 0}},
        {&text, {8, 0, 6, 0, 0, 0, 'H', 0, 'i', 0, 0, 0}},
        {&flag, {11, 0, 0xFF, 0xFF}},
        {&shortValue, {2, 0, 0xFE, 0xFF}},
        {&longValue, {3, 0, 4, 3, 2, 1}},
        {&real, {5, 0, 0, 0, 0, 0, 0, 0, 0xE0, 0x3F}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value->vt);
        EXPECT_EQ(Written(*c.value), c.bytes);
        // The variant starts out as a LONG of 99, so a Read that reported S_OK without storing
        // anything would show up in the checks below.
        Variant back(LONG(99));
        Ref<IObjectStream> s = StreamOf(c.bytes);
        ASSERT_EQ(back.Read(s.get(), false), S_OK);
        EXPECT_EQ(Position(s.get()), c.bytes.size());
        EXPECT_EQ(back.vt, c.value->vt);
        EXPECT_EQ(Written(back), c.bytes);
    }
}

TEST(VariantRecord, ObjectsTravelAsObjectRecordsWhenAllowed) {
    Ref<ITimeReference> reference;
    ASSERT_EQ(TsCreateInstance(CLSID_TimeReference, nullptr, CLSCTX_ALL, IID_ITimeReference, reference.out()), S_OK);
    ASSERT_EQ(reference->put_TimeZoneID(BString(u"UTC")), S_OK);
    Variant object(static_cast<IUnknown*>(reference.get()));
    Bytes bytes = Written(object);
    Ref<IObjectStream> record = NewStream();
    ASSERT_EQ(SaveObject(reference.get(), record.get(), FALSE), S_OK);
    // 13 is VT_UNKNOWN. What follows must equal the bytes SaveObject writes for the same object,
    // with nothing added between or after.
    EXPECT_EQ(bytes, Concat({{13, 0}, Contents(record.get())}));

    Variant back;
    Ref<IObjectStream> s = StreamOf(bytes);
    ASSERT_EQ(back.Read(s.get(), true), S_OK);
    EXPECT_EQ(Position(s.get()), bytes.size());
    ASSERT_EQ(back.vt, VT_UNKNOWN);
    Ref<ITimeReference> read;
    ASSERT_EQ(back.punkVal->QueryInterface(IID_ITimeReference, read.out()), S_OK);
    BString zone;
    EXPECT_EQ(read->get_TimeZoneID(&zone), S_OK);
    EXPECT_EQ(Text(zone), u"UTC");

    // A reader that takes no objects refuses the record.
    Variant refused(LONG(5));
    EXPECT_EQ(refused.Read(StreamOf(bytes).get(), false), TS_E_STREAMCORRUPT);
    EXPECT_EQ(refused.vt, VT_I4);
    EXPECT_EQ(refused.lVal, 5);
}

TEST(VariantRecord, KindsTheRecordCannotHoldAndShortStreamsFail) {
    Variant array;
    array.vt = VT_ARRAY | VT_I4;  // no array is held: only the kind is looked at
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(array.Write(s.get()), DISP_E_BADVARTYPE);
    EXPECT_TRUE(Contents(s.get()).empty());
    // The kind is put back to VT_EMPTY so that the variant is not destroyed while it claims an
    // array it does not have.
    array.vt = VT_EMPTY;

    Variant kept(u"kept");
    EXPECT_EQ(kept.Read(StreamOf({0x03, 0x20}).get(), true), TS_E_STREAMCORRUPT);  // VT_ARRAY | VT_I4
    Bytes whole = Written(Variant(LONG(7)));
    // The whole record is 6 bytes, so n runs from 0 to 5: lengths 0 and 1 cut the kind short, 2 to
    // 5 cut the value.
    for (size_t n = 0; n < whole.size(); ++n) {
        EXPECT_TRUE(FAILED(kept.Read(StreamOf(Bytes(whole.begin(), whole.begin() + long(n))).get(), true))) << n;
    }
    // One refused kind and six short streams have gone through the same variant by now, and its
    // text must have survived them all.
    EXPECT_EQ(kept.vt, VT_BSTR);
    EXPECT_EQ(Text(kept.bstrVal), u"kept");
    EXPECT_EQ(kept.Read(nullptr, true), E_POINTER);
    EXPECT_EQ(kept.Write(nullptr), E_POINTER);
}

}  // namespace
