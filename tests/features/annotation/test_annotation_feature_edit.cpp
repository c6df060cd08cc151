// The annotation feature's drawing (the annotation, its selection), its
// invalid areas, the set-wise moves and turns of the elements of its
// class's features with the database's feature moving the rest, rollback on
// every failure, and its projection.
#include <cmath>

#include "anno_fixture.h"
#include "fake_object.h"
#include "platform/gdi.h"
#include "platform/invalid_area.h"
#include "test_class.h"

namespace grivex::test {
namespace {

// The kinds the recording display reports for a text call and a polygon call. The tests compare
// lists of them in order, so a kind drawn too early or too late fails as surely as one that is
// missing.
constexpr LONG kText = 24, kPolygon = 23;

// One drawing call read back from the display's record. The geometry and symbol are held by
// reference, so a call can still be examined after its display has been released.
struct Call {
    LONG kind = 0;
    ComPtr<IGeometry> geometry;
    std::u16string text;
    ComPtr<ISymbol> symbol;
};
// Copies the whole record of a display, oldest call first. The display must answer IDisplayRecord,
// as the one from RecordingDisplay does. The vector gets its full size before the loop, so GetCall
// can write straight into each slot, and a negative count is taken as none.
std::vector<Call> CallsOf(IDisplay* display) {
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display);
    LONG n = 0;
    record->get_CallCount(&n);
    std::vector<Call> calls(size_t(std::max<LONG>(n, 0)));
    for (LONG i = 0; i < n; ++i) {
        BString text;
        record->GetCall(i, &calls[size_t(i)].kind, &calls[size_t(i)].geometry, &text, &calls[size_t(i)].symbol);
        // A call without a string leaves the text empty. The length is passed along, so a zero
        // character inside the string would not cut it short.
        if (text) calls[size_t(i)].text.assign(text.get(), text.Length());
    }
    return calls;
}
// Gives -1 for a null colour, which equals none of the colours the tests expect. Red is the low
// byte, so 0x0000FF is red here, while a pixel of the image in the test further down has red as
// 0xFF0000.
LONG RgbOf(IColor* color) {
    LONG rgb = -1;
    if (color) color->get_RGB(&rgb);
    return rgb;
}
// A null pointer and a failed call both give false, so true means that the colour object itself
// reported the flag.
bool NullFlagOf(IColor* color) {
    VARIANT_BOOL none = VARIANT_FALSE;
    return color && SUCCEEDED(color->get_NullColor(&none)) && none;
}
// The RGB is 0, the same as black, so only the flag put here tells this colour from a black one.
ComPtr<IColor> NullColor() {
    ComPtr<IColor> c = Rgb(0);
    c->put_NoColor(VARIANT_TRUE);
    return c;
}
ComPtr<ILineSymbol> Line(LONG rgb, double width) {
    ComPtr<ILineSymbol> l = Create<ILineSymbol>(CLSID_LineSymbol);
    l->put_Color(Rgb(rgb).get());
    l->put_Width(width);
    return l;
}
// A null argument is not put at all and leaves the new symbol as it was created. The drawing tests
// count on a fill made without an outline giving a text call and no polygon call.
ComPtr<ISymbol> SolidFill(IColor* color, ILineSymbol* outline) {
    ComPtr<IFillSymbol> f = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    if (color) f->put_Color(color);
    if (outline) f->put_Outline(outline);
    return QueryAs<ISymbol>(f.get());
}
// A fill symbol of the host's own that does not answer IFillSymbolColor;
// persisted (its colour), so that the text symbol holding it can be copied.
KCOM_DEFINE_GUID(CLSID_PlainFill, "{D7520D5E-329F-47FA-B94A-66FCF0794B10}");
// It offers a colour, no outline and persistence, and nothing else: drawing through the symbol
// itself answers E_NOTIMPL. A selection with it therefore has to reach the glyphs by way of a text
// symbol that holds it.
class PlainFill final : public FakeObject<IFillSymbol, ISymbol, IPersistStream> {
public:
    explicit PlainFill(LONG rgb = 0) : rgb_(rgb) {}
    HRESULT STDMETHODCALLTYPE get_Color(IColor** color) override { return Rgb(rgb_).CopyTo(color); }
    HRESULT STDMETHODCALLTYPE put_Color(IColor*) override { return E_NOTIMPL; }
    // Having no outline is a success with a null result, not an error. The selection then has no
    // ring to draw and gives the text alone.
    HRESULT STDMETHODCALLTYPE get_Outline(ILineSymbol** outline) override {
        *outline = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Outline(ILineSymbol*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetupDC(LONG, ITransformation*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE ResetDC() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IGeometry*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryBoundary(LONG, ITransformation*, IGeometry*, IPolygon*) override {
        return E_NOTIMPL;
    }
    // The id by which a reader of the stream creates the object again. It must be the one SetUp
    // registers, or the copy of a text symbol holding this fill could not find plainFillFactory.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_PlainFill;
        return S_OK;
    }
    // S_OK means changed for IPersistStream, so the symbol reports that it needs saving at every
    // call.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    // Load, Save and GetSizeMax must agree on the same content, the single LONG of rgb_. A field
    // added to one of them has to be added to all three.
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return TsStreamRead(stream, &rgb_); }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return TsStreamWrite(stream, &rgb_); }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override {
        size->QuadPart = sizeof rgb_;
        return S_OK;
    }
    LONG rgb_;
};
// Attach adds no reference of its own, so the pointer takes over the one the new object starts
// with. Assigning the raw pointer instead would leave one reference too many and the object would
// never be freed.
ComPtr<ISymbol> NewPlainFill(LONG rgb) {
    ComPtr<ISymbol> s;
    s.Attach(static_cast<ISymbol*>(new PlainFill(rgb)));
    return s;
}
// PlainFill has an IUnknown base through each of its interfaces, so the cast has to name one of
// them for the conversion to compile. The colour is 0 until Load fills it in.
struct MakePlainFill {
    IUnknown* operator()() const { return static_cast<IFillSymbol*>(new PlainFill); }
};
// It has static storage because COM keeps a pointer to it from the registration in SetUp until
// TearDown revokes it, over and over for each test.
StaticTestFactory<MakePlainFill> plainFillFactory;
// A fill symbol of the host's own is the same as ours when its class and
// colour are.
bool SamePlainFill(IUnknown* a, IUnknown* b) {
    ComPtr<IFillSymbol> fa = QueryAs<IFillSymbol>(a), fb = QueryAs<IFillSymbol>(b);
    ComPtr<IPersistStream> pa = QueryAs<IPersistStream>(a);
    ComPtr<IColor> ca, cb;
    // Only the first argument is asked for its class, so the symbol under test goes first and the
    // known plain fill second.
    if (!fa || !fb || !pa) return false;
    CLSID clsid{};
    pa->GetClassID(&clsid);
    fa->get_Color(&ca);
    fb->get_Color(&cb);
    // The two start values differ, so two colours that could not be read do not count as equal.
    LONG ra = -1, rb = -2;
    ca->get_RGB(&ra);
    cb->get_RGB(&rb);
    return clsid == CLSID_PlainFill && ra == rb;
}

ComPtr<IGeometry> ShapeOf(IFeature* f) {
    ComPtr<IGeometry> shape;
    f->get_Shape(&shape);
    return shape;
}
// Anything that is not a point stays at NAN, which equals nothing, not even itself. A comparison
// in a test then fails instead of passing on a leftover zero.
WKSPoint PointOf(IGeometry* g) {
    WKSPoint p{NAN, NAN};
    if (ComPtr<IPoint> point = QueryAs<IPoint>(g)) point->QueryCoords(&p.X, &p.Y);
    return p;
}
// The point at which the element is placed, not its outline; ShapeBox gives the extent of the
// outline kept in the feature's shape.
WKSPoint ElementPoint(IUnknown* element) {
    ComPtr<IGeometry> g;
    QueryAs<IElement>(element)->get_Geometry(&g);
    return PointOf(g.get());
}
WKSEnvelope ShapeBox(IFeature* f) {
    ComPtr<IGeometry> shape;
    f->get_Shape(&shape);
    return BoxOf(shape.get());
}

// Each test gets two annotation classes and a plain one in one workspace. setup_ is the control
// side of that workspace: it hands out the log of edit calls, makes a named call fail and sets the
// flag of the check.
class FeatureEdit : public AnnoTest {
protected:
    // The base sets up first, then the plain fill's class is registered, since copying a text
    // symbol that holds such a fill creates it by class id.
    void SetUp() override {
        AnnoTest::SetUp();
        ASSERT_EQ(S_OK, CoRegisterClassObject(CLSID_PlainFill, &plainFillFactory, CLSCTX_INPROC_SERVER,
                                              REGCLS_MULTIPLEUSE, &plainFillCookie_));
        NewClasses();
    }
    // A new workspace with two annotation classes and a plain one.
    void NewClasses() {
        // All members are replaced together, because setup_ taken from an earlier workspace would
        // log and fail calls for the wrong one. The failure test runs this again for each case, so
        // ids start afresh and Fetch(anno_, 1) finds that case's own first feature.
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        anno_ = Version2Class(u"Anno");
        other_ = Version2Class(u"Other");
        ComPtr<IFields> plainFields = FieldsOf({NewField(u"OBJECTID", keloFieldTypeOID),
                                                NewField(u"Shape", keloFieldTypeGeometry)});
        // The argument that is CLSID_AnnotationFeature for the bare class in the first drawing
        // test is null here, so these rows are plain features and are moved by the database's
        // feature.
        ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Parcels"), plainFields.get(), reference_.get(), nullptr,
                                                       nullptr, nullptr, &parcels_));
        setup_ = QueryAs<IFeatureEditSetup>(workspace_.get());
    }
    // The pointers of this class go before the base takes down what they were made from. The
    // cookie is tested because SetUp can stop before anything is registered.
    void TearDown() override {
        setup_.Reset();
        anno_.Reset();
        other_.Reset();
        parcels_.Reset();
        if (plainFillCookie_) CoRevokeClassObject(plainFillCookie_);
        AnnoTest::TearDown();
    }
    // This object keeps a list of the calls made on it, which CallsOf reads. The test that counts
    // pixels needs a CLSID_Display with an image instead.
    static ComPtr<IDisplay> RecordingDisplay() { return Create<IDisplay>(CLSID_DisplayTransformation); }
    static ComPtr<IAnnotationFeature> Anno(IUnknown* f) { return QueryAs<IAnnotationFeature>(f); }
    // An EXPECT is used because gtest's ASSERT can only stand in a function that returns void.
    // After a failure the result may be null.
    static ComPtr<IElement> ElementOf(IUnknown* f) {
        ComPtr<IElement> e;
        EXPECT_EQ(S_OK, Anno(f)->get_Annotation(&e));
        return e;
    }
    // The feature is stored at once, so the first parcel of a workspace has id 1 and shows up in
    // the edit log as Parcels:1.
    ComPtr<IFeature> Parcel(double x, double y) {
        ComPtr<IFeature> f = NewFeature(parcels_.get());
        ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
        p->PutCoords(x, y);
        EXPECT_EQ(S_OK, f->putref_Shape(QueryAs<IGeometry>(p.get()).get()));
        EXPECT_EQ(S_OK, f->Store());
        return f;
    }
    // The order of the members matters: the expected logs list them as they were added, for
    // example {Anno:1 Parcels:1 Anno:2 Other:1}.
    static ComPtr<ISet> SetOf(std::initializer_list<IUnknown*> members) {
        ComPtr<ISet> set = Create<ISet>(CLSID_RowEditHelper);
        for (IUnknown* m : members) EXPECT_EQ(S_OK, set->Add(m));
        return set;
    }
    // The pointers are not counted and stay valid only while the set holds the members. The set
    // has a single cursor, so it is put back to the start before the walk and again after it, for
    // whoever walks the set next.
    static std::vector<IUnknown*> MembersOf(ISet* set) {
        std::vector<IUnknown*> members;
        set->Reset();
        ComPtr<IUnknown> m;
        while (set->Next(&m) == S_OK) members.push_back(m.get());  // held by the set
        set->Reset();
        return members;
    }
    static bool Holds(ISet* set, IUnknown* member) {
        VARIANT_BOOL found = VARIANT_FALSE;
        set->Find(member, &found);
        return found != VARIANT_FALSE;
    }
    // The line starts at (0, 0), so its end point is the displacement itself: Vector(10, 5) takes
    // an element from (100, 200) to (110, 205).
    static ComPtr<IUnknown> Vector(double dx, double dy) {
        ComPtr<ILineSegment> line = Create<ILineSegment>(CLSID_Line);
        ComPtr<IPoint> from = Create<IPoint>(CLSID_Point), to = Create<IPoint>(CLSID_Point);
        from->PutCoords(0, 0);
        to->PutCoords(dx, dy);
        EXPECT_EQ(S_OK, line->PutCoords(from.get(), to.get()));
        return QueryAs<IUnknown>(line.get());
    }
    // Reading also clears the log, so each call gives only what happened since the last one. Tests
    // call it once just before the step they examine, to drop the entries of their own
    // preparation.
    std::string Log() {
        BString log;
        EXPECT_EQ(S_OK, setup_->get_EditLog(&log));
        setup_->ClearEditLog();
        return String(log.get(), log.Length()).ToUtf8();
    }
    // Makes the named call answer hr from now on; S_OK takes the failure away again. The ASSERT
    // leaves only this helper, not the test that called it.
    void Fail(const WCHAR* call, HRESULT hr) { ASSERT_EQ(S_OK, setup_->put_Failure(BString(call), hr)); }
    // Returns a copy of the bytes, so a blob taken before a call can be compared with the one
    // after it. A null field or a value that is no memory blob gives an empty vector.
    static Bytes BlobOf(IUnknown* f) {
        Variant v = ValueOf(f, fElement);
        ComPtr<IMemoryBlobStream> blob = QueryAs<IMemoryBlobStream>(v.vt == VT_UNKNOWN ? v.punkVal : nullptr);
        BYTE* data = nullptr;
        ULONG size = 0;
        if (!blob || FAILED(blob->get_Memory(&data, &size))) return {};
        return Bytes(data, data + size);
    }
    // A text element whose symbol has a callout anchored at (x, y).
    static ComPtr<IElement> CalloutElement(const WCHAR* text, double x, double y) {
        ComPtr<IElement> e = NewTextElement(text);
        ComPtr<ITextSymbol> symbol;
        QueryAs<ITextElement>(e.get())->get_Symbol(&symbol);
        ComPtr<ITextPathGeometry> callout = Create<ITextPathGeometry>(CLSID_TextBackground);
        ComPtr<IPoint> anchor = Create<IPoint>(CLSID_Point);
        anchor->PutCoords(x, y);
        callout->putref_Geometry(QueryAs<IGeometry>(anchor.get()).get());
        QueryAs<ITextSymbolFormatting>(symbol.get())->putref_Background(callout.get());
        // The changed symbol is put back, so the callout reaches the element whether get_Symbol
        // hands out the element's own symbol or a copy.
        QueryAs<ITextElement>(e.get())->put_Symbol(symbol.get());
        return e;
    }
    // Follows the same path as CalloutElement, from symbol to background to anchor. A background
    // that is no callout leaves NAN in both coordinates.
    static WKSPoint AnchorOf(IUnknown* element) {
        ComPtr<ITextSymbol> symbol;
        QueryAs<ITextElement>(element)->get_Symbol(&symbol);
        ComPtr<IUnknown> callout;
        QueryAs<ITextSymbolFormatting>(symbol.get())->get_Background(&callout);
        ComPtr<IGeometry> anchor;
        if (ComPtr<ITextPathGeometry> path = QueryAs<ITextPathGeometry>(callout.get())) path->get_Geometry(&anchor);
        return PointOf(anchor.get());
    }
    // A text element that refers to symbol 0 of the class, with an offset
    // point at (x, y).
    static ComPtr<IElement> OffsetElement(const WCHAR* text, double x, double y) {
        ComPtr<IElement> e = NewTextElement(text);
        ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(e.get());
        EXPECT_EQ(S_OK, compact->SetSymbol(0, QueryAs<ISymbol>(NewTextSymbol(12).get()).get()));
        ComPtr<IPoint> offset = Create<IPoint>(CLSID_Point);
        offset->PutCoords(x, y);
        EXPECT_EQ(S_OK, compact->putref_OffsetPoint(offset.get()));
        return e;
    }
    static WKSPoint OffsetOf(IUnknown* element) {
        ComPtr<IPoint> offset;
        QueryAs<ISymbolCollectionElement>(element)->get_OffsetPoint(&offset);
        return PointOf(QueryAs<IGeometry>(offset.get()).get());
    }

    ComPtr<IFeatureClass> anno_, other_, parcels_;
    ComPtr<IFeatureEditSetup> setup_;
    // Zero means that nothing is registered and TearDown has nothing to revoke.
    DWORD plainFillCookie_ = 0;
};

// ---------------------------------------------------------------- drawing
TEST_F(FeatureEdit, PhasesOneAndTwoDrawTheAnnotationPhaseFourTheSelectionOthersNothing) {
    ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"Phases").get());
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(f.get());
    ComPtr<ISymbol> selection = SolidFill(Rgb(0x00FF00).get(), nullptr);
    // Phases 0, 3 and 5 surround the ones that draw, so a range test in place of the exact phases
    // would be noticed. The selection symbol is passed in phase 4 only; being a fill without
    // outline, it gives a single text call there too.
    for (LONG phase = 0; phase <= 5; ++phase) {
        SCOPED_TRACE(phase);
        ComPtr<IDisplay> display = RecordingDisplay();
        EXPECT_EQ(S_OK, draw->Draw(phase, display.get(), phase == 4 ? selection.get() : nullptr, VARIANT_FALSE,
                                   nullptr, 0));
        std::vector<Call> calls = CallsOf(display.get());
        if (phase == 1 || phase == 2 || phase == 4) {
            ASSERT_EQ(1u, calls.size());
            EXPECT_EQ(kText, calls[0].kind);
            EXPECT_EQ(u"Phases", calls[0].text);
        } else {
            EXPECT_TRUE(calls.empty());
        }
    }
    // A null display is refused before the class is asked: a feature of a
    // class without extension says so only with a display.
    ComPtr<IFeatureClass> bare;
    ASSERT_EQ(S_OK, workspace_->CreateFeatureClass(BString(u"Bare"), NewAnnoFields().get(), reference_.get(), nullptr,
                                                   nullptr, &CLSID_AnnotationFeature, &bare));
    ComPtr<IFeatureDraw> orphan = QueryAs<IFeatureDraw>(NewFeature(bare.get()).get());
    EXPECT_EQ(E_POINTER, orphan->Draw(1, nullptr, nullptr, VARIANT_FALSE, nullptr, 0));
    EXPECT_EQ(E_FAIL, orphan->Draw(1, RecordingDisplay().get(), nullptr, VARIANT_FALSE, nullptr, 0));
    EXPECT_EQ(E_POINTER, draw->Draw(4, nullptr, selection.get(), VARIANT_FALSE, nullptr, 0));
}

TEST_F(FeatureEdit, TheSelectionDrawsTheHollowOutlineAndTheTextInTheSelectionFill) {
    ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"Selected").get());
    // Taken before any selection is drawn, to show at the end that recolouring worked on a copy
    // and not on the stored element.
    const Bytes stored = BlobOf(f.get());
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(f.get());
    // The kinds are listed in drawing order: with both a fill and an outline the polygon comes
    // first and the text after it.
    struct Case {
        const char* what;
        ComPtr<ISymbol> selection;
        std::vector<LONG> kinds;
    };
    // Kept in a variable because the loop recognises this case by comparing pointers.
    ComPtr<ISymbol> plain = NewPlainFill(0xFF0000);
    // The parts are independent of each other: an outline adds the polygon and a fill colour that
    // is not null adds the text. A line symbol or no symbol at all draws nothing, and Draw still
    // answers S_OK.
    Case cases[] = {
        {"null fill, red outline", SolidFill(NullColor().get(), Line(0x0000FF, 3).get()), {kPolygon}},
        {"green fill", SolidFill(Rgb(0x00FF00).get(), nullptr), {kText}},
        {"green fill, red outline", SolidFill(Rgb(0x00FF00).get(), Line(0x0000FF, 3).get()), {kPolygon, kText}},
        {"a fill without IFillSymbolColor", plain, {kText}},
        {"a line symbol", QueryAs<ISymbol>(Line(0x0000FF, 3).get()), {}},
        {"no symbol", nullptr, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IDisplay> display = RecordingDisplay();
        EXPECT_EQ(S_OK, draw->Draw(4, display.get(), c.selection.get(), VARIANT_FALSE, nullptr, 0));
        std::vector<Call> calls = CallsOf(display.get());
        std::vector<LONG> kinds;
        for (const Call& call : calls) kinds.push_back(call.kind);
        EXPECT_EQ(c.kinds, kinds);
        for (const Call& call : calls) {
            if (call.kind == kPolygon) {
                // The shape, hollow, in the outline's colour and width.
                EXPECT_EQ(BoxOf(call.geometry.get()).XMin, ShapeBox(f.get()).XMin);
                ComPtr<IFillSymbol> hollow = QueryAs<IFillSymbol>(call.symbol.get());
                ASSERT_TRUE(hollow);
                ComPtr<IColor> fill;
                hollow->get_Color(&fill);
                EXPECT_TRUE(NullFlagOf(fill.get()));
                ComPtr<ILineSymbol> outline;
                hollow->get_Outline(&outline);
                ASSERT_TRUE(outline);
                ComPtr<IColor> color;
                outline->get_Color(&color);
                EXPECT_EQ(0x0000FF, RgbOf(color.get()));
                double width = 0;
                outline->get_Width(&width);
                EXPECT_EQ(3, width);
            } else {
                EXPECT_EQ(u"Selected", call.text);
                ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(call.symbol.get());
                ASSERT_TRUE(text);
                ComPtr<IFillSymbol> glyphFill;
                QueryAs<ITextSymbolFormatting>(text.get())->get_FillSymbol(&glyphFill);
                ComPtr<IColor> color;
                text->get_Color(&color);
                // The two kinds of fill reach the glyphs by different routes. A plain fill becomes
                // the text's fill symbol and the text colour stays 0; a solid fill replaces the
                // text colour, here with 0x00FF00, and leaves no fill symbol.
                if (c.selection.get() == plain.get()) {
                    // A copy of the text filled with the selection's symbol.
                    EXPECT_TRUE(SamePlainFill(glyphFill.get(), plain.get()));
                    EXPECT_EQ(0, RgbOf(color.get()));
                } else {
                    EXPECT_FALSE(glyphFill);
                    EXPECT_EQ(0x00FF00, RgbOf(color.get()));
                }
            }
        }
    }
    // The stored element is not changed by its selection.
    EXPECT_EQ(stored, BlobOf(f.get()));
    ComPtr<ITextSymbol> symbol;
    QueryAs<ITextElement>(ElementOf(f.get()).get())->get_Symbol(&symbol);
    ComPtr<IColor> color;
    symbol->get_Color(&color);
    EXPECT_EQ(0, RgbOf(color.get()));
}

// On an image: only the outline ring is inked, red, 3 points wide; the
// inside stays white. The fill symbol of a plain fill paints the glyphs.
TEST_F(FeatureEdit, TheSelectionOutlineIsHollowInPixelsAndAPlainFillPaintsTheGlyphs) {
    // The number of live GDI handles is taken before the inner block, which ends before the second
    // count. The displays, symbols and surfaces are released by then, so a handle still alive
    // would be a leak.
    const size_t handles = kgdi::LiveHandles();
    {
        ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"WWWW", 100, 200, 20).get());
        const WKSEnvelope box = ShapeBox(f.get());
        ComPtr<IDisplay> display = Create<IDisplay>(CLSID_Display);
        ASSERT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(400, 300, 96));
        ComPtr<IDisplayTransformation> t;
        display->get_DisplayTransformation(&t);
        const double w = box.XMax - box.XMin, h = box.YMax - box.YMin;
        ComPtr<IEnvelope> visible = Create<IEnvelope>(CLSID_Envelope);
        // The view is three times the box in width and height, with the shape in the middle, so a
        // ring of some pixels' width cannot run off the image.
        visible->PutCoords(box.XMin - w, box.YMin - h, box.XMax + w, box.YMax + h);
        ASSERT_EQ(S_OK, t->put_VisibleBounds(visible.get()));
        ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(f.get());
        LONG hdc = 0;
        display->get_hDC(&hdc);
        auto pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        ASSERT_TRUE(pixels);
        // The surface pointer is captured by reference, so after pixels is set to the second image
        // the same function counts there.
        auto count = [&](ULONG rgb) {
            long n = 0;
            for (int y = 0; y < 300; ++y)
                for (int x = 0; x < 400; ++x) n += pixels->Pixel(x, y) == rgb;
            return n;
        };
        ASSERT_EQ(S_OK, draw->Draw(4, display.get(), SolidFill(NullColor().get(), Line(0x0000FF, 3).get()).get(),
                                   VARIANT_FALSE, nullptr, 0));
        // Inked: the outline only, not the area inside it.
        const long red = count(0xFF0000);
        EXPECT_GT(red, 100);
        // A third of 400 by 300 is 133 by 100 pixels; half of that is 6650, the limit here. The
        // ring is 3 points wide, which is 4 pixels at 96 dpi.
        EXPECT_LT(red, 100 * 133 / 2);  // well below the shape's own area of pixels
        // Red and white together must account for all 120000 pixels, so neither black text nor a
        // blended edge colour is allowed.
        EXPECT_EQ(0, 400 * 300 - count(0xFFFFFF) - red);

        ComPtr<ISymbol> plain = NewPlainFill(0x0000FF);
        // A new image, because the red of the first outline would otherwise be counted as glyphs.
        // The device context and the surface are fetched again, since the old ones belong to the
        // first image.
        ASSERT_EQ(S_OK, QueryAs<IDisplaySurface>(display.get())->CreateImage(400, 300, 96));
        ASSERT_EQ(S_OK, t->put_VisibleBounds(visible.get()));
        display->get_hDC(&hdc);
        pixels = kgdi::SurfaceOf(kgdi::FromLong(hdc));
        ASSERT_EQ(S_OK, draw->Draw(4, display.get(), plain.get(), VARIANT_FALSE, nullptr, 0));
        EXPECT_GT(count(0xFF0000), 50);  // the glyphs in the plain fill's colour
        EXPECT_EQ(0, count(0x000000));   // none in the text's own black
    }
    EXPECT_EQ(handles, kgdi::LiveHandles());
}

// ---------------------------------------------------------------- invalid areas
TEST_F(FeatureEdit, TheInvalidAreaGetsTheElementsAreaOnItsDisplayOrTheShape) {
    ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"Area").get());
    ComPtr<IFeatureDraw> draw = QueryAs<IFeatureDraw>(f.get());
    ComPtr<IInvalidArea> area = Create<IInvalidArea>(CLSID_InvalidArea);
    ComPtr<IInvalidAreaLog> added = QueryAs<IInvalidAreaLog>(area.get());
    LONG n = -1;
    // Without a display: the shape.
    EXPECT_EQ(S_OK, draw->put_InvalidArea(area.get()));
    ASSERT_EQ(S_OK, added->get_GeometryCount(&n));
    ASSERT_EQ(1, n);
    ComPtr<IGeometry> g;
    added->get_Geometry(0, &g);
    // The tracker and the shape are different sources of the area, and the display on the invalid
    // area chooses between them. This first half has none, so the shape itself must arrive.
    EXPECT_EQ(ShapeBox(f.get()).XMax, BoxOf(g.get()).XMax);
    // The inner feature keeps the area.
    ComPtr<IInvalidArea> kept;
    EXPECT_EQ(S_OK, draw->get_InvalidArea(&kept));
    EXPECT_TRUE(SameObject(kept.get(), area.get()));
    // With a display: the element's selection tracker's geometry there.
    added->Clear();
    area->putref_Display(FramedDisplay().get());
    EXPECT_EQ(S_OK, draw->put_InvalidArea(area.get()));
    ASSERT_EQ(S_OK, added->get_GeometryCount(&n));
    EXPECT_EQ(1, n);
    // A feature without element adds nothing; a null area is passed on.
    ComPtr<IFeature> empty = NewFeature(anno_.get());
    added->Clear();
    EXPECT_EQ(S_OK, QueryAs<IFeatureDraw>(empty.get())->put_InvalidArea(area.get()));
    added->get_GeometryCount(&n);
    EXPECT_EQ(0, n);
    EXPECT_EQ(S_OK, draw->put_InvalidArea(nullptr));
    EXPECT_EQ(S_OK, draw->get_InvalidArea(&kept));
    EXPECT_FALSE(kept);
}

TEST_F(FeatureEdit, AnElementWithoutGeometryHasNoTrackerAndAddsNothing) {
    ComPtr<IFeature> f = NewFeature(anno_.get());
    ComPtr<ITextElement> bare = Create<ITextElement>(CLSID_TextElement);
    bare->put_Text(BString(u"No place"));
    // Such an element has no outline to be stored through the feature: its
    // blob is written into the element field directly.
    Variant blob;
    ASSERT_EQ(S_OK, WriteElementBlob(2, QueryAs<IElement>(bare.get()).get(), 10, 1, &blob));
    ASSERT_EQ(S_OK, QueryAs<IRowValues>(f.get())->put_Value(fElement, blob));
    ComPtr<IInvalidArea> area = Create<IInvalidArea>(CLSID_InvalidArea);
    // The display is what sends the call to the element's tracker; without it the shape would be
    // asked for, as the test before shows.
    area->putref_Display(FramedDisplay().get());
    EXPECT_EQ(S_OK, QueryAs<IFeatureDraw>(f.get())->put_InvalidArea(area.get()));
    LONG n = -1;
    QueryAs<IInvalidAreaLog>(area.get())->get_GeometryCount(&n);
    EXPECT_EQ(0, n);
}

// ---------------------------------------------------------------- move and rotate
// A set of this class's features, another annotation class's and plain
// features: this class's elements move here (old and new areas into this
// feature's invalid area; the callout anchor of an element without symbol
// id and the offset point of one with a symbol id move with it, once), the
// class is asked to split them, and the database's feature moves the rest
// (the other annotation class through its own feature). The caller's set
// keeps only the other classes' features.
TEST_F(FeatureEdit, MoveSetMovesOwnElementsAndLeavesTheRestToTheDatabase) {
    ComPtr<IFeature> a1 = StoredFeature(anno_.get(), CalloutElement(u"First", 150, 250).get());
    ComPtr<IFeature> a2 = StoredFeature(anno_.get(), OffsetElement(u"Second", 5, 6).get());
    ComPtr<IFeature> b1 = StoredFeature(other_.get(), NewTextElement(u"Other").get());
    ComPtr<IFeature> p1 = Parcel(1, 2);
    const WKSEnvelope box1 = ShapeBox(a1.get());
    ComPtr<IInvalidArea> area = Create<IInvalidArea>(CLSID_InvalidArea);
    area->putref_Display(FramedDisplay().get());
    ASSERT_EQ(S_OK, QueryAs<IFeatureDraw>(a1.get())->put_InvalidArea(area.get()));
    // Setting the area has already added the element's present place. It is cleared so that the
    // count at the end holds the move's own entries only.
    QueryAs<IInvalidAreaLog>(area.get())->Clear();
    ComPtr<ISet> set = SetOf({a1.get(), p1.get(), a2.get(), b1.get()});
    Log();

    // The call is made on a1 alone, yet a2 moves as well: the feature acts for every member of its
    // class in the set.
    ASSERT_EQ(S_OK, QueryAs<IFeatureEdit>(a1.get())->MoveSet(set.get(), Vector(10, 5).get()));
    // The last three lines are nested work. The database's move of the rest reaches Other:1, whose
    // own feature goes through the same steps for its class and is left with an empty set to pass
    // on.
    EXPECT_EQ("CheckSet Anno:1 {Anno:1 Parcels:1 Anno:2 Other:1}\n"
              "SplitMoveSet Anno {Anno:1 Anno:2} (10,5)\n"
              "MoveSet Anno:1 {Parcels:1 Other:1} (10,5)\n"
              "CheckSet Other:1 {Other:1}\n"
              "SplitMoveSet Other {Other:1} (10,5)\n"
              "MoveSet Other:1 {} (10,5)\n",
              Log());
    std::vector<IUnknown*> left = MembersOf(set.get());
    ASSERT_EQ(2u, left.size());
    EXPECT_TRUE(SameObject(left[0], p1.get()));
    EXPECT_TRUE(SameObject(left[1], b1.get()));
    // Each text element starts at (100, 200), so the vector (10, 5) gives (110, 205). b1 is
    // included, having moved through its own feature.
    for (IFeature* f : {a1.get(), a2.get(), b1.get()}) {
        WKSPoint p = ElementPoint(ElementOf(f).get());
        EXPECT_EQ(110, p.X);
        EXPECT_EQ(205, p.Y);
    }
    EXPECT_NEAR(box1.XMin + 10, ShapeBox(a1.get()).XMin, 1e-9);
    EXPECT_NEAR(box1.YMax + 5, ShapeBox(a1.get()).YMax, 1e-9);
    // From (150, 250) to (160, 255). An anchor moved twice, once by the element and once
    // separately, would show 170.
    WKSPoint anchor = AnchorOf(ElementOf(a1.get()).get());
    EXPECT_EQ(160, anchor.X);
    EXPECT_EQ(255, anchor.Y);
    WKSPoint offset = OffsetOf(ElementOf(a2.get()).get());
    EXPECT_EQ(15, offset.X);
    EXPECT_EQ(11, offset.Y);
    EXPECT_EQ(11, PointOf(ShapeOf(p1.get()).get()).X);
    // Old and new place of each of this class's elements.
    LONG n = 0;
    QueryAs<IInvalidAreaLog>(area.get())->get_GeometryCount(&n);
    // Two elements with an old and a new place each make four. The other class's element moved too
    // but adds nothing to this area.
    EXPECT_EQ(4, n);
    // The rows are not stored.
    EXPECT_EQ(100, ElementPoint(ElementOf(Fetch(anno_.get(), 1).get()).get()).X);
}

TEST_F(FeatureEdit, RotateSetTurnsTheElementsOnly) {
    ComPtr<IFeature> a1 = StoredFeature(anno_.get(), CalloutElement(u"First", 150, 250).get());
    ComPtr<IFeature> p1 = Parcel(1, 0);
    ComPtr<ISet> set = SetOf({a1.get(), p1.get()});
    ComPtr<IPoint> origin = Create<IPoint>(CLSID_Point);
    origin->PutCoords(0, 0);
    Log();
    // A half turn about (0, 0) takes the element from (100, 200) to (-100, -200) and the parcel
    // from (1, 0) to (-1, 0). The comparisons allow 1e-9 because M_PI is itself rounded.
    ASSERT_EQ(S_OK, QueryAs<IFeatureEdit>(a1.get())->RotateSet(set.get(), origin.get(), M_PI));
    EXPECT_EQ("CheckSet Anno:1 {Anno:1 Parcels:1}\n"
              "SplitRotateSet Anno {Anno:1} (0,0) 3.14159\n"
              "RotateSet Anno:1 {Parcels:1} (0,0) 3.14159\n",
              Log());
    WKSPoint p = ElementPoint(ElementOf(a1.get()).get());
    EXPECT_NEAR(-100, p.X, 1e-9);
    EXPECT_NEAR(-200, p.Y, 1e-9);
    WKSPoint anchor = AnchorOf(ElementOf(a1.get()).get());
    EXPECT_EQ(150, anchor.X);  // no callout step in a turn
    EXPECT_NEAR(-1, PointOf(ShapeOf(p1.get()).get()).X, 1e-9);
    EXPECT_EQ(E_POINTER, QueryAs<IFeatureEdit>(a1.get())->RotateSet(nullptr, origin.get(), 1));
    EXPECT_EQ(E_POINTER, QueryAs<IFeatureEdit>(a1.get())->MoveSet(nullptr, Vector(1, 1).get()));
    EXPECT_EQ(E_POINTER, QueryAs<IFeatureEdit>(a1.get())->MoveSet(set.get(), nullptr));
}

// Every failure: its code, the rollback when the check opened an edit
// (elements as they were), and the caller's set whole.
TEST_F(FeatureEdit, EachFailureRollsBackAndGivesTheCallerItsSetWhole) {
    struct Case {
        const char* what;
        const WCHAR* hook;
        SHORT flag;
        bool stranger;  // a member that is no row
        bool oldRelease;
        HRESULT expected;
        bool rolledBack;
    } cases[] = {
        {"check fails, no edit open", u"CheckSet", 0, false, false, E_FAIL, false},
        {"check fails, edit open", u"CheckSet", 1, false, false, E_FAIL, true},
        {"split fails", nullptr, 0, true, false, E_FAIL, true},
        {"class split fails", u"SplitMoveSet", 0, false, false, E_FAIL, true},
        {"the element is refused", nullptr, 0, false, true, HRESULT(0x80040201), false},
        {"the database's move fails", u"MoveSet", 0, false, false, E_ABORT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NewClasses();
        StoredFeature(anno_.get(), NewTextElement(u"First").get());
        StoredFeature(anno_.get(), NewTextElement(u"Second", 300, 400).get());
        Parcel(1, 2);
        // The release is lowered after the features are stored and before they are fetched, so the
        // elements exist and it is their writing during the move that gets refused.
        if (c.oldRelease) SetRelease(1, 0);
        ComPtr<IFeature> a1 = Fetch(anno_.get(), 1), a2 = Fetch(anno_.get(), 2), p1 = Fetch(parcels_.get(), 1);
        // A point answers no row interface, so the split fails on reaching it. It comes last,
        // after both elements and the parcel have been seen.
        ComPtr<IPoint> stranger = Create<IPoint>(CLSID_Point);
        ComPtr<ISet> set = c.stranger ? SetOf({a1.get(), p1.get(), a2.get(), stranger.get()})
                                      : SetOf({a1.get(), p1.get(), a2.get()});
        if (c.hook) Fail(c.hook, E_ABORT);
        setup_->put_CheckFlag(c.flag);
        // Drops the entries from storing the features, so a rollback found afterwards comes from
        // the move.
        Log();
        EXPECT_EQ(c.expected, QueryAs<IFeatureEdit>(a1.get())->MoveSet(set.get(), Vector(10, 5).get()));
        std::string log = Log();
        EXPECT_EQ(c.rolledBack, log.find("Rollback Anno:1\n") != std::string::npos) << log;
        for (IUnknown* m : {a1.get(), p1.get(), a2.get()}) EXPECT_TRUE(Holds(set.get(), m));
        LONG count = 0;
        set->get_Count(&count);
        EXPECT_EQ(c.stranger ? 4 : 3, count);
        // The elements' places are compared for the cases answered with E_FAIL. The two starting
        // points, 100 and 300, differ, so elements swapped on the way back would show as well.
        if (c.rolledBack || c.expected == E_FAIL) {
            EXPECT_EQ(100, ElementPoint(ElementOf(a1.get()).get()).X);
            EXPECT_EQ(300, ElementPoint(ElementOf(a2.get()).get()).X);
        }
        // Takes the failure away again before the next case.
        if (c.hook) Fail(c.hook, S_OK);
    }
}

// ---------------------------------------------------------------- projection
class FeatureProjection : public FeatureEdit {
protected:
    // This has to follow the base's SetUp, which fills the same members. anno_ and setup_ now
    // belong to the new workspace, while other_ and parcels_ are still of the one before, so these
    // tests use anno_ only. 4326 is longitude and latitude in degrees, 3857 is Web Mercator in
    // metres.
    void SetUp() override {
        FeatureEdit::SetUp();
        geographic_ = Create<ISpatialReference>(CLSID_SpatialReference);
        geographic_->put_FactoryCode(4326);
        mercator_ = Create<ISpatialReference>(CLSID_SpatialReference);
        mercator_->put_FactoryCode(3857);
        reference_ = geographic_;
        workspace_ = Create<IFeatureWorkspace>(CLSID_FeatureWorkspace);
        anno_ = CreateClass(u"Anno", Version2Properties(nullptr, 0).get());
        setup_ = QueryAs<IFeatureEditSetup>(workspace_.get());
    }
    void TearDown() override {
        geographic_.Reset();
        mercator_.Reset();
        FeatureEdit::TearDown();
    }
    // The feature's geometry arrives in the class's reference.
    void Arrive(IFeature* f) {
        // The point is put as the value of the shape field, not through putref_Shape. Project
        // rewrites the element only after such an arrival, as the test without one shows.
        ComPtr<IPoint> p = Create<IPoint>(CLSID_Point);
        p->PutCoords(10, 20);
        p->putref_SpatialReference(geographic_.get());
        EXPECT_EQ(S_OK, f->put_Value(fShape, Variant(static_cast<IUnknown*>(p.get()))));
    }
    static ComPtr<ISpatialReference> ReferenceOf(IUnknown* element) {
        ComPtr<ISpatialReference> r;
        QueryAs<IGraphicElement>(element)->get_SpatialReference(&r);
        return r;
    }
    ComPtr<ISpatialReference> geographic_, mercator_;
};

TEST_F(FeatureProjection, AnArrivedGeometryProjectsTheElementOnceAndKeepsTheBlobAfter) {
    ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"Projected", 10, 20).get());
    ComPtr<IFeatureProject> project = QueryAs<IFeatureProject>(f.get());
    EXPECT_EQ(E_POINTER, project->Project(nullptr));
    Arrive(f.get());
    Log();
    ASSERT_EQ(S_OK, project->Project(mercator_.get()));
    ComPtr<IElement> e = ElementOf(f.get());
    WKSPoint p = ElementPoint(e.get());
    // Web Mercator's x is the longitude in radians times the radius: 10 degrees is about 0.17453,
    // which times 6378137 gives about 1113195 metres. At latitude 20, y is about 2273031, above
    // the bound on the next line.
    EXPECT_NEAR(10 * M_PI / 180 * 6378137.0, p.X, 1e-3);
    EXPECT_GT(p.Y, 2000000);
    EXPECT_TRUE(SameObject(ReferenceOf(e.get()).get(), mercator_.get()));
    ComPtr<ISpatialReference> shapeReference;
    ShapeOf(f.get())->get_SpatialReference(&shapeReference);
    LONG code = 0;
    ASSERT_TRUE(shapeReference);
    shapeReference->get_FactoryCode(&code);
    EXPECT_EQ(3857, code);  // the shape rebuilt in the new class reference
    EXPECT_EQ("Project Anno:1\n", Log());  // passed on to the database's feature
    const Bytes once = BlobOf(f.get());
    // No geometry has arrived since the first call, so the second must leave the element alone.
    // The bytes are compared as well as the place, since a rewrite with equal coordinates would
    // also be wrong.
    ASSERT_EQ(S_OK, project->Project(mercator_.get()));
    EXPECT_EQ(once, BlobOf(f.get()));
    EXPECT_NEAR(10 * M_PI / 180 * 6378137.0, ElementPoint(ElementOf(f.get()).get()).X, 1e-3);
}

TEST_F(FeatureProjection, WithoutArrivalOrElementNothingIsRewritten) {
    ComPtr<IFeature> f = StoredFeature(anno_.get(), NewTextElement(u"Still", 10, 20).get());
    const Bytes before = BlobOf(f.get());
    ASSERT_EQ(S_OK, QueryAs<IFeatureProject>(f.get())->Project(mercator_.get()));
    EXPECT_EQ(before, BlobOf(f.get()));

    ComPtr<IFeature> empty = NewFeature(anno_.get());
    // An arrival alone is not enough: without an element there is nothing to project, the call
    // succeeds and the element field stays null.
    Arrive(empty.get());
    ASSERT_EQ(S_OK, QueryAs<IFeatureProject>(empty.get())->Project(mercator_.get()));
    EXPECT_EQ(VT_NULL, ValueOf(empty.get(), fElement).vt);
}

// A blob that cannot be read, or an element the class refuses: the answer
// is the failure and the references stay as they were.
TEST_F(FeatureProjection, AFailedReadOrStoreIsAnsweredAndChangesNothing) {
    ComPtr<IFeature> unreadable = NewFeature(anno_.get());
    ComPtr<IStream> junk = Create<IStream>(CLSID_MemoryBlobStream);
    // Three bytes are no readable element. They are put in the field directly, and the same three
    // must be there after the failed call.
    ULONG written = 0;
    junk->Write("\x01\x02\x03", 3, &written);
    ASSERT_EQ(S_OK, QueryAs<IRowValues>(unreadable.get())->put_Value(fElement, Variant(junk.get())));
    Arrive(unreadable.get());
    EXPECT_EQ(E_FAIL, QueryAs<IFeatureProject>(unreadable.get())->Project(mercator_.get()));
    EXPECT_EQ((Bytes{1, 2, 3}), BlobOf(unreadable.get()));

    StoredFeature(anno_.get(), NewTextElement(u"Old", 10, 20).get());
    SetRelease(1, 0);
    // The id is 2 because the unreadable feature made above took 1, although it was never stored.
    ComPtr<IFeature> refused = Fetch(anno_.get(), 2);
    const Bytes before = BlobOf(refused.get());
    Arrive(refused.get());
    EXPECT_EQ(HRESULT(0x80040201), QueryAs<IFeatureProject>(refused.get())->Project(mercator_.get()));
    EXPECT_EQ(before, BlobOf(refused.get()));
    // The blob alone would not show an element left half projected, so its place and its reference
    // are both checked: still 10, and still the geographic reference.
    ComPtr<IElement> e = ElementOf(refused.get());
    EXPECT_EQ(10, ElementPoint(e.get()).X);
    EXPECT_TRUE(SameObject(ReferenceOf(e.get()).get(), geographic_.get()));
}

}  // namespace
}  // namespace grivex::test
