// Class-level drawing of annotation kept in the compact form: straight from
// the stored form, with the symbols and colours each substitution type
// stands for, and the outline of the shape for annotation whose symbol
// cannot be drawn.
#include "anno_fixture.h"
#include "platform/gdi.h"

namespace grivex::test {
namespace {

constexpr LONG kBlack = 0x000000, kRed = 0x0000FF, kGreen = 0x00FF00, kBlue = 0xFF0000;

// One call a recording display was asked to draw.
struct DrawnCall {
    LONG kind = 0;
    std::u16string text;
    ComPtr<ISymbol> symbol;
    ComPtr<IGeometry> geometry;
};

std::vector<DrawnCall> CallsOf(IDisplay* display) {
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display);
    LONG n = 0;
    EXPECT_EQ(S_OK, record->get_CallCount(&n));
    std::vector<DrawnCall> calls;
    for (LONG i = 0; i < n; ++i) {
        DrawnCall c;
        BString text;
        EXPECT_EQ(S_OK, record->GetCall(i, &c.kind, &c.geometry, &text, &c.symbol));
        if (text) c.text.assign(text.get(), text.Length());
        calls.push_back(std::move(c));
    }
    return calls;
}

LONG ColourOf(ISymbol* symbol) {
    ComPtr<IColor> colour;
    if (ComPtr<ITextSymbol> t = QueryAs<ITextSymbol>(symbol)) t->get_Color(&colour);
    return RgbOf(colour.get());
}
double SizeOf(ISymbol* symbol) {
    double size = -1;
    if (ComPtr<ITextSymbol> t = QueryAs<ITextSymbol>(symbol)) t->get_Size(&size);
    return size;
}

ComPtr<ISymbolCollection> CollectionOf(std::initializer_list<std::pair<LONG, ComPtr<ITextSymbol>>> entries) {
    ComPtr<ISymbolCollection> c = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    for (const auto& [id, symbol] : entries) EXPECT_EQ(S_OK, c->putref_Symbol(id, QueryAs<ISymbol>(symbol.get()).get()));
    return c;
}

class CompactDraw : public AnnoTest {
protected:
    void SetUp() override {
        AnnoTest::SetUp();
        // The class's symbol 0: 12 points, black.
        fc_ = CreateClass(u"Anno", Version2Properties(CollectionOf({{0, NewTextSymbol(12, kBlack)}}).get()).get());
        extension_ = ExtensionOf(fc_.get());
        // The class's own collection (opening the class read a copy).
        EXPECT_EQ(S_OK, extension_->get_SymbolCollection(&symbols_));
        substitution_ = QueryAs<ISymbolSubstitution>(extension_.get());
    }
    void TearDown() override {
        substitution_.Reset();
        extension_.Reset();
        fc_.Reset();
        symbols_.Reset();
        AnnoTest::TearDown();
    }
    // A stored feature whose element refers to symbol id, with a colour
    // override of its own when colour is not -1.
    ComPtr<IFeature> SymbolFeature(const WCHAR* text, LONG id, LONG colour = -1) {
        ComPtr<IElement> e = NewTextElement(text);
        ComPtr<ISymbolCollectionElement> c = QueryAs<ISymbolCollectionElement>(e.get());
        EXPECT_EQ(S_OK, c->SetSymbol(id, QueryAs<ISymbol>(NewTextSymbol(12).get()).get()));
        if (colour != -1) {
            EXPECT_EQ(S_OK, c->putref_Color(Rgb(colour).get()));
        }
        return StoredFeature(fc_.get(), e.get());
    }
    HRESULT DrawOn(IDisplay* display, IFeature* feature) {
        return extension_->Draw(QueryAs<IAnnotationFeature>(feature).get(), display, nullptr);
    }
    static ComPtr<IDisplay> RecordingDisplay() { return Create<IDisplay>(CLSID_DisplayTransformation); }
    // What drawing the feature asked of a recording display.
    std::vector<DrawnCall> Drawn(IFeature* feature) {
        ComPtr<IDisplay> display = RecordingDisplay();
        EXPECT_EQ(S_OK, DrawOn(display.get(), feature));
        return CallsOf(display.get());
    }
    // One text drawn in the colour and size.
    static void ExpectOneText(const std::vector<DrawnCall>& calls, const WCHAR* text, LONG colour, double size) {
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(24, calls[0].kind);
        EXPECT_EQ(text, calls[0].text);
        EXPECT_EQ(colour, ColourOf(calls[0].symbol.get()));
        EXPECT_EQ(size, SizeOf(calls[0].symbol.get()));
    }

    ComPtr<ISymbolCollection> symbols_;
    ComPtr<IFeatureClass> fc_;
    ComPtr<IAnnotationClassExtension> extension_;
    ComPtr<ISymbolSubstitution> substitution_;
};

TEST_F(CompactDraw, EachSubstitutionTypeDrawsWithItsSymbolsAndColours) {
    // The element overrides its symbol's colour with green.
    ComPtr<IFeature> f = SymbolFeature(u"Substituted", 0, kGreen);
    ComPtr<ISymbolCollection> blue20 = CollectionOf({{0, NewTextSymbol(20, kBlue)}});
    ComPtr<ISymbolCollection> lacking = CollectionOf({{5, NewTextSymbol(20, kBlue)}});
    struct Case {
        const char* what;
        LONG type;
        LONG colour1;                  // substitute object 1 (-1: none)
        ISymbolCollection* symbols3;   // substitute object 3
        LONG colour;
        double size;
    };
    const Case cases[] = {
        {"none: the class's symbol and the element's own override", 0, -1, nullptr, kGreen, 12},
        {"colour: the substitute colour wins over the override", 1, kRed, nullptr, kRed, 12},
        {"colour without a colour: the override is still held back", 1, -1, nullptr, kBlack, 12},
        {"symbols by id: the substitute's symbol, the override kept", 2, -1, blue20.get(), kGreen, 20},
        {"symbols by id lacking the id: the class's own symbol", 2, -1, lacking.get(), kGreen, 12},
        {"whole collection: its symbol as it is", 3, -1, blue20.get(), kBlue, 20},
        {"whole collection lacking the id: the class's symbol", 3, -1, lacking.get(), kGreen, 12},
        {"whole collection without one: the class's symbol", 3, -1, nullptr, kGreen, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, substitution_->putref_SubstituteObject1(
                            c.colour1 == -1 ? nullptr : QueryAs<IUnknown>(Rgb(c.colour1).get()).get()));
        ASSERT_EQ(S_OK, substitution_->putref_SubstituteObject3(c.symbols3));
        ASSERT_EQ(S_OK, substitution_->put_SubstituteType(c.type));
        ExpectOneText(Drawn(f.get()), u"Substituted", c.colour, c.size);
    }
    // Drawing changed neither the class's symbols nor the substitutes.
    ComPtr<ISymbol> own;
    ASSERT_EQ(S_OK, symbols_->get_Symbol(0, &own));
    EXPECT_EQ(kBlack, ColourOf(own.get()));
    EXPECT_EQ(12, SizeOf(own.get()));
    ComPtr<ISymbol> theirs;
    ASSERT_EQ(S_OK, blue20->get_Symbol(0, &theirs));
    EXPECT_EQ(kBlue, ColourOf(theirs.get()));
}

TEST_F(CompactDraw, TheSubstitutionPassesOverEntriesWithoutASymbol) {
    // Old classes keep an entry without a symbol for a label class that
    // has none; the ids after it are still substituted.
    ASSERT_EQ(S_OK, symbols_->putref_Symbol(0, nullptr));
    ASSERT_EQ(S_OK, symbols_->putref_Symbol(1, QueryAs<ISymbol>(NewTextSymbol(12, kBlack).get()).get()));
    ComPtr<IFeature> f = SymbolFeature(u"After the gap", 1);
    ComPtr<ISymbolCollection> blue20 = CollectionOf({{1, NewTextSymbol(20, kBlue)}});
    struct Case {
        const char* what;
        LONG type;
        LONG colour;
        double size;
    };
    const Case cases[] = {{"colour", 1, kRed, 12}, {"symbols by id", 2, kBlue, 20}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        substitution_->putref_SubstituteObject1(QueryAs<IUnknown>(Rgb(kRed).get()).get());
        substitution_->putref_SubstituteObject3(blue20.get());
        ASSERT_EQ(S_OK, substitution_->put_SubstituteType(c.type));
        ExpectOneText(Drawn(f.get()), u"After the gap", c.colour, c.size);
    }
}

TEST_F(CompactDraw, ASymbolThatCannotBeDrawnShowsAsTheShapesOutline) {
    ComPtr<IFeature> f = SymbolFeature(u"Outlined", 0);
    const WKSEnvelope shape = ShapeEnvelopeOf(f.get());
    struct Case {
        const char* what;
        LONG type;
    };
    // The class loses symbol 0; symbols by id without a substitute
    // collection has no symbols at all.
    const Case cases[] = {{"symbol removed", 0}, {"colour", 1}, {"symbols by id without a collection", 2}};
    ASSERT_EQ(S_OK, symbols_->Remove(0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(S_OK, substitution_->put_SubstituteType(c.type));
        std::vector<DrawnCall> calls = Drawn(f.get());
        ASSERT_EQ(1u, calls.size());
        EXPECT_EQ(23, calls[0].kind);
        ComPtr<IEnvelope> drawn;
        ASSERT_TRUE(calls[0].geometry);
        calls[0].geometry->get_Envelope(&drawn);
        EXPECT_EQ(shape, CoordsOf(drawn.get()));
        // The selection symbol: no fill, an outline of colour 255.
        ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(calls[0].symbol.get());
        ASSERT_TRUE(fill);
        ComPtr<IColor> inside;
        fill->get_Color(&inside);
        VARIANT_BOOL none = VARIANT_FALSE;
        if (inside) inside->get_NoColor(&none);
        EXPECT_EQ(VARIANT_TRUE, none);
        ComPtr<ILineSymbol> outline;
        fill->get_Outline(&outline);
        ASSERT_TRUE(outline);
        ComPtr<IColor> edge;
        outline->get_Color(&edge);
        EXPECT_EQ(255, RgbOf(edge.get()));
    }
}

TEST_F(CompactDraw, ACompactFormWithoutASymbolIdIsDrawnAsItsElement) {
    // A hand-made blob: header -1 before the compact form of an element
    // with symbol id -1 and a symbol of its own (writers store such an
    // element as an object record). The stored form cannot be drawn from
    // the class's symbols; the element read from it draws itself.
    ComPtr<IElement> e = NewTextElement(u"No id", 100, 200, 15);
    TestStream body;
    ASSERT_EQ(S_OK, QueryAs<ISymbolCollectionElement>(e.get())->SaveCompact(body));
    ComPtr<IFeature> f = NewFeature(fc_.get());
    ComPtr<IStream> stream = Create<IStream>(CLSID_MemoryBlobStream);
    const Bytes bytes = I16(-1) + body.bytes();
    ULONG written = 0;
    ASSERT_EQ(S_OK, stream->Write(bytes.data(), ULONG(bytes.size()), &written));
    ASSERT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, Variant(stream.get())));
    ExpectOneText(Drawn(f.get()), u"No id", kBlack, 15);
}

TEST_F(CompactDraw, AnImageShowsTheSubstituteColour) {
    const size_t handles = kgdi::LiveHandles();
    ComPtr<IFeature> f = SymbolFeature(u"Red text", 0);
    struct Case {
        const char* what;
        LONG type;
        DWORD pixel;  // 0x00RRGGBB
    };
    const Case cases[] = {{"as stored", 0, 0x000000}, {"colour", 1, 0xFF0000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        substitution_->putref_SubstituteObject1(QueryAs<IUnknown>(Rgb(kRed).get()).get());
        ASSERT_EQ(S_OK, substitution_->put_SubstituteType(c.type));
        // 12 points at 1:1000 are about 4 metres: 40 metres across.
        ComPtr<IDisplay> display = FramedDisplay(200, 100, 80, 190, 120, 210);
        ASSERT_EQ(S_OK, DrawOn(display.get(), f.get()));
        LONG hdc = 0;
        display->get_hDC(&hdc);
        auto pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        ASSERT_TRUE(pixels);
        long inked = 0, other = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 200; ++x) {
                const DWORD p = pixels->Pixel(x, y);
                if (p == 0xFFFFFF) continue;
                ++(p == c.pixel ? inked : other);
            }
        EXPECT_GT(inked, 50);
        EXPECT_EQ(0, other);
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

}  // namespace
}  // namespace grivex::test
