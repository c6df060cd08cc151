// The text element's stream at every document version and from hand-built
// old versions, its failures, and its XML.
#include "element_fixture.h"

// The exact code is left open: any HRESULT that means failure will do.
#define EXPECT_FAILED(call) EXPECT_TRUE(FAILED(call))

namespace grivex::test {
namespace {

using TextElementStream = ElementTest;
using TextElementXml = ElementTest;

// The cast is unchecked, so e must really be a TextElement, as the elements made in these tests
// are.
TextElement* Impl(ITextElement* e) { return static_cast<TextElement*>(e); }

// The element-properties block of a new text element: version 1, name,
// type "Text", auto-transform set, reference scale 0, anchor 0, no custom
// property (an empty variant record).
Bytes PropertiesBlock(const char16_t* type = u"Text") {
    // The type is a parameter so that a stream can carry a name a new element would not have,
    // which shows that it was read and not left standing. The -1 is VARIANT_TRUE as a 16-bit
    // number.
    return Cat({I16(1), Str(u""), Str(type), I16(-1), F64(0), I32(0), I16(0)});
}

// An element with a text and a point.
ComPtr<ITextElement> Sample() {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(u"Main street")));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(2, 3).get()));
    return e;
}

TEST_F(TextElementStream, SixForTheOldestDocumentsEightForAllOthers) {
    for (LONG doc = keloOndrelVersionPre90; doc <= keloOndrelVersion101; ++doc) {
        SCOPED_TRACE(doc);
        ComPtr<ITextElement> e = Sample();
        Bytes bytes = Saved(e.get(), doc);
        // The expected bytes are put together by hand in stream order: version, properties, text,
        // scale flag, symbol, geometry, lock flag, symbol id. Both records are made for the same
        // doc, because what they write may depend on it as well.
        Bytes expected = Cat({I16(doc == 0 ? 6 : 8), PropertiesBlock(), Str(u"Main street"), I32(1),
                              Record(SymbolOf(e.get()).get(), doc), Record(GeometryOf(e.get()).get(), doc), I32(0),
                              I32(-1)});
        EXPECT_EQ(expected, bytes);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ(Bytes(4, 0xFF), Bytes(bytes.end() - 4, bytes.end()));
        ComPtr<ITextElement> back = NewElement();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back.get(), bytes, &exact));
        EXPECT_TRUE(exact);
        // Saving the loaded element must give the same bytes again, so nothing that the stream can
        // hold was lost on the way.
        EXPECT_EQ(Saved(e.get(), doc), Saved(back.get(), doc));
        EXPECT_EQ(u"Main street", TextOf(SymbolOf(back.get()).get(), &ITextSymbol::get_Text));
    }
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(Sample().get())->Save(nullptr, FALSE));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(Sample().get())->Load(nullptr));
}

// A hand-built stream of a version, of an element with the text, the
// lock and the symbol given.
Bytes OldStream(SHORT version, const char16_t* text, LONG locked, IUnknown* symbol, IUnknown* reference = nullptr) {
    TestStream s;
    s.Short(version).Raw(PropertiesBlock(u"Old")).Text(text).Long(0).Object(symbol).Object(PointGeometry(1, 2).get());
    // The order of these lines is the order of the bytes. Versions 0 and 1 have this extra block
    // straight after the geometry, which a loader must read past to end at the right place; from 2
    // on it is gone.
    if (version < 2) s.Short(7).Text(u"legacy").Short(8).Text(u"block").Long(1).Long(2).Double(3.5);
    if (version >= 3) s.Long(locked);
    if (version >= 4) s.Long(42);
    if (version == 7) s.Object(nullptr).Object(nullptr).Object(nullptr).Double(1).Long(2).Double(3);
    // The tails belong to one version each: 7 and 9 have their own, 8 has none. A version 9 stream
    // thus goes on after the geometry with lock, 42, reference, stale flag and four bounds.
    if (version == 9) s.Object(reference).Long(0).Double(1).Double(2).Double(3).Double(4);
    return s.bytes();
}

TEST_F(TextElementStream, OldVersionsLoadWithTheirOwnBlocks) {
    for (SHORT version : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}) {
        SCOPED_TRACE(version);
        ComPtr<ITextSymbol> symbol = Create<ITextSymbol>(CLSID_TextSymbol);
        symbol->put_Angle(33);
        ComPtr<ITextElement> e = NewElement();
        bool exact = false;
        // The lock and the reference are passed for every version, but OldStream writes the lock
        // only from 3 on and the reference only for 9, so what the element reports below follows
        // the version.
        ASSERT_EQ(S_OK, LoadExactly(e.get(), OldStream(version, u"A|B", 1, symbol.get(), Reference(4326).get()), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(u"A|B", TextOf(e.get(), &ITextElement::get_Text));
        EXPECT_EQ(u"Old", TextOf(QueryAs<IElementProperties>(e.get()).get(), &IElementProperties::get_Type));
        // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so a getter that succeeds without writing
        // cannot pass.
        VARIANT_BOOL b = 7;
        e->get_ScaleText(&b);
        EXPECT_EQ(VARIANT_FALSE, b);
        QueryAs<IElement>(e.get())->get_Locked(&b);
        EXPECT_EQ(version >= 3 ? VARIANT_TRUE : VARIANT_FALSE, b);
        EXPECT_EQ(33.0, Impl(e.get())->TextAngle());  // the symbol's angle
        LONG id = 0;
        QueryAs<IGroupSymbolElement>(e.get())->get_SymbolID(&id);
        EXPECT_EQ(-1, id);  // whatever the stream held
        ComPtr<ISpatialReference> reference;
        QueryAs<IGraphicElement>(e.get())->get_SpatialReference(&reference);
        EXPECT_EQ(version == 9, bool(reference));
        EXPECT_EQ(1.0, XY(GeometryOf(e.get()).get()).X);
    }
    // A version above 9, or 9's neighbour 10, is refused; nothing changes.
    ComPtr<ITextElement> e = Sample();
    Bytes before = Saved(e.get(), keloOndrelVersionCurrent, FALSE);
    for (SHORT version : {10, 11, 0x7FFF}) {
        // A good version 8 stream is taken and only its version is changed, so nothing else can be
        // the cause of the refusal. The low byte goes first: 0x7FFF becomes 0xFF, 0x7F.
        Bytes bytes = OldStream(8, u"new", 0, nullptr);
        bytes[0] = BYTE(version & 0xFF);
        bytes[1] = BYTE(version >> 8);
        EXPECT_EQ(E_FAIL, LoadExactly(e.get(), bytes));
        EXPECT_EQ(before, Saved(e.get(), keloOndrelVersionCurrent, FALSE));
    }
    // A version-9 tail holds the stale flag and the bounds kept.
    ComPtr<ITextElement> tail = NewElement();
    ASSERT_EQ(S_OK, LoadExactly(tail.get(), OldStream(9, u"X", 0, nullptr)));
    ComPtr<IDisplay> display = IdentityDisplay();
    // Stale flag 0 and bounds (1, 2, 3, 4): the first call on a display is
    // measured, and remembered for the next.
    WKSEnvelope measured = BoundsOf(tail.get(), display.get());
    EXPECT_EQ(measured, BoundsOf(tail.get(), display.get()));
}

TEST_F(TextElementStream, AnElementThatReferredToATableSymbolLoadsWithout) {
    ComPtr<ITextElement> e = Sample();
    // A reference to a table symbol does not survive the stream: 3 goes in with SetSymbol and -1
    // comes out after loading, while the symbol itself is part of what is saved.
    ASSERT_EQ(S_OK, QueryAs<ISymbolCollectionElement>(e.get())->SetSymbol(3, Create<ISymbol>(CLSID_TextSymbol).get()));
    ComPtr<ITextElement> back = NewElement();
    ASSERT_EQ(S_OK, LoadExactly(back.get(), Saved(e.get(), keloOndrelVersionCurrent)));
    LONG id = 0;
    QueryAs<IGroupSymbolElement>(back.get())->get_SymbolID(&id);
    EXPECT_EQ(-1, id);
}

TEST_F(TextElementStream, OldDocumentsGetTheParsedTextNewOnesTheTags) {
    ComPtr<ITextElement> e = Sample();
    ComPtr<IDynamicTextParser> parser = Create<IDynamicTextParser>(CLSID_DynamicTextParser);
    parser->SetValue(BString(u"d"), BString(u"today"));
    e->put_Text(BString(u"on <dyn name=\"d\"/>"));
    QueryAs<IDynamicTextParserProperty>(e.get())->putref_DynamicTextParser(parser.get());
    // 3 and 4 are the two sides of the change. For 3 the parser runs while saving, so the loaded
    // element holds the finished words and no tag; for 4 the tag is stored and can still be parsed
    // later.
    for (LONG doc : {3, 4}) {
        ComPtr<ITextElement> back = NewElement();
        ASSERT_EQ(S_OK, LoadExactly(back.get(), Saved(e.get(), doc)));
        EXPECT_EQ(doc == 3 ? u"on today" : u"on <dyn name=\"d\"/>", TextOf(back.get(), &ITextElement::get_Text));
    }
    // A parse that fails keeps the text.
    e->put_Text(BString(u"on <dyn name="));
    ComPtr<ITextElement> back = NewElement();
    // Document 3 is the one that gets parsed text, so this is where the unfinished tag can make
    // the parser fail; the save goes through all the same, with the text as it was put.
    ASSERT_EQ(S_OK, LoadExactly(back.get(), Saved(e.get(), 3)));
    EXPECT_EQ(u"on <dyn name=", TextOf(back.get(), &ITextElement::get_Text));
}

TEST_F(TextElementStream, EveryFailingWriteIsAnswered) {
    ComPtr<ITextElement> e = Sample();
    int writes = WritesAnswered([&](IStream* s) { return QueryAs<IPersistStream>(e.get())->Save(s, FALSE); });
    // Version, the properties' block, text, scale, two records, lock, id.
    EXPECT_GE(writes, 8);
}

TEST_F(TextElementStream, ReadsThatFailEndTheLoadAndSymbolsThatCannotBeMadeAreReplaced) {
    ComPtr<ITextElement> e = Sample();
    ExpectEveryPrefixRefused(CLSID_TextElement, Saved(e.get(), keloOndrelVersionCurrent));

    // A text record longer than the stream: the load ends there.
    Bytes cut = Cat({I16(8), PropertiesBlock(), I32(1000), Bytes(10, 0x41)});
    EXPECT_FAILED(LoadExactly(NewElement().get(), cut));

    // A symbol record of a class nobody knows, or of an object that is no
    // text symbol: passed over by its length, and a new text symbol.
    const GUID unknown = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
    TestStream s;
    s.Short(8).Raw(PropertiesBlock()).Text(u"kept").Long(1);
    // A record is a class id, a length and that many bytes. The 99 means nothing to the loader;
    // the 4 before it is what lets it step to the point that follows.
    s.Raw(Raw(unknown)).Long(4).Long(99);  // a record of 4 bytes
    s.Object(PointGeometry(5, 6).get()).Long(1).Long(-1);
    Bytes strange = s.bytes();
    TestStream t;
    t.Short(8).Raw(PropertiesBlock()).Text(u"kept").Long(1);
    // The point at (0, 0) can be made but is no text symbol. Its X differs from the 5 of the real
    // geometry, so the check on X shows which of the two points ended up as the geometry.
    t.Object(PointGeometry(0, 0).get()).Object(PointGeometry(5, 6).get()).Long(1).Long(-1);
    for (const Bytes& bytes : {strange, t.bytes()}) {
        ComPtr<ITextElement> loaded = NewElement();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(loaded.get(), bytes, &exact));
        EXPECT_TRUE(exact);
        ComPtr<ITextSymbol> symbol = SymbolOf(loaded.get());
        ASSERT_TRUE(symbol);
        EXPECT_EQ(u"kept", TextOf(symbol.get(), &ITextSymbol::get_Text));
        EXPECT_EQ(5.0, XY(GeometryOf(loaded.get()).get()).X);
        VARIANT_BOOL locked = VARIANT_FALSE;
        QueryAs<IElement>(loaded.get())->get_Locked(&locked);
        EXPECT_EQ(VARIANT_TRUE, locked);
    }
}

// ---------------------------------------------------------------- XML
TEST_F(TextElementXml, ElementsInOrderNothingHeldLeftOut) {
    ComPtr<ITextElement> bare = NewElement();
    // A new element has a symbol but no geometry.
    EXPECT_EQ(Names({u"Name", u"Type", u"AutoTransform", u"ReferenceScale", u"Text", u"Scale", u"Symbol", u"Locked"}),
              ElementNames(WriteXml(bare.get())));
    ComPtr<ITextElement> e = Sample();
    QueryAs<IElementProperties>(e.get())->put_Name(BString(u"label 1"));
    QueryAs<IElementProperties2>(e.get())->put_ReferenceScale(2500);
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    std::u16string xml = WriteXml(e.get());
    // With a geometry in place TextGeometry appears between Symbol and Locked; the bare element
    // left it out instead of writing an empty one.
    EXPECT_EQ(Names({u"Name", u"Type", u"AutoTransform", u"ReferenceScale", u"Text", u"Scale", u"Symbol",
                     u"TextGeometry", u"Locked"}),
              ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u":TextElement\""));
    // Whatever the document's namespace, the element writes its type in the
    // fixed one.
    EXPECT_EQ(ElementNames(xml), ElementNames(WriteXml(e.get(), c_xml_ns_kelo_90)));
    // Written, read and written again: the same text.
    ComPtr<ITextElement> copy = XmlCopy<ITextElement>(e.get(), u"TextElement");
    ASSERT_TRUE(copy);
    EXPECT_EQ(u"Main street", TextOf(copy.get(), &ITextElement::get_Text));
    EXPECT_EQ(u"Main street", TextOf(SymbolOf(copy.get()).get(), &ITextSymbol::get_Text));
    EXPECT_EQ(2.0, XY(GeometryOf(copy.get()).get()).X);
    double scale = 0;
    QueryAs<IElementProperties2>(copy.get())->get_ReferenceScale(&scale);
    EXPECT_EQ(2500.0, scale);
}

TEST_F(TextElementXml, WhatTheDocumentLacksTakesItsResetValue) {
    ComPtr<ITextElement> e = Sample();
    // Reading goes into an element that already has a text, a point and a type. The checks below
    // can therefore tell three results apart: the old value kept, a new element's default, and the
    // reset value of a field the document lacks.
    ASSERT_EQ(S_OK, DeserializeInto(e.get(), Document(u"TextElement", u"<Text>t</Text>")));
    EXPECT_EQ(u"t", TextOf(e.get(), &ITextElement::get_Text));
    VARIANT_BOOL b = 7;
    e->get_ScaleText(&b);
    EXPECT_EQ(VARIANT_FALSE, b);  // not a new element's true
    EXPECT_EQ(u"", TextOf(QueryAs<IElementProperties>(e.get()).get(), &IElementProperties::get_Type));
    QueryAs<IElementProperties>(e.get())->get_AutoTransform(&b);
    EXPECT_EQ(VARIANT_FALSE, b);
    ComPtr<IGeometry> none;
    QueryAs<IElement>(e.get())->get_Geometry(&none);
    EXPECT_FALSE(none);
    // A document that does not mention a symbol leaves the element with one, carrying the new
    // text; a symbol that is named but nil or of another class leaves none, as the next test
    // shows.
    ASSERT_TRUE(SymbolOf(e.get()));
    EXPECT_EQ(u"t", TextOf(SymbolOf(e.get()).get(), &ITextSymbol::get_Text));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(e.get())->Deserialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(e.get())->Serialize(nullptr));
}

TEST_F(TextElementXml, ANilOrForeignSymbolLeavesNoneAndTheRestIsRead) {
    const std::u16string point = u"<TextGeometry xsi:type=\"typens:Point\"><X>4</X><Y>5</Y></TextGeometry>";
    for (const std::u16string& symbol :
         {std::u16string(u"<Symbol xsi:nil=\"true\"/>"),
          std::u16string(u"<Symbol xsi:type=\"typens:Point\"><X>1</X><Y>1</Y></Symbol>")}) {
        ComPtr<ITextElement> e = NewElement();
        // The point and the lock come after the symbol, so their values show that reading went on
        // past it and found its place again.
        ASSERT_EQ(S_OK, DeserializeInto(e.get(), Document(u"TextElement", u"<Text>a</Text>" + symbol + point +
                                                                              u"<Locked>true</Locked>")));
        EXPECT_FALSE(SymbolOf(e.get()));
        EXPECT_EQ(4.0, XY(GeometryOf(e.get()).get()).X);
        VARIANT_BOOL locked = VARIANT_FALSE;
        QueryAs<IElement>(e.get())->get_Locked(&locked);
        EXPECT_EQ(VARIANT_TRUE, locked);
        // Without a symbol the element still answers, measures nothing.
        ComPtr<ITextSymbol> copy;
        EXPECT_EQ(S_OK, e->get_Symbol(&copy));
        EXPECT_FALSE(copy);
        // The outline needs a symbol to measure with, so it fails, while get_Symbol above answers
        // S_OK with null.
        EXPECT_EQ(E_FAIL, QueryAs<IElement>(e.get())->QueryOutline(IdentityDisplay().get(),
                                                                     Create<IPolygon>(CLSID_Polygon).get()));
        EXPECT_FALSE(WriteXml(e.get()).empty());
    }
}

TEST_F(TextElementXml, ATextTheWriterRefusesEndsTheWriting) {
    // XML 1.0 allows neither the control character U+0001 nor half a surrogate pair. The result of
    // put_Text is not looked at; the failure expected is that of the writing.
    for (const char16_t* bad : {u"a\u0001b", u"lone \xD800 surrogate"}) {
        ComPtr<ITextElement> e = NewElement();
        e->put_Text(BString(bad));
        BString xml;
        EXPECT_FAILED(XmlWriteObject(e.get(), nullptr, c_xml_ns_kelo_101, &xml)) << String(bad).ToUtf8();
    }
}

}  // namespace
}  // namespace grivex::test
