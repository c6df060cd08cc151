// The AMF3 writer, and the test decoder that reads its output back: the
// decoder pinned with byte vectors of the format's definition, the writer's
// exact bytes for every value kind and container, its refusal of anything
// that would make a malformed stream, and graphs read back whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "amf3_decoder.h"
#include "com_ref.h"
#include "platform/amf.h"
#include "platform/tessum.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Turns a stream into one line of text, its top-level values separated by spaces, or into "error:
// " and the reason. Tests compare this line, so a whole graph is checked in one expectation.
std::string Decoded(const Bytes& bytes) {
    std::vector<AmfValue> values;
    std::string error;
    if (!DecodeAmf3(bytes.data(), bytes.size(), &values, &error)) return "error: " + error;
    std::string out;
    for (size_t i = 0; i < values.size(); ++i) out += (i ? " " : "") + values[i].Describe();
    return out;
}
// Lets an expected stream be put together from raw bytes and the output of Utf8.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// The terminating zero is left out, as AMF3 strings carry their length in front.
Bytes Utf8(const char* text) { return Bytes(text, text + std::strlen(text)); }

// ---------------------------------------------------------------- decoder
// Byte vectors as the format's definition gives them.
TEST(Amf3Decoder, ReadsTheFormatsOwnExamples) {
    struct Case {
        Bytes bytes;
        const char* expected;
    };
    // The order matters: the checks after the loop pick the sealed-traits case by its index, 19.
    // Headers keep a flag in the low bit: 0x0B is 5 << 1 | 1, an inline text of five bytes, while
    // 0x00 refers to entry 0. In 0x23 the low bits say inline object, inline traits, not dynamic,
    // and 0x23 >> 4 gives two sealed members; 0x1B is the dynamic form with one.
    const Case cases[] = {
        {{0x00, 0x01, 0x02, 0x03}, "undefined null false true"},
        // U29 integers: one to four bytes, the fourth with eight bits.
        {{0x04, 0x00}, "0"},
        {{0x04, 0x7F}, "127"},
        {{0x04, 0x81, 0x00}, "128"},
        {{0x04, 0xFF, 0x7F}, "16383"},
        {{0x04, 0x81, 0x80, 0x00}, "16384"},
        {{0x04, 0xFF, 0xFF, 0x7F}, "2097151"},
        {{0x04, 0x80, 0xC0, 0x80, 0x00}, "2097152"},
        {{0x04, 0xBF, 0xFF, 0xFF, 0xFF}, "268435455"},
        {{0x04, 0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {{0x04, 0xC0, 0x80, 0x80, 0x00}, "-268435456"},
        {{0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}, "1.5d"},
        // A string, then a reference to it; the empty string is no entry.
        {Cat({{0x06, 0x0B}, Utf8("hello"), {0x06, 0x01, 0x06, 0x00}}), "\"hello\" \"\" \"hello\""},
        {{0x06, 0x05, 0xC3, 0xA9}, "\"\xC3\xA9\""},
        {{0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}, "date(0)"},
        {{0x0C, 0x05, 0x0A, 0x0B}, "bytes(0a0b)"},
        // Arrays: dense count, associative part ended by the empty string.
        {{0x09, 0x05, 0x01, 0x04, 0x01, 0x04, 0x02}, "[1,2]"},
        {{0x09, 0x03, 0x03, 'a', 0x04, 0x05, 0x01, 0x04, 0x07}, "[a=5|7]"},
        // An anonymous dynamic object with one member.
        {{0x0A, 0x0B, 0x01, 0x03, 'x', 0x04, 0x01, 0x01}, "{|x=1}"},
        // Sealed traits inline, then the same traits by reference, then a
        // reference to the first object.
        {Cat({{0x0A, 0x23, 0x03, 'P', 0x03, 'a', 0x03, 'b', 0x04, 0x01, 0x04, 0x02},
              {0x0A, 0x01, 0x04, 0x03, 0x04, 0x04},
              {0x0A, 0x00}}),
         "P{a=1,b=2} P{a=3,b=4} P{a=1,b=2}"},
        // Dynamic traits with a sealed member, referred to again.
        {Cat({{0x0A, 0x1B, 0x03, 'Q', 0x03, 'a', 0x01, 0x03, 'z', 0x03, 0x01},
              {0x0A, 0x01, 0x02, 0x01}}),
         "Q{a=null|z=true} Q{a=false}"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, Decoded(c.bytes));

    std::vector<AmfValue> values;
    // The description hides how a value was sent, so the flags are checked here: the second object
    // reuses traits 0, and the third is a reference to a whole object. The error pointer may be
    // null.
    ASSERT_TRUE(DecodeAmf3(cases[19].bytes.data(), cases[19].bytes.size(), &values, nullptr));
    EXPECT_FALSE(values[0].traitsByReference);
    EXPECT_TRUE(values[1].traitsByReference);
    EXPECT_EQ(0, values[1].traitsIndex);
    EXPECT_TRUE(values[2].byReference);
}

TEST(Amf3Decoder, RefusesWhatIsNotAmf3) {
    // In order: an integer cut after a continuation byte, a reference into an empty string table,
    // a reference to traits that were not sent, externalizable traits (0x07), a marker the decoder
    // does not take, an array of two that ends within its first item, and a text of five bytes
    // with one present.
    for (const Bytes& bad : {Bytes{0x04, 0x81}, Bytes{0x06, 0x00}, Bytes{0x0A, 0x01}, Bytes{0x0A, 0x07, 0x01},
                             Bytes{0x10}, Bytes{0x09, 0x05, 0x01, 0x04}, Bytes{0x06, 0x0B, 'h'}}) {
        EXPECT_EQ(0u, Decoded(bad).find("error: ")) << Decoded(bad);
    }
}

// ---------------------------------------------------------------- writer
class AmfWriterTest : public ::testing::Test {
protected:
    // Each test gets its own writer, so reference tables start empty; within one test they last
    // across top-level values, which the expected indexes rely on.
    void SetUp() override { ASSERT_EQ(S_OK, AmfCreateWriter(&w_)); }

    // Accepts S_FALSE as well as S_OK, because GetBuffer answers S_FALSE while a container is open
    // and Refused looks at the bytes in just that state.
    Bytes Written() {
        const BYTE* data = nullptr;
        ULONG size = 0;
        EXPECT_TRUE(SUCCEEDED(w_->GetBuffer(&data, &size)));
        return Bytes(data, data + size);
    }
    // The answer of a call that must write nothing.
    template <class F> HRESULT Refused(F&& call) {
        // Takes the bytes before and after the call, so a refusal that leaves half a value behind
        // fails the test even when its code is right.
        Bytes before = Written();
        HRESULT hr = call();
        EXPECT_EQ(before, Written()) << "a refused call wrote";
        return hr;
    }

    Ref<IAMFWriter> w_;
};

TEST_F(AmfWriterTest, ScalarsAsTheFormatEncodesThem) {
    struct Case {
        std::function<HRESULT(IAMFWriter*)> write;
        Bytes bytes;
    };
    // An AMF3 integer holds 29 signed bits, -268435456 to 268435455. In 0x81 0x00 the first byte
    // gives 1 << 7 and the second adds 0, which is 128. One step past either end is sent as a
    // double: 268435456 is 2^28, hence 0x41B0 and zeros.
    const Case cases[] = {
        {[](IAMFWriter* w) { return w->WriteNull(); }, {0x01}},
        {[](IAMFWriter* w) { return w->WriteBoolean(VARIANT_FALSE); }, {0x02}},
        {[](IAMFWriter* w) { return w->WriteBoolean(VARIANT_TRUE); }, {0x03}},
        {[](IAMFWriter* w) { return w->WriteInteger(0); }, {0x04, 0x00}},
        {[](IAMFWriter* w) { return w->WriteInteger(128); }, {0x04, 0x81, 0x00}},
        {[](IAMFWriter* w) { return w->WriteInteger(16384); }, {0x04, 0x81, 0x80, 0x00}},
        {[](IAMFWriter* w) { return w->WriteInteger(2097152); }, {0x04, 0x80, 0xC0, 0x80, 0x00}},
        {[](IAMFWriter* w) { return w->WriteInteger(268435455); }, {0x04, 0xBF, 0xFF, 0xFF, 0xFF}},
        {[](IAMFWriter* w) { return w->WriteInteger(-1); }, {0x04, 0xFF, 0xFF, 0xFF, 0xFF}},
        {[](IAMFWriter* w) { return w->WriteInteger(-268435456); }, {0x04, 0xC0, 0x80, 0x80, 0x00}},
        // Outside the 29-bit range: a double.
        {[](IAMFWriter* w) { return w->WriteInteger(268435456); }, {0x05, 0x41, 0xB0, 0, 0, 0, 0, 0, 0}},
        {[](IAMFWriter* w) { return w->WriteInteger(-268435457); }, {0x05, 0xC1, 0xB0, 0, 0, 0x01, 0, 0, 0}},
        {[](IAMFWriter* w) { return w->WriteDouble(1.5); }, {0x05, 0x3F, 0xF8, 0, 0, 0, 0, 0, 0}},
        // 1970-01-01 00:00 and 12:00, and 1899-12-29 06:00 (-1.25).
        {[](IAMFWriter* w) { return w->WriteDate(25569.0); }, {0x08, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {[](IAMFWriter* w) { return w->WriteDate(25569.5); }, {0x08, 0x01, 0x41, 0x84, 0x99, 0x70, 0, 0, 0, 0}},
        {[](IAMFWriter* w) { return w->WriteDate(-1.25); },
         {0x08, 0x01, 0xC2, 0x80, 0x13, 0x01, 0x3D, 0x08, 0x00, 0x00}},
    };
    // A writer per case keeps the expected bytes free of what earlier cases wrote; the index in
    // the message names the failing row.
    for (size_t i = 0; i < std::size(cases); ++i) {
        Ref<IAMFWriter> w;
        ASSERT_EQ(S_OK, AmfCreateWriter(&w));
        EXPECT_EQ(S_OK, cases[i].write(w.get())) << i;
        const BYTE* data = nullptr;
        ULONG size = 0;
        EXPECT_EQ(S_OK, w->GetBuffer(&data, &size));
        EXPECT_EQ(cases[i].bytes, Bytes(data, data + size)) << i;
    }
    // A date without a finite value has no millisecond count to send, so it is refused before its
    // marker is written.
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteDate(NAN); }));
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteDate(INFINITY); }));
}

// UTF-8 counted in bytes, sent once and referred to after; the empty
// string is never entered, so it does not shift the references.
TEST_F(AmfWriterTest, StringsAndTheirReferenceTable) {
    // The reference goes in and out: -1 says the caller has none, and the call stores the table
    // index it used. The empty text gets no index, so the -1 stays.
    LONG ref = -1;
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u""), &ref));
    EXPECT_EQ(-1, ref);
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u"hello"), &ref));
    EXPECT_EQ(0, ref);
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u"\u00e9t\u00e9"), nullptr));
    // Without a hint the writer still finds the earlier entry and sends a reference, handing back
    // the same index 0.
    ref = -1;
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u"hello"), &ref));
    EXPECT_EQ(0, ref);
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u""), nullptr));
    ref = 1;  // a reference kept from before
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u"\u00e9t\u00e9"), &ref));
    EXPECT_EQ(S_OK, w_->WriteStringValue(nullptr, nullptr));  // null: the empty text
    // Both texts have length byte 0x0B, because the accented one is three characters but five
    // UTF-8 bytes. Later 0x00 and 0x02 are references 0 and 1, shifted left past the flag bit;
    // 0x01 is the empty text written inline.
    EXPECT_EQ(Cat({{0x06, 0x01, 0x06, 0x0B}, Utf8("hello"), {0x06, 0x0B, 0xC3, 0xA9, 't', 0xC3, 0xA9},
                   {0x06, 0x00, 0x06, 0x01, 0x06, 0x02, 0x06, 0x01}}),
              Written());

    // A reference passed in is checked against the text, so a stale one is refused and does not
    // send the wrong string.
    ref = 0;  // another text's reference
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteStringValue(BString(u"other"), &ref); }));
    ref = 7;  // outside the table
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteStringValue(BString(u"hello"), &ref); }));
    // Half of a surrogate pair has no UTF-8 form. The member name is refused for its text even
    // though no object is open here.
    const char16_t lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteStringValue(BString(lone), nullptr); }));
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteMemberName(BString(lone)); }));
}

TEST_F(AmfWriterTest, DenseArraysAndTheirCount) {
    // The count is fixed up front because it is sent in the header, before the items. Between
    // StartArray and EndArrayHeader neither a value nor the array's end is accepted.
    EXPECT_EQ(S_OK, w_->StartArray(2));
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->WriteNull(); }));  // before the header's end
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->EndArray(); }));
    EXPECT_EQ(S_OK, w_->EndArrayHeader());
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->EndArrayHeader(); }));
    EXPECT_EQ(S_OK, w_->WriteInteger(1));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->EndArray(); }));  // one item short
    EXPECT_EQ(S_OK, w_->WriteInteger(2));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->WriteInteger(3); }));  // one too many
    const BYTE* data = nullptr;
    ULONG size = 0;
    // The pointer is still handed out; S_FALSE tells the caller that the stream is not complete.
    EXPECT_EQ(S_FALSE, w_->GetBuffer(&data, &size));  // still open
    EXPECT_EQ(S_OK, w_->EndArray());
    EXPECT_EQ(S_OK, w_->GetBuffer(&data, &size));
    // 0x05 is the count 2 << 1 | 1, and the 0x01 after it is the empty name that ends the
    // associative part.
    EXPECT_EQ((Bytes{0x09, 0x05, 0x01, 0x04, 0x01, 0x04, 0x02}), Written());

    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->StartArray(-1); }));
    // The flag takes one of the header's 29 bits, which leaves 28 for the count, so 1 << 28 is the
    // first that does not fit.
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->StartArray(1 << 28); }));
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->EndArray(); }));
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->EndObject(); }));
    // The refused calls have not harmed the writer: an empty array still follows in the same
    // stream, and it needs its header ended like another.
    EXPECT_EQ(S_OK, w_->StartArray(0));
    EXPECT_EQ(S_OK, w_->EndArrayHeader());
    EXPECT_EQ(S_OK, w_->EndArray());
    EXPECT_EQ("[1,2] []", Decoded(Written()));
}

// Traits written once, then by reference; sealed values in trait order,
// then dynamic members; every count checked.
TEST_F(AmfWriterTest, ObjectsWithTraitsInlineAndByReference) {
    // Preset to a value that is not a valid index here, so the next check proves that the call
    // stored one.
    LONG traits = 99;
    EXPECT_EQ(S_OK, w_->StartObjectWithTraits(BString(u"P"), 2, VARIANT_TRUE, &traits));
    EXPECT_EQ(0, traits);
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->WriteNull(); }));  // names first
    EXPECT_EQ(S_OK, w_->WriteMemberName(BString(u"a")));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->EndTraitMembers(); }));
    EXPECT_EQ(S_OK, w_->WriteMemberName(BString(u"b")));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->WriteMemberName(BString(u"c")); }));
    EXPECT_EQ(S_OK, w_->EndTraitMembers());
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->WriteMemberName(BString(u"z")); }));  // sealed first
    EXPECT_EQ(S_OK, w_->WriteInteger(1));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->EndObject(); }));
    // The strings sent so far are P, a and b, at indexes 0, 1 and 2. Names and values share the
    // table, so this value goes out as reference 1, the bytes 0x06 0x02.
    EXPECT_EQ(S_OK, w_->WriteStringValue(BString(u"a"), nullptr));  // a value that is also a name
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->WriteNull(); }));  // a dynamic value needs its name
    // An empty name is the mark that ends the dynamic members, so a member with that name would
    // close the list early.
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->WriteMemberName(BString(u"")); }));
    EXPECT_EQ(S_OK, w_->WriteMemberName(BString(u"z")));
    EXPECT_EQ(AMF_E_STATE, Refused([&] { return w_->EndObject(); }));  // z has no value yet
    EXPECT_EQ(S_OK, w_->WriteBoolean(VARIANT_TRUE));
    EXPECT_EQ(S_OK, w_->EndObject());

    // Traits by reference bring their names and their dynamic flag along, so two values follow at
    // once and EndObject still writes the end mark.
    EXPECT_EQ(S_OK, w_->StartObjectByTraitReference(0));
    EXPECT_EQ(S_OK, w_->WriteNull());
    EXPECT_EQ(S_OK, w_->WriteNull());
    EXPECT_EQ(S_OK, w_->EndObject());
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->StartObjectByTraitReference(1); }));
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->StartObjectByTraitReference(-1); }));

    // Sealed traits, not dynamic: EndObject right after the last value.
    EXPECT_EQ(S_OK, w_->StartObjectWithTraits(nullptr, 1, VARIANT_FALSE, &traits));
    EXPECT_EQ(1, traits);
    EXPECT_EQ(S_OK, w_->WriteMemberName(BString(u"b")));
    EXPECT_EQ(S_OK, w_->EndTraitMembers());
    EXPECT_EQ(S_OK, w_->WriteInteger(5));
    EXPECT_EQ(AMF_E_COUNT, Refused([&] { return w_->WriteInteger(6); }));
    EXPECT_EQ(S_OK, w_->EndObject());
    EXPECT_EQ(E_INVALIDARG, Refused([&] { return w_->StartObjectWithTraits(nullptr, -1, VARIANT_FALSE, nullptr); }));

    // 0x2B is 2 << 4 | 0x0B: two sealed members, dynamic. 0x13 is 1 << 4 | 3: one sealed member,
    // not dynamic, so no end mark follows its value. Its name b is the 0x04, reference 2 to the
    // text sent in the first object.
    EXPECT_EQ(Cat({{0x0A, 0x2B, 0x03, 'P', 0x03, 'a', 0x03, 'b', 0x04, 0x01, 0x06, 0x02},
                   {0x03, 'z', 0x03, 0x01},                          // z = true, end of members
                   {0x0A, 0x01, 0x01, 0x01, 0x01},                   // traits 0, two nulls, end
                   {0x0A, 0x13, 0x01, 0x04, 0x04, 0x05}}),           // anonymous, sealed b = 5
              Written());
    EXPECT_EQ("P{a=1,b=\"a\"|z=true} P{a=null,b=null} {b=5}", Decoded(Written()));
}

TEST_F(AmfWriterTest, VariantsByTheirType) {
    SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, 2);
    static_cast<BYTE*>(bytes->pvData)[0] = 0xAB;
    static_cast<BYTE*>(bytes->pvData)[1] = 0xCD;
    struct Case {
        Variant value;
        const char* decoded;
    };
    // Makes a variant of a type that has no constructor used here: the tag is set first, then the
    // callback fills the matching field.
    auto typed = [](VARTYPE vt, auto set) {
        Variant v;
        v.vt = vt;
        set(v);
        return v;
    };
    std::vector<Case> cases;
    cases.push_back({Variant(), "null"});
    cases.push_back({typed(VT_NULL, [](Variant&) {}), "null"});
    cases.push_back({Variant(true), "true"});
    cases.push_back({Variant(LONG(-7)), "-7"});
    cases.push_back({Variant(SHORT(12)), "12"});
    cases.push_back({typed(VT_UI1, [](Variant& v) { v.bVal = 200; }), "200"});
    // Above 268435455, so the number is sent as a double, which the decoder shows with a trailing
    // d.
    cases.push_back({typed(VT_UI4, [](Variant& v) { v.ulVal = 3000000001u; }), "3000000001d"});
    cases.push_back({typed(VT_I8, [](Variant& v) { v.llVal = 5; }), "5"});
    cases.push_back({typed(VT_R4, [](Variant& v) { v.fltVal = 0.5f; }), "0.5d"});
    cases.push_back({Variant(2.25), "2.25d"});
    // Currency counts ten-thousandths, so 12345 is 1.2345.
    cases.push_back({typed(VT_CY, [](Variant& v) { v.cyVal.int64 = 12345; }), "1.2345d"});
    // One day after 25569, the day number of 1970-01-01, hence 86400000 milliseconds.
    cases.push_back({typed(VT_DATE, [](Variant& v) { v.date = 25570.0; }), "date(86400000)"});
    cases.push_back({Variant(u"text"), "\"text\""});
    for (const Case& c : cases) {
        Ref<IAMFWriter> w;
        ASSERT_EQ(S_OK, AmfCreateWriter(&w));
        EXPECT_EQ(S_OK, w->WriteVariant(c.value)) << c.decoded;
        const BYTE* data = nullptr;
        ULONG size = 0;
        w->GetBuffer(&data, &size);
        EXPECT_EQ(c.decoded, Decoded(Bytes(data, data + size)));
    }
    // A plain VARIANT without a destructor: the byte array stays owned by the test and is
    // destroyed once, after the write.
    VARIANT array;
    VariantInit(&array);
    array.vt = VT_ARRAY | VT_UI1;
    array.parray = bytes;
    EXPECT_EQ(S_OK, w_->WriteVariant(array));
    EXPECT_EQ("bytes(abcd)", Decoded(Written()));
    SafeArrayDestroy(bytes);

    Ref<IAMFWriter> w;
    ASSERT_EQ(S_OK, AmfCreateWriter(&w));
    // Interface pointers have no form in the stream, and by-reference variants are refused too,
    // not followed to their value.
    Variant object(static_cast<IUnknown*>(w.get()));
    EXPECT_EQ(DISP_E_BADVARTYPE, Refused([&] { return w_->WriteVariant(object); }));
    LONG n = 3;
    VARIANT byRef;
    VariantInit(&byRef);
    byRef.vt = VT_I4 | VT_BYREF;
    byRef.plVal = &n;
    EXPECT_EQ(DISP_E_BADVARTYPE, Refused([&] { return w_->WriteVariant(byRef); }));
}

// Values nest in arrays and objects as deep as the caller goes, and the
// decoder reads the graph back whole.
TEST_F(AmfWriterTest, NestedGraphReadsBack) {
    // Stays -1 until the first Item has sent its traits. The box's own traits are entry 0, so a
    // literal 0 in the loop would pick the wrong class.
    LONG item = -1;
    ASSERT_EQ(S_OK, w_->StartObjectWithTraits(BString(u"com.example.Box"), 1, VARIANT_FALSE, nullptr));
    ASSERT_EQ(S_OK, w_->WriteMemberName(BString(u"items")));
    ASSERT_EQ(S_OK, w_->EndTraitMembers());
    ASSERT_EQ(S_OK, w_->StartArray(3));
    ASSERT_EQ(S_OK, w_->EndArrayHeader());
    // The items follow the count given to StartArray; the first sends the traits inline, the other
    // two refer to them.
    for (int i = 0; i < 3; ++i) {
        if (item == -1) {
            ASSERT_EQ(S_OK, w_->StartObjectWithTraits(BString(u"Item"), 1, VARIANT_TRUE, &item));
            ASSERT_EQ(S_OK, w_->WriteMemberName(BString(u"n")));
            ASSERT_EQ(S_OK, w_->EndTraitMembers());
        } else {
            ASSERT_EQ(S_OK, w_->StartObjectByTraitReference(item));
        }
        ASSERT_EQ(S_OK, w_->WriteInteger(i));
        // The middle item alone has a dynamic member. Its value "n" was already sent as a member
        // name, so it must go out as a string reference, which the last check confirms.
        if (i == 1) {
            ASSERT_EQ(S_OK, w_->WriteMemberName(BString(u"extra")));
            ASSERT_EQ(S_OK, w_->WriteStringValue(BString(u"n"), nullptr));
        }
        ASSERT_EQ(S_OK, w_->EndObject());
    }
    ASSERT_EQ(S_OK, w_->EndArray());
    ASSERT_EQ(S_OK, w_->EndObject());
    EXPECT_EQ("com.example.Box{items=[Item{n=0},Item{n=1|extra=\"n\"},Item{n=2}]}", Decoded(Written()));
    std::vector<AmfValue> values;
    Bytes bytes = Written();
    // The description is the same for inline and referenced traits, so the decoded values are
    // asked directly.
    ASSERT_TRUE(DecodeAmf3(bytes.data(), bytes.size(), &values, nullptr));
    const AmfValue* items = values[0].Member("items");
    ASSERT_TRUE(items);
    EXPECT_FALSE(items->items[0].traitsByReference);
    EXPECT_TRUE(items->items[1].traitsByReference);
    EXPECT_TRUE(items->items[2].traitsByReference);
    EXPECT_TRUE(items->items[1].Member("extra")->stringByReference);
}

TEST_F(AmfWriterTest, NullOutPointers) {
    EXPECT_EQ(E_POINTER, AmfCreateWriter(nullptr));
    const BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(E_POINTER, w_->GetBuffer(nullptr, &size));
    EXPECT_EQ(E_POINTER, w_->GetBuffer(&data, nullptr));
    // Even with no sealed members the trait list must be ended before the object can be.
    EXPECT_EQ(S_OK, w_->StartObjectWithTraits(nullptr, 0, VARIANT_TRUE, nullptr));  // the index is optional
    EXPECT_EQ(S_OK, w_->EndTraitMembers());
    EXPECT_EQ(S_OK, w_->EndObject());
    EXPECT_EQ("{}", Decoded(Written()));
}

}  // namespace
