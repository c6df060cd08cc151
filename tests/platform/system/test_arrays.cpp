// The integer array, string array and feature-id set stand-ins: creation
// through the runtime, their operations, stream bytes, XML, clone, and
// hostile input.
#include <string>
#include <vector>

#include "../tessum/tessum_test_util.h"
#include "platform/arrays.h"

namespace {

using Ints = std::vector<LONG>;
using Texts = std::vector<std::u16string>;

// Low byte first, as the streams hold their 32-bit numbers: 2 becomes 02 00 00 00.
Bytes Le32(ULONG n) { return {BYTE(n), BYTE(n >> 8), BYTE(n >> 16), BYTE(n >> 24)}; }
// The 16-bit version word, low byte first, that opens the stream of all three classes.
const Bytes kVersion1 = {0x01, 0x00};

// Goes through Add and checks its result, so a test built on this starts from known contents.
Ref<ILongArray> NewInts(const Ints& values = {}) {
    Ref<ILongArray> a;
    EXPECT_EQ(KsysCreateIntArray(IID_ILongArray, a.out()), S_OK);
    for (LONG v : values) EXPECT_EQ(a->Add(v), S_OK);
    return a;
}
Ref<IStringArray> NewTexts(const Texts& values = {}) {
    Ref<IStringArray> a;
    EXPECT_EQ(KsysCreateStringArray(IID_IStringArray, a.out()), S_OK);
    for (const auto& v : values) {
        // Built with an explicit length, so a zero character inside a text does not cut it short.
        BString b(v.data(), UINT(v.size()));
        EXPECT_EQ(a->Add(b), S_OK);
    }
    return a;
}
Ref<IFIDSet> NewSet(const Ints& ids = {}) {
    Ref<IFIDSet> s;
    EXPECT_EQ(KsysCreateFIDSet(IID_IFIDSet, s.out()), S_OK);
    // Expects S_OK, so the ids passed in must be distinct: a repeated one makes Add answer S_FALSE
    // and fails the test here.
    for (LONG id : ids) EXPECT_EQ(s->Add(id), S_OK);
    return s;
}

LONG Item(ILongArray* a, LONG i) {
    LONG v = 0;
    EXPECT_EQ(a->get_Element(i, &v), S_OK);
    return v;
}
std::u16string Item(IStringArray* a, LONG i) {
    BString v;
    EXPECT_EQ(a->get_Element(i, &v), S_OK);
    // An empty item must come back as an empty string, not as a null pointer.
    EXPECT_NE(v.get(), nullptr);
    return std::u16string(v.get(), v.Length());
}
// The two Item overloads decide the element type: LONG for the integer array, std::u16string for
// the string array. The count starts at -1, so a failed get_Count yields an empty list, not a read
// with a stray bound.
template <class Array> auto Contents(Array* a) {
    std::vector<decltype(Item(a, 0))> out;
    LONG n = -1;
    EXPECT_EQ(a->get_Count(&n), S_OK);
    for (LONG i = 0; i < n; ++i) out.push_back(Item(a, i));
    return out;
}
// The ids in the order Next hands them out, from the start.
Ints Contents(IFIDSet* s) {
    Ints out;
    // A set has no index access, so reading it moves its own iterator: it is reset first and left
    // at the end. A test that checks Next must not call this in between.
    EXPECT_EQ(s->Reset(), S_OK);
    LONG id = 0;
    while (s->Next(&id) == S_OK) out.push_back(id);
    return out;
}

// Saves through IPersistStream alone, so the bytes are the object's own, without the class record
// that SaveObject puts in front.
template <class T> Bytes Saved(T* object) {
    Ref<IPersistStream> p;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStream, p.out()), S_OK);
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(p->Save(s.get(), TRUE), S_OK);
    return Contents(s.get());
}
template <class T> HRESULT LoadFrom(T* object, IStream* stream) {
    Ref<IPersistStream> p;
    EXPECT_EQ(object->QueryInterface(IID_IPersistStream, p.out()), S_OK);
    return p->Load(stream);
}
template <class T> HRESULT LoadBytes(T* object, const Bytes& bytes) {
    Ref<IObjectStream> s = StreamOf(bytes);
    return LoadFrom(object, s.get());
}

// ---------------------------------------------------------------- creation
struct ClassRow {
    // Shown in the trace when a row fails.
    const char* name;
    const CLSID* clsid;
    const IID* iid;
    // Whether the class offers IXMLSerialize; the id set must refuse it.
    bool xml;
};
const ClassRow kClasses[] = {
    {"IntArray", &CLSID_IntArray, &IID_ILongArray, true},
    {"FIDSet", &CLSID_FIDSet, &IID_IFIDSet, false},
    {"StringArrayObject", &CLSID_StringArrayObject, &IID_IStringArray, true},
};

TEST(ArrayClasses, CreatedByClassIdentifierWithTheirInterfaces) {
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.name);
        Ref<IUnknown> unk;
        ASSERT_EQ(TsCreateInstance(*row.clsid, nullptr, CLSCTX_ALL, IID_IUnknown, unk.out()), S_OK);
        // COM's identity rule: whichever interface is asked for IUnknown, the same pointer must
        // come back.
        for (const IID* iid : {row.iid, &IID_IPersistStream, &IID_IPersist, &IID_IClone}) {
            Ref<IUnknown> itf;
            EXPECT_EQ(unk->QueryInterface(*iid, itf.out()), S_OK);
            // Every interface leads back to the same identity.
            Ref<IUnknown> back;
            ASSERT_EQ(itf->QueryInterface(IID_IUnknown, back.out()), S_OK);
            EXPECT_EQ(back.get(), unk.get());
        }
        Ref<IUnknown> xml;
        EXPECT_EQ(unk->QueryInterface(IID_IXMLSerialize, xml.out()), row.xml ? S_OK : E_NOINTERFACE);
        Ref<IUnknown> none;
        // An interface that none of the three classes has; the out pointer must stay null after
        // the refusal.
        EXPECT_EQ(unk->QueryInterface(IID_IDocumentVersionSupport, none.out()), E_NOINTERFACE);
        EXPECT_FALSE(none);

        Ref<IPersistStream> p;
        ASSERT_EQ(unk->QueryInterface(IID_IPersistStream, p.out()), S_OK);
        CLSID clsid = GUID_NULL;
        EXPECT_EQ(p->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, *row.clsid);
        EXPECT_EQ(p->GetClassID(nullptr), E_POINTER);
        // A newly created object reports itself as changed, which is S_OK here.
        EXPECT_EQ(p->IsDirty(), S_OK);
        ULARGE_INTEGER size;
        // The size cannot be asked in advance, so a caller has to save to learn it.
        EXPECT_EQ(p->GetSizeMax(&size), E_NOTIMPL);

        // Stand-ins are plain objects only.
        Ref<IUnknown> inner;
        // The second argument asks for aggregation with an outer object, which must fail and leave
        // nothing behind.
        EXPECT_EQ(CoCreateInstance(*row.clsid, unk.get(), CLSCTX_ALL, IID_IUnknown, inner.out()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_FALSE(inner);
    }
}

TEST(ArrayClasses, DirectCreationChecksItsArguments) {
    for (auto create : {KsysCreateIntArray, KsysCreateFIDSet, KsysCreateStringArray}) {
        EXPECT_EQ(create(IID_IUnknown, nullptr), E_POINTER);
        // A pointer that is not null, so the last check proves that a failed creation clears it.
        void* p = reinterpret_cast<void*>(1);
        EXPECT_EQ(create(IID_IClassFactory, &p), E_NOINTERFACE);
        EXPECT_EQ(p, nullptr);
    }
}

// ---------------------------------------------------------------- ILongArray / IStringArray
TEST(IntArray, AddInsertPutRemove) {
    Ref<ILongArray> a = NewInts({1, 2});
    // The list goes from 1, 2 to 10, 1, 2, then to 10, 1, 2, 30, and -5 at index 1 shifts the rest
    // up by one.
    EXPECT_EQ(a->Insert(0, 10), S_OK);
    EXPECT_EQ(a->Insert(3, 30), S_OK);  // at the count: appends
    EXPECT_EQ(a->Insert(1, -5), S_OK);
    EXPECT_EQ(Contents(a.get()), (Ints{10, -5, 1, 2, 30}));
    EXPECT_EQ(a->put_Element(4, 0x7FFFFFFF), S_OK);
    // Removing index 0 moves the later items down, so the value put at index 4 is found at index 3
    // afterwards.
    EXPECT_EQ(a->Remove(0), S_OK);
    EXPECT_EQ(Contents(a.get()), (Ints{-5, 1, 2, 0x7FFFFFFF}));
    EXPECT_EQ(a->RemoveAll(), S_OK);
    EXPECT_EQ(Contents(a.get()), Ints{});
}

TEST(StringArray, TextsAreCopiedWholeAndNullIsEmpty) {
    Ref<IStringArray> a = NewTexts({u"ab"});
    // A null string is stored as an empty text and takes a place in the array.
    EXPECT_EQ(a->Add(nullptr), S_OK);
    // Three characters with a zero in the middle; the length, not the zero, must decide how much
    // is copied.
    BString withNul(u"x\0y", 3);
    EXPECT_EQ(a->Insert(0, withNul), S_OK);
    EXPECT_EQ(Contents(a.get()), (Texts{std::u16string(u"x\0y", 3), u"ab", u""}));
    BString c(u"c");
    EXPECT_EQ(a->put_Element(2, c), S_OK);
    // Changing the caller's string after put_Element must not show in the array.
    c = u"changed";  // the array holds its own copy
    EXPECT_EQ(a->Remove(1), S_OK);
    EXPECT_EQ(Contents(a.get()), (Texts{std::u16string(u"x\0y", 3), u"c"}));
}

TEST(StringArray, FailedCopyOutIsOutOfMemory) {
    Ref<IStringArray> a = NewTexts({u"ab"});
    BSTR out = reinterpret_cast<BSTR>(1);
    // Switched on for this one call and off before the expectations, so that the failure hits the
    // copy handed out and not the test's own work. The out pointer starts as 1 to show that it is
    // cleared.
    KcomTestFailAllocationAfter(1);
    HRESULT hr = a->get_Element(0, &out);
    KcomTestFailAllocationAfter(0);
    EXPECT_EQ(hr, E_OUTOFMEMORY);
    EXPECT_EQ(out, nullptr);
}

// The index rules are the same for both arrays.
template <class Itf> struct ArrayKind;
// What the typed tests need to know about each interface: a filled array of three items, a value
// to store, and the type get_Element writes to.
template <> struct ArrayKind<ILongArray> {
    static Ref<ILongArray> Make() { return NewInts({1, 2, 3}); }
    static LONG Value() { return 9; }
    using Out = LONG;
};
template <> struct ArrayKind<IStringArray> {
    static Ref<IStringArray> Make() { return NewTexts({u"a", u"b", u"c"}); }
    static BSTR Value() {
        // Static, so the string outlives the call that receives the plain pointer.
        static const BString z(u"z");
        return z;
    }
    using Out = BSTR;
};
template <class Itf> class ArrayIndexes : public ::testing::Test {};
using ArrayInterfaces = ::testing::Types<ILongArray, IStringArray>;
TYPED_TEST_SUITE(ArrayIndexes, ArrayInterfaces);

TYPED_TEST(ArrayIndexes, OutsideTheArrayIsInvalidAndChangesNothing) {
    using K = ArrayKind<TypeParam>;
    auto a = K::Make();
    auto before = Contents(a.get());
    typename K::Out out{};
    // One below the start, the count itself, and the two ends of the LONG range. The lowest one
    // would pass a check against the count alone.
    for (LONG bad : {LONG(-1), LONG(3), LONG(0x7FFFFFFF), LONG(0x80000000)}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(a->get_Element(bad, &out), E_INVALIDARG);
        EXPECT_EQ(a->put_Element(bad, K::Value()), E_INVALIDARG);
        EXPECT_EQ(a->Remove(bad), E_INVALIDARG);
    }
    // Insert has one more valid index than the other calls: 3, the count, appends, so 4 is the
    // first that is too large.
    EXPECT_EQ(a->Insert(-1, K::Value()), E_INVALIDARG);
    EXPECT_EQ(a->Insert(4, K::Value()), E_INVALIDARG);
    EXPECT_EQ(a->get_Element(0, nullptr), E_POINTER);
    EXPECT_EQ(a->get_Count(nullptr), E_POINTER);
    // Compared with the contents taken at the start, so a refused call that still changed
    // something is found.
    EXPECT_EQ(Contents(a.get()), before);
}

// ---------------------------------------------------------------- IFIDSet
TEST(FIDSet, KeepsIdsOnceInTheOrderAdded) {
    Ref<IFIDSet> s = NewSet({7, 3, 9});
    // Adding an id again is no failure: S_FALSE says that it was there, and it keeps its first
    // place.
    EXPECT_EQ(s->Add(3), S_FALSE);
    EXPECT_EQ(s->Add(-4), S_OK);
    EXPECT_EQ(Contents(s.get()), (Ints{7, 3, 9, -4}));
    LONG n = 0;
    EXPECT_EQ(s->get_Count(&n), S_OK);
    EXPECT_EQ(n, 4);
    VARIANT_BOOL present = VARIANT_FALSE;
    EXPECT_EQ(s->Find(9, &present), S_OK);
    EXPECT_EQ(present, VARIANT_TRUE);
    EXPECT_EQ(s->Remove(9), S_OK);
    // The same convention for removal: S_FALSE when the id is not in the set.
    EXPECT_EQ(s->Remove(9), S_FALSE);
    EXPECT_EQ(s->Find(9, &present), S_OK);
    EXPECT_EQ(present, VARIANT_FALSE);
    EXPECT_EQ(Contents(s.get()), (Ints{7, 3, -4}));
    EXPECT_EQ(s->Find(1, nullptr), E_POINTER);
    EXPECT_EQ(s->get_Count(nullptr), E_POINTER);
    EXPECT_EQ(s->Next(nullptr), E_POINTER);
}

TEST(FIDSet, NextEndsWithSFalseAndResetStartsOver) {
    Ref<IFIDSet> empty = NewSet();
    LONG id = 5;
    EXPECT_EQ(empty->Next(&id), S_FALSE);
    // At the end Next stores -1. As -4 was accepted as an id above, callers must go by the result
    // and not by the sign.
    EXPECT_EQ(id, -1);

    Ref<IFIDSet> s = NewSet({7, 3});
    EXPECT_EQ(s->Next(&id), S_OK);  // a new set starts at its first id
    EXPECT_EQ(id, 7);
    EXPECT_EQ(s->Next(&id), S_OK);
    EXPECT_EQ(id, 3);
    EXPECT_EQ(s->Next(&id), S_FALSE);
    // The end is stable: another call does not wrap round to the first id.
    EXPECT_EQ(s->Next(&id), S_FALSE);
    EXPECT_EQ(s->Reset(), S_OK);
    EXPECT_EQ(s->Next(&id), S_OK);
    EXPECT_EQ(id, 7);
}

TEST(FIDSet, RemovingWhileIteratingKeepsTheNextId) {
    Ref<IFIDSet> s = NewSet({1, 2, 3, 4});
    LONG id = 0;
    ASSERT_EQ(s->Next(&id), S_OK);
    ASSERT_EQ(s->Next(&id), S_OK);  // 2 handed out; 3 is next
    // Two ids in front of the iterator go away. An iterator kept as a plain index of 2 would now
    // be past 3, so Remove has to adjust it.
    EXPECT_EQ(s->Remove(1), S_OK);
    EXPECT_EQ(s->Remove(2), S_OK);
    EXPECT_EQ(s->Next(&id), S_OK);
    EXPECT_EQ(id, 3);
    // The id removed here lies ahead of the iterator, so Next runs straight to the end.
    EXPECT_EQ(s->Remove(4), S_OK);
    EXPECT_EQ(s->Next(&id), S_FALSE);
}

// ---------------------------------------------------------------- streams
TEST(ArrayStreams, PinnedBytesAndRoundTrip) {
    Ref<ILongArray> ints = NewInts({7, -1});
    // Version, count, then the items as 32-bit words; -1 is written as ff ff ff ff.
    const Bytes intBytes = Concat({kVersion1, Le32(2), Le32(7), Le32(0xFFFFFFFF)});
    EXPECT_EQ(Saved(ints.get()), intBytes);
    // Filled beforehand, so that the check shows that Load replaces the contents and does not
    // append to them.
    Ref<ILongArray> intsBack = NewInts({42});
    EXPECT_EQ(LoadBytes(intsBack.get(), intBytes), S_OK);
    EXPECT_EQ(Contents(intsBack.get()), (Ints{7, -1}));

    Ref<IStringArray> texts = NewTexts({u"ab", u""});
    // Each text is its character count and its UTF-16 units, low byte first, without a terminator:
    // "ab" is 2 and four bytes, the empty text just a zero count.
    const Bytes textBytes = Concat({kVersion1, Le32(2), Le32(2), {0x61, 0, 0x62, 0}, Le32(0)});
    EXPECT_EQ(Saved(texts.get()), textBytes);
    Ref<IStringArray> textsBack = NewTexts({u"old"});
    EXPECT_EQ(LoadBytes(textsBack.get(), textBytes), S_OK);
    EXPECT_EQ(Contents(textsBack.get()), (Texts{u"ab", u""}));

    // Unsorted on purpose of the check: the ids must be saved in the order added, not by value.
    Ref<IFIDSet> set = NewSet({7, 3, 9});
    const Bytes setBytes = Concat({kVersion1, Le32(3), Le32(7), Le32(3), Le32(9)});
    EXPECT_EQ(Saved(set.get()), setBytes);
    Ref<IFIDSet> setBack = NewSet({1});
    EXPECT_EQ(LoadBytes(setBack.get(), setBytes), S_OK);
    EXPECT_EQ(Contents(setBack.get()), (Ints{7, 3, 9}));

    // The three classes write the same six bytes when empty, so the plain stream does not tell
    // which class it belongs to.
    const Bytes empty = Concat({kVersion1, Le32(0)});
    EXPECT_EQ(Saved(NewInts().get()), empty);
    EXPECT_EQ(Saved(NewTexts().get()), empty);
    EXPECT_EQ(Saved(NewSet().get()), empty);
}

TEST(ArrayStreams, ObjectRecordsLoadThroughTheRuntime) {
    Ref<IObjectStream> s = NewStream();
    Ref<ILongArray> ints = NewInts({5, 6});
    Ref<IStringArray> texts = NewTexts({u"q"});
    Ref<IFIDSet> set = NewSet({8});
    ASSERT_EQ(SaveObject(ints.get(), s.get(), TRUE), S_OK);
    ASSERT_EQ(SaveObject(texts.get(), s.get(), TRUE), S_OK);
    ASSERT_EQ(SaveObject(set.get(), s.get(), TRUE), S_OK);
    // Saving left the stream at its end. The records have no index, so they must be loaded in the
    // order they were saved.
    SeekTo(s.get(), 0);
    // Null at first: LoadObject creates the object from the class in the record, where the tests
    // above load into one that exists.
    Ref<ILongArray> ints2;
    Ref<IStringArray> texts2;
    Ref<IFIDSet> set2;
    ASSERT_EQ(LoadObject(&ints2, s.get()), S_OK);
    ASSERT_EQ(LoadObject(&texts2, s.get()), S_OK);
    ASSERT_EQ(LoadObject(&set2, s.get()), S_OK);
    EXPECT_EQ(Contents(ints2.get()), (Ints{5, 6}));
    EXPECT_EQ(Contents(texts2.get()), (Texts{u"q"}));
    EXPECT_EQ(Contents(set2.get()), (Ints{8}));
}

TEST(ArrayStreams, OlderVersionWordsReadAsVersionOne) {
    Ref<ILongArray> a = NewInts();
    // Version word 0 is followed by the same layout: count 1, then the item 4.
    EXPECT_EQ(LoadBytes(a.get(), Concat({{0x00, 0x00}, Le32(1), Le32(4)})), S_OK);
    EXPECT_EQ(Contents(a.get()), (Ints{4}));
}

TEST(FIDSetStream, RepeatedIdsAreKeptOnce) {
    Ref<IFIDSet> s = NewSet();
    // The count in the stream covers the repeats: four ids are read and two are kept.
    EXPECT_EQ(LoadBytes(s.get(), Concat({kVersion1, Le32(4), Le32(5), Le32(6), Le32(5), Le32(6)})), S_OK);
    EXPECT_EQ(Contents(s.get()), (Ints{5, 6}));
    // Loading must also restore whatever the set uses to recognise an id, not just the list that
    // Next walks.
    EXPECT_EQ(s->Add(5), S_FALSE);
}

// Every bad stream fails with a clear code and leaves the object as it was.
struct BadStream {
    const char* what;
    Bytes bytes;
    HRESULT hr;
};

TEST(ArrayStreams, BadStreamsFailAndChangeNothing) {
    // The largest positive count, 2147483647. It passes the sign check, so it must be stopped by
    // the data that is not there.
    const Bytes huge = Le32(0x7FFFFFFF);
    // Used for the integer array and the id set alike, because their streams have the same layout.
    // A count below zero is called corrupt, while data that ends too soon is a read fault.
    const BadStream intCases[] = {
        {"empty", {}, STG_E_READFAULT},
        {"half a version", {0x01}, STG_E_READFAULT},
        {"newer version", Concat({{0x02, 0x00}, Le32(0)}), E_FAIL},
        {"no count", kVersion1, STG_E_READFAULT},
        {"negative count", Concat({kVersion1, Le32(0xFFFFFFFF)}), TS_E_STREAMCORRUPT},
        {"count beyond the items", Concat({kVersion1, Le32(3), Le32(1), Le32(2)}), STG_E_READFAULT},
        {"hostile count", Concat({kVersion1, huge, Le32(1)}), STG_E_READFAULT},
        {"half an item", Concat({kVersion1, Le32(1), {0x01, 0x02}}), STG_E_READFAULT},
    };
    for (const BadStream& c : intCases) {
        SCOPED_TRACE(c.what);
        // A new object for each stream, holding 42. The old contents must survive even where some
        // items were read before the failure, as with count 3 and two items.
        Ref<ILongArray> ints = NewInts({42});
        EXPECT_EQ(LoadBytes(ints.get(), c.bytes), c.hr);
        EXPECT_EQ(Contents(ints.get()), (Ints{42}));
        Ref<IFIDSet> set = NewSet({42});
        EXPECT_EQ(LoadBytes(set.get(), c.bytes), c.hr);
        EXPECT_EQ(Contents(set.get()), (Ints{42}));
    }

    // Texts have a second length that can lie: besides the item count, the length in front of each
    // text may ask for more than the stream holds.
    const BadStream textCases[] = {
        {"newer version", Concat({{0x02, 0x00}, Le32(0)}), E_FAIL},
        {"negative count", Concat({kVersion1, Le32(0x80000000)}), TS_E_STREAMCORRUPT},
        {"hostile count", Concat({kVersion1, huge, Le32(1), {0x61, 0}}), STG_E_READFAULT},
        {"text longer than the stream", Concat({kVersion1, Le32(1), huge, {0x61, 0}}), STG_E_READFAULT},
        {"no text record", Concat({kVersion1, Le32(1)}), STG_E_READFAULT},
    };
    for (const BadStream& c : textCases) {
        SCOPED_TRACE(c.what);
        Ref<IStringArray> texts = NewTexts({u"keep"});
        EXPECT_EQ(LoadBytes(texts.get(), c.bytes), c.hr);
        EXPECT_EQ(Contents(texts.get()), (Texts{u"keep"}));
    }
}

// A host's stream that cannot tell its size: a hostile count still ends at
// the first missing item.
TEST(ArrayStreams, HostileCountOnABareStreamEndsAtTheFirstMissingItem) {
    // Items 1 and 2 can be read and the third is missing. Memory must therefore grow with the
    // items found, not with the claimed 2147483647, and the two that were read must not reach the
    // array.
    BareStream ints(Concat({kVersion1, Le32(0x7FFFFFFF), Le32(1), Le32(2)}));
    Ref<ILongArray> a = NewInts({42});
    EXPECT_EQ(LoadFrom(a.get(), &ints), STG_E_READFAULT);
    EXPECT_EQ(Contents(a.get()), (Ints{42}));

    // One whole text is present here, "a"; the read fault comes at the length of the second.
    BareStream texts(Concat({kVersion1, Le32(0x7FFFFFFF), Le32(1), {0x61, 0}}));
    Ref<IStringArray> t = NewTexts({u"keep"});
    EXPECT_EQ(LoadFrom(t.get(), &texts), STG_E_READFAULT);
    EXPECT_EQ(Contents(t.get()), (Texts{u"keep"}));
}

TEST(ArrayStreams, NullStreams) {
    Ref<ILongArray> a = NewInts();
    Ref<IPersistStream> p;
    ASSERT_EQ(a->QueryInterface(IID_IPersistStream, p.out()), S_OK);
    EXPECT_EQ(p->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(p->Load(nullptr), E_POINTER);
}

// ---------------------------------------------------------------- IClone
TEST(ArrayClone, CloneIsEqualButNotIdentical) {
    Ref<ILongArray> a = NewInts({1, 2});
    Ref<IClone> c;
    ASSERT_EQ(a->QueryInterface(IID_IClone, c.out()), S_OK);
    Ref<IClone> copy;
    // Clone makes a new object of the same class, which the checks below take apart: equal by
    // value, not identical by identity.
    ASSERT_EQ(c->Clone(&copy), S_OK);
    VARIANT_BOOL yes = VARIANT_FALSE;
    EXPECT_EQ(c->IsEqual(copy.get(), &yes), S_OK);
    EXPECT_EQ(yes, VARIANT_TRUE);
    // The answer comes twice, as S_OK or S_FALSE and in the out value, and the two must agree.
    EXPECT_EQ(c->IsIdentical(copy.get(), &yes), S_FALSE);
    EXPECT_EQ(yes, VARIANT_FALSE);
    EXPECT_EQ(c->IsIdentical(c.get(), &yes), S_OK);
    EXPECT_EQ(yes, VARIANT_TRUE);

    Ref<ILongArray> copied;
    ASSERT_EQ(copy->QueryInterface(IID_ILongArray, copied.out()), S_OK);
    // Changing the copy makes the two unequal and leaves the source at 1, 2.
    EXPECT_EQ(copied->Add(3), S_OK);  // the copy is independent
    EXPECT_EQ(c->IsEqual(copy.get(), &yes), S_OK);
    EXPECT_EQ(yes, VARIANT_FALSE);
    EXPECT_EQ(Contents(a.get()), (Ints{1, 2}));

    // c is an interface of the same object as a, so the assigned values show up in a.
    EXPECT_EQ(c->Assign(copy.get()), S_OK);
    EXPECT_EQ(Contents(a.get()), (Ints{1, 2, 3}));
    // An Assign that cleared the target before reading the source would end up empty here.
    EXPECT_EQ(c->Assign(c.get()), S_OK);  // from itself
    EXPECT_EQ(Contents(a.get()), (Ints{1, 2, 3}));
}

// A clone of object, asked for I.
template <class I, class T> Ref<I> CloneOf(T* object) {
    Ref<IClone> c;
    EXPECT_EQ(object->QueryInterface(IID_IClone, c.out()), S_OK);
    Ref<IClone> copy;
    EXPECT_EQ(c->Clone(&copy), S_OK);
    Ref<I> out;
    // A failed Clone has already been reported; the guard keeps the test from calling through
    // null, and the caller sees an empty result.
    if (copy) {
        EXPECT_EQ(copy->QueryInterface(KCOM_UUIDOF(I), out.out()), S_OK);
    }
    return out;
}

TEST(ArrayClone, SetAndStringArrayCloneTheirValues) {
    Ref<IFIDSet> s = NewSet({4, 2});
    Ref<IFIDSet> s2 = CloneOf<IFIDSet>(s.get());
    ASSERT_TRUE(s2);
    EXPECT_EQ(Contents(s2.get()), (Ints{4, 2}));
    // The clone must answer for its members as well as list them, so a cloned id counts as a
    // repeat.
    EXPECT_EQ(s2->Add(4), S_FALSE);  // the copy knows its members

    Ref<IStringArray> t = NewTexts({u"a", u"b"});
    Ref<IStringArray> t2 = CloneOf<IStringArray>(t.get());
    ASSERT_TRUE(t2);
    EXPECT_EQ(Contents(t2.get()), (Texts{u"a", u"b"}));
}

TEST(ArrayClone, RefusesOtherClassesAndNulls) {
    Ref<ILongArray> a = NewInts({1});
    Ref<IFIDSet> s = NewSet({1});
    Ref<IClone> ac, sc;
    ASSERT_EQ(a->QueryInterface(IID_IClone, ac.out()), S_OK);
    ASSERT_EQ(s->QueryInterface(IID_IClone, sc.out()), S_OK);
    // A source of another class and a null source are both invalid arguments, and the target keeps
    // its contents, though both objects hold the single value 1.
    EXPECT_EQ(ac->Assign(sc.get()), E_INVALIDARG);
    EXPECT_EQ(ac->Assign(nullptr), E_INVALIDARG);
    EXPECT_EQ(Contents(a.get()), (Ints{1}));
    // Preset to true before each comparison, so the checks prove that false was really stored.
    VARIANT_BOOL equal = VARIANT_TRUE;
    // Comparing with another class or with null is a valid question with the answer no, unlike
    // Assign, where it is an error.
    EXPECT_EQ(ac->IsEqual(sc.get(), &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);
    equal = VARIANT_TRUE;
    EXPECT_EQ(ac->IsEqual(nullptr, &equal), S_OK);
    EXPECT_EQ(equal, VARIANT_FALSE);
    EXPECT_EQ(ac->IsEqual(ac.get(), nullptr), E_POINTER);
    EXPECT_EQ(ac->IsIdentical(nullptr, &equal), S_FALSE);
    EXPECT_EQ(ac->IsIdentical(ac.get(), nullptr), E_POINTER);
    EXPECT_EQ(ac->Clone(nullptr), E_POINTER);
}

// ---------------------------------------------------------------- XML
template <class T> BString WriteXml(T* object) {
    BString xml;
    // The document is written under a different namespace constant from the one Document expects
    // for the type.
    EXPECT_EQ(XmlWriteObject(object, nullptr, c_xml_ns_kelo_101, &xml), S_OK);
    return xml;
}

TEST(ArrayXml, TypesAreRegistered) {
    CLSID clsid = GUID_NULL;
    // The names are found under the current namespace and under an older one, so documents that
    // carry either can be read.
    EXPECT_EQ(XmlLookupType(c_xml_ns_kelo, u"ArrayOfInt", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_IntArray);
    EXPECT_EQ(XmlLookupType(c_xml_ns_kelo_93, u"ArrayOfString", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_StringArrayObject);
}

// The document of an array written on its own, in the suite's current
// namespace whatever the document's.
std::string Document(const char* type, const char* items) {
    // The type name appears three times: as the root element, in xsi:type with its prefix, and in
    // the closing tag. items must bring its own indentation and line ends.
    return std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + type +
           " xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:ns1=\"" + String(c_xml_ns_kelo).ToUtf8() +
           "\" xsi:type=\"ns1:" + type + "\">\n" + items + "</" + type + ">\n";
}

TEST(ArrayXml, PinnedDocumentsRoundTripThroughTheRecordedType) {
    Ref<ILongArray> ints = NewInts({7, -3, 0});
    BString xml = WriteXml(ints.get());
    EXPECT_EQ(String(xml).ToUtf8(), Document("ArrayOfInt", "  <Int>7</Int>\n  <Int>-3</Int>\n  <Int>0</Int>\n"));
    // The recorded type decides the class, whatever the fallback says.
    Ref<ILongArray> back;
    // The fallback name is deliberately the wrong class: were it used, the query for ILongArray on
    // a string array would fail.
    ASSERT_EQ(XmlReadObject(xml, c_xml_ns_kelo, u"ArrayOfString", IID_ILongArray, back.out()), S_OK);
    EXPECT_EQ(Contents(back.get()), (Ints{7, -3, 0}));

    // Three texts that are easy to lose: one that needs escaping, an empty one that becomes a bare
    // element, and one outside ASCII.
    Ref<IStringArray> texts = NewTexts({u"a<b", u"", u"\x00e9t\x00e9"});
    xml = WriteXml(texts.get());
    EXPECT_EQ(String(xml).ToUtf8(),
              Document("ArrayOfString", "  <String>a&lt;b</String>\n  <String/>\n  <String>\xC3\xA9t\xC3\xA9</String>\n"));
    Ref<IStringArray> textsBack;
    ASSERT_EQ(XmlReadObject(xml, c_xml_ns_kelo, u"ArrayOfInt", IID_IStringArray, textsBack.out()), S_OK);
    EXPECT_EQ(Contents(textsBack.get()), (Texts{u"a<b", u"", u"\x00e9t\x00e9"}));

    // An array without items still writes its root and its type, so it reads back as an empty
    // array.
    Ref<ILongArray> none = NewInts();
    Ref<ILongArray> noneBack;
    ASSERT_EQ(XmlReadObject(WriteXml(none.get()), c_xml_ns_kelo, u"ArrayOfInt", IID_ILongArray, noneBack.out()),
              S_OK);
    EXPECT_EQ(Contents(noneBack.get()), Ints{});
}

TEST(ArrayXml, AnItemThatIsNotANumberFailsAndChangesNothing) {
    Ref<IXMLSerializeData> writer;
    ASSERT_EQ(XmlCreateWriter(c_xml_ns_kelo, &writer), S_OK);
    BString type(u"ArrayOfInt"), item(u"Int"), one(u"1"), bad(u"x1");
    ASSERT_EQ(writer->put_TypeName(type), S_OK);
    // A good item comes before the bad one, so that a reader which stored items as it went would
    // be caught with 1 in the array.
    ASSERT_EQ(writer->AddString(item, one), S_OK);
    ASSERT_EQ(writer->AddString(item, bad), S_OK);
    BString xml;
    ASSERT_EQ(XmlWriterGetText(writer.get(), nullptr, &xml), S_OK);

    Ref<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(xml, &reader), S_OK);
    Ref<ILongArray> a = NewInts({42});
    Ref<IXMLSerialize> x;
    // Asked on the array itself, so Deserialize works on an object that already holds 42, not on
    // one the runtime has just created.
    ASSERT_EQ(a->QueryInterface(IID_IXMLSerialize, x.out()), S_OK);
    // Any failure code will do; what is fixed is that the array keeps its old contents.
    EXPECT_TRUE(FAILED(x->Deserialize(reader.get())));
    EXPECT_EQ(Contents(a.get()), (Ints{42}));
    EXPECT_EQ(x->Deserialize(nullptr), E_POINTER);
    EXPECT_EQ(x->Serialize(nullptr), E_POINTER);
}

}  // namespace
