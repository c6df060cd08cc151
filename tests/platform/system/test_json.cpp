// The JSON writer and reader: exact texts, the writer's order rules, value
// reads, object creation from items, and hostile documents.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "com_ref.h"
#include "platform/json.h"
#include "platform/tessum.h"
#include "test_element.h"

namespace {

// Drives the writer and reader through their COM interfaces and compares result codes, values and
// whole texts. Writer tests build a document call by call or let a Content callback write part of
// it, then fetch it with GetText, which needs a complete top value. Reader tests parse a literal
// or the writer's own output and read by name or index. The JsonObjects fixture registers a test
// element so the reader can create objects, and counts live elements around each test. Text
// measures with SysStringLen, so embedded NULs survive the comparisons, and a null BSTR gives an
// empty string.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }

std::u16string TextOf(IJSONWriter* w) {
    BString text;
    EXPECT_EQ(w->GetText(&text), S_OK);
    return Text(text);
}

// The size is passed along, so a NUL inside the text doesn't end it; the case of a complete array
// followed by a NUL and a bracket depends on that.
HRESULT ReadUtf8(const std::string& text, IJSONReader** reader) {
    return JsonCreateReaderUtf8(text.data(), ULONG(text.size()), reader);
}

const BString kA(u"a");

// ---------------------------------------------------------------- writer
TEST(JsonWriter, WritesEveryKindOfValueExactly) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    ASSERT_EQ(w->StartObject(nullptr), S_OK);
    EXPECT_EQ(w->WriteString(BString(u"s"), BString(u"q\"\\/\n\x01")), S_OK);
    // A null BSTR counts as an empty string, so the text has "" here and not null.
    EXPECT_EQ(w->WriteString(BString(u"none"), nullptr), S_OK);
    EXPECT_EQ(w->WriteInteger(BString(u"i"), -2147483647 - 1), S_OK);
    EXPECT_EQ(w->WriteDouble(BString(u"d"), 1.5), S_OK);
    // A whole double keeps its fraction in the text, 2.0 and not 2, which sets it apart from an
    // integer.
    EXPECT_EQ(w->WriteDouble(BString(u"whole"), 2.0), S_OK);
    EXPECT_EQ(w->WriteBoolean(BString(u"t"), VARIANT_TRUE), S_OK);
    EXPECT_EQ(w->WriteBoolean(BString(u"f"), VARIANT_FALSE), S_OK);
    EXPECT_EQ(w->WriteNull(BString(u"n")), S_OK);
    EXPECT_EQ(w->StartArray(BString(u"arr")), S_OK);
    EXPECT_EQ(w->WriteInteger(nullptr, 1), S_OK);
    EXPECT_EQ(w->StartObject(nullptr), S_OK);
    EXPECT_EQ(w->EndObject(), S_OK);
    EXPECT_EQ(w->EndArray(), S_OK);
    // An empty name is a name, while a null one is refused inside an object. Characters outside
    // ASCII are written as they are, not escaped.
    EXPECT_EQ(w->WriteString(BString(u""), BString(u"\u00e9\U0001F600")), S_OK);
    EXPECT_EQ(w->EndObject(), S_OK);
    EXPECT_EQ(TextOf(w.get()),
              u"{\"s\":\"q\\\"\\\\/\\n\\u0001\",\"none\":\"\",\"i\":-2147483648,\"d\":1.5,\"whole\":2.0,"
              u"\"t\":true,\"f\":false,\"n\":null,\"arr\":[1,{}],\"\":\"\u00e9\U0001F600\"}");
}

// Refused calls are mixed into a valid sequence. Each must leave the open containers and the text
// as they were, or a later accepted call or the final text would give it away.
TEST(JsonWriter, RefusesCallsOutOfOrderAndWritesNothingForThem) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    BString text;
    EXPECT_EQ(w->GetText(&text), JSON_E_STATE);     // nothing written yet
    EXPECT_EQ(w->GetText(nullptr), E_POINTER);
    EXPECT_EQ(w->EndArray(), JSON_E_STATE);
    EXPECT_EQ(w->StartArray(kA), E_INVALIDARG);      // the top value has no name
    ASSERT_EQ(w->StartArray(nullptr), S_OK);
    EXPECT_EQ(w->WriteInteger(kA, 1), E_INVALIDARG);  // items have no names
    EXPECT_EQ(w->EndObject(), JSON_E_STATE);
    EXPECT_EQ(w->GetText(&text), JSON_E_STATE);       // not complete
    ASSERT_EQ(w->StartObject(nullptr), S_OK);
    EXPECT_EQ(w->WriteInteger(nullptr, 1), E_INVALIDARG);  // members need them
    EXPECT_EQ(w->WriteDouble(kA, std::numeric_limits<double>::quiet_NaN()), E_INVALIDARG);
    EXPECT_EQ(w->WriteDouble(kA, std::numeric_limits<double>::infinity()), E_INVALIDARG);
    // A high surrogate with no low one after it. It is refused as a value and as a name, since it
    // stands for no character.
    const WCHAR lone[] = {u'x', 0xD800, 0};
    EXPECT_EQ(w->WriteString(kA, BString(lone)), E_INVALIDARG);
    EXPECT_EQ(w->WriteString(BString(lone), kA), E_INVALIDARG);
    EXPECT_EQ(w->EndArray(), JSON_E_STATE);
    EXPECT_EQ(w->WriteInteger(kA, 3), S_OK);
    EXPECT_EQ(w->EndObject(), S_OK);
    EXPECT_EQ(w->EndArray(), S_OK);
    EXPECT_EQ(w->WriteNull(nullptr), JSON_E_STATE);  // a second top value
    EXPECT_EQ(w->StartObject(nullptr), JSON_E_STATE);
    EXPECT_EQ(TextOf(w.get()), u"[{\"a\":3}]");
}

TEST(JsonWriter, AScalarAloneIsACompleteText) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    ASSERT_EQ(w->WriteInteger(nullptr, 42), S_OK);
    EXPECT_EQ(TextOf(w.get()), u"42");
    EXPECT_EQ(JsonCreateWriter(nullptr), E_POINTER);
}

TEST(JsonWriter, NestingStopsAtTheBound) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    for (LONG i = 0; i < kJsonMaxDepth; ++i) ASSERT_EQ(w->StartArray(nullptr), S_OK) << i;
    // Arrays and objects share one depth count. The two refusals open nothing, so exactly
    // kJsonMaxDepth EndArray calls complete the text.
    EXPECT_EQ(w->StartArray(nullptr), JSON_E_TOODEEP);
    EXPECT_EQ(w->StartObject(nullptr), JSON_E_TOODEEP);
    for (LONG i = 0; i < kJsonMaxDepth; ++i) ASSERT_EQ(w->EndArray(), S_OK);
    EXPECT_EQ(TextOf(w.get()), std::u16string(kJsonMaxDepth, u'[') + std::u16string(kJsonMaxDepth, u']'));
}

// Content written through WriteObject / WriteArray by a callback.
class Content final : public IJSONSerialize, public IJSONArraySerialize {
public:
    using Write = HRESULT (*)(IJSONWriter*);
    explicit Content(Write write) : write_(write) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
    // Contents live on the stack of the test, so the counts are fixed numbers and Release never
    // deletes; a Content must outlive the calls it is passed to.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE Serialize(IJSONWriter* w) override { return write_(w); }
    HRESULT STDMETHODCALLTYPE Deserialize(IJSONReader*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SerializeArray(IJSONWriter* w) override { return write_(w); }
    HRESULT STDMETHODCALLTYPE DeserializeArray(IJSONReader*) override { return E_NOTIMPL; }

private:
    Write write_;
};

TEST(JsonWriter, WriteObjectAndWriteArrayEncloseWhatTheContentWrites) {
    // The callback writes only what goes between the brackets; WriteObject and WriteArray open and
    // close the container themselves, so writing nothing still gives {}.
    Content members([](IJSONWriter* w) { return w->WriteInteger(BString(u"x"), 1); });
    Content items([](IJSONWriter* w) { return w->WriteBoolean(nullptr, VARIANT_TRUE); });
    Content nothing([](IJSONWriter*) { return S_OK; });
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    ASSERT_EQ(w->StartArray(nullptr), S_OK);
    EXPECT_EQ(w->WriteObject(nullptr, &members), S_OK);
    EXPECT_EQ(w->WriteArray(nullptr, &items), S_OK);
    EXPECT_EQ(w->WriteObject(nullptr, &nothing), S_OK);
    EXPECT_EQ(w->WriteObject(nullptr, nullptr), E_POINTER);
    EXPECT_EQ(w->WriteArray(kA, &items), E_INVALIDARG);
    ASSERT_EQ(w->StartObject(nullptr), S_OK);
    EXPECT_EQ(w->WriteArray(kA, &items), S_OK);
    EXPECT_EQ(w->EndObject(), S_OK);
    EXPECT_EQ(w->EndArray(), S_OK);
    EXPECT_EQ(TextOf(w.get()), u"[{\"x\":1},[true],{},{\"a\":[true]}]");
}

TEST(JsonWriter, ContentThatFailsOrLeavesContainersOpenSpoilsTheWriter) {
    struct Case {
        Content::Write write;
        HRESULT expected;
    };
    // The first case's own code comes back unchanged from WriteObject. The second leaves an array
    // open on return, so the object WriteObject opened is no longer the innermost container.
    const Case cases[] = {
        {[](IJSONWriter*) { return STG_E_MEDIUMFULL; }, STG_E_MEDIUMFULL},
        {[](IJSONWriter* w) { return w->StartArray(BString(u"open")); }, JSON_E_STATE},
        {[](IJSONWriter* w) { return w->EndObject(); }, JSON_E_STATE},  // closes the object it was given
    };
    for (const Case& c : cases) {
        Content bad(c.write);
        Ref<IJSONWriter> w;
        ASSERT_EQ(JsonCreateWriter(&w), S_OK);
        ASSERT_EQ(w->StartArray(nullptr), S_OK);
        EXPECT_EQ(w->WriteObject(nullptr, &bad), c.expected);
        // Closing the outer array would be legal in itself; it fails because the bad content has
        // left the writer unusable, and no half-written text can be fetched after it.
        EXPECT_EQ(w->EndArray(), JSON_E_STATE);
        BString text;
        EXPECT_EQ(w->GetText(&text), JSON_E_STATE);
    }
}

TEST(JsonWriter, ContentThatWritesItselfForeverStopsAtTheBound) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    // Write is a plain function pointer, so the callback can't capture the Content that holds it.
    // It goes through a static pointer instead, set before the first call.
    static Content* self;
    Content recursive([](IJSONWriter* w) { return w->WriteArray(nullptr, self); });
    self = &recursive;
    // Each WriteArray opens one level and calls the content again. The level past the bound is
    // refused, and every callback returns that code outward until it reaches this call.
    EXPECT_EQ(w->WriteArray(nullptr, &recursive), JSON_E_TOODEEP);
}

// ---------------------------------------------------------------- reader
TEST(JsonReader, ReadsValuesByNameAndByIndex) {
    Ref<IJSONReader> r;
    ASSERT_EQ(JsonCreateReader(u"{\"s\":\"a\\u00e9\\ud83d\\ude00\\u0000z\",\"i\":-7,\"d\":2.5,\"b\":true,"
                               u"\"n\":null,\"big\":4294967296,\"o\":{\"k\":[1,\"x\"]}}",
                               &r),
              S_OK);
    LONG count = 0;
    EXPECT_EQ(r->get_Count(&count), S_OK);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(r->get_Count(nullptr), E_POINTER);

    BString s;
    EXPECT_EQ(r->ReadString(BString(u"s"), &s), S_OK);
    EXPECT_EQ(Text(s), std::u16string(u"a\u00e9\U0001F600\0z", 6));
    LONG i = 0;
    EXPECT_EQ(r->ReadInteger(BString(u"i"), &i), S_OK);
    EXPECT_EQ(i, -7);
    DOUBLE d = 0;
    EXPECT_EQ(r->ReadDouble(BString(u"d"), &d), S_OK);
    EXPECT_EQ(d, 2.5);
    EXPECT_EQ(r->ReadDouble(BString(u"i"), &d), S_OK);  // any number reads as a double
    EXPECT_EQ(d, -7.0);
    VARIANT_BOOL b = VARIANT_FALSE;
    EXPECT_EQ(r->ReadBoolean(BString(u"b"), &b), S_OK);
    EXPECT_EQ(b, VARIANT_TRUE);
    // On an object, items are the members' values in order.
    EXPECT_EQ(r->ReadIntegerAt(1, &i), S_OK);
    EXPECT_EQ(i, -7);
    EXPECT_EQ(r->ReadBooleanAt(3, &b), S_OK);
    EXPECT_EQ(r->ReadDoubleAt(2, &d), S_OK);
    EXPECT_EQ(r->ReadStringAt(0, &s), S_OK);

    VARIANT_BOOL has = VARIANT_TRUE;
    EXPECT_EQ(r->HasMember(BString(u"n"), &has), S_OK);
    EXPECT_EQ(has, VARIANT_TRUE);
    EXPECT_EQ(r->HasMember(BString(u"missing"), &has), S_OK);
    EXPECT_EQ(has, VARIANT_FALSE);
    EXPECT_EQ(r->HasMember(nullptr, &has), E_INVALIDARG);
    EXPECT_EQ(r->HasMember(kA, nullptr), E_POINTER);

    // Wrong kinds, missing members, bad indexes.
    EXPECT_EQ(r->ReadInteger(BString(u"d"), &i), DISP_E_TYPEMISMATCH);
    // 4294967296 is 2 to the 32nd, a whole number too large for a LONG, so the answer is overflow;
    // 2.5 above is no whole number and is a type mismatch.
    EXPECT_EQ(r->ReadInteger(BString(u"big"), &i), DISP_E_OVERFLOW);
    EXPECT_EQ(r->ReadString(BString(u"n"), &s), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(s.get(), nullptr);
    EXPECT_EQ(r->ReadBoolean(BString(u"i"), &b), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->ReadDouble(BString(u"s"), &d), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->ReadInteger(BString(u"missing"), &i), JSON_E_NOMEMBER);
    EXPECT_EQ(r->ReadInteger(nullptr, &i), E_INVALIDARG);
    EXPECT_EQ(r->ReadInteger(BString(u"i"), nullptr), E_POINTER);
    EXPECT_EQ(r->ReadIntegerAt(-1, &i), E_INVALIDARG);
    // Seven members make 6 the last index, so 7 is the first one past the end.
    EXPECT_EQ(r->ReadIntegerAt(7, &i), E_INVALIDARG);

    Ref<IJSONReader> o;
    EXPECT_EQ(r->GetMemberReader(BString(u"i"), &o), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->GetMemberReader(BString(u"missing"), &o), JSON_E_NOMEMBER);
    ASSERT_EQ(r->GetMemberReader(BString(u"o"), &o), S_OK);
    Ref<IJSONReader> k;
    ASSERT_EQ(o->GetMemberReader(BString(u"k"), &k), S_OK);
    r.reset();  // the sub-readers keep the document
    // k was reached through o and o through r, so k alone must now keep the parsed values alive.
    o.reset();
    EXPECT_EQ(k->get_Count(&count), S_OK);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(k->ReadIntegerAt(0, &i), S_OK);
    EXPECT_EQ(i, 1);
    EXPECT_EQ(k->ReadStringAt(1, &s), S_OK);
    EXPECT_EQ(Text(s), u"x");
    EXPECT_EQ(k->HasMember(BString(u"x"), &has), S_OK);  // an array has no members
    EXPECT_EQ(has, VARIANT_FALSE);
    // Asking an array for a member is no type error: HasMember says no and a read by name finds
    // nothing.
    EXPECT_EQ(k->ReadString(BString(u"x"), &s), JSON_E_NOMEMBER);
}

// An item that is an object or array gets a reader of its own; on an object
// the items are the members' values.
TEST(JsonReader, ItemReaders) {
    Ref<IJSONReader> r;
    ASSERT_EQ(ReadUtf8(R"([{"a":1},[2,3],4,null])", &r), S_OK);
    Ref<IJSONReader> item;
    ASSERT_EQ(r->GetItemReader(0, &item), S_OK);
    LONG i = 0;
    EXPECT_EQ(item->ReadInteger(BString(u"a"), &i), S_OK);
    EXPECT_EQ(i, 1);
    // item is reused across the calls; each success replaces its reader, and the failure below
    // leaves it null.
    ASSERT_EQ(r->GetItemReader(1, &item), S_OK);
    EXPECT_EQ(item->ReadIntegerAt(1, &i), S_OK);
    EXPECT_EQ(i, 3);
    EXPECT_EQ(r->GetItemReader(2, &item), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(item.get(), nullptr);
    EXPECT_EQ(r->GetItemReader(3, &item), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->GetItemReader(4, &item), E_INVALIDARG);
    EXPECT_EQ(r->GetItemReader(-1, &item), E_INVALIDARG);
    EXPECT_EQ(r->GetItemReader(0, nullptr), E_POINTER);
    Ref<IJSONReader> object;
    ASSERT_EQ(ReadUtf8(R"({"x":{"y":2}})", &object), S_OK);
    ASSERT_EQ(object->GetItemReader(0, &item), S_OK);
    EXPECT_EQ(item->ReadInteger(BString(u"y"), &i), S_OK);
    EXPECT_EQ(i, 2);
}

TEST(JsonReader, WhatTheWriterWritesReadsBack) {
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    // Seven units with a NUL second and no terminator, so the length is passed by hand. The quote,
    // backslash, tab and NUL need escapes, and the surrogate pair has to come back whole.
    const WCHAR odd[] = {u'<', 0, u'\t', 0xD83D, 0xDE00, u'"', u'\\'};
    BString value(odd, 7);
    ASSERT_EQ(w->StartObject(nullptr), S_OK);
    ASSERT_EQ(w->WriteString(BString(u"v"), value), S_OK);
    // 0.1 has no exact binary form, so the equality below holds only if the writer puts out enough
    // digits to find the same double again.
    ASSERT_EQ(w->WriteDouble(BString(u"d"), 0.1), S_OK);
    // The largest finite double: rounding it up in the text could take it out of range and make
    // the parse fail.
    ASSERT_EQ(w->WriteDouble(BString(u"max"), 1.7976931348623157e308), S_OK);
    ASSERT_EQ(w->EndObject(), S_OK);
    BString text;
    ASSERT_EQ(w->GetText(&text), S_OK);
    Ref<IJSONReader> r;
    ASSERT_EQ(JsonCreateReader(text, &r), S_OK);
    BString back;
    ASSERT_EQ(r->ReadString(BString(u"v"), &back), S_OK);
    EXPECT_EQ(Text(back), Text(value));
    DOUBLE d = 0;
    ASSERT_EQ(r->ReadDouble(BString(u"d"), &d), S_OK);
    EXPECT_EQ(d, 0.1);
    ASSERT_EQ(r->ReadDouble(BString(u"max"), &d), S_OK);
    EXPECT_EQ(d, 1.7976931348623157e308);
}

TEST(JsonReader, HostileTextsFailCleanly) {
    struct Case {
        std::string text;
        HRESULT expected;
    };
    // A number beyond the double range, about 1.8e308, is malformed rather than infinite. Nesting
    // is judged while reading: a million open brackets are also an unfinished text, yet the answer
    // is too deep.
    const std::vector<Case> cases = {
        {"", JSON_E_MALFORMED},
        {"[1,2", JSON_E_MALFORMED},
        {"{\"a\":", JSON_E_MALFORMED},
        {"{\"a\":\"abc", JSON_E_MALFORMED},
        {"[\"\\u12\"]", JSON_E_MALFORMED},
        {"[\"\\ud800\"]", JSON_E_MALFORMED},  // an escaped lone surrogate
        {"[\"\\udc00\"]", JSON_E_MALFORMED},
        {"{\"\\udc00\":1}", JSON_E_MALFORMED},
        {"[1,]", JSON_E_MALFORMED},
        {"[1] [2]", JSON_E_MALFORMED},
        {"[NaN]", JSON_E_MALFORMED},
        {"[1e400]", JSON_E_MALFORMED},
        {"[-1e400]", JSON_E_MALFORMED},
        {"[" + std::string(400, '9') + "e999]", JSON_E_MALFORMED},
        {std::string("[1]\0[", 5), JSON_E_MALFORMED},
        {"[\"\xff\"]", JSON_E_MALFORMED},
        {"[\"\xc0\xaf\"]", JSON_E_MALFORMED},      // overlong
        {"[\"\xed\xa0\x80\"]", JSON_E_MALFORMED},  // a surrogate in UTF-8
        {"[\"\xe2\x82\"]", JSON_E_MALFORMED},      // cut inside a character
        {"[\"\xf4\x90\x80\x80\"]", JSON_E_MALFORMED},  // past U+10FFFF
        {std::string(kJsonMaxDepth + 1, '['), JSON_E_TOODEEP},
        {std::string(1000000, '['), JSON_E_TOODEEP},
        {std::string(500000, '[') + std::string(500000, ']'), JSON_E_TOODEEP},
        {"42", DISP_E_TYPEMISMATCH},  // a reader stands on an object or an array
        {"\"s\"", DISP_E_TYPEMISMATCH},
    };
    for (const Case& c : cases) {
        Ref<IJSONReader> r;
        EXPECT_EQ(ReadUtf8(c.text, &r), c.expected) << c.text.substr(0, 40);
        EXPECT_EQ(r.get(), nullptr);
    }
    // Exactly kJsonMaxDepth levels are accepted; with the kJsonMaxDepth + 1 case above this fixes
    // the limit from both sides.
    std::string deepest = std::string(kJsonMaxDepth, '[') + std::string(kJsonMaxDepth, ']');
    Ref<IJSONReader> r;
    EXPECT_EQ(ReadUtf8(deepest, &r), S_OK);
    const WCHAR lone[] = {u'[', u'"', 0xDC00, u'"', u']', 0};
    EXPECT_EQ(JsonCreateReader(lone, &r), JSON_E_MALFORMED);
    EXPECT_EQ(JsonCreateReader(nullptr, &r), E_POINTER);
    EXPECT_EQ(JsonCreateReader(u"[]", nullptr), E_POINTER);
}

TEST(JsonReader, WholeNumbersReadAsIntegersWithinTheirRange) {
    Ref<IJSONReader> r;
    ASSERT_EQ(ReadUtf8("[99999999999999999999, -2147483649, 2147483647, 3.0, -1e2, 2.5, 1e300]", &r), S_OK);
    DOUBLE d = 0;
    EXPECT_EQ(r->ReadDoubleAt(0, &d), S_OK);
    // Twenty nines need more digits than a double can hold; the nearest double is 1e20.
    EXPECT_EQ(d, 1e20);
    LONG i = 0;
    EXPECT_EQ(r->ReadIntegerAt(0, &i), DISP_E_OVERFLOW);
    EXPECT_EQ(r->ReadIntegerAt(1, &i), DISP_E_OVERFLOW);
    EXPECT_EQ(r->ReadIntegerAt(6, &i), DISP_E_OVERFLOW);
    // A fraction is a type mismatch, while 1e300 above is whole and only too large.
    EXPECT_EQ(r->ReadIntegerAt(5, &i), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->ReadIntegerAt(2, &i), S_OK);
    EXPECT_EQ(i, 2147483647);
    EXPECT_EQ(r->ReadIntegerAt(3, &i), S_OK);
    // The value counts, not the spelling: 3.0 reads as 3 and -1e2 as -100.
    EXPECT_EQ(i, 3);
    EXPECT_EQ(r->ReadIntegerAt(4, &i), S_OK);
    EXPECT_EQ(i, -100);
}

// ---------------------------------------------------------------- objects
class JsonObjects : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(registration_.result(), S_OK);
        // Counted once the registration is in place, so an element it might hold would not show as
        // a leak.
        alive_ = TestElementsAlive();
    }
    // Runs after the test body's references are gone but while registration_ still stands, so a
    // higher count means an element was never released.
    void TearDown() override { EXPECT_EQ(TestElementsAlive(), alive_); }

    // Answers -1 when the object doesn't offer ITestElement, a value no test here expects. object
    // must not be null, so callers first make sure one was created.
    static LONG ValueOf(IUnknown* object) {
        Ref<ITestElement> e;
        EXPECT_EQ(object->QueryInterface(IID_ITestElement, reinterpret_cast<void**>(&e)), S_OK);
        LONG v = -1;
        if (e.get()) e->get_Value(&v);
        return v;
    }

    TestElementRegistration registration_;
    LONG alive_ = 0;
};

TEST_F(JsonObjects, ReadObjectCreatesTheRecordedTypeAndLetsItReadTheItem) {
    Ref<IJSONReader> r;
    ASSERT_EQ(JsonCreateReader(u"[{\"type\":\"TestElement\",\"value\":7},{\"value\":8},null,5,"
                               u"{\"type\":\"NoSuchType\"},{\"type\":3},{\"type\":\"TestElement\",\"value\":\"x\"},[1]]",
                               &r),
              S_OK);
    Ref<IUnknown> o;
    ASSERT_EQ(r->ReadObject(0, &o, VARIANT_TRUE), S_OK);
    EXPECT_EQ(ValueOf(o.get()), 7);
    ASSERT_EQ(r->ReadObject(0, &o, VARIANT_FALSE), S_OK);  // created, not filled
    // The item records 7; 0 is what the element holds when the reader creates it and does not have
    // it read the item.
    EXPECT_EQ(ValueOf(o.get()), 0);
    o.reset();

    EXPECT_EQ(r->ReadObject(1, &o, VARIANT_TRUE), JSON_E_NOMEMBER);  // no "type"
    // Success alone does not promise an object: a null item gives S_OK and a null pointer.
    EXPECT_EQ(r->ReadObject(2, &o, VARIANT_TRUE), S_OK);             // null: no object
    EXPECT_EQ(o.get(), nullptr);
    EXPECT_EQ(r->ReadObject(3, &o, VARIANT_TRUE), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(FAILED(r->ReadObject(4, &o, VARIANT_TRUE)));  // the type map's answer
    EXPECT_EQ(r->ReadObject(5, &o, VARIANT_TRUE), DISP_E_TYPEMISMATCH);
    // The item's value is a string, so the element is created and then fails while reading it. It
    // must be released again, which the count in TearDown checks.
    EXPECT_EQ(r->ReadObject(6, &o, VARIANT_TRUE), DISP_E_TYPEMISMATCH);  // the element's own failure
    EXPECT_EQ(r->ReadObject(7, &o, VARIANT_TRUE), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(r->ReadObject(8, &o, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(r->ReadObject(-1, &o, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(r->ReadObject(0, nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(o.get(), nullptr);
}

TEST_F(JsonObjects, ReadTypedObjectCreatesTheGivenType) {
    Ref<IJSONReader> r;
    ASSERT_EQ(JsonCreateReader(u"[{\"value\":8},{\"type\":\"NoSuchType\",\"value\":9},null,[1],\"s\"]", &r), S_OK);
    const BString type(u"TestElement");
    Ref<IUnknown> o;
    ASSERT_EQ(r->ReadTypedObject(0, type, &o, VARIANT_TRUE), S_OK);
    EXPECT_EQ(ValueOf(o.get()), 8);
    ASSERT_EQ(r->ReadTypedObject(1, type, &o, VARIANT_TRUE), S_OK);  // whatever the item records
    EXPECT_EQ(ValueOf(o.get()), 9);
    EXPECT_EQ(r->ReadTypedObject(2, type, &o, VARIANT_TRUE), S_OK);
    EXPECT_EQ(o.get(), nullptr);
    // The element made by the class object answers no array interface.
    EXPECT_EQ(r->ReadTypedObject(3, type, &o, VARIANT_TRUE), E_NOINTERFACE);
    EXPECT_EQ(r->ReadTypedObject(4, type, &o, VARIANT_TRUE), DISP_E_TYPEMISMATCH);
    EXPECT_TRUE(FAILED(r->ReadTypedObject(0, BString(u"NoSuchType"), &o, VARIANT_TRUE)));
    EXPECT_EQ(r->ReadTypedObject(0, nullptr, &o, VARIANT_TRUE), E_INVALIDARG);
    EXPECT_EQ(r->ReadTypedObject(0, type, nullptr, VARIANT_TRUE), E_POINTER);
    EXPECT_EQ(o.get(), nullptr);
}

TEST_F(JsonObjects, AnElementWritesItselfAndReadsBack) {
    Ref<ITestElement> e;
    ASSERT_EQ(CreateTestElement(31, &e), S_OK);
    Ref<IJSONSerialize> s;
    ASSERT_EQ(e->QueryInterface(IID_IJSONSerialize, reinterpret_cast<void**>(&s)), S_OK);
    Ref<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    ASSERT_EQ(w->StartArray(nullptr), S_OK);
    ASSERT_EQ(w->WriteObject(nullptr, s.get()), S_OK);
    ASSERT_EQ(w->EndArray(), S_OK);
    BString text;
    ASSERT_EQ(w->GetText(&text), S_OK);
    // The element writes its type, interface and value itself; WriteObject adds only the braces.
    // The type member is what ReadObject below needs to create the same kind of element.
    EXPECT_EQ(Text(text), u"[{\"type\":\"TestElement\",\"interface\":\"{4A81AFFE-0883-4062-8536-85AB858A10A5}\","
                          u"\"value\":31}]");
    Ref<IJSONReader> r;
    ASSERT_EQ(JsonCreateReader(text, &r), S_OK);
    Ref<IUnknown> o;
    ASSERT_EQ(r->ReadObject(0, &o, VARIANT_TRUE), S_OK);
    EXPECT_EQ(ValueOf(o.get()), 31);
}

}  // namespace
