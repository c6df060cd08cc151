// The custom-feature records of an annotation class: the header, one
// record per feature, foreign headers and records passed over by their
// lengths, hostile lengths refused, and an export imported into a class
// opened again.
#include "anno_fixture.h"

namespace grivex::test {
namespace {

// RecordsOf fetches the records interface from the class's extension on each call, so the tests
// keep only the feature class and no test holds an extension pointer of its own.
class Records : public AnnoTest {
protected:
    ComPtr<IPersistCustomFeaturesExtension> RecordsOf(IFeatureClass* fc) {
        return ExtensionOf<IPersistCustomFeaturesExtension>(fc);
    }
};

// The identifier as the 16 raw bytes of the GUID in memory, which is the form the header is
// expected to hold.
Bytes ClassIdBytes() { return Raw(CLSID_AnnotationFeatureClassExtension); }
// Lengths in these streams take eight bytes, while the tag of a record takes four.
Bytes I64(LONGLONG v) { return Raw(v); }

TEST_F(Records, TheHeaderIsItsLengthAndTheClassIdentifier) {
    ComPtr<IFeatureClass> fc = Version2Class();
    TestStream s;
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->WriteHeader(s));
    // The length counts only what follows it: 16 for the identifier, so the whole header is 8 + 16
    // = 24 bytes.
    Bytes want = I64(16) + ClassIdBytes();
    EXPECT_EQ(24u, want.size());
    EXPECT_EQ(want, s.bytes());
    EXPECT_EQ(E_POINTER, RecordsOf(fc.get())->WriteHeader(nullptr));
}

TEST_F(Records, ReadHeaderTellsOursAndPassesForeignHeadersOver) {
    ComPtr<IFeatureClass> fc = Version2Class();
    GUID other = CLSID_FeatureWorkspace;
    struct Case {
        const char* what;
        Bytes bytes;
        HRESULT expected;
        VARIANT_BOOL ours;
        ULONG position;
    };
    // Each good row ends in I32(77), data after the header that must stay unread. The position is
    // therefore 8 plus the announced length: 8 + 16 = 24, 8 + 40 = 48 and 8 + 0 = 8. An unknown
    // header is passed over whatever its length, while a length that is negative or exceeds the
    // bytes left is an error.
    const Case cases[] = {
        {"ours", I64(16) + ClassIdBytes() + I32(77), S_OK, VARIANT_TRUE, 24},
        {"another class", I64(16) + Raw(other) + I32(77), S_OK, VARIANT_FALSE, 24},
        {"a longer header", I64(40) + Bytes(40, 0xAB) + I32(77), S_OK, VARIANT_FALSE, 48},
        {"an empty header", I64(0) + I32(77), S_OK, VARIANT_FALSE, 8},
        {"a negative length", I64(-8) + Bytes(16, 0), E_FAIL, VARIANT_FALSE, 0},
        {"a length past the end", I64(64) + Bytes(16, 0), E_FAIL, VARIANT_FALSE, 0},
        // Only the low 32 bits are 16: not a header of 16 bytes.
        {"16 in the low half", I64(0x100000010LL) + ClassIdBytes(), E_FAIL, VARIANT_FALSE, 0},
        {"cut length", Bytes{16, 0, 0}, E_FAIL, VARIANT_FALSE, 0},
        {"cut identifier", I64(16) + Bytes{1, 2, 3}, E_FAIL, VARIANT_FALSE, 0},
    };
    for (const Case& c : cases) {
        TestStream s;
        s.Raw(c.bytes);
        s.Rewind();
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a successful read that forgets
        // to set the flag fails the comparison.
        VARIANT_BOOL ours = 7;
        EXPECT_EQ(c.expected, RecordsOf(fc.get())->ReadHeader(s, &ours)) << c.what;
        // After a failure neither the flag nor the position is checked; those two columns are only
        // fillers in the E_FAIL rows.
        if (SUCCEEDED(c.expected)) {
            EXPECT_EQ(c.ours, ours) << c.what;
            EXPECT_EQ(c.position, s.Position()) << c.what;
        }
    }
}

TEST_F(Records, AnElementWithoutASymbolIsSavedAsItsObjectRecord) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Rec").get());
    TestStream s;
    s.Raw(Bytes{9, 9});  // a record starts where the stream stands
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->SaveFeature(s, f.get()));
    ComPtr<IElement> stored = AnnotationOf(f.get());
    // The expected bytes come from the element read back from the feature, since that is the one
    // SaveFeature has at hand.
    Bytes record = RecordOf(stored.get());
    // The length covers the four-byte tag and the element but not itself. An element of 50 bytes
    // gives a length of 54 and 62 bytes in all, after the two already in the stream.
    Bytes want = Bytes{9, 9} + I64(LONGLONG(4 + record.size())) + I32(1) + record;
    EXPECT_EQ(want, s.bytes());
    // The stream is left at its end, so that the next record can follow directly.
    EXPECT_EQ(s.Size(), s.Position());
    EXPECT_EQ(E_POINTER, RecordsOf(fc.get())->SaveFeature(nullptr, f.get()));
    EXPECT_EQ(E_FAIL, RecordsOf(fc.get())->SaveFeature(s, nullptr));
}

TEST_F(Records, ARecordReadsBackAndIsSkippedExactlyWithoutAFeature) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Twice", 30, 40).get());
    TestStream s;
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->SaveFeature(s, f.get()));
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->SaveFeature(s, f.get()));
    // The same feature was saved twice, so half the stream is the length of one record.
    const ULONG one = s.Size() / 2;
    s.Rewind();
    // With no feature to fill, the record is passed over by its length. The load below starts
    // where this skip ends, so a skip that is off by a byte would spoil it too.
    EXPECT_EQ(S_OK, RecordsOf(fc.get())->LoadFeature(s, nullptr));
    EXPECT_EQ(one, s.Position());
    ComPtr<IFeature> target = NewFeature(fc.get());
    EXPECT_EQ(S_OK, RecordsOf(fc.get())->LoadFeature(s, target.get()));
    EXPECT_EQ(s.Size(), s.Position());
    EXPECT_EQ(u"Twice", TextOfElement(AnnotationOf(target.get()).get()));
    // Equal bytes also cover what the text alone would not show, such as the position.
    EXPECT_EQ(RecordOf(AnnotationOf(f.get()).get()), RecordOf(AnnotationOf(target.get()).get()));
}

TEST_F(Records, HostileRecordsAreRefused) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Host").get());
    ComPtr<IElement> stored = AnnotationOf(f.get());
    Bytes record = RecordOf(stored.get());
    struct Case {
        const char* what;
        Bytes bytes;
    };
    // Each row breaks one thing. The length past the end claims 96 bytes more than follow it. The
    // element longer than its record has a length 3 short, so the tag fits but the element's last
    // 3 bytes fall outside. A length of 2 cannot hold the four-byte tag even though four bytes
    // follow. In the last row the length of 8 is right and only the content is not an element.
    const Case cases[] = {
        {"negative length", I64(-12) + I32(1) + record},
        {"length past the end", I64(LONGLONG(record.size()) + 100) + I32(1) + record},
        {"element longer than its record", I64(LONGLONG(4 + record.size() - 3)) + I32(1) + record},
        {"no room for the tag", I64(2) + I32(1)},
        {"cut length", Bytes{1, 2, 3}},
        {"not an element", I64(4 + 4) + I32(1) + Bytes{1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        ComPtr<IFeature> target;
        EXPECT_EQ(E_FAIL, LoadRecord(fc.get(), c.bytes, target)) << c.what;
        // A refused record must leave the element field without a value; both empty and null count
        // as that.
        EXPECT_EQ(VT_EMPTY == ValueOf(target.get(), fElement).vt || VT_NULL == ValueOf(target.get(), fElement).vt,
                  true)
            << c.what;
    }
    // Skipping a record without a feature checks its length too.
    TestStream s;
    // 1000 bytes are announced and only the 4 of the tag follow.
    s.Raw(I64(1000) + I32(1));
    s.Rewind();
    EXPECT_EQ(E_FAIL, RecordsOf(fc.get())->LoadFeature(s, nullptr));
}

TEST_F(Records, AStoreRefusedByTheFeatureIsTheAnswer) {
    ComPtr<IFeatureClass> fc = Version2Class();
    ComPtr<IFeature> f = StoredFeature(fc.get(), NewTextElement(u"Old").get());
    TestStream s;
    // The record is written while symbol ids are still optional, so it is well formed and only the
    // feature's own rule can refuse it later.
    ASSERT_EQ(S_OK, RecordsOf(fc.get())->SaveFeature(s, f.get()));
    s.Rewind();
    // A symbol id is now required: the element of the record has none.
    ExtensionOf<IAnnoClassAdmin3>(fc.get())->put_RequireSymbolID(VARIANT_TRUE);
    ComPtr<IFeature> target = NewFeature(fc.get());
    EXPECT_EQ(E_FAIL, RecordsOf(fc.get())->LoadFeature(s, target.get()));
    // An element is held in the field as an object, so any other type shows that the refused one
    // did not stay there.
    EXPECT_NE(VT_UNKNOWN, ValueOf(target.get(), fElement).vt);
}

TEST_F(Records, AnExportImportedIntoAReopenedClassGivesEqualElements) {
    ComPtr<IFeatureClass> fc = Version2Class();
    const WCHAR* texts[] = {u"First", u"Second", u"Third"};
    // The x positions are 0, 10 and 20, so that the shapes compared below differ from row to row.
    for (int i = 0; i < 3; ++i) StoredFeature(fc.get(), NewTextElement(texts[i], 10.0 * i, 5).get());
    ComPtr<IFeatureClass> second = ImportedCopy(fc.get());
    ASSERT_TRUE(second);
    // The source class is closed and its pointer dropped before it is opened by name, so that the
    // elements compared below are read through the reopened class.
    ASSERT_EQ(S_OK, workspace_->CloseFeatureClass(fc.get()));
    fc.Reset();
    ASSERT_EQ(S_OK, workspace_->OpenFeatureClass(BString(u"Anno"), &fc));
    // Object ids start at 1 and texts at 0, hence the oid - 1 below.
    for (LONG oid = 1; oid <= 3; ++oid) {
        ComPtr<IFeature> a = Fetch(fc.get(), oid), b = Fetch(second.get(), oid);
        ASSERT_TRUE(a && b);
        EXPECT_EQ(std::u16string(texts[oid - 1]), TextOfElement(AnnotationOf(b.get()).get()));
        EXPECT_EQ(RecordOf(AnnotationOf(a.get()).get()), RecordOf(AnnotationOf(b.get()).get()));
        EXPECT_EQ(ShapeEnvelopeOf(a.get()), ShapeEnvelopeOf(b.get()));
    }
}

}  // namespace
}  // namespace grivex::test
