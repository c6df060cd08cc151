// The simple text-symbol description (its reduced XML form taken from the
// symbol it is handed, the stream and XML reading that are the held
// symbol's, symbols lacking interfaces or not made at all) and the server
// symbol output options (stream, words, dirty flag).
#include <gtest/gtest.h>

#include <functional>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "failing_class.h"
#include "labeling_fixture.h"
#include "mapservice/requests/symbol_descriptions.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Checks after each test that the fakes made during it are gone, so a description that keeps or
// leaks a reference to a symbol or background is caught in the test that caused it.
class SymbolDescriptionTest : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // The count is taken as a baseline instead of being assumed zero, so a fake leaked by one
        // test is not blamed on the next.
        fakes_ = FakeObjectsAlive();
    }
    void TearDown() override {
        // Runs before the base class tears down, the reverse of SetUp, where the base goes first.
        EXPECT_EQ(fakes_, FakeObjectsAlive()) << "fakes left alive";
        ModuleLockTest::TearDown();
    }

private:
    LONG fakes_ = 0;
};

ComPtr<ISimpleTextSymbolDescription> NewDescription() {
    return Create<ISimpleTextSymbolDescription>(CLSID_SimpleTextSymbolDescription);
}
// Hands the symbol over at once. The description copies most values during this call, so a change
// to the symbol afterwards does not show in its XML, the background excepted.
ComPtr<ISimpleTextSymbolDescription> DescriptionOf(ITextSymbol* symbol) {
    ComPtr<ISimpleTextSymbolDescription> d = NewDescription();
    EXPECT_EQ(S_OK, d->putref_TextSymbol(symbol));
    return d;
}
// The text of one element of the root, empty when it is missing.
std::u16string ElementText(const std::u16string& xml, const std::u16string& name) {
    // Looks for the exact opening tag, so an element written with attributes is not found and
    // gives an empty text. The first match in the document wins, whatever its parent; callers that
    // want a nested element cut the text first.
    size_t a = xml.find(u"<" + name + u">");
    if (a == std::u16string::npos) return u"";
    // Steps over the tag: the name plus its two angle brackets, so 4 + 2 = 6 characters for
    // "Size".
    a += name.size() + 2;
    return xml.substr(a, xml.find(u"</" + name + u">", a) - a);
}

TEST_F(SymbolDescriptionTest, IdentityAndVersionAnswers) {
    for (const CLSID* clsid : {&CLSID_SimpleTextSymbolDescription, &CLSID_ServerSymbolOutputOptions}) {
        ComPtr<IUnknown> o = Create<IUnknown>(*clsid);
        for (const IID* iid : {&IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist, &IID_IXMLVersionSupport,
                               &IID_IDocumentVersionSupportGEN}) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(S_OK, o->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(o.get()));
        ComPtr<IUnknown> own;
        // Unlike the loop's pointers, the class ids are compared by value here to choose the
        // interface the class should have.
        EXPECT_EQ(S_OK, o->QueryInterface(*clsid == CLSID_ServerSymbolOutputOptions ? IID_IServerSymbolOutputOptions
                                                                                    : IID_ISimpleTextSymbolDescription,
                                          own.out()));
        CLSID id{};
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(o.get())->GetClassID(&id));
        EXPECT_EQ(*clsid, id);
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(o.get())->GetSizeMax(&size));
        ComPtr<IDocumentVersionSupportGEN> gen = QueryAs<IDocumentVersionSupportGEN>(o.get());
        for (int v = 0; v <= 6; ++v) {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returned S_OK
            // without writing its answer would fail the check below.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, gen->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            // Support starts at version 4: versions 0 to 3 answer false, 4 to 6 true.
            EXPECT_EQ(v >= 4 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        BString ns;
        EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(o.get())->get_MinNamespaceSupported(&ns));
        // Both sides are turned into strings so that the characters are compared and not the two
        // pointers.
        EXPECT_EQ(std::u16string(c_xml_ns_kelo_10), std::u16string(ns.get()));
        // None of the questions above may count as a change.
        EXPECT_EQ(S_FALSE, IsDirty(o));
    }
    // Null is refused outright, so a caller cannot use it to take away the symbol a new
    // description already holds.
    EXPECT_EQ(E_POINTER, NewDescription()->putref_TextSymbol(nullptr));
}

// ---------------------------------------------------------------- the reduced form
TEST_F(SymbolDescriptionTest, ANewDescriptionWritesItsDefaults) {
    ComPtr<ISimpleTextSymbolDescription> d = NewDescription();
    std::u16string xml = WriteXml(d);
    // Angle, offsets, reading direction, font, mask and background have no element here: a new
    // description has nothing to say about them, and they are left out instead of being written as
    // zeros.
    EXPECT_EQ((Names{u"Color", u"VerticalAlignment", u"HorizontalAlignment", u"Size", u"Kerning"}), ElementNames(xml));
    // The XML names the type SimpleTextSymbol, not the description's own class: a reader of the
    // document sees a symbol.
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:SimpleTextSymbol\""));
    EXPECT_EQ(u"baseline", ElementText(xml, u"VerticalAlignment"));
    EXPECT_EQ(u"center", ElementText(xml, u"HorizontalAlignment"));
    EXPECT_EQ(u"12", ElementText(xml, u"Size"));
    EXPECT_EQ(u"true", ElementText(xml, u"Kerning"));
    // A 10.0 document gets neither kerning nor mask (also in other case).
    EXPECT_EQ((Names{u"Color", u"VerticalAlignment", u"HorizontalAlignment", u"Size"}),
              ElementNames(WriteXml(d, c_xml_ns_kelo_10)));
    // Writing XML does not touch the flag.
    EXPECT_EQ(S_FALSE, IsDirty(d));
}

TEST_F(SymbolDescriptionTest, TakesTheValuesOfTheSymbolItIsHanded) {
    ComPtr<ISimpleTextSymbol> symbol = LabelSymbol(0x0000FF, u"Sans");
    ComPtr<ISimpleTextSymbolDescription> d = DescriptionOf(symbol);
    std::u16string xml = WriteXml(d);
    // A symbol with everything set gives all 19 elements, as against the 5 of a new description.
    EXPECT_EQ((Names{u"Color", u"BackgroundColor", u"OutlineColor", u"OutlineSize", u"VerticalAlignment",
                     u"HorizontalAlignment", u"RightToLeft", u"Angle", u"XOffset", u"YOffset", u"Size",
                     u"FontFamilyName", u"FontStyle", u"FontWeight", u"FontDecoration", u"Kerning", u"MaskSize",
                     u"MaskSymbol", u"MaskStyle"}),
              ElementNames(xml));
    // Colours, kerning and the mask symbol are not in this table; their presence is checked by the
    // name list above.
    const std::pair<const char16_t*, const char16_t*> texts[] = {
        {u"OutlineSize", u"0.75"}, {u"VerticalAlignment", u"middle"}, {u"HorizontalAlignment", u"left"},
        {u"RightToLeft", u"true"}, {u"Angle", u"45"},                 {u"XOffset", u"2"},
        {u"YOffset", u"-1.5"},     {u"Size", u"9.5"},                 {u"FontFamilyName", u"Sans"},
        {u"FontStyle", u"italic"}, {u"FontWeight", u"bold"},          {u"FontDecoration", u"none"},
        {u"MaskSize", u"1.5"},     {u"MaskStyle", u"keloMSHalo"},
    };
    for (const auto& [name, text] : texts) EXPECT_EQ(text, ElementText(xml, name)) << String(name).ToUtf8();
    // Four elements fall away here: Kerning, MaskSize, MaskSymbol and MaskStyle. The namespace is
    // given in capitals on purpose, so the version test must not depend on case.
    EXPECT_EQ((Names{u"Color", u"BackgroundColor", u"OutlineColor", u"OutlineSize", u"VerticalAlignment",
                     u"HorizontalAlignment", u"RightToLeft", u"Angle", u"XOffset", u"YOffset", u"Size",
                     u"FontFamilyName", u"FontStyle", u"FontWeight", u"FontDecoration"}),
              ElementNames(WriteXml(d, u"URN:KELO:TOLVAR:SCHEMAS:10.0")));

    // The values are the ones of the moment of handing over.
    ASSERT_EQ(S_OK, symbol->put_Size(30));
    // The symbol's size is 30 by now, yet 9.5 is written: the size was copied when the symbol was
    // handed over and is not read through it.
    EXPECT_EQ(u"9.5", ElementText(WriteXml(d), u"Size"));
}

TEST_F(SymbolDescriptionTest, FontMaskAndOutlineCases) {
    // The first members are what goes into the symbol; weightWord, decoration and outlineSize are
    // what the XML should then say.
    struct Case {
        const char* what;
        SHORT weight;
        BOOL underline, strike;
        keloMaskStyle mask;
        double outlineWidth;
        const char16_t* weightWord;
        const char16_t* decoration;
        bool outlineSize;
    };
    // Weights map to words in bands: 200 gives lighter, 400 and 600 both give normal, 800 gives
    // bolder. Underline wins when both decorations are set, since there is one word to write. A
    // width of -1 drops the OutlineSize element while 0 keeps it, so the test is for a negative
    // width, not for a missing line.
    const Case cases[] = {
        {"both decorations", 400, TRUE, TRUE, keloMSHalo, 1.0, u"normal", u"underline", true},
        {"struck through", 200, FALSE, TRUE, keloMSNone, 2.0, u"lighter", u"line-through", true},
        {"weight 600", 600, FALSE, FALSE, keloMSNone, -1.0, u"normal", u"none", false},
        {"bolder", 800, FALSE, FALSE, keloMSHalo, 0.0, u"bolder", u"none", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ISimpleTextSymbol> symbol = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
        ASSERT_EQ(S_OK, symbol->put_Font(Font(u"F", c.weight, FALSE, c.underline, c.strike)));
        ASSERT_EQ(S_OK, QueryAs<IMask>(symbol.get())->put_MaskStyle(c.mask));
        // Each row gets a mask symbol, including those with keloMSNone, because the MaskStyle
        // element is expected in all four.
        ASSERT_EQ(S_OK, QueryAs<IMask>(symbol.get())->putref_MaskSymbol(Fill(0)));
        ComPtr<IBackgroundSymbolSource> background = Create<IBackgroundSymbolSource>(CLSID_TextBackground);
        // The outline has a colour in each row, so the width alone decides whether OutlineSize
        // appears.
        ASSERT_EQ(S_OK, background->put_Symbol(Fill(0x00FF00, 0xFF0000, c.outlineWidth)));
        ASSERT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(symbol.get())->putref_Background(background));
        std::u16string xml = WriteXml(DescriptionOf(symbol));
        EXPECT_EQ(c.weightWord, ElementText(xml, u"FontWeight"));
        EXPECT_EQ(c.decoration, ElementText(xml, u"FontDecoration"));
        EXPECT_EQ(u"normal", ElementText(xml, u"FontStyle"));
        EXPECT_EQ(u"keloMSHalo", ElementText(xml, u"MaskStyle"));  // whatever the mask's style
        // Searched without the closing bracket, as the colour element may carry attributes. It is
        // there even in the row with the negative width.
        EXPECT_NE(std::u16string::npos, xml.find(u"<OutlineColor"));
        // OutlineSize holds plain text, so its full opening tag can be searched for.
        EXPECT_EQ(c.outlineSize, xml.find(u"<OutlineSize>") != std::u16string::npos);
    }
}

// Backgrounds that offer their symbol through the first interface, the
// second, both or neither.
class FirstSource final : public FakeObject<IBackgroundSymbolSource> {
public:
    // The fake keeps its own reference, so the fill stays alive for as long as the background
    // does.
    explicit FirstSource(IFillSymbol* symbol) : symbol_(symbol) {}
    HRESULT STDMETHODCALLTYPE get_Symbol(IFillSymbol** symbol) override { return symbol_.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_Symbol(IFillSymbol*) override { return E_NOTIMPL; }

private:
    ComPtr<IFillSymbol> symbol_;
};
// What a fake of the second interface answers besides its symbol.
#define SECOND_SOURCE_REST                                                                          \
    HRESULT STDMETHODCALLTYPE put_Symbol(IFillSymbol*) override { return E_NOTIMPL; }             \
    HRESULT STDMETHODCALLTYPE get_LeaderSymbol(ILineSymbol**) override { return E_NOTIMPL; }      \
    HRESULT STDMETHODCALLTYPE put_LeaderSymbol(ILineSymbol*) override { return E_NOTIMPL; }       \
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }                          \
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }                         \
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }                         \
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }

// Reachable through the second interface alone: a description that asked for the first one only
// would find no symbol here.
class SecondOnly final : public FakeObject<IBackgroundSymbolSource2> {
public:
    explicit SecondOnly(IFillSymbol* symbol) : symbol_(symbol) {}
    HRESULT STDMETHODCALLTYPE get_Symbol(IFillSymbol** symbol) override { return symbol_.CopyTo(symbol); }
    // Fills in the rest of the interface. Without it the class would stay abstract and could not
    // be created.
    SECOND_SOURCE_REST

private:
    ComPtr<IFillSymbol> symbol_;
};
// Both interfaces, each with its own symbol: the second's table is a member
// whose IUnknown is the fake's.
class BothSources final : public FakeObject<IBackgroundSymbolSource> {
public:
    // Passing this before construction has finished is fine because Second merely stores the
    // pointer and calls nothing on it yet.
    BothSources(IFillSymbol* first, IFillSymbol* second) : first_(first), second_(this, second) {}
    HRESULT STDMETHODCALLTYPE get_Symbol(IFillSymbol** symbol) override { return first_.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_Symbol(IFillSymbol*) override { return E_NOTIMPL; }

protected:
    void* QueryOther(REFIID riid) override {
        // Cast to the interface before it becomes a void pointer, since the caller will use the
        // result as exactly that interface.
        return riid == IID_IBackgroundSymbolSource2 ? static_cast<IBackgroundSymbolSource2*>(&second_) : nullptr;
    }

private:
    // A second interface that lives inside the fake. It has no reference count of its own; all
    // three IUnknown methods go to the outer object.
    struct Second final : IBackgroundSymbolSource2 {
        Second(BothSources* outer, IFillSymbol* symbol) : outer_(outer), symbol_(symbol) {}
        HRESULT STDMETHODCALLTYPE get_Symbol(IFillSymbol** symbol) override { return symbol_.CopyTo(symbol); }
        SECOND_SOURCE_REST
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            // Going through the outer object keeps COM identity: from either interface a client
            // reaches the same IUnknown.
            return outer_->QueryInterface(riid, ppv);
        }
        // Counting on the outer object means that a client holding just the second interface keeps
        // the whole fake alive, this member included.
        ULONG STDMETHODCALLTYPE AddRef() override { return outer_->AddRef(); }
        ULONG STDMETHODCALLTYPE Release() override { return outer_->Release(); }
        // A plain pointer, not a counted one. The member cannot outlive the object it is part of,
        // and a reference from here would stop the fake's count from ever reaching zero.
        BothSources* outer_;
        ComPtr<IFillSymbol> symbol_;
    };
    ComPtr<IFillSymbol> first_;
    Second second_;
};
// Answers neither source interface, for the row in which no symbol can be found.
class NoSource final : public FakeObject<IUnknown> {};

TEST_F(SymbolDescriptionTest, TheBackgroundSymbolComesFromTheSecondInterfaceFirst) {
    // Red is the low byte of these colours, so the two fills show up in the XML as Red 1 and Red 2
    // and tell which interface was asked.
    ComPtr<IFillSymbol> one = Fill(0x000001), two = Fill(0x000002);
    // Created without setting a colour, so the description has to supply one itself.
    ComPtr<IFillSymbol> colourless = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    ComPtr<IFillSymbol> outlined = Fill(0x000003, 0);
    // Takes the colour off the outline while the line itself stays, which gives an outline that
    // exists but has no colour to report.
    ComPtr<ILineSymbol> outline;
    ASSERT_EQ(S_OK, outlined->get_Outline(&outline));
    ASSERT_EQ(S_OK, outline->put_Color(nullptr));
    struct Case {
        const char* what;
        std::function<IUnknown*()> make;  // a new fake with its one reference
        const char16_t* red;              // the background colour's red; null: no block
        bool defaultOutline;
    };
    // When both interfaces are there the second one's fill is used (2, not 1). When the second has
    // no symbol there is no background at all: its empty answer is final, and the first
    // interface's fill 1 is not used instead. A fill without colour still gives a block, with red
    // 0.
    const Case cases[] = {
        {"first only", [&] { return static_cast<IUnknown*>(new FirstSource(one)); }, u"1", false},
        {"second only", [&] { return static_cast<IUnknown*>(new SecondOnly(two)); }, u"2", false},
        {"both", [&] { return static_cast<IUnknown*>(new BothSources(one, two)); }, u"2", false},
        {"both, the second without a symbol", [&] { return static_cast<IUnknown*>(new BothSources(one, nullptr)); },
         nullptr, false},
        {"neither", [&] { return static_cast<IUnknown*>(new NoSource); }, nullptr, false},
        {"a symbol without colour", [&] { return static_cast<IUnknown*>(new FirstSource(colourless)); }, u"0",
         false},
        {"an outline without colour", [&] { return static_cast<IUnknown*>(new FirstSource(outlined)); }, u"3", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITextSymbol> symbol = Create<ITextSymbol>(CLSID_TextSymbol);
        IUnknown* fake = c.make();
        ASSERT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(symbol.get())->putref_Background(fake));
        // Drops the reference made by new, leaving the text symbol to keep the fake alive. The
        // fake is then freed with the symbol, as TearDown expects.
        fake->Release();
        std::u16string xml = WriteXml(DescriptionOf(symbol));
        size_t at = xml.find(u"<BackgroundColor");
        EXPECT_EQ(c.red != nullptr, at != std::u16string::npos);
        // Nothing more to compare without a block. The second condition also guards the substr
        // below, which throws when started at npos.
        if (!c.red || at == std::u16string::npos) continue;
        // The text colour comes earlier in the document and has a Red of its own, so the search
        // has to start at the background's element.
        std::u16string block = xml.substr(at);
        EXPECT_EQ(c.red, ElementText(block, u"Red"));
        // A colour the symbol lacks is a new colour with its flag cleared.
        EXPECT_EQ(!*c.red || std::u16string(c.red) == u"0", block.find(u"<Flag>false</Flag>") <
                                                               block.find(u"</BackgroundColor>"));
        size_t outlineAt = block.find(u"<OutlineColor");
        // Only the last row's fill has an outline; the others must not get an outline block made
        // up for them.
        EXPECT_EQ(c.defaultOutline, outlineAt != std::u16string::npos);
        if (c.defaultOutline) {
            // Starts at the outline's element, so that a flag in the background colour before it
            // cannot satisfy the check.
            EXPECT_NE(std::u16string::npos, block.find(u"<Flag>false</Flag>", outlineAt));
        }
    }
}

// A text symbol with ITextSymbol alone: no offsets, formatting, mask,
// stream or XML of its own.
class BareTextSymbol final : public FakeObject<ITextSymbol> {
public:
    // Succeeds with a null font, which is different from failing: the description has to cope with
    // an S_OK that brings nothing.
    HRESULT STDMETHODCALLTYPE get_Font(IFontDisp** font) override { return Null(font); }
    HRESULT STDMETHODCALLTYPE put_Font(IFontDisp*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Size(double* size) override { return Value(size, 7.0); }
    HRESULT STDMETHODCALLTYPE put_Size(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return Null(color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor*) override { return E_NOTIMPL; }
    // 2 is right alignment, a value that has a word, in contrast to the vertical one below.
    HRESULT STDMETHODCALLTYPE get_HorizontalAlignment(LONG* a) override { return Value(a, LONG(2)); }
    HRESULT STDMETHODCALLTYPE put_HorizontalAlignment(LONG) override { return E_NOTIMPL; }
    // 9 lies outside the alignments that have a word, so the description must fall back on its
    // default.
    HRESULT STDMETHODCALLTYPE get_VerticalAlignment(LONG* a) override { return Value(a, LONG(9)); }
    HRESULT STDMETHODCALLTYPE put_VerticalAlignment(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Angle(double* a) override { return Value(a, 0.0); }
    HRESULT STDMETHODCALLTYPE put_Angle(double) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_RightToLeft(VARIANT_BOOL* r) override { return Value(r, VARIANT_BOOL(0)); }
    HRESULT STDMETHODCALLTYPE put_RightToLeft(VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Text(BSTR* text) override { return Null(text); }
    HRESULT STDMETHODCALLTYPE put_Text(BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetTextSize(LONG, ITransformation*, BSTR, double*, double*) override {
        return E_NOTIMPL;
    }

private:
    // Overwrites the result instead of leaving it alone, as COM callers rely on out pointers being
    // set on success.
    template <class T> static HRESULT Null(T** out) {
        *out = nullptr;
        return S_OK;
    }
    // T is deduced from both arguments and they must agree, which is why the callers cast their
    // constants to LONG or VARIANT_BOOL.
    template <class T> static HRESULT Value(T* out, T value) {
        *out = value;
        return S_OK;
    }
};

TEST_F(SymbolDescriptionTest, ASymbolLackingInterfacesGivesNewDescriptionValues) {
    // A description whose offsets, kerning and mask came from another symbol
    // first: the bare symbol's gaps take a new description's values.
    ComPtr<ISimpleTextSymbolDescription> d = DescriptionOf(LabelSymbol());
    ComPtr<ITextSymbol> bare(new BareTextSymbol);
    // new gives the fake one reference and the ComPtr adds its own; dropping the first leaves the
    // ComPtr as the sole owner.
    bare->Release();
    ASSERT_EQ(S_OK, d->putref_TextSymbol(bare));
    std::u16string xml = WriteXml(d);
    // The same five elements as a new description. The first symbol's background, offsets, font
    // and mask must not linger after the second hand-over.
    EXPECT_EQ((Names{u"Color", u"VerticalAlignment", u"HorizontalAlignment", u"Size", u"Kerning"}), ElementNames(xml));
    EXPECT_EQ(u"baseline", ElementText(xml, u"VerticalAlignment"));  // 9 has no word
    // Values the bare symbol does have are taken: alignment 2 becomes "right" and the size below
    // is its 7, not the default 12.
    EXPECT_EQ(u"right", ElementText(xml, u"HorizontalAlignment"));
    EXPECT_EQ(u"7", ElementText(xml, u"Size"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<Flag>false</Flag>"));  // the colour it lacks
    // Its stream and XML reading are the symbol's: it has neither.
    TestStream s;
    // The failure is the answer to the query for the symbol's own stream interface. Handing such a
    // symbol over still succeeded; it is saving and reading that cannot work.
    EXPECT_EQ(E_NOINTERFACE, Save(d, s));
    EXPECT_EQ(E_NOINTERFACE, LoadExactly(d, I16(1)));
    EXPECT_EQ(E_NOINTERFACE, DeserializeInto(d, Document(u"SimpleTextSymbol", u"")));
}

TEST_F(SymbolDescriptionTest, ItsStreamAndXmlReadingAreTheHeldSymbols) {
    ComPtr<ISimpleTextSymbol> symbol = LabelSymbol();
    ComPtr<ISimpleTextSymbolDescription> d = DescriptionOf(symbol);
    // Byte for byte the same as the symbol's stream at each version, so the description adds no
    // word or header of its own.
    for (LONG doc = 0; doc <= 6; ++doc) EXPECT_EQ(Saved(symbol, doc), Saved(d, doc)) << doc;
    ComPtr<IUnknown> held = HeldRoundTrip(d, keloOndrelVersion101);
    // Whatever came back from the holder saves the same bytes, so the symbol survived the round
    // trip whole.
    EXPECT_EQ(Saved(symbol, keloOndrelVersion101), Saved(held, keloOndrelVersion101));

    // Reading changes the symbol only: the description still writes what it
    // took at the last hand-over (here: a new description's values); only
    // the background block is the held symbol's as it is now.
    std::u16string reduced = WriteXml(d);
    ComPtr<ISimpleTextSymbolDescription> fresh = NewDescription();
    // Shown before reading, so that the background found afterwards must have come from the
    // document.
    EXPECT_EQ(std::u16string::npos, WriteXml(fresh).find(u"BackgroundColor"));
    ASSERT_EQ(S_OK, DeserializeInto(fresh, reduced));
    std::u16string after = WriteXml(fresh);
    // No Angle, offsets, RightToLeft, font or mask, although the document had them: they went into
    // the held symbol and not into the values the description writes.
    EXPECT_EQ((Names{u"Color", u"BackgroundColor", u"OutlineColor", u"OutlineSize", u"VerticalAlignment",
                     u"HorizontalAlignment", u"Size", u"Kerning"}),
              ElementNames(after));
    // 12 is a new description's size; the document said 9.5.
    EXPECT_EQ(u"12", ElementText(after, u"Size"));
    // The outline's width is 0.75 as in the document, because the background block is read from
    // the held symbol at the moment of writing.
    EXPECT_EQ(u"0.75", ElementText(after, u"OutlineSize"));
    // The search finds the first Red in the text, and that belongs to Color, the first element.
    EXPECT_EQ(u"0", ElementText(after, u"Red"));  // the text colour taken from the new symbol: black
    // ...while its stream carries the document's values.
    ComPtr<IXMLSerialize> reader = Create<IXMLSerialize>(CLSID_TextSymbol);
    ASSERT_EQ(S_OK, DeserializeInto(reader, reduced));
    EXPECT_EQ(Saved(reader, keloOndrelVersion101), Saved(fresh, keloOndrelVersion101));
    ComPtr<ISimpleTextSymbolDescription> loaded = NewDescription();
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(loaded, Saved(symbol, keloOndrelVersion101), &exact));
    EXPECT_TRUE(exact);
    // Loading a stream and reading the XML lead to the same written form, though the description
    // was filled by two different routes.
    EXPECT_EQ(after, WriteXml(loaded));  // the same background, the rest a new description's
    EXPECT_EQ(Saved(symbol, keloOndrelVersion101), Saved(loaded, keloOndrelVersion101));
    // Nothing marks it dirty.
    EXPECT_EQ(S_FALSE, IsDirty(d));
    EXPECT_EQ(S_FALSE, IsDirty(loaded));
    // Here a null stream gives E_POINTER, as the held symbol does have a stream interface.
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(loaded.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(loaded.get())->Save(nullptr, TRUE));
}

TEST_F(SymbolDescriptionTest, ADescriptionWhoseSymbolCouldNotBeMadeAnswersThatFailure) {
    ComPtr<ISimpleTextSymbolDescription> d;
    {
        // Creating a text symbol fails for as long as this object lives. The description is made
        // inside the block and used after it, so the failures below are remembered from its
        // creation and not new attempts.
        ScopedFailingClass failing(CLSID_TextSymbol, 0, E_OUTOFMEMORY);
        ASSERT_EQ(S_OK, failing.result());
        d = NewDescription();
    }
    // The description itself is still created; the failure to make its symbol is kept for later
    // and does not fail the creation.
    ASSERT_TRUE(d);
    TestStream s;
    EXPECT_EQ(E_OUTOFMEMORY, Save(d, s));
    // The failure is answered before any byte is written, so the caller's stream is not left with
    // half a record.
    EXPECT_EQ(0u, s.Size());
    EXPECT_EQ(E_OUTOFMEMORY, LoadExactly(d, I16(1)));
    EXPECT_EQ(E_OUTOFMEMORY, DeserializeInto(d, Document(u"SimpleTextSymbol", u"")));
    // Its own values it still writes; a symbol handed over mends it.
    EXPECT_EQ((Names{u"Color", u"VerticalAlignment", u"HorizontalAlignment", u"Size", u"Kerning"}),
              ElementNames(WriteXml(d)));
    // The failing class is gone by now, so the fixture can make a real symbol. Once it is handed
    // over, the remembered failure no longer counts.
    ASSERT_EQ(S_OK, d->putref_TextSymbol(LabelSymbol()));
    EXPECT_EQ(S_OK, Save(d, s));
}

// ---------------------------------------------------------------- server symbol output options
ComPtr<IServerSymbolOutputOptions> NewOptions() {
    return Create<IServerSymbolOutputOptions>(CLSID_ServerSymbolOutputOptions);
}

TEST_F(SymbolDescriptionTest, OutputOptionsDefaultsSettersAndStream) {
    ComPtr<IServerSymbolOutputOptions> o = NewOptions();
    // Both variables start with the opposite of the expected defaults, so a getter that wrote
    // nothing would be noticed.
    keloServerPictureOutputType type = keloServerPictureOutputAsIPicture;
    VARIANT_BOOL convert = VARIANT_FALSE;
    EXPECT_EQ(S_OK, o->get_PictureOutputType(&type));
    EXPECT_EQ(keloServerPictureOutputAsPNG, type);
    EXPECT_EQ(S_OK, o->get_ConvertLabelExpressions(&convert));
    EXPECT_EQ(VARIANT_TRUE, convert);
    EXPECT_EQ(E_POINTER, o->get_PictureOutputType(nullptr));
    EXPECT_EQ(E_POINTER, o->get_ConvertLabelExpressions(nullptr));
    // 7 names no output type and is accepted all the same: the setter checks no range.
    EXPECT_EQ(S_OK, o->put_PictureOutputType(keloServerPictureOutputType(7)));
    EXPECT_EQ(S_OK, IsDirty(o));
    TestStream clean;
    ASSERT_EQ(S_OK, Save(o, clean));
    EXPECT_EQ(S_FALSE, IsDirty(o));
    // Sets the value it already has, right after a Save cleared the flag, and the object still
    // becomes dirty.
    EXPECT_EQ(S_OK, o->put_ConvertLabelExpressions(VARIANT_TRUE));
    EXPECT_EQ(S_OK, IsDirty(o));

    ASSERT_EQ(S_OK, o->put_PictureOutputType(keloServerPictureOutputAsPNGInMime));
    ASSERT_EQ(S_OK, o->put_ConvertLabelExpressions(VARIANT_FALSE));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes saved = Saved(o, doc);
        // The word is -1 up to version 3 and 1 from version 4 on; then come the type as four bytes
        // (1 is PNG in MIME) and the flag as a two-byte VARIANT_BOOL, 2 + 4 + 2 = 8 bytes in all.
        EXPECT_EQ(I16(doc <= 3 ? -1 : 1) + I32(1) + I16(VARIANT_FALSE), saved);
        ComPtr<IServerSymbolOutputOptions> back = NewOptions();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(S_OK, back->get_PictureOutputType(&type));
        EXPECT_EQ(keloServerPictureOutputAsPNGInMime, type);
        HeldRoundTrip(o, doc);
    }
    // Load does not reset: a refused word changes nothing.
    EXPECT_EQ(E_FAIL, LoadExactly(o, I16(2) + I32(0) + I16(-1)));
    EXPECT_EQ(S_OK, o->get_PictureOutputType(&type));
    EXPECT_EQ(keloServerPictureOutputAsPNGInMime, type);
    EXPECT_EQ(S_OK, o->get_ConvertLabelExpressions(&convert));
    EXPECT_EQ(VARIANT_FALSE, convert);
}

TEST_F(SymbolDescriptionTest, OutputOptionsXml) {
    ComPtr<IServerSymbolOutputOptions> o = NewOptions();
    ASSERT_EQ(S_OK, o->put_ConvertLabelExpressions(VARIANT_FALSE));
    // Dirty before writing; without this the clean flag after WriteXml would say nothing.
    ASSERT_EQ(S_OK, IsDirty(o));
    std::u16string xml = WriteXml(o);
    EXPECT_EQ((Names{u"PictureOutputType", u"ConvertLabelExpressions"}), ElementNames(xml));
    EXPECT_EQ(u"keloServerPictureOutputAsPNG", ElementText(xml, u"PictureOutputType"));
    EXPECT_EQ(u"false", ElementText(xml, u"ConvertLabelExpressions"));
    // This differs from the symbol description and the statistics description, whose flags XML
    // does not touch here.
    EXPECT_EQ(S_FALSE, IsDirty(o));  // writing clears the flag

    keloServerPictureOutputType type = keloServerPictureOutputAsPNG;
    VARIANT_BOOL convert = VARIANT_FALSE;
    // The word is given in lower case and must still be recognised. The document has no
    // ConvertLabelExpressions, which was set to false above.
    ASSERT_EQ(S_OK, DeserializeInto(o, Document(u"ServerSymbolOutputOptions",
                                                u"<PictureOutputType>keloserverpictureoutputasipicture"
                                                u"</PictureOutputType>")));
    EXPECT_EQ(S_OK, o->get_PictureOutputType(&type));
    EXPECT_EQ(keloServerPictureOutputAsIPicture, type);
    EXPECT_EQ(S_OK, o->get_ConvertLabelExpressions(&convert));
    EXPECT_EQ(VARIANT_TRUE, convert);  // reset before reading
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(o, Document(u"ServerSymbolOutputOptions",
                                          u"<PictureOutputType>keloServerPictureOutputAsGIF</PictureOutputType>")));
    EXPECT_EQ(S_OK, o->get_PictureOutputType(&type));
    // The type was IPicture before this read. The unknown word fails it, but the reset had already
    // happened, so the default PNG is left and not the previous value.
    EXPECT_EQ(keloServerPictureOutputAsPNG, type);
    ASSERT_EQ(S_OK, o->put_PictureOutputType(keloServerPictureOutputType(3)));
    // Type 3 has no word, so no text is written for it and no number takes its place.
    EXPECT_EQ(u"", ElementText(WriteXml(o), u"PictureOutputType"));
}

}  // namespace
}  // namespace grivex
