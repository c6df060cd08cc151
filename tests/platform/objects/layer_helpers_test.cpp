// The layer library's helpers that the layer information and the
// classification definitions call: fields without domains, symbols in XML
// (their own form or the object wrapper), the classification words; and the
// display stand-in's colour ramp and the envelope's "Extent" type.
#include "field_fakes.h"
#include "objects_test_util.h"
#include "platform/color_ramp.h"
#include "platform/wistane.h"
#include "test_description.h"

namespace {

// The domain may be null, which gives a field without one. The field is filled through its editing
// interface and handed out through the reading one.
Ref<IField> FieldWith(const WCHAR* name, IDomain* domain) {
    Ref<IFieldEdit> f = Make<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(f->put_Name(BString(name)), S_OK);
    EXPECT_EQ(f->putref_Domain(domain), S_OK);
    return As<IField>(f.get());
}
// Null is the answer both for a field without a domain and for a field that could not be fetched;
// only the second also fails an expectation.
Ref<IDomain> FieldDomain(const Ref<IFields>& fields, LONG index) {
    Ref<IField> field;
    EXPECT_EQ(fields->get_Field(index, &field), S_OK);
    Ref<IDomain> domain;
    if (field) {
        EXPECT_EQ(field->get_Domain(&domain), S_OK);
    }
    return domain;
}

TEST(DropFieldsDomain, CopiesEveryFieldWithoutItsDomain) {
    Ref<IDomain> codes = Make<IDomain>(CLSID_CodedValueDomain), range = Make<IDomain>(CLSID_RangeDomain);
    Ref<IFieldsEdit> edit = Make<IFieldsEdit>(CLSID_Fields);
    // Fields with a domain stand on both sides of one without, so the copying has to pass over a
    // null domain and carry on.
    ASSERT_EQ(edit->AddField(FieldWith(u"A", codes.get()).get()), S_OK);
    ASSERT_EQ(edit->AddField(FieldWith(u"B", nullptr).get()), S_OK);
    ASSERT_EQ(edit->AddField(FieldWith(u"C", range.get()).get()), S_OK);
    Ref<IFields> source = As<IFields>(edit.get());

    Ref<IFields> copy;
    ASSERT_EQ(DropFieldsDomain(source.get(), &copy), S_OK);
    ASSERT_TRUE(copy);
    // One object may hand out different pointers for different interfaces, but COM requires the
    // same one whenever IUnknown is asked for. Comparing those is the valid test that the copy is
    // another object.
    EXPECT_NE(As<IUnknown>(copy.get()).get(), As<IUnknown>(source.get()).get());
    LONG count = 0;
    EXPECT_EQ(copy->get_FieldCount(&count), S_OK);
    ASSERT_EQ(count, 3);
    const char16_t* names[] = {u"A", u"B", u"C"};
    for (LONG i = 0; i < count; ++i) {
        Ref<IField> field;
        ASSERT_EQ(copy->get_Field(i, &field), S_OK);
        BString name;
        EXPECT_EQ(field->get_Name(&name), S_OK);
        // The fields keep their names and their order, so an index into the source still finds the
        // same field in the copy.
        EXPECT_EQ(Text(name), names[i]);
        EXPECT_FALSE(FieldDomain(copy, i)) << i;
    }
    // The source keeps its domains on its own fields.
    EXPECT_EQ(FieldDomain(source, 0).get(), codes.get());
    EXPECT_FALSE(FieldDomain(source, 1));
    EXPECT_EQ(FieldDomain(source, 2).get(), range.get());

    // An empty set gives an empty set.
    Ref<IFields> none;
    // The count still holds 3 from the first part, so the zero read below must have been written
    // by the call.
    ASSERT_EQ(DropFieldsDomain(Make<IFields>(CLSID_Fields).get(), &none), S_OK);
    EXPECT_EQ(none->get_FieldCount(&count), S_OK);
    EXPECT_EQ(count, 0);
}

TEST(DropFieldsDomain, FailsWithoutACopy) {
    // Taken before the fakes are made. Each one is released at the end of its round, so a higher
    // number after the loop means that the function kept a reference on its failure path.
    LONG alive = FakeObjectsAlive();
    // The answer is handed to the fake. With S_OK the function still ends in E_NOINTERFACE; with
    // E_ACCESSDENIED that code must come through unchanged.
    for (HRESULT answer : {S_OK, E_ACCESSDENIED}) {
        Ref<IFields> foreign(new ForeignFields(answer));
        // A pointer that is neither null nor valid. The function must null it even when it fails,
        // or a caller that releases its output would use a wild address.
        IFields* copy = reinterpret_cast<IFields*>(0x1234);
        EXPECT_EQ(DropFieldsDomain(foreign.get(), &copy), answer == S_OK ? E_NOINTERFACE : answer);
        EXPECT_EQ(copy, nullptr);
    }
    EXPECT_EQ(FakeObjectsAlive(), alive);
    IFields* copy = nullptr;
    EXPECT_EQ(DropFieldsDomain(nullptr, &copy), E_POINTER);
    EXPECT_EQ(DropFieldsDomain(Make<IFields>(CLSID_Fields).get(), nullptr), E_POINTER);
}

// ---------------------------------------------------------------- symbols in XML
// A document holding one symbol element written by SerializeSymbol.
std::u16string WithSymbol(ISymbol* symbol) {
    Ref<IXMLSerializeData> writer;
    EXPECT_EQ(XmlCreateWriter(c_xml_ns_kelo_101, &writer), S_OK);
    // The type name and namespace of the enclosing element are set before the symbol is written
    // into it.
    EXPECT_EQ(writer->put_TypeName(BString(u"Holder")), S_OK);
    EXPECT_EQ(writer->put_TypeNamespace(c_bstr_xml_ns_kelo), S_OK);
    EXPECT_EQ(SerializeSymbol(symbol, u"BaseSymbol", writer.get()), S_OK);
    BString xml;
    EXPECT_EQ(XmlWriterGetText(writer.get(), nullptr, &xml), S_OK);
    return Text(xml);
}
// Only the reader's creation is checked here. The result of DeserializeSymbol is passed on
// unchecked, since S_FALSE and errors are what some callers expect.
HRESULT ReadSymbol(const std::u16string& xml, Ref<ISymbol>& symbol) {
    Ref<IXMLSerializeData> reader;
    EXPECT_EQ(XmlCreateReader(xml.c_str(), &reader), S_OK);
    return DeserializeSymbol(u"BaseSymbol", reader.get(), &symbol);
}

TEST(SymbolXml, OwnFormOrTheObjectWrapper) {
    // Kept in a local so that the registration spans the whole test: the description is both
    // written and read back below.
    TestDescriptionRegistration registered;
    ASSERT_EQ(registered.result(), S_OK);
    Ref<IFillSymbol> fill = Make<IFillSymbol>(CLSID_SolidFillSymbol);
    ASSERT_EQ(fill->put_Color(Make<IColor>(CLSID_RgbColor).get()), S_OK);
    Ref<ITestDescription> plain;
    ASSERT_EQ(CreateTestFillSymbol(42, &plain), S_OK);

    std::u16string own = WithSymbol(As<ISymbol>(fill.get()).get());
    EXPECT_NE(own.find(u"xsi:type=\"ns1:SolidFillSymbol\""), std::u16string::npos) << String(own.c_str()).ToUtf8();
    std::u16string wrapped = WithSymbol(As<ISymbol>(plain.get()).get());
    // The same call picks the form from the object: the fill symbol is written under its own type
    // name, the description inside the wrapper.
    EXPECT_NE(wrapped.find(u"xsi:type=\"ns1:XMLObjectWrapper\""), std::u16string::npos);

    Ref<ISymbol> back;
    ASSERT_EQ(ReadSymbol(own, back), S_OK);
    EXPECT_TRUE(Equal(back.get(), fill.get()));
    ASSERT_EQ(ReadSymbol(wrapped, back), S_OK);
    // The value 42 given at creation comes back, so the wrapper carries the object's state and not
    // just its class.
    EXPECT_EQ(TestDescriptionValue(back.get()), 42);

    EXPECT_EQ(SerializeSymbol(nullptr, u"BaseSymbol", nullptr), E_POINTER);
    EXPECT_EQ(DeserializeSymbol(u"BaseSymbol", nullptr, nullptr), E_POINTER);
}

TEST(SymbolXml, AbsentNilAndForeignElements) {
    // Written by hand with the prefix k, where the writer uses ns1: a type is found by its
    // namespace, whatever prefix the document binds to it.
    const std::u16string head =
        u"<Holder xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        u"xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:Holder\">";
    struct Case {
        std::u16string body;
        HRESULT answer;
    };
    // The absent and the nil element both leave the symbol null, so only the result tells them
    // apart: S_FALSE for absent, S_OK for nil. A colour is a known type that can be built but is
    // no symbol, hence E_NOINTERFACE, while an unknown type name fails earlier with its own error.
    const Case cases[] = {
        {u"", S_FALSE},
        {u"<BaseSymbol xsi:nil=\"true\"/>", S_OK},
        {u"<BaseSymbol xsi:type=\"k:RgbColor\"><Red>1</Red><Green>2</Green><Blue>3</Blue></BaseSymbol>",
         E_NOINTERFACE},
        {u"<BaseSymbol xsi:type=\"k:NoSuchType\"/>", XML_E_UNKNOWNTYPE},
    };
    for (const Case& c : cases) {
        // A new reference each round, so the null check below cannot be confused by the round
        // before.
        Ref<ISymbol> symbol;
        EXPECT_EQ(ReadSymbol(head + c.body + u"</Holder>", symbol), c.answer) << String(c.body.c_str()).ToUtf8();
        EXPECT_FALSE(symbol);
    }
}

// ---------------------------------------------------------------- classification words
TEST(ClassificationWords, EveryValueAndBack) {
    struct Case {
        LONG value;
        const char16_t* word;
    };
    // The words end up in saved documents and the numbers are what the code passes about, so each
    // pair is fixed here; renumbering would give old documents another meaning.
    const Case methods[] = {{0, u"keloClassifyNaturalBreaks"},     {1, u"keloClassifyEqualInterval"},
                            {2, u"keloClassifyQuantile"},          {3, u"keloClassifyStandardDeviation"},
                            {4, u"keloClassifyGeometricalInterval"}, {5, u"keloClassifyManual"}};
    const Case normalizations[] = {{0, u"keloNormalizeByField"}, {1, u"keloNormalizeByLog"},
                                   {2, u"keloNormalizeByPercentOfTotal"}, {3, u"keloNormalizeByArea"},
                                   {4, u"keloNormalizeByNothing"}};
    for (const Case& c : methods) {
        EXPECT_EQ(Text(ConvertClassificationMethodXMLString(c.value)), c.word);
        EXPECT_EQ(ConvertXMLStringToClassificationMethod(c.word), c.value);
        // Reading ignores case although writing keeps to one spelling.
        String upper(c.word);
        upper.MakeUpper();
        EXPECT_EQ(ConvertXMLStringToClassificationMethod(upper), c.value);
        // The two sets overlap in their numbers but not in their words: 3 is the standard
        // deviation method as well as normalizing by area. A word from the wrong set must fail and
        // not yield a number that looks valid.
        EXPECT_EQ(ConvertXMLStringToNormalizationType(c.word), E_FAIL);
    }
    for (const Case& c : normalizations) {
        EXPECT_EQ(Text(ConvertNormalizationTypeXMLString(c.value)), c.word);
        EXPECT_EQ(ConvertXMLStringToNormalizationType(c.word), c.value);
        EXPECT_EQ(ConvertXMLStringToClassificationMethod(c.word), E_FAIL);
    }
    // The neighbours of the valid range, and the failure code the parsers return. That code is
    // negative, so it cannot be mistaken for a value, and passing it straight back gives a null
    // string.
    for (LONG outside : {-1, 6, LONG(E_FAIL)}) {
        EXPECT_EQ(ConvertClassificationMethodXMLString(outside).get(), nullptr) << outside;
        // There are five normalizations against six methods, so the first number past the end is 5
        // here and 6 above.
        EXPECT_EQ(ConvertNormalizationTypeXMLString(outside == 6 ? 5 : outside).get(), nullptr) << outside;
    }
    // The cast gives the list one element type; a bare nullptr beside string literals would not
    // deduce. The last two words show that neither a mere prefix nor a leading space is accepted.
    for (const WCHAR* unknown : {static_cast<const WCHAR*>(nullptr), u"", u"keloClassify", u" keloClassifyManual"}) {
        EXPECT_EQ(ConvertXMLStringToClassificationMethod(unknown), E_FAIL);
        EXPECT_EQ(ConvertXMLStringToNormalizationType(unknown), E_FAIL);
    }
}

// ---------------------------------------------------------------- colour ramp, "Extent"
TEST(ColorRamp, RefusesANegativeSizeAndKeepsCopiesOfItsColours) {
    Ref<IAlgorithmicColorRamp> ramp = Make<IAlgorithmicColorRamp>(CLSID_AlgorithmicColorRamp);
    ASSERT_TRUE(As<IColorRamp>(ramp.get()));
    LONG size = -1;
    EXPECT_EQ(ramp->get_Size(&size), S_OK);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(ramp->put_Size(-1), E_INVALIDARG);
    Ref<IColor> from = Make<IColor>(CLSID_RgbColor);
    ASSERT_EQ(ramp->put_FromColor(from.get()), S_OK);
    // Changes the colour after it was handed over. The ramp must still give 0, so it holds a copy,
    // and later edits by the caller do not reach it.
    ASSERT_EQ(from->put_RGB(0xFF), S_OK);
    Ref<IColor> held;
    ASSERT_EQ(ramp->get_FromColor(&held), S_OK);
    LONG rgb = -1;
    EXPECT_EQ(held->get_RGB(&rgb), S_OK);
    EXPECT_EQ(rgb, 0);
    Ref<IColor> none;
    // A colour that was never set is reported as null with S_OK, so callers must check the pointer
    // and not only the result.
    EXPECT_EQ(ramp->get_ToColor(&none), S_OK);
    EXPECT_FALSE(none);
    // A stream or document with a negative size is refused.
    Bytes bytes = Saved(ramp.get());
    bytes[2 + 4] = 0xFF;  // the size after the version word and the empty name
    // The size lies at offset 6, four bytes with the lowest first. Setting its first and last byte
    // turns 0 into 0xFF0000FF, which is -16776961 as a signed number; the last byte carries the
    // sign.
    bytes[2 + 4 + 3] = 0xFF;
    EXPECT_EQ(LoadBytes(Make<IUnknown>(CLSID_AlgorithmicColorRamp).get(), bytes), TS_E_STREAMCORRUPT);
    Ref<IUnknown> read;
    // The same rule as in put_Size, with an error for each way in: E_INVALIDARG from the setter, a
    // corrupt stream from Load, a bad value from XML.
    EXPECT_EQ(ReadXml("<R xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                      "xmlns:k=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"k:ColorRamp\"><Size>-3</Size></R>",
                      read),
              XML_E_BADVALUE);
}

TEST(ExtentType, IsTheEnvelopeInTheFixedNamespaceOnly) {
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(XmlLookupType(c_xml_ns_kelo, u"Extent", &clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_Envelope);
    // The lookup goes by namespace and name together, so the versioned namespaces do not inherit
    // this name from the fixed one.
    for (const WCHAR* ns : {c_xml_ns_kelo_10, c_xml_ns_kelo_101, u""})
        EXPECT_EQ(XmlLookupType(ns, u"Extent", &clsid), XML_E_UNKNOWNTYPE) << String(ns).ToUtf8();
}

}  // namespace
