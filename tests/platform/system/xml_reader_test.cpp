// The XML reader: views of elements, values, objects made from the types
// documents record, and the cost of finding elements.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "xml_sample.h"

namespace {

// The root carries no xsi:type, so a document built on this head has no recorded type for its
// root. The three prefixes are there for the bodies: xsi for type and nil marks, xs for schema
// value types, t for the test types in urn:test:doc.
const std::string kHead =
    "<?xml version=\"1.0\"?>\n<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
    "xmlns:xs=\"http://www.w3.org/2001/XMLSchema\" xmlns:t=\"urn:test:doc\">";

// A document whose root holds body.
std::string Doc(const std::string& body) { return kHead + body + "</R>"; }

// Uses EXPECT because the ASSERT macros of gtest return without a value and cannot stand in a
// function that returns one. The document is printed with a failure.
Ref<IXMLSerializeData> Reader(const std::string& xml) {
    Ref<IXMLSerializeData> r;
    EXPECT_EQ(S_OK, Read(xml, r)) << xml;
    return r;
}

// The caller supplies the Ref that owns the object, and the plain pointer returned is for use only
// while that Ref still holds it.
Sample* ReadSample(IXMLSerializeData* r, LONG index, const char16_t* typeName, Ref<IUnknown>& object) {
    EXPECT_EQ(S_OK, r->GetObject(index, BString(kTestNs), BString(typeName), &object));
    return Sample::From(object.get());
}

// No type is passed to XmlReadObject here, so the class can only come from the type the writer
// recorded on the root. The seen* fields show which names the object was given while it was read.
TEST(XmlReader, NestedObjectWithEveryValueKindRoundTrips) {
    Ref<Sample> s = FullSample();
    std::string xml = WriteText(static_cast<IXMLSerialize*>(s.get()));
    Ref<IUnknown> read;
    ASSERT_EQ(S_OK, XmlReadObject(Utf16(xml).c_str(), nullptr, nullptr, IID_IUnknown, read.out()));
    Sample* back = Sample::From(read.get());
    ASSERT_TRUE(back);
    ExpectSameSample(*s.get(), *back);
    EXPECT_EQ(u"Sample", back->seenTypeName);
    EXPECT_EQ(kTestNs, back->seenTypeNamespace);
    EXPECT_EQ(kTestNs, back->seenDocumentNamespace);
    // The nested object sees its own recorded type name, MapExtent rather than Sample, but the
    // same document namespace as the root object.
    Sample* extent = Sample::From(back->child.get());
    ASSERT_TRUE(extent);
    EXPECT_EQ(u"MapExtent", extent->seenTypeName);
    EXPECT_EQ(kTestNs, extent->seenDocumentNamespace);
}

// Only child elements take an index. The comment, the loose text and the processing instruction
// are skipped, which leaves A, B, A, C at 0 to 3.
TEST(XmlReader, ViewsCountNameAndFindChildElements) {
    Ref<IXMLSerializeData> r =
        Reader(Doc("<!-- a comment --><A>1</A>text<B/><?pi x?><A>2</A><C><![CDATA[<x>]]></C>"));
    LONG n = -1;
    ASSERT_EQ(S_OK, r->get_Count(&n));
    EXPECT_EQ(4, n);
    BString name;
    ASSERT_EQ(S_OK, r->get_Name(2, &name));
    EXPECT_EQ("A", Utf8(name.get()));
    // Starts at 7, a value no lookup here can give, so that the 0 below is known to have been
    // written by Find.
    LONG i = 7;
    EXPECT_EQ(S_OK, r->Find(BString(u"A"), &i));
    EXPECT_EQ(0, i);  // the first of two
    EXPECT_EQ(S_OK, r->Find(BString(u"C"), &i));
    EXPECT_EQ(3, i);
    BString cdata;
    ASSERT_EQ(S_OK, r->GetString(i, &cdata));
    EXPECT_EQ("<x>", Utf8(cdata.get()));
    // No child is called D, names are compared with case, an empty name matches nothing, and R is
    // the root itself, not one of its children. A miss is S_FALSE, which SUCCEEDED() accepts, so
    // callers have to test for S_OK or look for the -1.
    for (const char16_t* missing : {u"D", u"a", u"", u"R"}) {
        i = 7;
        EXPECT_EQ(S_FALSE, r->Find(BString(missing), &i));
        EXPECT_EQ(-1, i);
    }
    i = 7;
    EXPECT_EQ(S_FALSE, r->Find(nullptr, &i));
    EXPECT_EQ(-1, i);
    EXPECT_EQ(E_POINTER, r->Find(BString(u"A"), nullptr));
    EXPECT_EQ(E_POINTER, r->get_Count(nullptr));
    EXPECT_EQ(E_POINTER, r->get_Name(0, nullptr));
    // With four children the valid indexes are 0 to 3, so 4 is the first one past the end. Every
    // getter has to check the range before it looks at the element's text or type.
    for (LONG bad : {-1, 4, 1000}) {
        SCOPED_TRACE(bad);
        BString s;
        LONG l;
        SHORT sh;
        double d;
        float f;
        VARIANT_BOOL b;
        DATE dt;
        SAFEARRAY* sa;
        VARIANT v;
        Ref<IUnknown> o;
        EXPECT_EQ(E_INVALIDARG, r->get_Name(bad, &s));
        EXPECT_EQ(E_INVALIDARG, r->GetString(bad, &s));
        EXPECT_EQ(E_INVALIDARG, r->GetInteger(bad, &l));
        EXPECT_EQ(E_INVALIDARG, r->GetShort(bad, &sh));
        EXPECT_EQ(E_INVALIDARG, r->GetDouble(bad, &d));
        EXPECT_EQ(E_INVALIDARG, r->GetFloat(bad, &f));
        EXPECT_EQ(E_INVALIDARG, r->GetBoolean(bad, &b));
        EXPECT_EQ(E_INVALIDARG, r->GetDate(bad, &dt));
        EXPECT_EQ(E_INVALIDARG, r->GetBinary(bad, &sa));
        EXPECT_EQ(E_INVALIDARG, r->GetVariant(bad, &v));
        EXPECT_EQ(E_INVALIDARG, r->GetObject(bad, nullptr, BString(u"Sample"), &o));
    }
    // Index 0 is valid here, so the missing out pointer is the only thing left to refuse.
    EXPECT_EQ(E_POINTER, r->GetString(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetInteger(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetShort(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetDouble(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetFloat(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetBoolean(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetDate(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetBinary(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetVariant(0, nullptr));
    EXPECT_EQ(E_POINTER, r->GetObject(0, nullptr, nullptr, nullptr));
}

// The children are E, F, N, M and S at 0 to 4. A null BSTR stands for nil and a BSTR of length 0
// for an empty element. Both spellings of nil, "true" and "1", count, and nil wins over content: M
// holds an x but reads as null.
TEST(XmlReader, StringsKeepEmptyAndNilApart) {
    Ref<IXMLSerializeData> r = Reader(Doc("<E/><F></F><N xsi:nil=\"true\"/><M xsi:nil=\"1\">x</M><S>  a  b </S>"));
    BString e, f, n, m, s;
    ASSERT_EQ(S_OK, r->GetString(0, &e));
    // The pointer is checked as well as the length because SysStringLen gives 0 for a null BSTR
    // too, so the length alone could not tell empty from nil.
    ASSERT_NE(nullptr, e.get());
    EXPECT_EQ(0u, SysStringLen(e.get()));
    ASSERT_EQ(S_OK, r->GetString(1, &f));
    ASSERT_NE(nullptr, f.get());
    ASSERT_EQ(S_OK, r->GetString(2, &n));
    EXPECT_EQ(nullptr, n.get());
    ASSERT_EQ(S_OK, r->GetString(3, &m));
    EXPECT_EQ(nullptr, m.get());
    ASSERT_EQ(S_OK, r->GetString(4, &s));
    // White space in a string is data and comes back untouched, unlike the white space around
    // numbers, which is skipped.
    EXPECT_EQ("  a  b ", Utf8(s.get()));
    // A nil element holds no number, and no object.
    LONG l = 3;
    EXPECT_EQ(XML_E_BADVALUE, r->GetInteger(2, &l));
    EXPECT_EQ(3, l);
    Ref<IUnknown> o;
    // A nil element succeeds with no object, even though a type that could be made is passed.
    EXPECT_EQ(S_OK, r->GetObject(2, BString(kTestNs), BString(u"Sample"), &o));
    EXPECT_FALSE(o);
    // A marker that is never dereferenced. It shows that GetBinary itself stores null for a nil
    // element rather than leaving the variable alone.
    SAFEARRAY* sa = reinterpret_cast<SAFEARRAY*>(1);
    EXPECT_EQ(S_OK, r->GetBinary(2, &sa));
    EXPECT_EQ(nullptr, sa);
    VARIANT v;
    ASSERT_EQ(S_OK, r->GetVariant(2, &v));
    EXPECT_EQ(VT_EMPTY, v.vt);
    // An untyped element reads as its text.
    ASSERT_EQ(S_OK, r->GetVariant(4, &v));
    ASSERT_EQ(VT_BSTR, v.vt);
    EXPECT_EQ("  a  b ", Utf8(v.bstrVal));
    // The variant owns the string it was given, so the test has to free it.
    VariantClear(&v);
}

// An element's text is all the character data inside it, in document
// order: its own pieces around comments, references and CDATA sections,
// and its children's.
TEST(XmlReader, TextIsAllTheCharacterDataInside) {
    Ref<IXMLSerializeData> r = Reader(
        "<R><A>a<!--no-->b&amp;<![CDATA[<c>]]>&#x10000;<?pi no?>d<i>e<j>f</j></i>g</A>"
        "<B>\n  <C>1</C>\n</B><D>x&lt;y</D></R>");
    // For A the pieces join as a, b, &, <c>, U+10000, d, e, f, g, without the comment and the
    // processing instruction. F0 90 80 80 is U+10000 in UTF-8. The literal is split before defg
    // because d, e and f are hex digits and would otherwise be taken into the \x80 escape. B keeps
    // the line breaks and indent around its child.
    const std::pair<LONG, std::string> expected[] = {
        {0, "ab&<c>\xF0\x90\x80\x80" "defg"}, {1, "\n  1\n"}, {2, "x<y"}};
    for (const auto& [index, text] : expected) {
        BString value;
        ASSERT_EQ(S_OK, r->GetString(index, &value));
        EXPECT_EQ(text, Utf8(value.get())) << index;
    }
    // A child's text on its own.
    Ref<IXMLSerializeData> b = Reader("<B>\n  <C>12</C>\n</B>");
    LONG n = 0;
    // The white space belongs to B, the root here, so C holds just 12.
    ASSERT_EQ(S_OK, b->GetInteger(0, &n));
    EXPECT_EQ(12, n);
}

// What a read left: under the root and every object read, the elements no
// Get* read (a second one of a name is a duplicate) and those whose object
// was not taken; not what lies inside an element read as a value.
TEST(XmlReader, ElementsNotReadAreListedInDocumentOrder) {
    // The root's children are Count, Extra, Child, Text, Kept and Count at 0 to 5. Extra and the
    // second Count are left unread on purpose, and each of the others is read in a different way.
    Ref<IXMLSerializeData> r = Reader(Doc(
        "<Count>1</Count><Extra/><Child xsi:type=\"t:Sample\"><Count>2</Count><Count>3</Count><Odd>x</Odd></Child>"
        "<Text><Inner/></Text><Kept xsi:type=\"t:Sample\"/><Count>4</Count>"));
    LONG n = 0;
    ASSERT_EQ(S_OK, r->GetInteger(0, &n));
    Ref<IUnknown> child;
    ASSERT_EQ(S_OK, r->GetObject(2, BString(kTestNs), BString(u"Sample"), &child));  // reads its Count once
    BString text;
    // Reading Text as a string covers all that lies inside it, so Inner does not turn up in the
    // list.
    ASSERT_EQ(S_OK, r->GetString(3, &text));
    Ref<IUnknown> kept;
    ASSERT_EQ(S_OK, r->GetObject(4, BString(kTestNs), BString(u"Sample"), &kept));
    Ref<IXMLReadNotes> notes;
    ASSERT_EQ(S_OK, r->QueryInterface(IID_IXMLReadNotes, notes.out()));
    // Kept was read without error, so it would not be listed by itself. This call is how a caller
    // reports that it did not use the object it got.
    EXPECT_EQ(S_OK, notes->ObjectNotTaken(4));
    EXPECT_EQ(E_INVALIDARG, notes->ObjectNotTaken(99));
    BString name;
    ASSERT_EQ(S_OK, r->get_Name(1, &name));  // looking at a name is no read

    // A path gets a number only for a repeated name: the second Count is Count[2], while Odd has
    // none. What was left inside Child comes before Kept, since the list follows the document and
    // not the order of the reads.
    const std::vector<std::pair<std::string, LONG>> listed = {
        {"R/Extra", XML_UNREAD_UNKNOWN},
        {"R/Child/Count[2]", XML_UNREAD_DUPLICATE},
        {"R/Child/Odd", XML_UNREAD_UNKNOWN},
        {"R/Kept", XML_UNREAD_NOT_TAKEN},
        {"R/Count[2]", XML_UNREAD_DUPLICATE},
    };
    LONG count = 0;
    ASSERT_EQ(S_OK, XmlReaderGetUnread(r.get(), &count));
    ASSERT_EQ(LONG(listed.size()), count);
    for (LONG i = 0; i < count; ++i) {
        BString path;
        LONG why = 0;
        ASSERT_EQ(S_OK, XmlReaderGetUnreadElement(r.get(), i, &path, &why));
        EXPECT_EQ(listed[size_t(i)].first, Utf8(path.get()));
        EXPECT_EQ(listed[size_t(i)].second, why);
    }
    BString path;
    LONG why;
    // The valid indexes are 0 to count - 1, so count itself is the first bad one.
    EXPECT_EQ(E_INVALIDARG, XmlReaderGetUnreadElement(r.get(), count, &path, &why));
    // A writer has no reads, and the root object reads as a document's.
    Ref<IXMLSerializeData> w;
    ASSERT_EQ(S_OK, XmlCreateWriter(kTestNs, &w));
    EXPECT_EQ(E_INVALIDARG, XmlReaderGetUnread(w.get(), &count));
    EXPECT_FALSE(w.get()->QueryInterface(IID_IXMLReadNotes, notes.out()) == S_OK);
    // The other side of the list: a document that the writer made from a full sample is read back
    // completely, with nothing left over.
    Ref<IXMLSerializeData> doc = Reader(WriteText(static_cast<IXMLSerialize*>(FullSample().get())));
    Ref<IUnknown> whole;
    ASSERT_EQ(S_OK, XmlReaderReadObject(doc.get(), nullptr, nullptr, IID_IUnknown, whole.out()));
    ASSERT_EQ(S_OK, XmlReaderGetUnread(doc.get(), &count));
    EXPECT_EQ(0, count);
}

// Each text is read through all five getters, so one row shows where the types part. 40000 is over
// the SHORT limit of 32767 but fits a LONG, 2147483648 is one over the LONG limit but fits a
// float, and 1e39 is over the largest float, about 3.4e38, but fits a double. Infinity and NaN are
// taken only in the XML Schema spellings INF, -INF and NaN, and booleans only as true, false, 1
// and 0.
TEST(XmlReader, SimpleValuesParseStrictly) {
    const struct {
        const char* text;
        HRESULT integer, shortInt, real, single, boolean;
    } cases[] = {
        // text             GetInteger      GetShort        GetDouble       GetFloat        GetBoolean
        {"12", S_OK, S_OK, S_OK, S_OK, XML_E_BADVALUE},
        {" \t12\n", S_OK, S_OK, S_OK, S_OK, XML_E_BADVALUE},
        {"+5", S_OK, S_OK, S_OK, S_OK, XML_E_BADVALUE},
        {"-0", S_OK, S_OK, S_OK, S_OK, XML_E_BADVALUE},
        {"1", S_OK, S_OK, S_OK, S_OK, S_OK},
        {"12x", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"1 2", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"- 1", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"++1", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"0x10", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"40000", S_OK, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"2147483647", S_OK, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"2147483648", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"-2147483649", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"99999999999999999999999", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"1.0", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"1.", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {".5", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"1,5", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"1e5", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"1e", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {".", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"1e39", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, XML_E_BADVALUE, XML_E_BADVALUE},
        {"1e999", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"INF", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"-INF", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"NaN", XML_E_BADVALUE, XML_E_BADVALUE, S_OK, S_OK, XML_E_BADVALUE},
        {"inf", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"nan", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"infinity", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"true", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, S_OK},
        {" false ", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, S_OK},
        {"TRUE", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"yes", XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE, XML_E_BADVALUE},
        {"2", S_OK, S_OK, S_OK, S_OK, XML_E_BADVALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Ref<IXMLSerializeData> r = Reader(Doc(std::string("<V>") + c.text + "</V>"));
        // 99 is not the value of any row, so finding it after a failed read means that nothing was
        // stored.
        LONG l = 99;
        SHORT s = 99;
        double d = 99;
        float f = 99;
        VARIANT_BOOL b = 99;
        EXPECT_EQ(c.integer, r->GetInteger(0, &l));
        EXPECT_EQ(c.shortInt, r->GetShort(0, &s));
        EXPECT_EQ(c.real, r->GetDouble(0, &d));
        EXPECT_EQ(c.single, r->GetFloat(0, &f));
        EXPECT_EQ(c.boolean, r->GetBoolean(0, &b));
        // A failed read leaves the out value as it was.
        if (FAILED(c.integer)) {
            EXPECT_EQ(99, l);
        }
        if (FAILED(c.real)) {
            EXPECT_EQ(99, d);
        }
        if (FAILED(c.boolean)) {
            EXPECT_EQ(99, b);
        }
    }
    // Edge values that must be taken: -32768 is the lowest SHORT, and 5e-324 is the smallest
    // double above zero, which a parser that treats every underflow as an error would refuse.
    Ref<IXMLSerializeData> r = Reader(Doc("<V>-INF</V><V>1</V><V>0</V><V>-32768</V><V>5e-324</V>"));
    double d = 0;
    ASSERT_EQ(S_OK, r->GetDouble(0, &d));
    EXPECT_TRUE(std::isinf(d) && d < 0);
    VARIANT_BOOL b = 0;
    ASSERT_EQ(S_OK, r->GetBoolean(1, &b));
    // VARIANT_TRUE is -1, so a reader that stored the parsed 1 as it is would fail here.
    EXPECT_EQ(VARIANT_TRUE, b);
    ASSERT_EQ(S_OK, r->GetBoolean(2, &b));
    EXPECT_EQ(VARIANT_FALSE, b);
    SHORT s = 0;
    ASSERT_EQ(S_OK, r->GetShort(3, &s));
    EXPECT_EQ(-32768, s);
    ASSERT_EQ(S_OK, r->GetDouble(4, &d));
    EXPECT_EQ(5e-324, d);
}

TEST(XmlReader, DatesAndBinaryParseStrictly) {
    // A DATE counts days from 1899-12-30, with the time as a fraction: 2023-03-15 is day 45000 and
    // noon adds 0.5. Before that day the fraction still counts forward from midnight, so
    // 1899-12-29 at 06:00 is day -1 with 0.25 as its time, written -1.25 and not -0.75. Year 99 is
    // refused because a DATE starts at year 100. A time zone, a bare date and hour 24 are refused
    // as well.
    const struct {
        const char* text;
        HRESULT hr;
        DATE value;
    } dates[] = {
        {"2023-03-15T12:00:00", S_OK, 45000.5},
        {"2023-03-15T12:00:00.5", S_OK, 45000.5 + 0.5 / 86400},
        {"1899-12-29T06:00:00", S_OK, -1.25},
        {"2024-02-29T00:00:00", S_OK, 45351.0},
        {"2023-02-29T00:00:00", XML_E_BADVALUE, 0},
        {"2023-13-01T00:00:00", XML_E_BADVALUE, 0},
        {"2023-01-01T24:00:00", XML_E_BADVALUE, 0},
        {"2023-01-01T00:60:00", XML_E_BADVALUE, 0},
        {"2023-01-01", XML_E_BADVALUE, 0},
        {"2023-01-01T00:00:00Z", XML_E_BADVALUE, 0},
        {"2023-01-01T00:00:00.", XML_E_BADVALUE, 0},
        {"0099-12-31T00:00:00", XML_E_BADVALUE, 0},
        {"45000.5", XML_E_BADVALUE, 0},
    };
    for (const auto& c : dates) {
        SCOPED_TRACE(c.text);
        Ref<IXMLSerializeData> r = Reader(Doc(std::string("<V>") + c.text + "</V>"));
        DATE d = -99;
        EXPECT_EQ(c.hr, r->GetDate(0, &d));
        // A refused text must leave the -99 in place. The comparison allows for rounding, since
        // half a second, 0.5 / 86400 of a day, has no exact double.
        EXPECT_DOUBLE_EQ(SUCCEEDED(c.hr) ? c.value : -99, d);
    }
    // AAEC decodes to 0, 1, 2 and /w== to 255. White space is skipped wherever it stands, even
    // between the two padding signs. The refused rows are missing padding, too much padding,
    // padding before the last place, data after padding, and a sign outside the base64 alphabet.
    const struct {
        const char* text;
        HRESULT hr;
        std::vector<BYTE> bytes;
    } binaries[] = {
        {"AAEC/w==", S_OK, {0, 1, 2, 255}},
        {" AA\nEC /w= =", S_OK, {0, 1, 2, 255}},
        {"aGk=", S_OK, {'h', 'i'}},
        {"", S_OK, {}},
        {"aGk", XML_E_BADVALUE, {}},
        {"a===", XML_E_BADVALUE, {}},
        {"aG=k", XML_E_BADVALUE, {}},
        {"aGk=aGk=", XML_E_BADVALUE, {}},
        {"aGk*", XML_E_BADVALUE, {}},
    };
    for (const auto& c : binaries) {
        SCOPED_TRACE(c.text);
        Ref<IXMLSerializeData> r = Reader(Doc(std::string("<V>") + c.text + "</V>"));
        SAFEARRAY* sa = nullptr;
        ASSERT_EQ(c.hr, r->GetBinary(0, &sa));
        if (FAILED(c.hr)) {
            EXPECT_EQ(nullptr, sa);
            continue;
        }
        // Empty text gives an array with no elements. A null array is kept for nil elements, so
        // the two stay apart.
        ASSERT_NE(nullptr, sa);
        ASSERT_EQ(c.bytes.size(), sa->rgsabound[0].cElements);
        EXPECT_EQ(0, sa->rgsabound[0].lLbound);
        // An empty vector may return a null data pointer, which must not be passed to memcmp even
        // for a length of 0.
        if (!c.bytes.empty()) {
            EXPECT_EQ(0, std::memcmp(sa->pvData, c.bytes.data(), c.bytes.size()));
        }
        SafeArrayDestroy(sa);
    }
}

TEST(XmlReader, VariantsReadTheirRecordedType) {
    // In order: an xs:int one over the LONG limit, a schema type the reader does not take, an
    // object, a schema type named through a prefix declared on the element itself, and a type name
    // that is not known.
    Ref<IXMLSerializeData> r = Reader(Doc(
        "<A xsi:type=\"xs:int\">2147483648</A><B xsi:type=\"xs:decimal\">1</B><C xsi:type=\"t:Sample\"><Count>4</Count></C>"
        "<D xmlns:s=\"http://www.w3.org/2001/XMLSchema\" xsi:type=\"s:unsignedByte\">7</D><E xsi:type=\"t:Nope\"/>"));
    VARIANT v;
    EXPECT_EQ(XML_E_BADVALUE, r->GetVariant(0, &v));
    // v was never initialised, so the failed call must have set it to VT_EMPTY, and there is
    // nothing for the caller to clear.
    EXPECT_EQ(VT_EMPTY, v.vt);
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetVariant(1, &v));
    ASSERT_EQ(S_OK, r->GetVariant(2, &v));
    ASSERT_EQ(VT_UNKNOWN, v.vt);
    Sample* s = Sample::From(v.punkVal);
    ASSERT_TRUE(s);
    EXPECT_EQ(4, s->count);
    // Gives up the variant's reference to the object, so s must not be used after this.
    VariantClear(&v);
    ASSERT_EQ(S_OK, r->GetVariant(3, &v));
    EXPECT_EQ(VT_UI1, v.vt);
    // The prefix s is not the one the head declares. What counts is the namespace it stands for,
    // and xs:unsignedByte becomes a VT_UI1.
    EXPECT_EQ(7, v.bVal);
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetVariant(4, &v));
}

TEST(XmlReader, RecordedTypeWinsOverThePassedTypeName) {
    Ref<IXMLSerializeData> r = Reader(Doc("<Area xsi:type=\"t:MapExtent\"><Ratio>2.5</Ratio></Area>"));
    Ref<IUnknown> o;
    // MapArea is passed while the element records MapExtent. Both types can be made, so the CLSID
    // shows which of the two was followed.
    Sample* s = ReadSample(r.get(), 0, u"MapArea", o);
    ASSERT_TRUE(s);
    EXPECT_EQ(CLSID_XmlMapExtent, s->clsid);
    EXPECT_EQ(2.5, s->ratio);
    EXPECT_EQ(u"MapExtent", s->seenTypeName);
    EXPECT_EQ(kTestNs, s->seenTypeNamespace);

    // The same for a whole document.
    std::string xml = "<Area xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:t=\"urn:test:doc\" "
                      "xsi:type=\"t:MapExtent\"/>";
    Ref<IUnknown> whole;
    ASSERT_EQ(S_OK, XmlReadObject(Utf16(xml).c_str(), kTestNs, u"MapArea", IID_IXMLSerialize, whole.out()));
    ASSERT_TRUE(Sample::From(whole.get()));
    EXPECT_EQ(CLSID_XmlMapExtent, Sample::From(whole.get())->clsid);
    EXPECT_EQ(kTestNs, Sample::From(whole.get())->seenDocumentNamespace);
}

TEST(XmlReader, PassedTypeIsTheFallback) {
    // Neither element records a type, so whether an object can be made depends on the arguments
    // alone.
    Ref<IXMLSerializeData> r = Reader(Doc("<Area><Count>3</Count></Area><Any/>"));
    Ref<IUnknown> o;
    Sample* s = ReadSample(r.get(), 0, u"MapArea", o);
    ASSERT_TRUE(s);
    EXPECT_EQ(CLSID_XmlMapArea, s->clsid);
    EXPECT_EQ(3, s->count);
    EXPECT_EQ(u"MapArea", s->seenTypeName);
    EXPECT_EQ(kTestNs, s->seenTypeNamespace);
    // The untyped type name, or none, gives nothing to make.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(1, BString(kTestNs), BString(c_xml_type_xsd_anyType), &o));
    // o held the MapArea object until this call. A failed read leaves it empty rather than with
    // the earlier object, so s is not to be used from here on.
    EXPECT_FALSE(o);
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(1, BString(kTestNs), nullptr, &o));
    // A fallback in a namespace the type is not entered in.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(0, BString(u"urn:else"), BString(u"MapArea"), &o));
    // A type entered in every namespace.
    ASSERT_EQ(S_OK, r->GetObject(0, BString(u"urn:else"), BString(u"Sample"), &o));
    EXPECT_EQ(CLSID_XmlSample, Sample::From(o.get())->clsid);
    // A recorded type with an untyped request.
    Ref<IXMLSerializeData> typed = Reader(Doc("<X xsi:type=\"t:MapArea\"/>"));
    // The request names no usable type, but none is needed: the recorded one is enough.
    ASSERT_EQ(S_OK, typed->GetObject(0, nullptr, BString(c_xml_type_xsd_anyType), &o));
    EXPECT_EQ(CLSID_XmlMapArea, Sample::From(o.get())->clsid);
}

TEST(XmlReader, TypesResolveThroughTheElementsNamespaces) {
    // Other prefixes, a default namespace and a namespace differing in case.
    Ref<IXMLSerializeData> r = Reader(
        "<R xmlns:i=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:k=\"urn:test:doc\" i:type=\"k:Sample\">"
        "<A xmlns=\"URN:TEST:DOC\" i:type=\"MapExtent\"/>"
        "<B xmlns:k=\"urn:test:other\" i:type=\"k:MapExtent\"/>"
        "<C i:type=\"q:MapExtent\"/><D i:type=\"k:\"/><E i:type=\"k:a:b\"/>"
        "<F i:type=\"MapExtent\"/></R>");
    // The children are A to F at 0 to 5. B binds k again, and the nearest declaration is the one
    // that counts, so its k:MapExtent lies in urn:test:other although the root binds k to
    // urn:test:doc.
    BString name, ns, doc;
    ASSERT_EQ(S_OK, r->get_TypeName(&name));
    EXPECT_EQ("Sample", Utf8(name.get()));
    ASSERT_EQ(S_OK, r->get_TypeNamespace(&ns));
    EXPECT_EQ("urn:test:doc", Utf8(ns.get()));
    // The document namespace is the one the root's recorded type lies in.
    ASSERT_EQ(S_OK, r->get_DocumentNamespace(&doc));
    EXPECT_EQ("urn:test:doc", Utf8(doc.get()));
    EXPECT_EQ(String(kTestNs), XmlNamespaceUtil::GetDocumentNamespace(r.get()));
    Ref<IUnknown> o;
    ASSERT_EQ(S_OK, r->GetObject(0, nullptr, BString(u"MapArea"), &o));
    EXPECT_EQ(CLSID_XmlMapExtent, Sample::From(o.get())->clsid);
    // The type was found although the namespace differs in case from the entered one, and the
    // object is told the namespace as the document spells it.
    EXPECT_EQ(u"URN:TEST:DOC", Sample::From(o.get())->seenTypeNamespace);
    // MapExtent is entered in urn:test:doc only.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(1, BString(kTestNs), BString(u"MapExtent"), &o));
    // Unbound prefix, empty local name, two colons.
    for (LONG i : {2, 3, 4}) EXPECT_EQ(XML_E_MALFORMED, r->GetObject(i, nullptr, BString(u"Sample"), &o));
    // No default namespace: the type has none, and MapExtent is not in every namespace.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(5, BString(kTestNs), BString(u"MapExtent"), &o));
}

TEST(XmlReader, ObjectsThatCannotBeMade) {
    Ref<IXMLSerializeData> r = Reader(Doc(
        "<A xsi:type=\"t:Nope\"/><B xsi:type=\"t:Plain\"/><C xsi:type=\"t:Ghost\"/><D xsi:type=\"t:Sample\"/>"
        "<E xsi:type=\"t:Sample\"><Count>x</Count></E><F xsi:type=\"t:Sample\"><Child xsi:type=\"t:Nope\"/></F>"));
    Ref<IUnknown> o;
    // A recorded type that is unknown is an error. The reader does not fall back to the passed
    // Sample, although that one could be made.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(0, BString(kTestNs), BString(u"Sample"), &o));
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, r->GetObject(1, BString(kTestNs), BString(u"Sample"), &o));
    // Entered in the type map, but no class object answers it.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, r->GetObject(2, BString(kTestNs), BString(u"Sample"), &o));
    // The one element here that reads well. It also puts an object into o, so that the empty o
    // after the next failure shows it was cleared.
    ASSERT_EQ(S_OK, r->GetObject(3, BString(kTestNs), BString(u"Sample"), &o));
    // A value the object cannot read, and a nested object that cannot be made.
    EXPECT_EQ(XML_E_BADVALUE, r->GetObject(4, BString(kTestNs), BString(u"Sample"), &o));
    EXPECT_FALSE(o);
    // The error of the nested Child comes out unchanged through the object around it, and the
    // half-read outer object is not handed over.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, r->GetObject(5, BString(kTestNs), BString(u"Sample"), &o));
    EXPECT_FALSE(o);

    Ref<IUnknown> whole;
    // The root has no recorded type and none is passed, so there is nothing to make.
    EXPECT_EQ(XML_E_UNKNOWNTYPE, XmlReadObject(Utf16(Doc("")).c_str(), nullptr, nullptr, IID_IUnknown, whole.out()));
    // A nil root is an error, unlike a nil child, for which GetObject succeeds with no object.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              XmlReadObject(Utf16("<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/>").c_str(),
                            kTestNs, u"Sample", IID_IUnknown, whole.out()));
    // The type is known, but the object made from it does not have the interface asked for.
    EXPECT_EQ(E_NOINTERFACE, XmlReadObject(u"<R/>", kTestNs, u"Sample", IID_IClassFactory, whole.out()));
    EXPECT_FALSE(whole);
    EXPECT_EQ(E_POINTER, XmlReadObject(nullptr, kTestNs, u"Sample", IID_IUnknown, whole.out()));
    EXPECT_EQ(E_POINTER, XmlReadObject(u"<R/>", kTestNs, u"Sample", IID_IUnknown, nullptr));
}

TEST(XmlReader, DeclaredEncodingIsIgnored) {
    // The text is already characters; a declared encoding cannot change them.
    for (const char* encoding : {"ISO-8859-1", "UTF-16", "bogus"}) {
        SCOPED_TRACE(encoding);
        // The bytes are the UTF-8 forms of U+00E9 and U+20AC, turned into UTF-16 before the reader
        // sees them. Taking them as ISO-8859-1 would give five characters instead of two, and the
        // unknown name "bogus" must not make the document fail.
        Ref<IXMLSerializeData> r =
            Reader(std::string("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?><R><S>\xC3\xA9\xE2\x82\xAC</S></R>");
        BString s;
        ASSERT_EQ(S_OK, r->GetString(0, &s));
        EXPECT_EQ(u"\u00e9\u20ac", std::u16string(s.get(), SysStringLen(s.get())));
    }
}

TEST(XmlReader, FindingEveryElementCostsLinearTime) {
    constexpr int n = 100000;
    std::string body;
    for (int i = 0; i < n; ++i) body += "<E" + std::to_string(i) + ">" + std::to_string(i) + "</E" + std::to_string(i) + ">";
    std::u16string xml = Utf16("<R>" + body + "</R>");
    // The names are built before the clock starts, so the time covers just the parse, the lookups
    // and the reads.
    std::vector<BString> names;
    for (int i = 0; i < n; ++i) names.emplace_back(Utf16("E" + std::to_string(i)).c_str());
    auto start = std::chrono::steady_clock::now();
    Ref<IXMLSerializeData> r;
    ASSERT_EQ(S_OK, XmlCreateReader(xml.c_str(), &r));
    // Goes from last to first, so a search that goes on forward from the last hit gains nothing.
    // Scanning from the first child for each name would take about 100000 * 100000 / 2, or 5
    // billion, comparisons.
    for (int i = n - 1; i >= 0; --i) {
        LONG index = -1;
        ASSERT_EQ(S_OK, r->Find(names[size_t(i)], &index));
        ASSERT_EQ(i, index);
        LONG value = -1;
        // Reading by index has to be quick too: walking the siblings up to the index would cost as
        // much as a slow Find.
        ASSERT_EQ(S_OK, r->GetInteger(index, &value));
        ASSERT_EQ(i, value);
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Linear work takes milliseconds; a search per Find would take many seconds.
    EXPECT_LT(seconds, 5.0);
}

}  // namespace
