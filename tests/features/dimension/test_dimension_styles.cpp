// The dimension style collection and its enumerator: ids and names, copies
// and references, the map order of 17 buckets, the dirty flag, the stream,
// and hand-built streams that a stored collection must survive (cut,
// hostile counts, records that give no style, repeated ids and names).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "features/dimension/dimension_styles.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Fixture for the tests below. On top of what ModuleLockTest checks, it makes sure that a write
// failure armed by one test cannot reach the next one.
class DimensionStylesTest : public ModuleLockTest {
protected:
    void TearDown() override {
        // Done before the base TearDown and whatever way the test ended, because the armed failure
        // is set through a free function and is not tied to a fixture object. 0 switches it off.
        TsTestFailStreamWriteAfter(0);
        ModuleLockTest::TearDown();
    }
};

ComPtr<IDimensionStyles> NewStyles() { return Create<IDimensionStyles>(CLSID_DimensionStyles); }

// The id given here matters where the style is written out with Record, since Load keeps ids from
// the stream. AddStyle puts its own id on the copy it stores, so tests that only add can leave it
// at -1.
ComPtr<IDimensionStyle> StyleNamed(const char16_t* name, LONG id = -1) {
    ComPtr<IDimensionStyle> style = Create<IDimensionStyle>(CLSID_DimensionStyle);
    EXPECT_EQ(S_OK, style->put_Name(BString(name)));
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleImpl>(style.get())->put_ID(id));
    return style;
}
// A null style gives -99, an id that no test here uses, so a failed lookup shows up as a mismatch
// and not as a crash.
LONG IdOf(IDimensionStyle* style) {
    LONG id = -99;
    if (style) {
        EXPECT_EQ(S_OK, style->get_ID(&id));
    }
    return id;
}
// A null style and a null name both give an empty string, which differs from the names the tests
// expect.
std::u16string NameOf(IDimensionStyle* style) {
    BString name;
    if (style) {
        EXPECT_EQ(S_OK, style->get_Name(&name));
    }
    return name.get() ? std::u16string(name.get()) : std::u16string();
}
// A name that is not held is still S_OK, with null as the result, so callers test the returned
// pointer to learn whether the name exists.
ComPtr<IDimensionStyle> Find(IDimensionStyles* styles, const char16_t* name) {
    ComPtr<IDimensionStyle> found;
    EXPECT_EQ(S_OK, styles->FindStyle(BString(name), &found));
    return found;
}
// Gives the stored object itself, so a change made through it changes the collection. An unknown
// id gives S_OK and null, as with Find.
ComPtr<IDimensionStyle> Reference(IDimensionStyles* styles, LONG id) {
    ComPtr<IDimensionStyle> style;
    EXPECT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(styles)->GetStyleReference(id, &style));
    return style;
}
// The ids in the enumerator's order.
std::vector<LONG> EnumeratedIds(IDimensionStyles* styles) {
    // If get_Styles fails and gives nothing, the null check in the loop skips it and the list
    // comes back empty. Otherwise the loop runs until Next answers something other than S_OK,
    // which at the end is S_FALSE.
    ComPtr<IEnumDimensionStyle> e;
    EXPECT_EQ(S_OK, styles->get_Styles(&e));
    std::vector<LONG> ids;
    ComPtr<IDimensionStyle> s;
    while (e && e->Next(&s) == S_OK) ids.push_back(IdOf(s));
    return ids;
}
// A collection holding styles named after the given names, ids from 0.
ComPtr<IDimensionStyles> StylesNamed(std::initializer_list<const char16_t*> names) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    // Each add takes the next id, so the position in the list is the id: A, B, C become 0, 1, 2.
    // The tests below rely on this.
    for (const char16_t* n : names) EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(n)));
    return styles;
}

// ---------------------------------------------------------------- identity
TEST_F(DimensionStylesTest, InterfacesAndANewCollection) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    for (const IID* iid : {&IID_IDimensionStyles, &IID_IDimensionStylesImpl, &IID_IPersistStream, &IID_IPersist,
                           &IID_IClassID}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, styles->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, styles->QueryInterface(IID_ISupportErrorInfo, none.out()));
    EXPECT_EQ(E_NOINTERFACE, styles->QueryInterface(IID_IClone, none.out()));
    LONG id = -1;
    EXPECT_EQ(S_OK, styles->get_DefaultStyleID(&id));
    EXPECT_EQ(0, id);  // even while no style has it
    EXPECT_EQ(E_POINTER, styles->get_DefaultStyleID(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(styles.get()));
    EXPECT_EQ(std::vector<LONG>{}, EnumeratedIds(styles));
    // An empty collection is still a full stream: a 16-bit version of 1, a 32-bit count of 0 and
    // the 32-bit default id 0.
    EXPECT_EQ(Cat({I16(1), I32(0), I32(0)}), Saved(styles.get(), keloOndrelVersionCurrent));
}

// ---------------------------------------------------------------- ids and names
TEST_F(DimensionStylesTest, AddGivesNewIdsToCopiesAndNamesStayUnique) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    // The 55 must have no effect on the collection: the stored copy gets id 0 as the first one
    // added, while the caller's object keeps 55.
    ComPtr<IDimensionStyle> a = StyleNamed(u"A", 55);
    EXPECT_EQ(S_OK, styles->AddStyle(a));
    EXPECT_EQ(55, IdOf(a));  // the caller's style is not touched
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"B")));
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"C")));
    EXPECT_EQ(0, IdOf(Find(styles, u"A")));
    ComPtr<IDimensionStyle> b = Find(styles, u"B");
    EXPECT_EQ(1, IdOf(b));
    EXPECT_EQ(2, IdOf(Find(styles, u"C")));
    EXPECT_FALSE(SameObject(a, Reference(styles, 0)));

    // Names are told apart by case; a name held already is refused.
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"b")));
    EXPECT_EQ(3, IdOf(Find(styles, u"b")));
    EXPECT_EQ(E_FAIL, styles->AddStyle(StyleNamed(u"A")));
    // The refused second A left nothing behind: the four ids are those of A, B, C and b.
    EXPECT_EQ((std::vector<LONG>{0, 1, 2, 3}), EnumeratedIds(styles));
    EXPECT_EQ(E_POINTER, styles->AddStyle(nullptr));
    // The out pointer starts with a style in it; a failed search must leave null there and not the
    // earlier object.
    ComPtr<IDimensionStyle> missing = StyleNamed(u"x");
    EXPECT_EQ(S_OK, styles->FindStyle(BString(u"nobody"), &missing));
    EXPECT_FALSE(missing);
    EXPECT_EQ(E_POINTER, styles->FindStyle(BString(u"A"), nullptr));
}

TEST_F(DimensionStylesTest, GetAndFindHandOutCopiesTheReferenceAndTheEnumeratorDoNot) {
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B"});
    ComPtr<IDimensionStyle> copy;
    EXPECT_EQ(S_OK, styles->GetStyle(1, &copy));
    EXPECT_EQ(u"B", NameOf(copy));
    // Changes the copy only. The stored style must still read 2 below, the value it had without
    // any test code setting it.
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(copy.get())->put_DisplayOption(9));
    LONG option = 0;
    QueryAs<IDimensionStyleDisplay>(Reference(styles, 1).get())->get_DisplayOption(&option);
    EXPECT_EQ(2, option);

    ComPtr<IDimensionStyle> stored = Reference(styles, 1);
    EXPECT_TRUE(SameObject(stored, Reference(styles, 1)));
    ComPtr<IEnumDimensionStyle> e;
    ASSERT_EQ(S_OK, styles->get_Styles(&e));
    ComPtr<IDimensionStyle> first, second;
    EXPECT_EQ(S_OK, e->Next(&first));
    EXPECT_EQ(S_OK, e->Next(&second));
    // With ids 0 and 1 the enumerator gives id 1 second, and it must be the same object that
    // GetStyleReference handed out.
    EXPECT_TRUE(SameObject(stored, second));
    QueryAs<IDimensionStyleDisplay>(second.get())->put_DisplayOption(4);
    ComPtr<IDimensionStyle> again;
    // A copy taken after the change carries the 4, which shows that the write through the
    // enumerator reached the stored style.
    styles->GetStyle(1, &again);
    QueryAs<IDimensionStyleDisplay>(again.get())->get_DisplayOption(&option);
    EXPECT_EQ(4, option);

    // Unknown ids: S_OK and null.
    ComPtr<IDimensionStyle> none = StyleNamed(u"x");
    EXPECT_EQ(S_OK, styles->GetStyle(7, &none));
    EXPECT_FALSE(none);
    none = StyleNamed(u"x");
    EXPECT_EQ(S_OK, QueryAs<IDimensionStylesImpl>(styles.get())->GetStyleReference(7, &none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, styles->GetStyle(0, nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IDimensionStylesImpl>(styles.get())->GetStyleReference(0, nullptr));
    EXPECT_EQ(E_POINTER, styles->get_Styles(nullptr));
}

TEST_F(DimensionStylesTest, DefaultDeleteAndRename) {
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B", u"C"});
    EXPECT_EQ(E_INVALIDARG, styles->put_DefaultStyleID(7));
    // A negative id is refused with a different error than the unknown id 7 above.
    EXPECT_EQ(E_FAIL, styles->put_DefaultStyleID(-1));
    EXPECT_EQ(S_OK, styles->put_DefaultStyleID(1));
    // Id 1 exists, so the refusal comes from its being the default. Id 2 is not the default and
    // can go.
    EXPECT_EQ(E_INVALIDARG, styles->DeleteStyle(1));  // the default
    EXPECT_EQ(E_INVALIDARG, styles->DeleteStyle(7));
    EXPECT_EQ(S_OK, styles->DeleteStyle(2));
    EXPECT_FALSE(Find(styles, u"C"));
    EXPECT_FALSE(Reference(styles, 2));
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"C")));
    EXPECT_EQ(3, IdOf(Find(styles, u"C")));  // ids are never handed out twice

    // Any name already held is refused, even when the style being renamed is the one that holds
    // it.
    EXPECT_EQ(E_INVALIDARG, styles->RenameStyle(0, BString(u"A")));  // its own name
    EXPECT_EQ(E_INVALIDARG, styles->RenameStyle(0, BString(u"B")));
    EXPECT_EQ(E_INVALIDARG, styles->RenameStyle(9, BString(u"Z")));
    EXPECT_EQ(S_OK, styles->RenameStyle(0, BString(u"Z")));
    EXPECT_FALSE(Find(styles, u"A"));
    EXPECT_EQ(0, IdOf(Find(styles, u"Z")));
    // A rename has to change two things: the name lookup, checked by the Find calls above, and the
    // name inside the stored style, checked here.
    EXPECT_EQ(u"Z", NameOf(Reference(styles, 0)));
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"A")));  // the old name is free again
}

TEST_F(DimensionStylesTest, ANameChangedThroughTheEnumeratorDoesNotCorruptTheNames) {
    // A stored style renamed behind the collection's back (the enumerator
    // hands out stored styles) to another style's name.
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B"});
    // The default starts at 0 and a default style cannot be deleted, so it moves to 1 to let style
    // 0 be deleted below.
    EXPECT_EQ(S_OK, styles->put_DefaultStyleID(1));
    // Now style 0 calls itself B while the collection still lists it under A. A delete that went
    // by the style's own name would take out the B that belongs to id 1 and leave A behind.
    EXPECT_EQ(S_OK, Reference(styles, 0)->put_Name(BString(u"B")));
    EXPECT_EQ(S_OK, styles->DeleteStyle(0));
    EXPECT_FALSE(Find(styles, u"A"));
    EXPECT_EQ(1, IdOf(Find(styles, u"B")));
    // Adding A works only if the delete freed the name under which style 0 was listed.
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"A")));
}

TEST_F(DimensionStylesTest, MapOrderOfSeventeenBuckets) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    // Twenty-one styles, Sa to Su, get ids 0 to 20, enough for some of the 17 buckets to hold two.
    for (int i = 0; i <= 20; ++i) {
        std::u16string name = u"S" + std::u16string(1, char16_t(u'a' + i));
        EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(name.c_str())));
    }
    // The bucket is the id modulo 17: 17 falls in bucket 0 behind 0, 18 in bucket 1 behind 1, up
    // to 20 in bucket 3 behind 3. Ids 4 to 16 are alone in theirs. Within a bucket the earlier id
    // comes first.
    std::vector<LONG> order{0, 17, 1, 18, 2, 19, 3, 20};
    for (LONG i = 4; i <= 16; ++i) order.push_back(i);
    EXPECT_EQ(order, EnumeratedIds(styles));

    // Save must write the records in the same order as the enumerator, between the count of 21 and
    // the default id 0.
    Bytes expected = Cat({I16(1), I32(21)});
    for (LONG id : order) expected = expected + Record(Reference(styles, id));
    expected = expected + I32(0);
    EXPECT_EQ(expected, Saved(styles.get(), keloOndrelVersionCurrent));
}

TEST_F(DimensionStylesTest, EnumeratorIsASnapshotWithResetAndEnd) {
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B"});
    ComPtr<IEnumDimensionStyle> e;
    ASSERT_EQ(S_OK, styles->get_Styles(&e));
    // Both changes come after the enumerator was made: C must not appear in it and B must not
    // vanish from it.
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"C")));
    EXPECT_EQ(S_OK, styles->DeleteStyle(1));
    ComPtr<IDimensionStyle> s;
    EXPECT_EQ(S_OK, e->Next(&s));
    EXPECT_EQ(u"A", NameOf(s));
    EXPECT_EQ(S_OK, e->Next(&s));
    EXPECT_EQ(u"B", NameOf(s));  // deleted from the collection, still in the snapshot
    // At the end Next must answer S_FALSE and put null in place of the style held here.
    s = StyleNamed(u"x");
    EXPECT_EQ(S_FALSE, e->Next(&s));
    EXPECT_FALSE(s);
    EXPECT_EQ(E_POINTER, e->Next(nullptr));
    EXPECT_EQ(S_OK, e->Reset());
    EXPECT_EQ(S_OK, e->Next(&s));
    EXPECT_EQ(u"A", NameOf(s));
    styles.Reset();  // the enumerator lives on its own
    EXPECT_EQ(S_OK, e->Next(&s));
    EXPECT_EQ(u"B", NameOf(s));
}

// ---------------------------------------------------------------- dirty flag and stream
TEST_F(DimensionStylesTest, DirtyFlag) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"A")));
    EXPECT_EQ(S_OK, IsDirty(styles.get()));
    // Save clears the flag whatever clear-dirty says.
    Saved(styles.get(), keloOndrelVersionCurrent, FALSE);
    EXPECT_EQ(S_FALSE, IsDirty(styles.get()));
    // Delete, rename and the default leave it as it is.
    EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"B")));
    // Adding B set the flag again, so this save clears it; otherwise the three calls below would
    // start from a dirty collection and prove nothing.
    Saved(styles.get(), keloOndrelVersionCurrent);
    EXPECT_EQ(S_OK, styles->RenameStyle(1, BString(u"C")));
    // Must come before the delete, since style 0 is the default until then and could not be
    // removed.
    EXPECT_EQ(S_OK, styles->put_DefaultStyleID(1));
    EXPECT_EQ(S_OK, styles->DeleteStyle(0));
    EXPECT_EQ(S_FALSE, IsDirty(styles.get()));
}

TEST_F(DimensionStylesTest, SavedCollectionLoadsBackWithItsIdsNamesAndDefault) {
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B", u"C", u"D"});
    EXPECT_EQ(S_OK, styles->put_DefaultStyleID(3));
    // Leaves a gap at id 1, so the load below shows that ids come from the records and are not
    // counted afresh.
    EXPECT_EQ(S_OK, styles->DeleteStyle(1));
    Bytes bytes = Saved(styles.get(), keloOndrelVersionCurrent);
    // The first 3 is the number of styles and the last 3 is the default id; they are equal only by
    // chance.
    EXPECT_EQ(Cat({I16(1), I32(3), Record(Reference(styles, 0)), Record(Reference(styles, 2)),
                   Record(Reference(styles, 3)), I32(3)}),
              bytes);

    ComPtr<IDimensionStyles> loaded = NewStyles();
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(loaded.get(), bytes, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(S_FALSE, IsDirty(loaded.get()));
    EXPECT_EQ((std::vector<LONG>{0, 2, 3}), EnumeratedIds(loaded));
    EXPECT_EQ(2, IdOf(Find(loaded, u"C")));
    LONG def = 0;
    loaded->get_DefaultStyleID(&def);
    EXPECT_EQ(3, def);
    EXPECT_EQ(S_OK, loaded->AddStyle(StyleNamed(u"E")));
    // The next id follows the largest one loaded: 3 gives 4.
    EXPECT_EQ(4, IdOf(Find(loaded, u"E")));
    // Loading again does not reuse ids either.
    EXPECT_EQ(S_OK, LoadExactly(loaded.get(), bytes));
    EXPECT_EQ(S_OK, loaded->AddStyle(StyleNamed(u"E")));
    // The second load threw out the earlier E, so its name is free. The largest loaded id is 3
    // again, but 4 has been handed out already, so the new E gets 5.
    EXPECT_EQ(5, IdOf(Find(loaded, u"E")));

    ComPtr<IUnknown> held = HeldRoundTrip(styles.get(), keloOndrelVersionCurrent);
    EXPECT_EQ(bytes, Saved(held.get(), keloOndrelVersionCurrent));
}

TEST_F(DimensionStylesTest, VersionAndCutStreams) {
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A"});
    // A newer version leaves the collection empty, dirty, and fails.
    EXPECT_EQ(E_FAIL, LoadExactly(styles.get(), Cat({I16(2), I32(0), I32(0)})));
    // The A from before is gone too: a failed load does not bring back the old contents.
    EXPECT_EQ(std::vector<LONG>{}, EnumeratedIds(styles));
    EXPECT_EQ(S_OK, IsDirty(styles.get()));
    // With no bytes at all, not even the version can be read.
    TestStream empty;
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(styles.get())->Load(empty));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(styles.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(styles.get())->Save(nullptr, TRUE));

    // Cut off after the styles: they are kept, S_OK, and it stays dirty.
    Bytes twoStyles = Cat({I16(1), I32(2), Record(StyleNamed(u"P", 4)), Record(StyleNamed(u"Q", 9))});
    EXPECT_EQ(S_OK, LoadExactly(styles.get(), twoStyles));
    EXPECT_EQ((std::vector<LONG>{4, 9}), EnumeratedIds(styles));
    EXPECT_EQ(S_OK, IsDirty(styles.get()));
    // Cut inside the count: its failure is answered.
    EXPECT_TRUE(FAILED(LoadExactly(styles.get(), Cat({I16(1), Bytes{2, 0}}))));
}

// ---------------------------------------------------------------- hostile streams
TEST_F(DimensionStylesTest, AFailedReadEndsLoadKeepingTheStylesRead) {
    // A count far above what the stream holds: the first record that is
    // not there ends Load with the read's failure.
    ComPtr<IDimensionStyles> styles = NewStyles();
    // Claims 2147483647 records but holds one. Style 4 must be kept, and Load must stop at the
    // missing second record and not run on to the count.
    Bytes hostile = Cat({I16(1), I32(0x7FFFFFFF), Record(StyleNamed(u"P", 4))});
    HRESULT hr = LoadExactly(styles.get(), hostile);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_EQ(std::vector<LONG>{4}, EnumeratedIds(styles));
    EXPECT_EQ(S_OK, IsDirty(styles.get()));
    // A record whose byte count runs past the end of the stream.
    Bytes record = Record(StyleNamed(u"R", 1));
    // Only the last three bytes are dropped, so the record's header is whole and its byte count
    // promises more than is left.
    Bytes cut(record.begin(), record.end() - 3);
    EXPECT_TRUE(FAILED(LoadExactly(styles.get(), Cat({I16(1), I32(1), cut}))));
    // Style 4 from the load before is gone as well, so the old contents are dropped even when no
    // record can be read.
    EXPECT_EQ(std::vector<LONG>{}, EnumeratedIds(styles));
    // A null record that claims data.
    EXPECT_TRUE(FAILED(LoadExactly(styles.get(), Cat({I16(1), I32(1), Bytes(16, 0), I32(8), Bytes(8, 0), I32(0)}))));
}

// A record of a class nobody can make, holding a few bytes.
Bytes UnknownClassRecord() {
    GUID unknown{0x1E2D3C4B, 0x5A69, 0x4788, {0x96, 0xA5, 0xB4, 0xC3, 0xD2, 0xE1, 0xF0, 0x0F}};
    // A record is the 16-byte class id, a 32-bit byte count and that many bytes of data. The count
    // of 4 covers the 1234 and lets a reader step over data it cannot interpret.
    return Cat({Raw(unknown), I32(4), I32(1234)});
}

TEST_F(DimensionStylesTest, RecordsThatGiveNoStyleArePassedOver) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    // A point can be created, unlike the class above, but it is not a dimension style, so its
    // record is read and then dropped.
    ComPtr<IUnknown> point = Create<IUnknown>(CLSID_Point);
    Bytes bytes = Cat({I16(1), I32(5), UnknownClassRecord(), Record(StyleNamed(u"P", 4)), kNullRecord,
                       Record(point), Record(StyleNamed(u"Q", 6)), I32(6)});
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(styles.get(), bytes, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ((std::vector<LONG>{4, 6}), EnumeratedIds(styles));
    EXPECT_EQ(S_FALSE, IsDirty(styles.get()));
    LONG def = 0;
    styles->get_DefaultStyleID(&def);
    // The default id stands after the five records, so reading 6 shows that each dropped record
    // was stepped over by its exact length.
    EXPECT_EQ(6, def);
}

TEST_F(DimensionStylesTest, RepeatedIdsAndNamesArePassedOverAndReleased) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    Bytes bytes = Cat({I16(1), I32(4), Record(StyleNamed(u"P", 4)), Record(StyleNamed(u"Other", 4)),
                       Record(StyleNamed(u"P", 8)), Record(StyleNamed(u"Q", 8)), I32(4)});
    // The first record to claim an id or a name wins. P with 4 is kept, Other repeats id 4, P with
    // 8 repeats the name, and Q with 8 is kept because the dropped P did not take id 8.
    EXPECT_EQ(S_OK, LoadExactly(styles.get(), bytes));
    EXPECT_EQ((std::vector<LONG>{4, 8}), EnumeratedIds(styles));
    EXPECT_EQ(u"P", NameOf(Reference(styles, 4)));
    EXPECT_EQ(u"Q", NameOf(Reference(styles, 8)));
    // A style dropped for its id must not leave its name in the lookup.
    EXPECT_FALSE(Find(styles, u"Other"));
    // The styles passed over are gone (the fixture counts live objects);
    // deleting a style removes its one name.
    EXPECT_EQ(S_OK, styles->DeleteStyle(8));
    EXPECT_FALSE(Find(styles, u"Q"));
}

TEST_F(DimensionStylesTest, NoIdIsLeftAfterTheLargest) {
    ComPtr<IDimensionStyles> styles = NewStyles();
    EXPECT_EQ(S_OK, LoadExactly(styles.get(), Cat({I16(1), I32(2), Record(StyleNamed(u"Top", INT32_MAX)),
                                                   Record(StyleNamed(u"Low", -5)), I32(0)})));
    EXPECT_EQ(INT32_MAX, IdOf(Find(styles, u"Top")));
    // Negative ids from a stream are kept as they are.
    EXPECT_EQ(-5, IdOf(Find(styles, u"Low")));
    // The next id would be one above INT32_MAX, which a LONG cannot hold, so the add must fail and
    // not wrap round to a negative or used id.
    EXPECT_EQ(E_FAIL, styles->AddStyle(StyleNamed(u"New")));
    EXPECT_EQ(2u, EnumeratedIds(styles).size());
}

TEST_F(DimensionStylesTest, AFailedRecordOnSaveIsAnsweredAndTheFlagStaysSet) {
    // Every write in turn fails: the version, the count, each piece of
    // each style's record, the default id.
    ComPtr<IDimensionStyles> styles = StylesNamed({u"A", u"B"});
    int failures = 0;
    // Each round fails a later write, and the loop ends at the first n that lies beyond the last
    // write, when Save succeeds.
    for (LONG n = 1;; ++n) {
        // Stops the test if Save never succeeds.
        ASSERT_LT(n, 1000);
        EXPECT_EQ(S_OK, styles->AddStyle(StyleNamed(u"C")));
        // A and B have ids 0 and 1 and each round uses up one more, so the C just added has id n +
        // 1: 2 in the first round, 3 in the second. The add sets the flag and the delete leaves it
        // set.
        EXPECT_EQ(S_OK, styles->DeleteStyle(LONG(n + 1)));  // back to A and B, the flag set
        TestStream s;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = QueryAs<IPersistStream>(styles.get())->Save(s, TRUE);
        // Switched off straight after Save, so that later stream writes are not hit.
        TsTestFailStreamWriteAfter(0);
        if (SUCCEEDED(hr)) {
            EXPECT_EQ(S_FALSE, IsDirty(styles.get()));
            break;
        }
        ++failures;
        // Save was asked to clear the flag, but a failed save must leave it set, or the unsaved
        // state would pass for saved.
        EXPECT_EQ(S_OK, IsDirty(styles.get())) << n;
    }
    // Version, count and default id are three writes, and two style records add at least one each,
    // so at least five rounds must fail.
    EXPECT_GT(failures, 4);
}

}  // namespace
}  // namespace grivex
