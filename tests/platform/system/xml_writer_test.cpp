// The XML writer: the document form, value texts, and what it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <tuple>

#include "fake_object.h"
#include "xml_sample.h"

namespace {

// Exercises the XML writer through its COM-style interface by building values or objects, asking
// for the finished text and comparing it with literal XML. Values reach a writer either directly
// through its Add calls or through AddObject, which hands the object's Serialize a view for the
// nested element. NewWriter and TextOf are the usual ends of that path, and some tests feed the
// text back through the reader to check the round trip. Refusal tests also read the text
// afterwards, because a failed call must leave the document as it was.
Ref<IXMLSerializeData> NewWriter(const char16_t* ns = kTestNs) {
    Ref<IXMLSerializeData> w;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function that returns void.
    EXPECT_EQ(S_OK, XmlCreateWriter(ns, &w));
    return w;
}

// Fetching the text does not use the writer up, so a test may call this, add more values and call
// it again. The default root name matters for writers without a type name, which would otherwise
// have nothing to name the root by.
std::string TextOf(IXMLSerializeData* w, const char16_t* root = u"Root") {
    BString xml;
    EXPECT_EQ(S_OK, XmlWriterGetText(w, root, &xml));
    return Utf8(xml.get());
}

// Builds a one-dimensional byte array that the caller owns and must release with SafeArrayDestroy.
// An empty list gives a valid array of zero elements, which is a different case from a null array
// pointer.
SAFEARRAY* Bytes(std::initializer_list<BYTE> bytes) {
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    void* p = nullptr;
    SafeArrayAccessData(sa, &p);
    size_t i = 0;
    for (BYTE b : bytes) static_cast<BYTE*>(p)[i++] = b;
    // Ends the lock taken by SafeArrayAccessData; a locked array cannot be destroyed, so leaving
    // this out would make the caller's SafeArrayDestroy fail.
    SafeArrayUnaccessData(sa);
    return sa;
}

const std::string kXsi = "http://www.w3.org/2001/XMLSchema-instance";
const std::string kXs = "http://www.w3.org/2001/XMLSchema";
// The newline is part of the constant, so whole-text comparisons also pin the line break between
// the declaration and the root element.
const std::string kDecl = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Compares the entire document, so member order, indentation, escaping and the order of the
// namespace declarations are all fixed here. The child sits in another namespace than the document
// and therefore gets the numbered prefix ns1, while the document's own namespace is bound to
// typens. Members the child leaves unset, such as Count, produce no element at all.
TEST(XmlWriter, SmallObjectHasThePinnedText) {
    Ref<Sample> s = Sample::Make();
    s->text = u"a<b&c>";
    s->count = 42;
    s->ratio = 0.1;
    s->flag = VARIANT_TRUE;
    s->hasChild = true;
    Ref<Sample> child = Sample::Make(CLSID_XmlMapExtent, u"MapExtent");
    child->typeNamespace = u"urn:test:other";
    child->text = u"";
    // The null flag wins over the empty string set above: the expected element carries xsi:nil,
    // where an empty but non-null string would give a bare empty element.
    child->textIsNull = true;
    child->small = -7;
    // A LONG in a variant is written with its schema type, xs:int, and that is the use that makes
    // the xs declaration on the root necessary.
    child->value.emplace(LONG(5));
    Hold(s->child, child);

    EXPECT_EQ(kDecl +
                  "<Sample xmlns:xsi=\"" + kXsi + "\" xmlns:xs=\"" + kXs +
                  "\" xmlns:typens=\"urn:test:doc\" xmlns:ns1=\"urn:test:other\" xsi:type=\"typens:Sample\">\n"
                  "  <Text>a&lt;b&amp;c&gt;</Text>\n"
                  "  <Count>42</Count>\n"
                  "  <Ratio>0.1</Ratio>\n"
                  "  <Flag>true</Flag>\n"
                  "  <Child xsi:type=\"ns1:MapExtent\">\n"
                  "    <Text xsi:nil=\"true\"/>\n"
                  "    <Small>-7</Small>\n"
                  "    <Value xsi:type=\"xs:int\">5</Value>\n"
                  "  </Child>\n"
                  "</Sample>\n",
              WriteText(static_cast<IXMLSerialize*>(s.get())));
}

// An integer member carries no xsi:type, so the first document needs no declarations. In the
// second, the type name brings in xsi but there is no namespace to bind a typens prefix to.
// Passing a null root name there makes the type name, Thing, serve as the root element's name.
TEST(XmlWriter, DeclaresOnlyTheBindingsInUse) {
    Ref<IXMLSerializeData> w = NewWriter();
    EXPECT_EQ(S_OK, w->AddInteger(BString(u"A"), 1));
    EXPECT_EQ(kDecl + "<Root>\n  <A>1</A>\n</Root>\n", TextOf(w.get()));

    // No document namespace and no type namespace: the type is unprefixed.
    Ref<IXMLSerializeData> bare = NewWriter(nullptr);
    EXPECT_EQ(S_OK, bare->put_TypeName(BString(u"Thing")));
    EXPECT_EQ(S_OK, bare->AddString(BString(u"S"), BString(u"")));
    BString xml;
    EXPECT_EQ(S_OK, XmlWriterGetText(bare.get(), nullptr, &xml));
    EXPECT_EQ(kDecl + "<Thing xmlns:xsi=\"" + kXsi + "\" xsi:type=\"Thing\">\n  <S/>\n</Thing>\n", Utf8(xml.get()));
}

// Compares two generations of text instead of two objects, so a value lost or altered in reading
// shows up as a difference in the second text.
TEST(XmlWriter, WriteReadWriteGivesTheSameText) {
    Ref<Sample> s = FullSample();
    std::string first = WriteText(static_cast<IXMLSerialize*>(s.get()), u"Doc");
    Ref<IUnknown> read;
    ASSERT_EQ(S_OK, XmlReadObject(Utf16(first).c_str(), nullptr, nullptr, IID_IUnknown, read.out()));
    std::string second = WriteText(read.get(), u"Doc");
    EXPECT_EQ(first, second);
    // The text is also stable for one writer asked twice.
    Ref<IXMLSerializeData> w = NewWriter();
    // Calls Serialize on the root writer directly; the last comparison then shows that this route
    // and the WriteText helper give the same document.
    ASSERT_EQ(S_OK, s->Serialize(w.get()));
    EXPECT_EQ(TextOf(w.get(), u"Doc"), TextOf(w.get(), u"Doc"));
    EXPECT_EQ(first, TextOf(w.get(), u"Doc"));
}

struct ValueCase {
    const char* what;
    // The element name is passed in by the loop, so each entry states just the call and its value.
    std::function<HRESULT(IXMLSerializeData*, BSTR)> add;
    const char* element;  // the element written, as text
};

TEST(XmlWriter, ValuesHaveTheirSchemaForms) {
    const double inf = std::numeric_limits<double>::infinity();
    // Floating-point values use the shortest digits that read back to the same number at their own
    // width: the float 0.1f gives 0.1, not the longer digits it would show as a double. Dates
    // count days from 1899-12-30, and the fraction is a time of day even for negative values:
    // -1.25 is one day back, 1899-12-29, plus a quarter day, 06:00. Times are rounded to
    // milliseconds, so 1.0 - 1e-10, about 9 microseconds short of midnight, carries into the next
    // day. A carriage return is written as a character reference because XML parsers turn a
    // literal CR LF into LF.
    const ValueCase cases[] = {
        {"int min", [](auto* w, BSTR n) { return w->AddInteger(n, -2147483647 - 1); }, "<V>-2147483648</V>"},
        {"short", [](auto* w, BSTR n) { return w->AddShort(n, -32768); }, "<V>-32768</V>"},
        {"double 0.1", [](auto* w, BSTR n) { return w->AddDouble(n, 0.1); }, "<V>0.1</V>"},
        {"double big", [](auto* w, BSTR n) { return w->AddDouble(n, 1e300); }, "<V>1e+300</V>"},
        {"double max", [](auto* w, BSTR n) { return w->AddDouble(n, 1.7976931348623157e308); },
         "<V>1.7976931348623157e+308</V>"},
        {"double denormal", [](auto* w, BSTR n) { return w->AddDouble(n, 5e-324); }, "<V>5e-324</V>"},
        {"double -0", [](auto* w, BSTR n) { return w->AddDouble(n, -0.0); }, "<V>-0</V>"},
        {"double inf", [inf](auto* w, BSTR n) { return w->AddDouble(n, inf); }, "<V>INF</V>"},
        {"double -inf", [inf](auto* w, BSTR n) { return w->AddDouble(n, -inf); }, "<V>-INF</V>"},
        {"double nan", [](auto* w, BSTR n) { return w->AddDouble(n, std::nan("")); }, "<V>NaN</V>"},
        {"float", [](auto* w, BSTR n) { return w->AddFloat(n, 0.1f); }, "<V>0.1</V>"},
        {"float inf", [inf](auto* w, BSTR n) { return w->AddFloat(n, float(-inf)); }, "<V>-INF</V>"},
        {"true", [](auto* w, BSTR n) { return w->AddBoolean(n, VARIANT_TRUE); }, "<V>true</V>"},
        {"any nonzero is true", [](auto* w, BSTR n) { return w->AddBoolean(n, 1); }, "<V>true</V>"},
        {"false", [](auto* w, BSTR n) { return w->AddBoolean(n, VARIANT_FALSE); }, "<V>false</V>"},
        {"date", [](auto* w, BSTR n) { return w->AddDate(n, 45000.5); }, "<V>2023-03-15T12:00:00</V>"},
        {"date ms", [](auto* w, BSTR n) { return w->AddDate(n, 45000.5 + 0.25 / 86400); },
         "<V>2023-03-15T12:00:00.250</V>"},
        {"date epoch", [](auto* w, BSTR n) { return w->AddDate(n, 0.0); }, "<V>1899-12-30T00:00:00</V>"},
        {"date before epoch", [](auto* w, BSTR n) { return w->AddDate(n, -1.25); }, "<V>1899-12-29T06:00:00</V>"},
        {"date rounds to midnight", [](auto* w, BSTR n) { return w->AddDate(n, 1.0 - 1e-10); },
         "<V>1899-12-31T00:00:00</V>"},
        {"binary", [](auto* w, BSTR n) {
             // Four bytes show the padding: the first three become AAEC and the single byte left
             // over, 0xFF, becomes /w==.
             SAFEARRAY* sa = Bytes({0, 1, 2, 0xFF});
             HRESULT hr = w->AddBinary(n, sa);
             // The array is destroyed before the loop asks for the text, so the writer must have
             // taken what it needs during AddBinary.
             SafeArrayDestroy(sa);
             return hr;
         }, "<V>AAEC/w==</V>"},
        {"binary two", [](auto* w, BSTR n) {
             // Two bytes left over in the last group give one padding sign: 0x68 0x69 becomes
             // aGk=.
             SAFEARRAY* sa = Bytes({'h', 'i'});
             HRESULT hr = w->AddBinary(n, sa);
             SafeArrayDestroy(sa);
             return hr;
         }, "<V>aGk=</V>"},
        {"binary empty", [](auto* w, BSTR n) {
             // An array of no elements gives an empty element, while the null array in a later
             // entry gives xsi:nil, so a reader can tell the two apart.
             SAFEARRAY* sa = Bytes({});
             HRESULT hr = w->AddBinary(n, sa);
             SafeArrayDestroy(sa);
             return hr;
         }, "<V/>"},
        {"null binary", [](auto* w, BSTR n) { return w->AddBinary(n, nullptr); }, "<V xsi:nil=\"true\"/>"},
        {"string", [](auto* w, BSTR n) { return w->AddString(n, BString(u"x\r\ny\t\u00e9")); },
         "<V>x&#13;\ny\t\xC3\xA9</V>"},
        {"empty string", [](auto* w, BSTR n) { return w->AddString(n, BString(u"")); }, "<V/>"},
        {"null string", [](auto* w, BSTR n) { return w->AddString(n, nullptr); }, "<V xsi:nil=\"true\"/>"},
        {"null object", [](auto* w, BSTR n) { return w->AddObject(n, nullptr); }, "<V xsi:nil=\"true\"/>"},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IXMLSerializeData> w = NewWriter();
        ASSERT_EQ(S_OK, c.add(w.get(), BString(u"V")));
        std::string text = TextOf(w.get());
        // The search text includes the line breaks and the two-space indent, so the element must
        // stand whole on its own line directly below the root; a match inside other text would not
        // do.
        EXPECT_NE(std::string::npos, text.find(std::string("\n  ") + c.element + "\n")) << text;
    }
}

// Each case gets a fresh writer that already has a type name, makes one refused call, and then
// expects the same childless root. That covers the setters as well: a refused put_TypeName or
// put_TypeNamespace must keep the earlier type T and the document's namespace.
TEST(XmlWriter, RefusedValuesLeaveNoElement) {
    // Built from numbers because C++ does not accept surrogate code points as universal character
    // names in a literal. A surrogate without its partner has no valid UTF-8 form, whether it is
    // the high half here or the low half below.
    const char16_t lone[] = {u'a', 0xD800, u'b', 0};
    const char16_t loneLow[] = {0xDC00, 0};
    // U+0001 and U+FFFE lie outside the characters XML 1.0 allows, and a character reference would
    // not make them legal, so escaping is no way out.
    const char16_t control[] = {u'a', 0x0001, 0};
    const char16_t nonChar[] = {0xFFFE, 0};
    // Of the right shape but the wrong element type; the array below has the right element type
    // but two dimensions. AddBinary has to check both.
    SAFEARRAY* strings = SafeArrayCreateVector(VT_BSTR, 0, 1);
    SAFEARRAYBOUND twoDims[2] = {{2, 0}, {2, 0}};
    SAFEARRAY* square = SafeArrayCreate(VT_UI1, 2, twoDims);
    // The dates are chosen at the edges of the OLE range: 2958465 is 9999-12-31, so 2958466 is one
    // day too far, and -657434 is 0100-01-01, so -657435 is one day too early. The huge values
    // would not fit any integer type, so the range has to be checked before a conversion to whole
    // days.
    const struct {
        const char* what;
        std::function<HRESULT(IXMLSerializeData*)> add;
        HRESULT expected;
    } cases[] = {
        {"lone high surrogate", [&](auto* w) { return w->AddString(BString(u"V"), BString(lone)); }, XML_E_BADVALUE},
        {"lone low surrogate", [&](auto* w) { return w->AddString(BString(u"V"), BString(loneLow)); }, XML_E_BADVALUE},
        {"control character", [&](auto* w) { return w->AddString(BString(u"V"), BString(control)); }, XML_E_BADVALUE},
        {"U+FFFE", [&](auto* w) { return w->AddString(BString(u"V"), BString(nonChar)); }, XML_E_BADVALUE},
        {"embedded NUL", [&](auto* w) { return w->AddString(BString(u"V"), BString(u"a\0b", 3)); }, XML_E_BADVALUE},
        {"null name", [](auto* w) { return w->AddInteger(nullptr, 1); }, E_INVALIDARG},
        {"empty name", [](auto* w) { return w->AddInteger(BString(u""), 1); }, E_INVALIDARG},
        {"name with space", [](auto* w) { return w->AddInteger(BString(u"a b"), 1); }, E_INVALIDARG},
        {"name with digit first", [](auto* w) { return w->AddInteger(BString(u"1a"), 1); }, E_INVALIDARG},
        {"prefixed name", [](auto* w) { return w->AddInteger(BString(u"p:a"), 1); }, E_INVALIDARG},
        {"name with a markup character", [](auto* w) { return w->AddInteger(BString(u"a<b"), 1); }, E_INVALIDARG},
        {"date NaN", [](auto* w) { return w->AddDate(BString(u"V"), std::nan("")); }, XML_E_BADVALUE},
        {"date past year 9999", [](auto* w) { return w->AddDate(BString(u"V"), 2958466.0); }, XML_E_BADVALUE},
        {"date before year 100", [](auto* w) { return w->AddDate(BString(u"V"), -657435.0); }, XML_E_BADVALUE},
        {"date of no integer's size", [](auto* w) { return w->AddDate(BString(u"V"), 3.24191e179); }, XML_E_BADVALUE},
        {"date far before", [](auto* w) { return w->AddDate(BString(u"V"), -1e300); }, XML_E_BADVALUE},
        {"date infinite", [](auto* w) { return w->AddDate(BString(u"V"), HUGE_VAL); }, XML_E_BADVALUE},
        {"array of strings", [&](auto* w) { return w->AddBinary(BString(u"V"), strings); }, E_INVALIDARG},
        {"two-dimensional array", [&](auto* w) { return w->AddBinary(BString(u"V"), square); }, E_INVALIDARG},
        {"variant of an error", [](auto* w) {
             VARIANT v;
             VariantInit(&v);
             v.vt = VT_ERROR;
             return w->AddVariant(BString(u"V"), v);
         }, DISP_E_BADVARTYPE},
        {"variant by reference", [](auto* w) {
             LONG l = 1;
             VARIANT v;
             VariantInit(&v);
             // The pointed-to LONG is valid and alive during the call, so the refusal is about the
             // by-reference flag and not about the value.
             v.vt = VT_I4 | VT_BYREF;
             v.plVal = &l;
             return w->AddVariant(BString(u"V"), v);
         }, DISP_E_BADVARTYPE},
        {"type name with a space", [](auto* w) { return w->put_TypeName(BString(u"A B")); }, E_INVALIDARG},
        {"namespace with an ampersand", [](auto* w) { return w->put_TypeNamespace(BString(u"urn:a&b")); }, XML_E_BADVALUE},
        {"namespace with a quote", [](auto* w) { return w->put_TypeNamespace(BString(u"urn:\"")); }, XML_E_BADVALUE},
        {"namespace with a newline", [](auto* w) { return w->put_TypeNamespace(BString(u"urn:\n")); }, XML_E_BADVALUE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ref<IXMLSerializeData> w = NewWriter();
        EXPECT_EQ(S_OK, w->put_TypeName(BString(u"T")));
        EXPECT_EQ(c.expected, c.add(w.get()));
        // A self-closed root shows that not even an opened start tag remains from the refused
        // call.
        EXPECT_EQ(kDecl + "<Root xmlns:xsi=\"" + kXsi +
                      "\" xmlns:typens=\"urn:test:doc\" xsi:type=\"typens:T\"/>\n",
                  TextOf(w.get()));
    }
    // The lambdas capture both arrays by reference, so they must live until the loop is done. The
    // loop uses EXPECT, which lets a failing case carry on to this release.
    SafeArrayDestroy(strings);
    SafeArrayDestroy(square);
    Ref<IXMLSerializeData> w;
    // The document namespace is checked at creation already, and the out pointer stays empty on
    // failure.
    EXPECT_EQ(XML_E_BADVALUE, XmlCreateWriter(u"urn:<", &w));
    EXPECT_FALSE(w);
}

// Makes several failing calls on one writer and reads the text once at the end, so the writer must
// undo each failed object and stay usable for the next.
TEST(XmlWriter, ObjectsThatCannotWriteThemselves) {
    Ref<IXMLSerializeData> w = NewWriter();
    EXPECT_EQ(S_OK, w->put_TypeName(BString(u"T")));
    // An object without IXMLSerialize.
    Ref<IUnknown> plain;
    ASSERT_EQ(S_OK, CoCreateInstance(CLSID_XmlPlain, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, plain.out()));
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, w->AddObject(BString(u"P"), plain.get()));
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_UNKNOWN;
    // The variant borrows the pointer without a reference of its own, so it must not be passed to
    // VariantClear, which would release one it never took.
    v.punkVal = plain.get();
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, w->AddVariant(BString(u"P"), v));
    // An object failing after writing some of its values (and a nested
    // object) leaves nothing of itself.
    Ref<Sample> failing = Sample::Make();
    failing->count = 1;
    failing->hasChild = true;
    Ref<Sample> nested = Sample::Make(CLSID_XmlMapArea, u"MapArea");
    // A namespace used nowhere else: if undoing the failed object kept its bindings, the expected
    // root tag would show an extra xmlns declaration.
    nested->typeNamespace = u"urn:test:nested";
    Hold(failing->child, nested);
    // The object reports this failure although its Add calls succeeded, and AddObject must hand
    // the same code back to its caller unchanged.
    failing->serializeResult = STG_E_WRITEFAULT;
    EXPECT_EQ(STG_E_WRITEFAULT, w->AddObject(BString(u"F"), AsUnknown(failing).get()));
    // An object holding itself is stopped at the nesting limit.
    Ref<Sample> cycle = Sample::Make();
    cycle->holdsItself = true;
    EXPECT_EQ(XML_E_TOOLARGE, w->AddObject(BString(u"C"), AsUnknown(cycle).get()));
    EXPECT_EQ(kDecl + "<Root xmlns:xsi=\"" + kXsi + "\" xmlns:typens=\"urn:test:doc\" xsi:type=\"typens:T\"/>\n",
              TextOf(w.get()));
    BSTR xml = nullptr;
    // The one-call form must pass on the same errors and give the caller no string to free.
    EXPECT_EQ(XML_E_TOOLARGE, XmlWriteObject(AsUnknown(cycle).get(), nullptr, kTestNs, &xml));
    EXPECT_EQ(nullptr, xml);
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, XmlWriteObject(plain.get(), nullptr, kTestNs, &xml));
    EXPECT_EQ(nullptr, xml);
}

// Tests the limit from both sides: depth 256 is written and read back, depth 257 is refused by the
// writer. If the two limits drifted apart, the writer could produce documents that the reader will
// not load.
TEST(XmlWriter, NestsAsDeepAsTheReaderReads) {
    // A chain of objects whose innermost value lies at the given depth.
    auto chain = [](int depth) {
        Ref<Sample> root = Sample::Make();
        Sample* s = root.get();
        // The root object is level 1 and the innermost value takes the last level, so the loop
        // starts at 2 and stops before depth. For 256 it adds 254 children, making 255 nested
        // objects, and Count lies at level 256.
        for (int level = 2; level < depth; ++level) {
            Ref<Sample> child = Sample::Make();
            s->hasChild = true;
            Hold(s->child, child);
            // The local child reference ends with this pass; the raw pointer stays usable because
            // the parent's child member holds the object.
            s = child.get();
        }
        s->count = depth;
        return root;
    };
    BSTR xml = nullptr;
    ASSERT_EQ(S_OK, XmlWriteObject(AsUnknown(chain(256)).get(), nullptr, kTestNs, &xml));
    Ref<IUnknown> back;
    EXPECT_EQ(S_OK, XmlReadObject(xml, nullptr, nullptr, IID_IUnknown, back.out()));
    SysFreeString(xml);
    // Cleared after freeing, so that the null check at the end does not see the stale pointer.
    xml = nullptr;
    EXPECT_EQ(XML_E_TOOLARGE, XmlWriteObject(AsUnknown(chain(257)).get(), nullptr, kTestNs, &xml));
    EXPECT_EQ(nullptr, xml);
}

// Each variant is written, checked as text, read back and compared, mostly at the extremes of its
// type. The xsi:type attribute is what lets the reader restore the exact variant kind, since the
// digits alone would not tell a byte from a long.
TEST(XmlWriter, VariantsTravelWithTheirSchemaType) {
    struct Case {
        VARIANT v;
        const char* element;
    };
    // The set callback fills the union member that matches vt. The variant is returned as a plain
    // copy, so a BSTR or array put into it belongs to the table entry from then on.
    auto make = [](VARTYPE vt, auto set) {
        VARIANT v;
        VariantInit(&v);
        v.vt = vt;
        set(v);
        return v;
    };
    Case cases[] = {
        {make(VT_I1, [](VARIANT& v) { v.cVal = -5; }), "<V xsi:type=\"xs:byte\">-5</V>"},
        {make(VT_I2, [](VARIANT& v) { v.iVal = -300; }), "<V xsi:type=\"xs:short\">-300</V>"},
        {make(VT_I4, [](VARIANT& v) { v.lVal = 70000; }), "<V xsi:type=\"xs:int\">70000</V>"},
        {make(VT_I8, [](VARIANT& v) { v.llVal = INT64_MIN; }), "<V xsi:type=\"xs:long\">-9223372036854775808</V>"},
        {make(VT_UI1, [](VARIANT& v) { v.bVal = 255; }), "<V xsi:type=\"xs:unsignedByte\">255</V>"},
        {make(VT_UI2, [](VARIANT& v) { v.uiVal = 65535; }), "<V xsi:type=\"xs:unsignedShort\">65535</V>"},
        {make(VT_UI4, [](VARIANT& v) { v.ulVal = 4294967295u; }), "<V xsi:type=\"xs:unsignedInt\">4294967295</V>"},
        {make(VT_UI8, [](VARIANT& v) { v.ullVal = UINT64_MAX; }),
         "<V xsi:type=\"xs:unsignedLong\">18446744073709551615</V>"},
        {make(VT_R4, [](VARIANT& v) { v.fltVal = 1.5f; }), "<V xsi:type=\"xs:float\">1.5</V>"},
        {make(VT_R8, [](VARIANT& v) { v.dblVal = -2.25; }), "<V xsi:type=\"xs:double\">-2.25</V>"},
        {make(VT_BOOL, [](VARIANT& v) { v.boolVal = VARIANT_TRUE; }), "<V xsi:type=\"xs:boolean\">true</V>"},
        {make(VT_BSTR, [](VARIANT& v) { v.bstrVal = SysAllocString(u"a b"); }), "<V xsi:type=\"xs:string\">a b</V>"},
        {make(VT_DATE, [](VARIANT& v) { v.date = 36526.0; }), "<V xsi:type=\"xs:dateTime\">2000-01-01T00:00:00</V>"},
        {make(VT_ARRAY | VT_UI1, [](VARIANT& v) { v.parray = Bytes({1, 2, 3}); }),
         "<V xsi:type=\"xs:base64Binary\">AQID</V>"},
        {make(VT_EMPTY, [](VARIANT&) {}), "<V xsi:nil=\"true\"/>"},
    };
    // Taken by non-const reference because VariantClear at the end of the pass frees the entry's
    // string or array and resets it.
    for (Case& c : cases) {
        SCOPED_TRACE(c.element);
        Ref<IXMLSerializeData> w = NewWriter();
        ASSERT_EQ(S_OK, w->AddVariant(BString(u"V"), c.v));
        std::string text = TextOf(w.get());
        EXPECT_NE(std::string::npos, text.find(std::string("\n  ") + c.element + "\n")) << text;
        Ref<IXMLSerializeData> r;
        ASSERT_EQ(S_OK, Read(text, r));
        VARIANT back;
        ASSERT_EQ(S_OK, r->GetVariant(0, &back));
        // Must come before both variants are cleared, since it needs their contents.
        ExpectSameVariant(c.v, back);
        VariantClear(&back);
        VariantClear(&c.v);
    }
    // Kinds that read back as their nearest kind.
    const struct {
        VARIANT v;
        VARTYPE back;
    } widened[] = {
        {make(VT_NULL, [](VARIANT&) {}), VT_EMPTY},
        {make(VT_INT, [](VARIANT& v) { v.intVal = -9; }), VT_I4},
        {make(VT_UINT, [](VARIANT& v) { v.uintVal = 9; }), VT_UI4},
    };
    for (const auto& c : widened) {
        Ref<IXMLSerializeData> w = NewWriter();
        ASSERT_EQ(S_OK, w->AddVariant(BString(u"V"), c.v));
        Ref<IXMLSerializeData> r;
        ASSERT_EQ(S_OK, Read(TextOf(w.get()), r));
        VARIANT back;
        ASSERT_EQ(S_OK, r->GetVariant(0, &back));
        EXPECT_EQ(c.back, back.vt);
        // VT_EMPTY has no value to compare. For the others lVal can stand in for intVal and
        // uintVal, as they share the same four bytes of the union.
        if (c.back != VT_EMPTY) {
            EXPECT_EQ(c.v.lVal, back.lVal);
        }
    }
}

// Separates the kinds of misuse by their codes: E_POINTER for a missing object or out pointer,
// E_INVALIDARG for a bad root name or the wrong kind of data object, and E_NOTIMPL for calls that
// belong to the other direction.
TEST(XmlWriter, DocumentFunctionsCheckTheirArguments) {
    Ref<IXMLSerializeData> w = NewWriter();
    BString xml;
    // Nothing names the root: no root name and no type name.
    EXPECT_EQ(E_INVALIDARG, XmlWriterGetText(w.get(), nullptr, &xml));
    EXPECT_EQ(E_INVALIDARG, XmlWriterGetText(w.get(), u"not a name", &xml));
    EXPECT_EQ(E_POINTER, XmlWriterGetText(w.get(), u"R", nullptr));
    EXPECT_EQ(E_POINTER, XmlWriterGetText(nullptr, u"R", &xml));
    EXPECT_EQ(E_POINTER, XmlCreateWriter(kTestNs, nullptr));
    EXPECT_EQ(E_POINTER, XmlWriteObject(nullptr, nullptr, kTestNs, &xml));
    EXPECT_EQ(E_POINTER, XmlWriteObject(AsUnknown(Sample::Make()).get(), nullptr, kTestNs, nullptr));
    // A reader is no writer.
    Ref<IXMLSerializeData> r;
    ASSERT_EQ(S_OK, Read("<R/>", r));
    EXPECT_EQ(E_INVALIDARG, XmlWriterGetText(r.get(), u"R", &xml));
    // The same BString went through several failing calls above, and none of them may leave a
    // string in it.
    EXPECT_EQ(nullptr, xml.get());
    // A writer does not read, nor a reader write.
    LONG n = 5;
    // n starts at 5, so the -1 checked below must have been written by a call that still returned
    // E_NOTIMPL.
    EXPECT_EQ(E_NOTIMPL, w->get_Count(&n));
    EXPECT_EQ(E_NOTIMPL, w->Find(BString(u"A"), &n));
    EXPECT_EQ(-1, n);
    BSTR s = nullptr;
    EXPECT_EQ(E_NOTIMPL, w->GetString(0, &s));
    EXPECT_EQ(E_NOTIMPL, r->AddInteger(BString(u"A"), 1));
    EXPECT_EQ(E_NOTIMPL, r->AddObject(BString(u"A"), nullptr));
    EXPECT_EQ(E_NOTIMPL, r->put_TypeName(BString(u"A")));
}

TEST(XmlWriter, AnswersItsTypeAndNamespaces) {
    Ref<IXMLSerializeData> w = NewWriter();
    BString name, ns, doc;
    EXPECT_EQ(S_OK, w->get_TypeName(&name));
    // A missing type name is a success with a null string, not an error.
    EXPECT_EQ(nullptr, name.get());
    EXPECT_EQ(S_OK, w->put_TypeName(BString(u"T")));
    EXPECT_EQ(S_OK, w->get_TypeName(&name));
    EXPECT_EQ("T", Utf8(name.get()));
    // The type namespace is the document's until one is put.
    EXPECT_EQ(S_OK, w->get_TypeNamespace(&ns));
    EXPECT_EQ("urn:test:doc", Utf8(ns.get()));
    EXPECT_EQ(S_OK, w->put_TypeNamespace(BString(u"urn:x")));
    EXPECT_EQ(S_OK, w->get_TypeNamespace(&ns));
    EXPECT_EQ("urn:x", Utf8(ns.get()));
    EXPECT_EQ(S_OK, w->get_DocumentNamespace(&doc));
    EXPECT_EQ("urn:test:doc", Utf8(doc.get()));
    // The helper must find the same namespace as get_DocumentNamespace, even after a different
    // type namespace was put.
    EXPECT_EQ(String(kTestNs), XmlNamespaceUtil::GetDocumentNamespace(w.get()));
    EXPECT_EQ(E_POINTER, w->get_TypeName(nullptr));
}

// An object whose Serialize runs what a test gives it.
class Scripted final : public FakeObject<IXMLSerialize> {
public:
    explicit Scripted(std::function<HRESULT(IXMLSerializeData*)> write) : write_(std::move(write)) {}
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override { return write_(data); }
    // Scripted objects serve writing only, so reading one back is answered with E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData*) override { return E_NOTIMPL; }

private:
    // The function often captures a test's locals by reference, so the object must not be asked to
    // serialize after those locals are gone.
    std::function<HRESULT(IXMLSerializeData*)> write_;
};

Ref<IUnknown> Script(std::function<HRESULT(IXMLSerializeData*)> write) {
    return Ref<IUnknown>(static_cast<IXMLSerialize*>(new Scripted(std::move(write))));
}

// A type put after the element's first child still stands in its start
// tag, and the prefixes stay numbered in document order.
TEST(XmlWriter, ATypePutLateStandsInTheStartTag) {
    Ref<IXMLSerializeData> w = NewWriter();
    Ref<IUnknown> inner = Script([](IXMLSerializeData* d) {
        // Runs while Outer is still being written, before Outer has put its own type. So urn:y is
        // known to the writer ahead of urn:z.
        EXPECT_EQ(S_OK, d->put_TypeName(BString(u"Inner")));
        EXPECT_EQ(S_OK, d->put_TypeNamespace(BString(u"urn:y")));
        return d->AddInteger(BString(u"B"), 2);
    });
    Ref<IUnknown> outer = Script([&](IXMLSerializeData* d) {
        HRESULT hr = d->AddInteger(BString(u"A"), 1);
        if (SUCCEEDED(hr)) hr = d->AddObject(BString(u"In"), inner.get());
        // By now A and the whole In element have been written, yet the type must appear in Out's
        // start tag. That tag precedes In's in the document, so urn:z takes ns1 and urn:y takes
        // ns2, the reverse of the order in which they were put. The document namespace is not used
        // by either type and stays undeclared.
        if (SUCCEEDED(hr)) hr = d->put_TypeName(BString(u"Outer"));
        if (SUCCEEDED(hr)) hr = d->put_TypeNamespace(BString(u"urn:z"));
        return hr;
    });
    ASSERT_EQ(S_OK, w->AddObject(BString(u"Out"), outer.get()));
    EXPECT_EQ(kDecl + "<Root xmlns:xsi=\"" + kXsi +
                  "\" xmlns:ns1=\"urn:z\" xmlns:ns2=\"urn:y\">\n"
                  "  <Out xsi:type=\"ns1:Outer\">\n"
                  "    <A>1</A>\n"
                  "    <In xsi:type=\"ns2:Inner\">\n"
                  "      <B>2</B>\n"
                  "    </In>\n"
                  "  </Out>\n"
                  "</Root>\n",
              TextOf(w.get()));
}

// The text is written as the values come: a view writes only while its
// element is the innermost one open, and one whose object is done, or that
// waits for an object inside it, refuses.
TEST(XmlWriter, AViewWritesOnlyWhileItsElementIsTheInnermostOpen) {
    Ref<IXMLSerializeData> w = NewWriter();
    Ref<IXMLSerializeData> kept;
    Ref<IUnknown> inner = Script([&](IXMLSerializeData* d) {
        // The assignment below stores the raw pointer without counting it, so this reference is
        // the one kept releases later. It keeps the view alive after Serialize returns, which the
        // late calls need.
        d->AddRef();
        *&kept = d;
        EXPECT_EQ(E_UNEXPECTED, w->AddInteger(BString(u"Outside"), 1));  // the root waits for this object
        return d->AddInteger(BString(u"Inside"), 1);
    });
    ASSERT_EQ(S_OK, w->AddObject(BString(u"Obj"), inner.get()));
    EXPECT_EQ(E_UNEXPECTED, kept->AddInteger(BString(u"Late"), 2));
    EXPECT_EQ(E_UNEXPECTED, kept->AddObject(BString(u"Late"), nullptr));
    // With Obj closed, the root is the innermost open element again and may write. The refused
    // Outside and Late calls leave no trace in the text.
    EXPECT_EQ(S_OK, w->AddInteger(BString(u"After"), 3));
    EXPECT_EQ(kDecl + "<Root>\n  <Obj>\n    <Inside>1</Inside>\n  </Obj>\n  <After>3</After>\n</Root>\n",
              TextOf(w.get()));
}

// Every add that failed is recorded, in order, with the type of the object
// that made it and the element's name, so that a caller can tell what a
// document lacks even when the object went on.
TEST(XmlWriter, RefusedAddsAreRecorded) {
    const char16_t lone[] = {u'a', 0xD800, 0};
    Ref<IXMLSerializeData> w = NewWriter();
    ASSERT_EQ(S_OK, w->put_TypeName(BString(u"Top")));
    // Fails without adding anything. The refusal is recorded under Top, the type of the object
    // that called AddObject, and not under Failing.
    Ref<IUnknown> failing = Script([](IXMLSerializeData* d) {
        d->put_TypeName(BString(u"Failing"));
        return E_ACCESSDENIED;
    });
    Ref<IUnknown> going = Script([&](IXMLSerializeData* d) {
        d->put_TypeName(BString(u"Going"));
        EXPECT_EQ(XML_E_BADVALUE, d->AddString(BString(u"Name"), BString(lone)));  // and it goes on
        return d->AddInteger(BString(u"Count"), 1);
    });
    // Succeeds although Going had a string refused, because Going ignored that result; the record
    // is the only sign that Name is lacking.
    EXPECT_EQ(S_OK, w->AddObject(BString(u"G"), going.get()));
    EXPECT_EQ(E_ACCESSDENIED, w->AddObject(BString(u"F"), failing.get()));
    EXPECT_EQ(XML_E_BADVALUE, w->AddDate(BString(u"When"), std::nan("")));
    EXPECT_EQ(S_OK, w->AddInteger(BString(u"Fine"), 1));
    LONG count = 0;
    ASSERT_EQ(S_OK, XmlWriterGetRefusals(w.get(), &count));
    ASSERT_EQ(3, count);
    const std::tuple<std::string, std::string, HRESULT> expected[] = {
        {"Going", "Name", XML_E_BADVALUE}, {"Top", "F", E_ACCESSDENIED}, {"Top", "When", XML_E_BADVALUE}};
    for (LONG i = 0; i < count; ++i) {
        BString type, element;
        HRESULT reason = S_OK;
        ASSERT_EQ(S_OK, XmlWriterGetRefusal(w.get(), i, &type, &element, &reason));
        EXPECT_EQ(std::get<0>(expected[i]), Utf8(type.get()));
        EXPECT_EQ(std::get<1>(expected[i]), Utf8(element.get()));
        EXPECT_EQ(std::get<2>(expected[i]), reason);
    }
    BString type, element;
    HRESULT reason;
    // Valid indexes run from 0 to count - 1, so 3 is the first one past the three records.
    EXPECT_EQ(E_INVALIDARG, XmlWriterGetRefusal(w.get(), 3, &type, &element, &reason));
    EXPECT_EQ(E_POINTER, XmlWriterGetRefusal(w.get(), 0, &type, nullptr, &reason));
    Ref<IXMLSerializeData> r;
    ASSERT_EQ(S_OK, Read("<R/>", r));
    EXPECT_EQ(E_INVALIDARG, XmlWriterGetRefusals(r.get(), &count));
    // The failed call must reset the count, which still held 3 from before.
    EXPECT_EQ(0, count);
}

// The text grows in one buffer that doubles: a large document copies no
// more than about its own size on the way.
TEST(XmlWriter, ALargeDocumentGrowsItsBufferGeometrically) {
    Ref<IXMLSerializeData> w = NewWriter();
    // One object is written 10000 times below. Each copy takes 136 characters of text with its
    // indentation and the escaped ampersand, about 1.36 million in all, which clears the one
    // million checked at the end.
    Ref<IUnknown> element = Script([](IXMLSerializeData* d) {
        d->put_TypeName(BString(u"GraphicElement"));
        HRESULT hr = d->AddString(BString(u"Name"), BString(u"a graphic & its name"));
        if (SUCCEEDED(hr)) hr = d->AddDouble(BString(u"XMin"), 12.5);
        return hr;
    });
    for (int i = 0; i < 10000; ++i) ASSERT_EQ(S_OK, w->AddObject(BString(u"GraphicElement"), element.get()));
    BString xml;
    ASSERT_EQ(S_OK, XmlWriterGetText(w.get(), u"Root", &xml));
    ULONG moves = 0;
    ULONGLONG copied = 0;
    ASSERT_EQ(S_OK, KsysTestXmlWriterGrowth(w.get(), &moves, &copied));
    EXPECT_GT(xml.Length(), 1000000u);
    // Doubling reaches any realistic size in a few dozen moves, where growth by a fixed step would
    // need a number of moves proportional to the document.
    EXPECT_LE(moves, 32u);
    // With doubling, the amounts moved run like 1 + 2 + 4 + 8, which stays below twice the last
    // one, and the last one is no more than the text written so far.
    EXPECT_LT(copied, 2ull * xml.Length());
}

}  // namespace
