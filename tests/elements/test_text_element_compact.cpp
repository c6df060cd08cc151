// The text element's compact annotation form: its bytes at every document
// version, the geometry kinds, the override block bit by bit, the versions
// it reads, and the failures it answers.
#include "element_fixture.h"
#include "fake_object.h"
#include "platform/symbol_collection.h"

namespace grivex::test {
namespace {

using TextElementCompact = ElementTest;

// The ComPtr made here is a temporary that lets go of its reference at the end of the statement,
// so the pointer returned is borrowed and the caller must keep the element alive. The cast is
// unchecked: e has to be a real TextElement and not some other object answering ITextElement.
TextElement* Impl(IUnknown* e) { return static_cast<TextElement*>(QueryAs<ITextElement>(e).get()); }
ComPtr<ISymbolCollectionElement> Compact(IUnknown* e) { return QueryAs<ISymbolCollectionElement>(e); }

// The braces make a list of one byte. Parentheses could take the argument for a count, as in
// Bytes(64, 0) further down.
Bytes Byte(BYTE b) { return Bytes{b}; }

// Flattens the vertices to x, y, x, y, so that a line from (1, 2) to (3, 4) compares as {1, 2, 3,
// 4}.
std::vector<double> Coords(IUnknown* g) {
    std::vector<double> out;
    for (const WKSPoint& p : Vertices(g)) out.insert(out.end(), {p.X, p.Y});
    return out;
}

// The element-properties block of a new text element in the compact form:
// name, type, auto-transform, anchor; from -7 on also the reference scale
// and an empty custom property.
Bytes AnnoProperties(SHORT version, const char16_t* name = u"") {
    Bytes b = Cat({Str(name), Str(u"Text"), I16(-1), I32(0)});
    // Versions count downwards, so the test for -7 or later is "less than or equal". The versions
    // -6 to -1 and the positive 4 used below all get the shorter block.
    if (version <= -7) b = b + Cat({F64(0), I16(0)});
    return b;
}

// The element of the examples: a one-letter text on a point at (10, 20).
ComPtr<ITextElement> PointElement(LONG symbolId) {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(u"A")));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(10, 20).get()));
    // An id of -1 stands for "no table symbol": SetSymbol is not called and the element keeps the
    // symbol it was made with, which the compact form then has to carry itself.
    if (symbolId != -1) {
        EXPECT_EQ(S_OK, Compact(e.get())->SetSymbol(symbolId, Create<ISymbol>(CLSID_TextSymbol).get()));
    }
    return e;
}

// The stream carries the document version, and SaveCompact picks its own version from that. The
// bytes are returned whatever the result was, because EXPECT does not end the function.
Bytes CompactBytes(IUnknown* e, LONG documentVersion = keloOndrelVersionCurrent, HRESULT expected = S_OK) {
    TestStream s(documentVersion);
    EXPECT_EQ(expected, Compact(e)->SaveCompact(s));
    return s.bytes();
}

HRESULT LoadCompactBytes(IUnknown* e, const Bytes& bytes, ISymbolCollection* symbols = nullptr,
                         bool* exact = nullptr, ISpatialReference* reference = nullptr) {
    TestStream s;
    // The sentinel lies just past the form, so a reader that takes too much moves beyond
    // bytes.size() instead of hitting the end of the stream. The exact flag then tells a reader
    // that stopped at the right byte from one that read too much or too little.
    s.Raw(bytes).Short(kSentinel);
    s.Rewind();
    HRESULT hr = Compact(e)->LoadCompact(s, reference, symbols);
    if (exact) *exact = s.Position() == bytes.size();
    return hr;
}

// The head of a compact form up to the element-properties block.
Bytes Head(SHORT version, const Bytes& geometry, const char16_t* text, LONG id, double angle = 0) {
    // The geometry argument brings its own 16-bit kind in front. The byte 1 and the zero after it
    // are the scale flag and the lock in their usual state; a test that needs other values builds
    // the head by hand.
    return Cat({I16(version), geometry, Str(text), Byte(1), I32(0), I32(id), F64(angle)});
}

TEST_F(TextElementCompact, BytesAtEveryDocumentVersion) {
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Documents 0 and 1 are written as version -6, documents 2 to 6 as -7. The expected bytes
        // of the two differ in the version number and in the tail of the properties block.
        const SHORT version = doc < 2 ? -6 : -7;
        ComPtr<ITextElement> referring = PointElement(3);
        // With id 3 no symbol record stands between the properties and the override mask. The
        // closing I32(0) is the empty mask, which is written even when there are no overrides and
        // is 32 bits wide at both versions.
        EXPECT_EQ(Cat({Head(version, Cat({I16(1), F64(10), F64(20)}), u"A", 3), AnnoProperties(version), I32(0)}),
                  CompactBytes(referring.get(), doc));
        // Without a table symbol the element's own symbol follows the block.
        ComPtr<ITextElement> own = PointElement(-1);
        // The symbol's record is made with the same document version as the stream, so the
        // comparison holds even where the symbol's own bytes depend on it.
        EXPECT_EQ(Cat({Head(version, Cat({I16(1), F64(10), F64(20)}), u"A", -1), AnnoProperties(version),
                       Record(SymbolOf(own.get()).get(), doc), I32(0)}),
                  CompactBytes(own.get(), doc));
    }
    EXPECT_EQ(E_POINTER, Compact(PointElement(3).get())->SaveCompact(nullptr));
    EXPECT_EQ(E_POINTER, Compact(PointElement(3).get())->LoadCompact(nullptr, nullptr, nullptr));
}

TEST_F(TextElementCompact, GeometryKinds) {
    ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    symbols->putref_Symbol(3, Create<ISymbol>(CLSID_TextSymbol).get());
    ComPtr<IGeometryCollection> arc = Create<IGeometryCollection>(CLSID_Polyline);
    {
        ComPtr<IArcSegment> a = Create<IArcSegment>(CLSID_CircularArc);
        // A half circle has two end points, just like a straight two-point line. Kind 2 keeps
        // nothing but the two ends, so the curve would be lost if the writer went by the point
        // count alone; the arc must therefore go out as a full record.
        a->PutCoords(PointAt(0, 0).get(), PointAt(1, 0).get(), PointAt(-1, 0).get(), VARIANT_TRUE);
        VARIANT missing;
        VariantInit(&missing);
        // A variant of type VT_ERROR is how COM passes an optional argument that was left out.
        missing.vt = VT_ERROR;
        QueryAs<ISegmentCollection>(arc.get())->AddSegment(QueryAs<ISegment>(a.get()).get(), &missing, &missing);
    }
    ComPtr<IPolygon> polygon = Create<IPolygon>(CLSID_Polygon);
    QueryAs<ISegmentCollection>(polygon.get())->SetRectangle(Envelope(0, 0, 2, 1).get());
    struct Case {
        const char* what;
        ComPtr<IGeometry> geometry;
        // The value that opens the geometry part: 2 means four plain doubles follow, 0 means a
        // whole object record follows. Kind 1, the point with two doubles, is covered by the tests
        // built on PointElement.
        SHORT kind;
    } cases[] = {
        {"two-point line", LineGeometry({{1, 2}, {3, 4}}), 2},
        {"three-point line", LineGeometry({{1, 2}, {3, 4}, {5, 6}}), 0},
        {"one arc of two points", QueryAs<IGeometry>(arc.get()), 0},
        {"polygon", QueryAs<IGeometry>(polygon.get()), 0},
        {"no points", QueryAs<IGeometry>(Create<IPointCollection>(CLSID_Polyline).get()), 0},
        {"no geometry", nullptr, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITextElement> e = NewElement();
        e->put_Text(BString(u"A"));
        if (c.geometry) {
            ASSERT_EQ(S_OK, Compact(e.get())->put_Geometry(c.geometry.get()));
        }
        Compact(e.get())->SetSymbol(3, Create<ISymbol>(CLSID_TextSymbol).get());
        // The record is made from the geometry the element holds, not from the one handed in.
        // Without a geometry the kind is still 0 and the null record takes the object's place.
        Bytes geometry = c.kind == 2 ? Cat({I16(2), F64(1), F64(2), F64(3), F64(4)})
                                     : I16(0) + (c.geometry ? Record(GeometryOf(e.get()).get()) : kNullRecord);
        Bytes bytes = CompactBytes(e.get());
        // The angle expected is the one the element reports, not the default 0 of Head, because
        // these geometries need not leave it at zero.
        EXPECT_EQ(Cat({Head(-7, geometry, u"A", 3, AngleOf(e.get())), AnnoProperties(-7), I32(0)}), bytes);
        // Read back with the table, so that the symbol is rebuilt on the
        // geometry read.
        ComPtr<ITextElement> back = NewElement();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadCompactBytes(back.get(), bytes, symbols.get(), &exact));
        EXPECT_TRUE(exact);
        // Writing again must give the same bytes, so kind, id and angle have all survived the read
        // and the rebuilding of the symbol.
        EXPECT_EQ(bytes, CompactBytes(back.get()));
    }
}

TEST_F(TextElementCompact, PointsAndLinesAreReadIntoTheScratchGeometries) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<ISpatialReference> reference = Reference(4326);
    // An id of -1 makes the reader expect a symbol record after the properties. The null record
    // fills that place; without it the mask would be taken for the start of a symbol.
    const Bytes line = Cat({Head(-7, Cat({I16(2), F64(1), F64(2), F64(3), F64(4)}), u"L", -1), AnnoProperties(-7),
                            kNullRecord, I32(0)});
    ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), line, nullptr, nullptr, reference.get()));
    IGeometry* first = Impl(e.get())->Geometry();
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), Coords(first));
    ComPtr<ISpatialReference> got;
    first->get_SpatialReference(&got);
    // Compared as pointers: the geometry read from plain coordinates carries the very reference
    // passed to the read, since the form itself holds none for kinds 1 and 2.
    EXPECT_EQ(reference.get(), got.get());
    // The same form read again: the very same object, with the same points.
    ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), line));
    EXPECT_EQ(first, Impl(e.get())->Geometry());
    EXPECT_EQ((std::vector<double>{1, 2, 3, 4}), Coords(first));
    // A line whose ends coincide is a point.
    const Bytes dot = Cat({Head(-7, Cat({I16(2), F64(5), F64(6), F64(5), F64(6)}), u"L", -1), AnnoProperties(-7),
                           kNullRecord, I32(0)});
    ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), dot));
    EXPECT_EQ(5.0, XY(Impl(e.get())->Geometry()).X);
    // No own symbol (a null record): saving keeps the angle it had.
    EXPECT_FALSE(SymbolOf(e.get()));
    // The form read had kind 2 with (5, 6) twice; the one written has kind 1 with (5, 6) once. A
    // line without length is thus not written back byte for byte.
    EXPECT_EQ(Cat({Head(-7, Cat({I16(1), F64(5), F64(6)}), u"L", -1), AnnoProperties(-7), kNullRecord, I32(0)}),
              CompactBytes(e.get()));
}

TEST_F(TextElementCompact, VersionsRead) {
    // Only the mask's width and the block's presence follow the version.
    struct Case {
        SHORT version;
        Bytes block;
        LONG mask;  // as get_OverrideFlags shows it
    } cases[] = {
        {-7, Cat({I32(0x3), F64(1.5), F64(2.5)}), 0x3},
        {-6, Cat({I32(0x3), F64(1.5), F64(2.5)}), 0x3},
        {-5, Cat({I16(0x3), F64(1.5), F64(2.5)}), 0x3},
        {-2, Cat({I16(0x3), F64(1.5), F64(2.5)}), 0x3},
        {-1, Bytes(), 0x1},  // no block: the overrides stay as they were
        {4, Bytes(), 0x1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        ComPtr<ITextElement> e = NewElement();
        // Sets bit 0x1 with the value 9 before the read. A form with a block replaces both, giving
        // mask 0x3 and offset 1.5; a form without one must leave 0x1 and 9 as they are.
        ASSERT_EQ(S_OK, Compact(e.get())->put_XOffset(9));
        // The mask in the block is 32 bits wide for -7 and -6 but 16 bits for -5 and -2. A reader
        // using the wrong width would stop at another byte, which the exact flag shows.
        Bytes bytes = Cat({Head(c.version, Cat({I16(1), F64(10), F64(20)}), u"A", -1), AnnoProperties(c.version),
                           kNullRecord, c.block});
        bool exact = false;
        ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), bytes, nullptr, &exact));
        EXPECT_TRUE(exact);
        LONG mask = 0;
        Compact(e.get())->get_OverrideFlags(&mask);
        EXPECT_EQ(c.mask, mask);
        double x = 0;
        Compact(e.get())->get_XOffset(&x);
        EXPECT_EQ(c.mask == 0x3 ? 1.5 : 9.0, x);
    }
    // A 16-bit mask with its top bit set is widened with its sign: every
    // upper bit set, and their values follow (the callout and the name).
    ComPtr<ITextElement> e = NewElement();
    // The 16-bit 0x8000 becomes 0xFFFF8000. Of the bits that carry a value, that sets 0x8000,
    // 0x10000 and 0x20000, so an underline, a callout record and a font name follow in that order.
    // The still higher bits are set too but have no value in the stream.
    Bytes widened = Cat({Head(-5, Cat({I16(1), F64(10), F64(20)}), u"A", -1), AnnoProperties(-5), kNullRecord,
                         I16(SHORT(0x8000)), I16(-1), kNullRecord, Str(u"Serif")});
    bool exact = false;
    ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), widened, nullptr, &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(LONG(0xFFFF8000), Impl(e.get())->OverrideMask());
    // -8 is refused, and so is a stream without a version.
    EXPECT_EQ(E_FAIL, LoadCompactBytes(NewElement().get(), Cat({I16(-8), Bytes(64, 0)})));
    EXPECT_EQ(E_FAIL, LoadCompactBytes(NewElement().get(), Byte(0xFF)));
}

// A text path of any class, answering IPersist only (no ITextPath).
class FakePath : public FakeObject<ISymbolObject, IPersist> {
public:
    // The class is chosen by the test, so the writer can be shown an object that names a known
    // class without having that class's interfaces.
    explicit FakePath(const CLSID& clsid) : clsid_(clsid) {}
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = clsid_;
        return S_OK;
    }

private:
    CLSID clsid_;
};
// Without IPersist there is no way to ask for a class id, which leads the writer to the kind -1.
class NamelessPath : public FakeObject<ISymbolObject> {};

template <class T, class... A> ComPtr<ISymbolObject> Fake(A... args) {
    ComPtr<ISymbolObject> p;
    // Attach takes the pointer over without adding a reference, so it relies on the one a new
    // object starts with. A plain assignment would add a second and leak the object.
    p.Attach(new T(args...));
    return p;
}

TEST_F(TextElementCompact, TheOverrideBlockBitByBit) {
    ComPtr<IUnknown> callout = Create<IUnknown>(CLSID_TextBackground);
    struct Case {
        // The bit is set because the setter was called, not because the value differs from a
        // default: the vertical alignment of 0 still gives 0x8 and four zero bytes.
        LONG bit;
        std::function<void(ISymbolCollectionElement*)> set;
        // The bytes that follow the mask for this bit. Their width depends on the bit: 8 for a
        // double, 4 for an alignment or a colour, 2 for a flag, 16 for the offset point.
        Bytes value;
    } cases[] = {
        {0x1, [](auto* e) { e->put_XOffset(1.5); }, F64(1.5)},
        {0x2, [](auto* e) { e->put_YOffset(-2); }, F64(-2)},
        {0x4, [](auto* e) { e->put_HorizontalAlignment(2); }, I32(2)},
        {0x8, [](auto* e) { e->put_VerticalAlignment(0); }, I32(0)},
        {0x10, [](auto* e) { e->put_FlipAngle(45); }, F64(45)},
        {0x20, [](auto* e) { e->putref_OffsetPoint(PointAt(7, 8).get()); }, Cat({F64(7), F64(8)})},
        {0x40, [](auto* e) { e->put_Size(14); }, F64(14)},
        {0x80, [](auto* e) { e->putref_Color(Rgb(0x123456).get()); }, I32(0x123456)},
        {0x100, [](auto* e) { e->putref_SymbolObject(Create<ISymbolObject>(CLSID_MultiPartTextPath).get()); }, I16(3)},
        {0x200, [](auto* e) { e->put_CharacterSpacing(3); }, F64(3)},
        {0x400, [](auto* e) { e->put_CharacterWidth(80); }, F64(80)},
        {0x800, [](auto* e) { e->put_WordSpacing(120); }, F64(120)},
        {0x1000, [](auto* e) { e->put_Leading(2); }, F64(2)},
        {0x2000, [](auto* e) { e->put_Bold(VARIANT_TRUE); }, I16(-1)},
        {0x4000, [](auto* e) { e->put_Italic(VARIANT_TRUE); }, I16(-1)},
        {0x8000, [](auto* e) { e->put_Underline(VARIANT_TRUE); }, I16(-1)},
        {0x10000, [&](auto* e) { e->putref_Callout(callout.get()); }, Record(callout.get())},
        {0x20000, [](auto* e) { e->put_FontName(BString(u"Serif")); }, Str(u"Serif")},
    };
    // Collects every case on one element while the loop checks each alone. The cases are listed in
    // rising bit order, so joining their values in turn gives the order the block must have; a new
    // case has to go in at its bit's place.
    ComPtr<ITextElement> all = PointElement(3);
    Bytes allValues;
    LONG allBits = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bit);
        ComPtr<ITextElement> e = PointElement(3);
        c.set(Compact(e.get()).get());
        c.set(Compact(all.get()).get());
        allValues = allValues + c.value;
        allBits |= c.bit;
        // Setting one override must not raise a neighbouring bit, since the extra bit would add a
        // value to the stream and shift what follows.
        EXPECT_EQ(c.bit, Impl(e.get())->OverrideMask());
        const Bytes head = Cat({Head(-7, Cat({I16(1), F64(10), F64(20)}), u"A", 3), AnnoProperties(-7)});
        Bytes bytes = CompactBytes(e.get());
        EXPECT_EQ(Cat({head, I32(c.bit), c.value}), bytes);
        ComPtr<ITextElement> back = NewElement();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadCompactBytes(back.get(), bytes, nullptr, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(c.bit, Impl(back.get())->OverrideMask());
        // The kind of text path is what comes back, never the object itself.
        EXPECT_EQ(bytes, CompactBytes(back.get()));
    }
    // All eighteen at once: the values in bit order.
    EXPECT_EQ(allBits, Impl(all.get())->OverrideMask());
    const Bytes head = Cat({Head(-7, Cat({I16(1), F64(10), F64(20)}), u"A", 3), AnnoProperties(-7)});
    // The bits 0x1 to 0x20000 together make 0x3FFFF. One mask comes first and then the values
    // without separators, so a reader finds each value only by having read those of the lower
    // bits.
    EXPECT_EQ(Cat({head, I32(allBits), allValues}), CompactBytes(all.get()));
    ComPtr<ITextElement> back = NewElement();
    ASSERT_EQ(S_OK, LoadCompactBytes(back.get(), CompactBytes(all.get())));
    EXPECT_EQ(CompactBytes(all.get()), CompactBytes(back.get()));
}

TEST_F(TextElementCompact, TextPathKinds) {
    const GUID other = {0x0A1B2C3D, 0x1111, 0x2222, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Case {
        const char* what;
        ComPtr<ISymbolObject> path;
        // Kinds 1, 2 and 3 are complete in their two bytes. Kind 0 is followed by the 16 bytes of
        // a class id, and -1 says there is no object to name. The first two cases share a class
        // and differ in whether ITextPath is answered.
        Bytes written;
        // Not always the class that was written: kind 1 comes back as an object of
        // CLSID_OverrideObjectDefault, although the path put in was a TextPath.
        CLSID readBack;  // CLSID_NULL: none
    } cases[] = {
        {"a text path (answers ITextPath)", Create<ISymbolObject>(CLSID_TextPath), I16(1), CLSID_OverrideObjectDefault},
        {"of class TextPath only", Fake<FakePath>(CLSID_TextPath), I16(2), CLSID_TextPath},
        {"multi-part", Create<ISymbolObject>(CLSID_MultiPartTextPath), I16(3), CLSID_MultiPartTextPath},
        {"of another class", Fake<FakePath>(CLSID_OverrideObjectDefault),
         I16(0) + Raw(CLSID_OverrideObjectDefault), CLSID_OverrideObjectDefault},
        {"of a class nobody makes", Fake<FakePath>(other), I16(0) + Raw(other), CLSID_NULL},
        {"without a class to name", Fake<NamelessPath>(), I16(-1), CLSID_NULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITextElement> e = PointElement(3);
        ASSERT_EQ(S_OK, Compact(e.get())->putref_SymbolObject(c.path.get()));
        Bytes bytes = CompactBytes(e.get());
        const Bytes head = Cat({Head(-7, Cat({I16(1), F64(10), F64(20)}), u"A", 3), AnnoProperties(-7)});
        EXPECT_EQ(Cat({head, I32(0x100), c.written}), bytes);
        ComPtr<ITextElement> back = NewElement();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadCompactBytes(back.get(), bytes, nullptr, &exact));
        // Even when the class cannot be made, its id must be read past, or the next value would
        // start 16 bytes too early.
        EXPECT_TRUE(exact);
        ComPtr<ISymbolObject> read = Impl(back.get())->Overrides().symbolObject;
        EXPECT_EQ(c.readBack != CLSID_NULL, bool(read));
        // Stays CLSID_NULL when no object came back, which is what the table expects for the last
        // two cases.
        CLSID clsid = CLSID_NULL;
        if (ComPtr<IPersist> p = QueryAs<IPersist>(read.get())) p->GetClassID(&clsid);
        EXPECT_EQ(c.readBack, clsid);
        // Bit 0x100 stays even without an object: written as the kind of
        // nothing, which keeps the stream in step.
        if (!read) {
            // For the class nobody makes, the first form had kind 0 and a class id. After one read
            // and write it is kind -1 and the id is gone.
            EXPECT_EQ(Cat({head, I32(0x100), I16(-1)}), CompactBytes(back.get()));
        }
    }
}

TEST_F(TextElementCompact, ACalloutBitWithoutACalloutWritesTheNullRecord) {
    ComPtr<ITextElement> e = NewElement();
    Bytes bytes = Cat({Head(-7, Cat({I16(1), F64(10), F64(20)}), u"A", -1), AnnoProperties(-7), kNullRecord,
                       I32(0x10000), kNullRecord});
    ASSERT_EQ(S_OK, LoadCompactBytes(e.get(), bytes));
    // The bit outlives the missing object. On saving, the null record must then stand in the
    // callout's place, because a reader that sees 0x10000 expects a record there and would
    // otherwise take the font name or the end of the form for it.
    EXPECT_EQ(0x10000, Impl(e.get())->OverrideMask());
    EXPECT_EQ(Cat({Head(-7, Cat({I16(1), F64(10), F64(20)}), u"A", -1), AnnoProperties(-7),
                   Record(SymbolOf(e.get()).get()), I32(0x10000), kNullRecord}),
              CompactBytes(e.get()));
}

TEST_F(TextElementCompact, EveryFailedWriteIsAnswered) {
    // The id -1 brings the symbol record into the form, so its write is among those made to fail.
    ComPtr<ITextElement> e = PointElement(-1);
    ComPtr<ISymbolCollectionElement> c = Compact(e.get());
    c->putref_Callout(Create<IUnknown>(CLSID_TextBackground).get());
    c->put_FontName(BString(u"Serif"));
    c->putref_SymbolObject(Create<ISymbolObject>(CLSID_OverrideObjectDefault).get());
    c->putref_Color(Rgb(5).get());
    c->putref_OffsetPoint(PointAt(1, 1).get());
    // Version, geometry, text, flags, id, angle, block, symbol, mask and
    // every value: each failure is answered.
    int writes = WritesAnswered([&](IStream* s) { return c->SaveCompact(s); });
    // The lower bound makes sure the whole long form was tried; a save that stopped early would
    // leave the later writes unchecked and still look fine.
    EXPECT_GT(writes, 20);
}

TEST_F(TextElementCompact, ReadsThatFailEndTheReadAndRecordsPassedOverDoNot) {
    ComPtr<ITextElement> e = PointElement(-1);
    // The font name is the last value in the form, so the cuts below also fall inside the mask and
    // inside an override value.
    Compact(e.get())->put_FontName(BString(u"Serif"));
    const Bytes whole = CompactBytes(e.get());
    // From the empty stream up to one byte short of the whole form. The stream is built here and
    // not by LoadCompactBytes, whose sentinel would give a cut form two more bytes to read.
    for (size_t n = 0; n < whole.size(); ++n) {
        TestStream s;
        s.Raw(Bytes(whole.begin(), whole.begin() + long(n)));
        s.Rewind();
        EXPECT_TRUE(FAILED(Compact(NewElement().get())->LoadCompact(s, nullptr, nullptr))) << "prefix " << n;
    }
    // A geometry or symbol record of a class nobody makes is passed over by
    // its length and leaves no object; the rest is read.
    const GUID unknown = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
    // A record is a class id, a length and that many bytes. Here the length is 4, so the reader
    // steps over the value 99 without knowing what it means.
    Bytes strange = Raw(unknown) + Cat({I32(4), I32(99)});
    // The id is -1, so the same strange record serves twice, as geometry and as symbol. The text
    // between them and the offset at the end are read properly only if both were stepped over by
    // the right length.
    Bytes bytes = Cat({I16(-7), I16(0), strange, Str(u"kept"), Byte(0), I32(1), I32(-1), F64(0), AnnoProperties(-7),
                       strange, I32(0x1), F64(4)});
    ComPtr<ITextElement> loaded = NewElement();
    bool exact = false;
    ASSERT_EQ(S_OK, LoadCompactBytes(loaded.get(), bytes, nullptr, &exact));
    EXPECT_TRUE(exact);
    EXPECT_FALSE(Impl(loaded.get())->Geometry());
    // A new element starts with a symbol, so this shows that a symbol record giving no object
    // clears the old one and does not leave it standing.
    EXPECT_FALSE(SymbolOf(loaded.get()));
    EXPECT_EQ(u"kept", TextOf(loaded.get(), &ITextElement::get_Text));
    // A record whose object cannot read its own bytes ends the read.
    Bytes corrupt = Cat({Raw(CLSID_Point), I32(4), I32(99)});
    EXPECT_TRUE(FAILED(LoadCompactBytes(NewElement().get(), Cat({I16(-7), I16(0), corrupt, Bytes(64, 0)}))));
}

TEST_F(TextElementCompact, ATableRebuildsTheSymbolWithTheOverrides) {
    ComPtr<ITextSymbol> table = Create<ITextSymbol>(CLSID_TextSymbol);
    // The sizes tell the symbols apart: 20 can only come from the table, 12 from the symbol the
    // element had before the read.
    table->put_Size(20);
    ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    symbols->putref_Symbol(3, QueryAs<ISymbol>(table.get()).get());
    ComPtr<ITextElement> e = PointElement(3);
    Compact(e.get())->put_XOffset(2);
    const Bytes bytes = CompactBytes(e.get());
    struct Case {
        const char* what;
        ISymbolCollection* symbols;
        LONG id;
        double size;  // of the element's symbol after the read
    } cases[] = {
        {"with the table", symbols.get(), 3, 20},
        {"without a table: the symbol it had", nullptr, 3, 12},
        {"an id the table lacks", symbols.get(), 4, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<ITextElement> back = NewElement();
        SymbolOf(back.get())->put_Size(12);
        Bytes form = bytes;
        if (c.id != 3) {
            // The id sits after version, kind, point, text, scale and lock.
            const size_t at = 2 + 2 + 16 + Str(u"A").size() + 1 + 4;
            Bytes id = I32(c.id);
            // Overwrites the four bytes of the id in place, so the length of the form and the rest
            // of it stay the same.
            std::copy(id.begin(), id.end(), form.begin() + long(at));
        }
        // A missing table or an unknown id does not fail the read.
        ASSERT_EQ(S_OK, LoadCompactBytes(back.get(), form, c.symbols));
        double size = 0, x = 0;
        SymbolOf(back.get())->get_Size(&size);
        EXPECT_EQ(c.size, size);
        QueryAs<ISimpleTextSymbol>(SymbolOf(back.get()).get())->get_XOffset(&x);
        // The form holds an offset of 2 in all three cases, but it reaches a symbol only when one
        // is rebuilt from the table. Otherwise the element's old symbol keeps its 0.
        EXPECT_EQ(c.symbols && c.id == 3 ? 2.0 : 0.0, x);
        LONG mask = 0;
        Compact(back.get())->get_OverrideFlags(&mask);
        // The mask is taken from the form even where no symbol could be rebuilt, so the overrides
        // are kept and can be saved again.
        EXPECT_EQ(0x1, mask);
        if (c.symbols && c.id == 3) {
            ComPtr<ISymbol> shared;
            ASSERT_EQ(S_OK, Compact(back.get())->get_SharedSymbol(&shared));
            double sharedSize = 0;
            QueryAs<ITextSymbol>(shared.get())->get_Size(&sharedSize);
            // The shared symbol has the table's size and stands apart from the element's own
            // symbol, which carries the overrides.
            EXPECT_EQ(20.0, sharedSize);
        }
    }
    double size = 0;
    table->get_Size(&size);
    EXPECT_EQ(20.0, size);  // the table's symbol is never changed
}

TEST_F(TextElementCompact, DrawnStraightFromTheFormWithTheTableSymbol) {
    ComPtr<ITextSymbol> table = Create<ITextSymbol>(CLSID_TextSymbol);
    table->put_Size(20);
    ComPtr<ISymbolCollection> symbols = Create<ISymbolCollection>(CLSID_SymbolCollectionClass);
    symbols->putref_Symbol(3, QueryAs<ISymbol>(table.get()).get());
    ComPtr<ITextElement> e = PointElement(3);
    ComPtr<ISymbolCollectionElement> c = Compact(e.get());
    c->put_XOffset(2);
    // Differs from the table's 20, so the size of the symbol drawn with shows whether the override
    // was applied.
    c->put_Size(14);
    c->put_Bold(VARIANT_TRUE);  // excluded at draw time by OverrideFlags2
    const Bytes bytes = CompactBytes(e.get());

    ComPtr<IDisplay> display = IdentityDisplay();
    ComPtr<IDisplayRecord> record = QueryAs<IDisplayRecord>(display.get());
    ASSERT_TRUE(record);
    ComPtr<ITextElement> drawer = NewElement();
    TestStream s;
    s.Raw(bytes);
    s.Rewind();
    ASSERT_EQ(S_OK, QueryAs<IGroupSymbolElement>(drawer.get())->DrawCompact(s, symbols.get(), nullptr, display.get()));
    LONG calls = 0;
    record->get_CallCount(&calls);
    ComPtr<ISymbol> drawnWith;
    for (LONG i = 0; i < calls; ++i) {
        LONG kind = 0;
        ComPtr<IGeometry> g;
        BString text;
        ComPtr<ISymbol> symbol;
        ASSERT_EQ(S_OK, record->GetCall(i, &kind, &g, &text, &symbol));
        // Other calls may be recorded without a text, so the pointer is tested first. If the text
        // is drawn more than once, the last symbol is the one kept.
        if (text && ::String(text.get()) == ::String(u"A")) {
            drawnWith = symbol;
            // The geometry drawn is the element's own point. The offset of 2 travels in the symbol
            // and is not added to x, which would give 12.
            EXPECT_EQ(10.0, XY(g.get()).X);
        }
    }
    // Fails here if the text was not drawn at all, before the null symbol is used below.
    ASSERT_TRUE(drawnWith);
    double size = 0, x = 0;
    QueryAs<ITextSymbol>(drawnWith.get())->get_Size(&size);
    QueryAs<ISimpleTextSymbol>(drawnWith.get())->get_XOffset(&x);
    EXPECT_EQ(14.0, size);
    EXPECT_EQ(2.0, x);
    // The table's symbol is left as it was; the element let go of the display.
    table->get_Size(&size);
    QueryAs<ISimpleTextSymbol>(table.get())->get_XOffset(&x);
    EXPECT_EQ(20.0, size);
    EXPECT_EQ(0.0, x);
    EXPECT_FALSE(Impl(drawer.get())->ActiveDisplay());

    // Every way out lets go of the display too.
    Bytes noGeometry = Cat({Head(-7, I16(0) + kNullRecord, u"A", 3), AnnoProperties(-7), I32(0)});
    ComPtr<ITextElement> owner = PointElement(-1);
    Compact(owner.get())->put_XOffset(3);
    Bytes own = CompactBytes(owner.get());
    struct Case {
        const char* what;
        Bytes form;
        ISymbolCollection* symbols;
    } cases[] = {
        {"no table", bytes, nullptr},
        {"an id the table lacks", CompactBytes(PointElement(4).get()), symbols.get()},
        {"no table symbol", own, symbols.get()},
        {"no geometry", noGeometry, symbols.get()},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        TestStream t;
        t.Raw(k.form);
        t.Rewind();
        ComPtr<ITextElement> d = NewElement();
        // Drawing straight from the form needs both a table symbol and a geometry. Unlike
        // LoadCompact, which accepts a missing table or id, this answers E_FAIL.
        EXPECT_EQ(E_FAIL, QueryAs<IGroupSymbolElement>(d.get())->DrawCompact(t, k.symbols, nullptr, display.get()));
        EXPECT_FALSE(Impl(d.get())->ActiveDisplay());
    }
    TestStream t;
    t.Raw(own);
    t.Rewind();
    ComPtr<ITextElement> d = NewElement();
    QueryAs<IGroupSymbolElement>(d.get())->DrawCompact(t, symbols.get(), nullptr, display.get());
    // The form had an x offset and so bit 0x1, but trying to draw it leaves no override behind in
    // the element.
    EXPECT_EQ(0, Impl(d.get())->OverrideMask());
    // The stream has not been rewound since the call above, so the null display must be answered
    // whatever the stream still holds.
    EXPECT_EQ(E_POINTER, QueryAs<IGroupSymbolElement>(d.get())->DrawCompact(t, symbols.get(), nullptr, nullptr));
}

}  // namespace
}  // namespace grivex::test
