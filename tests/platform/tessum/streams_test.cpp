// Whole-value stream reads and writes, the two text records and document
// versions.
#include "tessum_test_util.h"

namespace {

// All sixteen bytes differ, so a swapped or misplaced field shows in the byte comparison.
constexpr GUID kSomeGuid = MakeGuid("{01020304-0506-0708-090A-0B0C0D0E0F10}");

TEST(TsStream, ValuesRoundTripLittleEndian) {
    Ref<IObjectStream> s = NewStream();
    // The values are chosen so that byte order and sign show: -2 becomes FE FF FF FF, and 0x1234
    // becomes 34 12.
    const LONG l = -2;
    const SHORT sh = 0x1234;
    const ULONG ul[2] = {0x01020304u, 5};
    const double d = 1.5;
    const bool flags[2] = {true, false};
    const WKSEnvelope env = {1.5, -2.25, 0, 1.5};
    const BYTE b = 0xAB;
    // It starts at a value no call here reports, so a 2 afterwards must have been stored by the
    // call.
    ULONG done = 99;
    ASSERT_EQ(TsStreamWrite(s.get(), &l), S_OK);
    ASSERT_EQ(TsStreamWrite(s.get(), &sh), S_OK);
    // The count given and the count reported are in values, not bytes: two ULONGs take 8 bytes and
    // report 2.
    ASSERT_EQ(TsStreamWrite(s.get(), ul, 2, &done), S_OK);
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(TsStreamWrite(s.get(), &d), S_OK);
    ASSERT_EQ(TsStreamWrite(s.get(), flags, 2, &done), S_OK);
    EXPECT_EQ(done, 2u);
    ASSERT_EQ(TsStreamWrite(s.get(), &kSomeGuid), S_OK);
    ASSERT_EQ(TsStreamWrite(s.get(), &env), S_OK);
    ASSERT_EQ(TsStreamWrite(s.get(), &b), S_OK);

    // These are IEEE doubles with the low byte first: 1.5 is 0x3FF8000000000000 and -2.25 is
    // 0xC002000000000000.
    const Bytes half = {0, 0, 0, 0, 0, 0, 0xF8, 0x3F};
    const Bytes minus = {0, 0, 0, 0, 0, 0, 0x02, 0xC0};
    const Bytes zero(8, 0);
    // Values follow each other with no padding or type marks, 73 bytes in all. A bool takes one
    // byte and the envelope is four doubles in a row. In the GUID the first three fields are
    // little-endian and the last eight bytes keep their order.
    const Bytes want = Concat({{0xFE, 0xFF, 0xFF, 0xFF},
                               {0x34, 0x12},
                               {0x04, 0x03, 0x02, 0x01, 0x05, 0, 0, 0},
                               half,
                               {0x01, 0x00},
                               {0x04, 0x03, 0x02, 0x01, 0x06, 0x05, 0x08, 0x07, 0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x0E,
                                0x0F, 0x10},
                               half, minus, zero, half,
                               {0xAB}});
    EXPECT_EQ(Contents(s.get()), want);

    // Writing left the position at the end, so the stream is rewound before reading. The reads
    // must follow the order of the writes, since nothing in the data says what comes next.
    SeekTo(s.get(), 0);
    LONG l2 = 0;
    SHORT sh2 = 0;
    ULONG ul2[2] = {};
    double d2 = 0;
    // The flags start as the opposite of what was written, so a read that left them alone would
    // fail the checks below.
    bool flags2[2] = {false, true};
    GUID g2 = GUID_NULL;
    WKSEnvelope env2 = {};
    BYTE b2 = 0;
    EXPECT_EQ(TsStreamRead(s.get(), &l2), S_OK);
    EXPECT_EQ(TsStreamRead(s.get(), &sh2), S_OK);
    EXPECT_EQ(TsStreamRead(s.get(), ul2, 2, &done), S_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(TsStreamRead(s.get(), &d2), S_OK);
    EXPECT_EQ(TsStreamRead(s.get(), flags2, 2, &done), S_OK);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(TsStreamRead(s.get(), &g2), S_OK);
    EXPECT_EQ(TsStreamRead(s.get(), &env2), S_OK);
    EXPECT_EQ(TsStreamRead(s.get(), &b2), S_OK);
    EXPECT_EQ(l2, l);
    EXPECT_EQ(sh2, sh);
    EXPECT_EQ(ul2[0], ul[0]);
    EXPECT_EQ(ul2[1], ul[1]);
    EXPECT_EQ(d2, d);
    EXPECT_TRUE(flags2[0]);
    EXPECT_FALSE(flags2[1]);
    EXPECT_EQ(g2, kSomeGuid);
    EXPECT_EQ(std::memcmp(&env2, &env, sizeof env), 0);
    EXPECT_EQ(b2, b);
}

TEST(TsStream, AnyNonZeroByteReadsAsTrue) {
    Ref<IObjectStream> s = StreamOf({0x00, 0x02, 0xFF});
    // Each byte has to be tested against zero and not copied into the bool, because a bool holding
    // the byte 2 is not a valid value in C++. Each element starts as the opposite of its expected
    // result.
    bool v[3] = {true, false, false};
    EXPECT_EQ(TsStreamRead(s.get(), v, 3), S_OK);
    EXPECT_FALSE(v[0]);
    EXPECT_TRUE(v[1]);
    EXPECT_TRUE(v[2]);
}

// A read that cannot be completed fails and leaves the destination whole.
TEST(TsStream, ShortReadFailsWithoutTouchingTheValue) {
    Ref<IObjectStream> s = StreamOf({1, 2, 3});
    LONG l = 0x55555555;
    ULONG done = 7;
    // Three bytes cannot fill a four-byte LONG. The count is set to 0 even on failure, replacing
    // the 7 it held.
    EXPECT_EQ(TsStreamRead(s.get(), &l, 1, &done), STG_E_READFAULT);
    EXPECT_EQ(l, 0x55555555);
    EXPECT_EQ(done, 0u);

    // Twelve bytes hold one whole double and half of the next. The read is all or nothing, so even
    // the first value, whose bytes were all there, is not stored.
    Ref<IObjectStream> s2 = StreamOf(Bytes(12, 0xEE));
    double two[2] = {7.0, 8.0};
    EXPECT_EQ(TsStreamRead(s2.get(), two, 2), STG_E_READFAULT);
    EXPECT_EQ(two[0], 7.0);
    EXPECT_EQ(two[1], 8.0);

    Ref<IObjectStream> empty = NewStream();
    bool flag = true;
    EXPECT_EQ(TsStreamRead(empty.get(), &flag), STG_E_READFAULT);
    EXPECT_TRUE(flag);
}

TEST(TsStream, ReadGathersPiecesAndPassesStreamFailures) {
    // This stream gives one byte for each Read and still answers S_OK. A short read is therefore
    // not the end of the data: the helper has to go on asking, four times here, until the value is
    // complete.
    BareStream trickle({0x78, 0x56, 0x34, 0x12}, 1);
    LONG l = 0;
    EXPECT_EQ(TsStreamRead(&trickle, &l), S_OK);
    EXPECT_EQ(l, 0x12345678);

    BareStream broken({1, 2, 3, 4});
    // The stream's own error code reaches the caller instead of being replaced by STG_E_READFAULT,
    // which is kept for data that runs out.
    broken.readResult = E_ACCESSDENIED;
    l = 9;
    EXPECT_EQ(TsStreamRead(&broken, &l), E_ACCESSDENIED);
    EXPECT_EQ(l, 9);
}

TEST(TsStream, ShortWriteFails) {
    // The stream takes three of the four bytes, then nothing, and answers S_OK both times. The
    // helper must go by the number of bytes taken, as the result code alone would look like
    // success.
    BareStream full({}, 0xFFFFFFFFu, 3);
    const LONG l = 1;
    ULONG done = 0;
    EXPECT_EQ(TsStreamWrite(&full, &l, 1, &done), STG_E_WRITEFAULT);
    EXPECT_EQ(done, 0u);  // whole values only
    // The three bytes already taken stay in the stream. A failed write is not rolled back, so a
    // caller can be left with part of a value at the end.
    EXPECT_EQ(full.written().size(), 3u);
}

// A count whose bytes do not fit 32 bits must not wrap round to a small read
// or write that succeeds.
TEST(TsStream, CountsPastFourGibibytesAreRefused) {
    Ref<IObjectStream> s = StreamOf(Bytes(16, 0x11));
    double d[2] = {7.0, 8.0};
    ULONG done = 9;
    EXPECT_EQ(TsStreamRead(s.get(), d, 0x20000001u, &done), E_INVALIDARG);  // 8 bytes once cut to 32 bits
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(d[0], 7.0);
    // The position has not moved, so the count is refused before the stream is touched. For the
    // write, the unchanged contents show the same.
    EXPECT_EQ(Position(s.get()), 0u);
    done = 9;
    EXPECT_EQ(TsStreamWrite(s.get(), d, 0x20000001u, &done), E_INVALIDARG);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(Contents(s.get()), Bytes(16, 0x11));
}

TEST(TsStream, NullArguments) {
    LONG l = 0;
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(TsStreamRead(nullptr, &l), E_POINTER);
    EXPECT_EQ(TsStreamWrite(nullptr, &l), E_POINTER);
    // The casts choose the overload: a void pointer takes its count in bytes, a bool pointer in
    // values. Both refuse a null buffer when the count is not zero.
    EXPECT_EQ(TsStreamRead(s.get(), static_cast<void*>(nullptr), 4), E_POINTER);
    EXPECT_EQ(TsStreamWrite(s.get(), static_cast<const void*>(nullptr), 4), E_POINTER);
    EXPECT_EQ(TsStreamRead(s.get(), static_cast<bool*>(nullptr), 1), E_POINTER);
}

// ---------------------------------------------------------------- String record
TEST(StringRecord, PinnedBytesAndRoundTrip) {
    // The record is a 32-bit count of UTF-16 units followed by the units, with no terminator. "Ab"
    // is 2, then 41 00 62 00. Non-ASCII letters count as units, not as UTF-8 bytes.
    struct Case {
        const char16_t* text;
        Bytes bytes;
    } cases[] = {
        {u"", {0, 0, 0, 0}},
        {u"Ab", {2, 0, 0, 0, 0x41, 0, 0x62, 0}},
        {u"\u00E9\u20AC", {2, 0, 0, 0, 0xE9, 0x00, 0xAC, 0x20}},
    };
    for (const Case& c : cases) {
        Ref<IObjectStream> s = NewStream();
        ASSERT_EQ(String(c.text).Write(s.get()), S_OK);
        EXPECT_EQ(Contents(s.get()), c.bytes);
        SeekTo(s.get(), 0);
        // Old text is held first, so that reading an empty record has to clear it and not merely
        // leave an empty string empty.
        String back(u"old");
        EXPECT_EQ(back.Read(s.get()), S_OK);
        EXPECT_EQ(back, String(c.text));
        // Reading must stop exactly at the end of the record, because whatever is stored next
        // begins there.
        EXPECT_EQ(Position(s.get()), c.bytes.size());
    }
}

TEST(StringRecord, EmbeddedNulSurvives) {
    Ref<IObjectStream> s = NewStream();
    // The length is given explicitly, since counting up to the first NUL would keep only "a". The
    // stored count of 3 is what carries the text past the NUL on reading.
    String text(u"a\0b", 3);
    ASSERT_EQ(text.Write(s.get()), S_OK);
    EXPECT_EQ(Contents(s.get()), (Bytes{3, 0, 0, 0, 0x61, 0, 0, 0, 0x62, 0}));
    SeekTo(s.get(), 0);
    String back;
    ASSERT_EQ(back.Read(s.get()), S_OK);
    EXPECT_EQ(back.Length(), 3u);
    EXPECT_EQ(back, text);
}

TEST(StringRecord, TruncatedOrLyingCountsFailAndKeepTheText) {
    const Bytes records[] = {
        {5, 0, 0, 0, 0x41, 0},           // count beyond what follows
        {2, 0, 0, 0, 0x41, 0, 0x42},     // last unit cut in half
        {1, 0},                          // count cut short
        {0xFF, 0xFF, 0xFF, 0xFF, 0x41},  // absurd count
    };
    for (const Bytes& r : records) {
        Ref<IObjectStream> s = StreamOf(r);
        String keep(u"keep");
        // The string must keep its old text on failure, so the new text can replace it only after
        // the whole record has been read.
        EXPECT_EQ(keep.Read(s.get()), STG_E_READFAULT);
        EXPECT_EQ(keep, String(u"keep"));

        // A stream that cannot tell its size is read in bounded pieces: an
        // absurd count must not be allocated up front.
        BareStream bare(r);
        EXPECT_EQ(keep.Read(&bare), STG_E_READFAULT);
        EXPECT_EQ(keep, String(u"keep"));
    }
}

TEST(StringRecord, BareStreamRoundTrip) {
    BareStream out;
    ASSERT_EQ(String(u"xyz").Write(&out), S_OK);
    // The record is 10 bytes and comes in pieces of at most 3, so pieces end inside the count and
    // inside a character. The reader has to join them before using either.
    BareStream in(out.written(), 3);
    String back;
    EXPECT_EQ(back.Read(&in), S_OK);
    EXPECT_EQ(back, String(u"xyz"));
}

// ---------------------------------------------------------------- BSTR record
TEST(BstrRecord, PinnedBytesAndRoundTrip) {
    // Unlike the String record, the count here is in bytes and includes the terminating NUL: "Hi"
    // is (2 + 1) * 2 = 6. That leaves 0 free to mean a null BSTR, while an empty one is stored as
    // 2 and a NUL.
    struct Case {
        BString text;
        Bytes bytes;
    } cases[] = {
        {BString(), {0, 0, 0, 0}},
        {BString(u""), {2, 0, 0, 0, 0, 0}},
        {BString(u"Hi"), {6, 0, 0, 0, 0x48, 0, 0x69, 0, 0, 0}},
        {BString(u"a\0b", 3), {8, 0, 0, 0, 0x61, 0, 0, 0, 0x62, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        Ref<IObjectStream> s = NewStream();
        ASSERT_EQ(WriteString(c.text, s.get()), S_OK);
        EXPECT_EQ(Contents(s.get()), c.bytes);
        SeekTo(s.get(), 0);
        BString back;
        ASSERT_EQ(ReadString(&back, s.get()), S_OK);
        // Null and empty BSTRs are different values and must come back as they were. Length alone
        // would not show this, since it is 0 for both.
        EXPECT_EQ(back.get() == nullptr, c.text.get() == nullptr);
        EXPECT_EQ(back.Length(), c.text.Length());
        EXPECT_EQ(String(back.get(), back.Length()), String(c.text.get(), c.text.Length()));
        EXPECT_EQ(Position(s.get()), c.bytes.size());
    }
}

TEST(BstrRecord, CorruptRecordsFail) {
    // Counts that can't be right, such as negative or odd ones, and text without its NUL are
    // reported as corrupt. Data that ends too early is a read fault, and that includes a huge
    // positive count such as 0x7FFFFFFE.
    struct Case {
        Bytes bytes;
        HRESULT hr;
    } cases[] = {
        {{0xFE, 0xFF, 0xFF, 0xFF}, TS_E_STREAMCORRUPT},           // negative count
        {{3, 0, 0, 0, 0x41, 0, 0}, TS_E_STREAMCORRUPT},           // odd count
        {{4, 0, 0, 0, 0x48, 0, 0x69, 0}, TS_E_STREAMCORRUPT},     // no terminating NUL
        {{8, 0, 0, 0, 0x48, 0, 0, 0}, STG_E_READFAULT},           // count beyond the data
        {{0xFE, 0xFF, 0xFF, 0x7F, 0x41, 0}, STG_E_READFAULT},     // absurd count
        {{2, 0}, STG_E_READFAULT},                                // count cut short
    };
    for (const Case& c : cases) {
        Ref<IObjectStream> s = StreamOf(c.bytes);
        BSTR out = SysAllocString(u"stale");
        // A second pointer is kept because ReadString sets its out-parameter to null without
        // freeing what was there. The old text is then freed through this copy.
        BSTR stale = out;
        EXPECT_EQ(ReadString(&out, s.get()), c.hr);
        EXPECT_EQ(out, nullptr);
        SysFreeString(stale);
    }
    EXPECT_EQ(ReadString(nullptr, nullptr), E_POINTER);
}

// ---------------------------------------------------------------- versions
TEST(DocumentVersion, MemoryStreamCarriesItsVersion) {
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(TsStreamGetDocumentVersion(s.get()), keloOndrelVersionCurrent);
    Ref<IDocumentVersion> dv;
    ASSERT_EQ(s->QueryInterface(IID_IDocumentVersion, dv.out()), S_OK);
    EXPECT_EQ(dv->put_DocumentVersion(keloOndrelVersion93), S_OK);
    EXPECT_EQ(TsStreamGetDocumentVersion(s.get()), keloOndrelVersion93);
    // Versions outside the known range are refused on both sides, and the version set earlier
    // stays in force.
    EXPECT_EQ(dv->put_DocumentVersion(keloOndrelVersion(6)), E_INVALIDARG);
    EXPECT_EQ(dv->put_DocumentVersion(keloOndrelVersion(-1)), E_INVALIDARG);
    EXPECT_EQ(TsStreamGetDocumentVersion(s.get()), keloOndrelVersion93);
    EXPECT_EQ(dv->get_DocumentVersion(nullptr), E_POINTER);

    Ref<IStream> clone;
    // A clone takes over the version of its source, so a reader working on the clone interprets
    // the data in the same way.
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(TsStreamGetDocumentVersion(clone.get()), keloOndrelVersion93);
}

TEST(DocumentVersion, OtherStreamsCountAsCurrent) {
    Ref<IStream> global;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &global), S_OK);
    EXPECT_EQ(TsStreamGetDocumentVersion(global.get()), keloOndrelVersion101);
    // This stream answers E_NOINTERFACE when asked for the version interface. That, like a null
    // stream, is not an error but gives version 10.1.
    BareStream bare;
    EXPECT_EQ(TsStreamGetDocumentVersion(&bare), keloOndrelVersion101);
    EXPECT_EQ(TsStreamGetDocumentVersion(nullptr), keloOndrelVersion101);
}

TEST(DocumentVersion, SaveVersionTable) {
    // The table is indexed by document version and n is the number of entries that may be used.
    // Document 3 with four entries gives 7; document 5 with only two entries is held to index 1
    // and gives 2.
    const SHORT table[] = {-1, 2, 3, 7};
    struct Case {
        int doc;
        SHORT n;
        SHORT want;
    } cases[] = {
        {0, 4, -1}, {1, 4, 2}, {3, 4, 7}, {4, 4, 7}, {5, 4, 7}, {99, 4, 7},  // past the end: the last entry
        {5, 2, 2},  {-1, 4, -1}, {0, 1, -1}, {5, 0, -1},                    // an empty table has no entry
    };
    for (const Case& c : cases)
        EXPECT_EQ(TsStreamGetSaveVersion(keloOndrelVersion(c.doc), c.n, table), c.want) << c.doc << "/" << c.n;
    // A null table gives -1 even though the count claims three entries, so the pointer is checked
    // before it is indexed.
    EXPECT_EQ(TsStreamGetSaveVersion(keloOndrelVersion101, 3, nullptr), -1);
}

}  // namespace
