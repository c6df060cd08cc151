// The paragraph text element as an object: interfaces, defaults, the frame,
// column and margin properties, property support, document versions, its
// stream at every document version and its XML.
#include "elements/paragraph_text_element.h"
#include "element_fixture.h"

// Exercises the paragraph text element through its COM interfaces, from its defaults and frame
// decorations to its stream and XML. NewParagraph makes a bare element, which often serves as the
// target of a load, and Sample one with text, geometry and all three decorations. The short
// helpers fetch a decoration, its symbol or its gap. The stream tests compare saved bytes with
// bytes assembled by hand, while the XML tests compare element names and edit the written text
// before reading it back. Where the dirty flag matters, a test first saves with the clearing
// argument TRUE to start from a clean state.
#define EXPECT_FAILED(call) EXPECT_TRUE(FAILED(call))

namespace grivex::test {
namespace {

using ParagraphObject = ElementTest;
using ParagraphStream = ElementTest;
using ParagraphXml = ElementTest;

ComPtr<ITextElement> NewParagraph() { return Create<ITextElement>(CLSID_ParagraphTextElement); }
// The temporary pointer gives its reference back on return, so the raw pointer is good only while
// the caller holds the element. The cast is unchecked: the object must really be a
// ParagraphTextElement.
ParagraphTextElement* Impl(IUnknown* e) {
    return static_cast<ParagraphTextElement*>(QueryAs<IParagraphTextElement>(e).get());
}
ComPtr<IFrameProperties> Frame(IUnknown* e) { return QueryAs<IFrameProperties>(e); }

// Each call fetches a new copy from the element, so changing the result does not change the
// element. The same holds for the background and the shadow.
ComPtr<IBorder> BorderOf(IUnknown* e) {
    ComPtr<IBorder> b;
    EXPECT_EQ(S_OK, Frame(e)->get_Border(&b));
    return b;
}
ComPtr<IBackground> BackgroundOf(IUnknown* e) {
    ComPtr<IBackground> b;
    EXPECT_EQ(S_OK, Frame(e)->get_Background(&b));
    return b;
}
ComPtr<IShadow> ShadowOf(IUnknown* e) {
    ComPtr<IShadow> s;
    EXPECT_EQ(S_OK, Frame(e)->get_Shadow(&s));
    return s;
}
// Null both for a decoration without a line symbol and for an object that is not a frame
// decoration; a caller cannot tell the two apart.
ComPtr<ILineSymbol> LineOf(IUnknown* border) {
    ComPtr<ILineSymbol> line;
    if (ComPtr<IFrameDecoration> d = QueryAs<IFrameDecoration>(border)) {
        EXPECT_EQ(S_OK, d->get_LineSymbol(&line));
    }
    return line;
}
// Null when the decoration has no fill symbol or does not offer ISymbolBackground.
ComPtr<IFillSymbol> FillOf(IUnknown* decoration) {
    ComPtr<IFillSymbol> fill;
    if (ComPtr<ISymbolBackground> b = QueryAs<ISymbolBackground>(decoration)) {
        EXPECT_EQ(S_OK, b->get_FillSymbol(&fill));
    }
    return fill;
}
ComPtr<IGeometry> Rectangle(double x0, double y0, double x1, double y1) {
    ComPtr<ISegmentCollection> p = Create<ISegmentCollection>(CLSID_Polygon);
    EXPECT_EQ(S_OK, p->SetRectangle(Envelope(x0, y0, x1, y1).get()));
    return QueryAs<IGeometry>(p.get());
}
// The gap starts as NaN, which equals no number, so a getter that writes nothing makes the
// comparison in the test fail. The interface pointer is not tested, so the decoration must exist
// and offer IFrameGap.
double GapOf(IUnknown* decoration) {
    double h = NAN;
    QueryAs<IFrameGap>(decoration)->get_HorizontalGap(&h);
    return h;
}

// An element with a text, a frame and all three decorations.
ComPtr<ITextElement> Sample() {
    ComPtr<ITextElement> e = NewParagraph();
    EXPECT_EQ(S_OK, e->put_Text(BString(u"Lorem ipsum")));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(Rectangle(0, 0, 100, 50).get()));
    ComPtr<IBackground> background = Create<IBackground>(CLSID_SymbolBackground);
    // The gap of 2 and the shadow offset of 3 below are looked for again after stream and XML
    // round trips, to show that the decorations travel with their contents.
    QueryAs<IFrameGap>(background.get())->put_HorizontalGap(2);
    EXPECT_EQ(S_OK, Frame(e.get())->putref_Background(background.get()));
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    shadow->put_HorizontalOffset(3);
    EXPECT_EQ(S_OK, Frame(e.get())->putref_Shadow(shadow.get()));
    // The count, gap and margin all differ from the defaults of 1, 5 and 5, so a value lost on the
    // way shows up after a load.
    QueryAs<IColumnProperties>(e.get())->put_Count(3);
    QueryAs<IColumnProperties>(e.get())->put_Gap(10);
    QueryAs<IMarginProperties>(e.get())->put_Margin(3);
    return e;
}

// ---------------------------------------------------------------- object
TEST_F(ParagraphObject, NewElementDefaultsAndQueryOrder) {
    ComPtr<ITextElement> e = NewParagraph();
    ASSERT_TRUE(e);
    EXPECT_EQ(std::u16string(u"ParagraphTextElement"), Impl(e.get())->GetClassName());
    // A new element already has a border, while its background and shadow are empty.
    ComPtr<IBorder> border = BorderOf(e.get());
    ASSERT_TRUE(border);
    CLSID clsid{};
    QueryAs<IPersistStream>(border.get())->GetClassID(&clsid);
    EXPECT_EQ(CLSID_SymbolBorder, clsid);
    EXPECT_FALSE(BackgroundOf(e.get()));
    EXPECT_FALSE(ShadowOf(e.get()));
    LONG count = 0;
    double gap = 0, margin = 0;
    EXPECT_EQ(S_OK, QueryAs<IColumnProperties>(e.get())->get_Count(&count));
    EXPECT_EQ(S_OK, QueryAs<IColumnProperties>(e.get())->get_Gap(&gap));
    EXPECT_EQ(S_OK, QueryAs<IMarginProperties>(e.get())->get_Margin(&margin));
    EXPECT_EQ(1, count);
    EXPECT_EQ(5.0, gap);
    EXPECT_EQ(5.0, margin);
    // 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so the test passes only if the getter writes
    // its answer.
    VARIANT_BOOL b = 7;
    QueryAs<IElementProperties>(e.get())->get_AutoTransform(&b);
    EXPECT_EQ(VARIANT_FALSE, b);
    EXPECT_EQ(S_FALSE, IsDirty(e.get()));
    EXPECT_EQ(E_POINTER, QueryAs<IColumnProperties>(e.get())->get_Count(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IMarginProperties>(e.get())->get_Margin(nullptr));

    // Its own four and the text element's; never the multi-part interface.
    for (const IID* iid : {&IID_IFrameProperties, &IID_IColumnProperties, &IID_IMarginProperties,
                           &IID_IParagraphTextElement, &IID_IDocumentVersionSupport, &IID_ITextElement, &IID_IElement,
                           &IID_IPropertySupport, &IID_IXMLSerialize, &IID_IClone, &IID_IPersistStream}) {
        ComPtr<IUnknown> answer;
        EXPECT_EQ(S_OK, e->QueryInterface(*iid, answer.out()));
    }
    // Starts as a non-null value to show that a refused query also clears the out pointer.
    void* none = reinterpret_cast<void*>(1);
    EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_IMultiPartTextElement, &none));
    EXPECT_EQ(nullptr, none);
    ComPtr<IUnknown> a, b2;
    // COM requires one IUnknown pointer per object whichever interface is asked, so comparing
    // these two pointers is a valid identity test.
    ASSERT_EQ(S_OK, QueryAs<IFrameProperties>(e.get())->QueryInterface(IID_IUnknown, a.out()));
    ASSERT_EQ(S_OK, e->QueryInterface(IID_IUnknown, b2.out()));
    EXPECT_EQ(a.get(), b2.get());  // one identity through the new interfaces

    CLSID own{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(e.get())->GetClassID(&own));
    EXPECT_EQ(CLSID_ParagraphTextElement, own);
    // Starts as true, so the false expected below must come from the getter.
    VARIANT_BOOL fixed = VARIANT_TRUE;
    EXPECT_EQ(S_OK, QueryAs<IBoundsProperties>(e.get())->get_FixedSize(&fixed));
    EXPECT_EQ(VARIANT_FALSE, fixed);
    EXPECT_EQ(E_POINTER, QueryAs<IBoundsProperties>(e.get())->get_FixedSize(nullptr));
}

TEST_F(ParagraphObject, VersionsFromTheFirstOnNothingConverted) {
    ComPtr<ITextElement> e = NewParagraph();
    ExpectVersionAnswers<IDocumentVersionSupport>(e.get(), 1, nullptr);
}

TEST_F(ParagraphObject, DecorationsGoInAndOutAsCopies) {
    ComPtr<ITextElement> e = NewParagraph();
    // Two reads in a row must give two different objects, which a getter handing out its own
    // border would not do.
    ComPtr<IBorder> first = BorderOf(e.get()), second = BorderOf(e.get());
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    QueryAs<IFrameGap>(first.get())->put_HorizontalGap(9);
    EXPECT_EQ(0.0, GapOf(BorderOf(e.get()).get()));  // the element's own is untouched

    // Clears the dirty flag, so the dirty state seen after putref_Border is the work of that call.
    QueryAs<IPersistStream>(e.get())->Save(TestStream(), TRUE);
    ASSERT_EQ(S_FALSE, IsDirty(e.get()));
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Border(first.get()));
    EXPECT_EQ(S_OK, IsDirty(e.get()));
    // The object handed in is changed after the call. The element still answers 9 and not 4, so it
    // kept a copy and not the caller's object.
    QueryAs<IFrameGap>(first.get())->put_HorizontalGap(4);
    EXPECT_EQ(9.0, GapOf(BorderOf(e.get()).get()));  // a copy was taken

    // Null is a valid argument and removes the decoration.
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Border(nullptr));
    EXPECT_FALSE(BorderOf(e.get()));
    // An object that cannot be copied leaves none.
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Background(Create<IBackground>(CLSID_SymbolBackground).get()));
    EXPECT_TRUE(BackgroundOf(e.get()));
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Background(nullptr));
    EXPECT_FALSE(BackgroundOf(e.get()));
    EXPECT_EQ(E_POINTER, Frame(e.get())->get_Shadow(nullptr));

    // Locked: every setter is refused.
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    // The border was removed before locking, so its absence at the end of the test shows that this
    // refused call stored nothing.
    EXPECT_EQ(E_FAIL, Frame(e.get())->putref_Border(first.get()));
    // Removing a decoration counts as a change too and is refused on a locked element, even though
    // there is no shadow to remove.
    EXPECT_EQ(E_FAIL, Frame(e.get())->putref_Shadow(nullptr));
    EXPECT_EQ(E_FAIL, QueryAs<IColumnProperties>(e.get())->put_Count(2));
    EXPECT_EQ(E_FAIL, QueryAs<IMarginProperties>(e.get())->put_Margin(2));
    EXPECT_FALSE(BorderOf(e.get()));
}

TEST_F(ParagraphObject, ColumnGapAndMarginAreStoredAsGivenWithoutDirtying) {
    ComPtr<ITextElement> e = NewParagraph();
    QueryAs<IPersistStream>(e.get())->Save(TestStream(), TRUE);
    ComPtr<IColumnProperties> columns = QueryAs<IColumnProperties>(e.get());
    // Zero, negative and very large counts come back unchanged: the setter neither limits nor
    // rejects them. Code that lays out columns from this count has to cope with such values.
    for (LONG count : {0, -3, 2000000000, 4}) {
        ASSERT_EQ(S_OK, columns->put_Count(count));
        LONG back = 0;
        columns->get_Count(&back);
        EXPECT_EQ(count, back);
    }
    // A negative gap and a negative margin are stored as given as well.
    ASSERT_EQ(S_OK, columns->put_Gap(-2.5));
    ASSERT_EQ(S_OK, QueryAs<IMarginProperties>(e.get())->put_Margin(-1));
    double gap = 0, margin = 0;
    columns->get_Gap(&gap);
    QueryAs<IMarginProperties>(e.get())->get_Margin(&margin);
    EXPECT_EQ(-2.5, gap);
    EXPECT_EQ(-1.0, margin);
    // None of the setters above marks the element dirty, unlike putref_Border, so a caller cannot
    // rely on the flag to notice these changes.
    EXPECT_EQ(S_FALSE, IsDirty(e.get()));
}

// ---------------------------------------------------------------- property support
TEST_F(ParagraphObject, FrameObjectsApplyAndHandBackTheirPreviousValues) {
    ComPtr<ITextElement> e = NewParagraph();
    ComPtr<IPropertySupport> support = QueryAs<IPropertySupport>(e.get());
    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    ComPtr<IShadow> shadow = Create<IShadow>(CLSID_SymbolShadow);
    ComPtr<IBorder> border = Create<IBorder>(CLSID_SymbolBorder);
    QueryAs<IFrameGap>(border.get())->put_HorizontalGap(6);
    ComPtr<IBackground> background = Create<IBackground>(CLSID_SymbolBackground);
    // The five pointers have different interface types, so each is cast to IUnknown to fit in one
    // list.
    for (IUnknown* object : {static_cast<IUnknown*>(line.get()), static_cast<IUnknown*>(fill.get()),
                             static_cast<IUnknown*>(shadow.get()), static_cast<IUnknown*>(border.get()),
                             static_cast<IUnknown*>(background.get())}) {
        // Both answers start as false, so the true values expected below have to be written by the
        // calls.
        VARIANT_BOOL applies = VARIANT_FALSE, can = VARIANT_FALSE;
        EXPECT_EQ(S_OK, support->Applies(object, &applies));
        EXPECT_EQ(S_OK, support->CanApply(object, &can));
        EXPECT_EQ(VARIANT_TRUE, applies);
        EXPECT_EQ(VARIANT_TRUE, can);
    }

    // A line symbol on the new element's border (which has none): applied in
    // place, a symbol of no colour handed back.
    ComPtr<IUnknown> previous;
    ASSERT_EQ(S_OK, support->Apply(line.get(), &previous));
    ComPtr<ILineSymbol> before = QueryAs<ILineSymbol>(previous.get());
    // The border had no line symbol, yet the previous value is not null: it is a line symbol whose
    // colour is marked as no colour.
    ASSERT_TRUE(before);
    ComPtr<IColor> color;
    before->get_Color(&color);
    VARIANT_BOOL noColor = VARIANT_FALSE;
    color->get_NoColor(&noColor);
    EXPECT_EQ(VARIANT_TRUE, noColor);
    ComPtr<IUnknown> current;
    ASSERT_EQ(S_OK, support->get_Current(line.get(), &current));
    // Both sides are compared as IUnknown, since pointers to different interfaces of one object
    // may differ. Equality here means that the border holds the very symbol passed to Apply, so
    // later changes to that symbol reach the element.
    EXPECT_EQ(QueryAs<IUnknown>(line.get()).get(), current.get());  // the border's own, not a copy

    // Without a border the line symbol makes one.
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Border(nullptr));
    // The second argument may be null when the caller does not want the previous value.
    ASSERT_EQ(S_OK, support->Apply(line.get(), nullptr));
    EXPECT_TRUE(LineOf(BorderOf(e.get()).get()));

    // A fill symbol makes a background.
    ASSERT_EQ(S_OK, support->Apply(fill.get(), &previous));
    // There was no background before, and still a fill symbol is handed back as the previous
    // value.
    ASSERT_TRUE(QueryAs<IFillSymbol>(previous.get()));
    EXPECT_TRUE(BackgroundOf(e.get()));
    ASSERT_EQ(S_OK, support->get_Current(fill.get(), &current));
    EXPECT_EQ(QueryAs<IUnknown>(fill.get()).get(), current.get());

    // A border: the previous one is a copy of the held one.
    ASSERT_EQ(S_OK, support->Apply(border.get(), &previous));
    ASSERT_TRUE(QueryAs<IBorder>(previous.get()));
    // The previous border carries the line symbol applied earlier, so it is the border that was
    // held and not a fresh default.
    EXPECT_TRUE(LineOf(previous.get()));
    EXPECT_EQ(6.0, GapOf(BorderOf(e.get()).get()));
    ASSERT_EQ(S_OK, support->get_Current(border.get(), &current));
    // Borders behave differently from line symbols: the current border is another object than the
    // one applied, though with the same gap of 6.
    EXPECT_NE(QueryAs<IUnknown>(border.get()).get(), current.get());
    EXPECT_EQ(6.0, GapOf(current.get()));

    // A background over one: its copy; over none a new background.
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Background(nullptr));
    ASSERT_EQ(S_OK, support->Apply(background.get(), &previous));
    ASSERT_TRUE(QueryAs<IBackground>(previous.get()));
    // The background was removed just before, so the previous value is a new background without a
    // fill symbol.
    EXPECT_FALSE(FillOf(previous.get()));

    // A shadow where there was none: applied, S_OK, nothing handed back.
    previous = QueryAs<IUnknown>(line.get());
    ASSERT_EQ(S_OK, support->Apply(shadow.get(), &previous));
    // previous held the line symbol before the call, so a null here shows that Apply clears it
    // when there is nothing to hand back.
    EXPECT_FALSE(previous);
    EXPECT_TRUE(ShadowOf(e.get()));
    // The same shadow is applied again; now one is held, so a previous value comes back.
    ASSERT_EQ(S_OK, support->Apply(shadow.get(), &previous));
    EXPECT_TRUE(QueryAs<IShadow>(previous.get()));

    EXPECT_EQ(E_POINTER, support->Apply(nullptr, &previous));
    EXPECT_EQ(E_POINTER, support->Applies(line.get(), nullptr));
    EXPECT_EQ(E_POINTER, support->get_Current(nullptr, &current));
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    VARIANT_BOOL can = 7;
    EXPECT_EQ(E_FAIL, support->CanApply(line.get(), &can));
    // The refusal still writes false over the 7, so a caller that ignores the result does not read
    // an old value.
    EXPECT_EQ(VARIANT_FALSE, can);
    EXPECT_EQ(E_FAIL, support->Apply(line.get(), &previous));
}

// Apply with a line symbol leaves the dirty flag clear, while putref_Border sets it. A caller that
// needs the change saved cannot go by the flag after Apply.
TEST_F(ParagraphObject, FrameSymbolsChangeTheDecorationInPlaceWithoutDirtying) {
    ComPtr<ITextElement> e = NewParagraph();
    QueryAs<IPersistStream>(e.get())->Save(TestStream(), TRUE);
    ASSERT_EQ(S_OK, QueryAs<IPropertySupport>(e.get())->Apply(Create<ILineSymbol>(CLSID_LineSymbol).get(), nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(e.get()));
    EXPECT_TRUE(LineOf(BorderOf(e.get()).get()));
}

// ---------------------------------------------------------------- stream
// The stream of the element, the text element's part included.
Bytes TextPart(IUnknown* e, LONG doc) {
    TestStream s(doc);
    // The qualified name bypasses the paragraph element's own Save and writes only the base class
    // part. That part is the tail of the expected bytes.
    EXPECT_EQ(S_OK, Impl(e)->TextElement::Save(s, FALSE));
    return s.bytes();
}

TEST_F(ParagraphStream, ExactBytesAtEveryDocumentVersion) {
    // Runs through each document version from the oldest to the newest, because both the leading
    // version numbers and the nested records can depend on it.
    for (LONG doc = keloOndrelVersionPre90; doc <= keloOndrelVersion101; ++doc) {
        SCOPED_TRACE(doc);
        ComPtr<ITextElement> e = Sample();
        Bytes bytes = Saved(e.get(), doc, FALSE);
        Bytes text = TextPart(e.get(), doc);
        ASSERT_GE(text.size(), 2u);
        // The text part opens with its own version number, 6 in document version 0 and 8 in the
        // later ones, stored in two bytes.
        EXPECT_EQ(I16(doc == 0 ? 6 : 8), Bytes(text.begin(), text.begin() + 2));
        // The order is fixed: the element's version (-1 in document version 0, otherwise 1),
        // border, background, shadow, column gap, column count, margin, and last the text
        // element's part. Loading depends on this order, so a new member cannot simply be slipped
        // in between.
        Bytes expected = Cat({I16(doc == 0 ? -1 : 1), Record(BorderOf(e.get()).get(), doc),
                              Record(BackgroundOf(e.get()).get(), doc), Record(ShadowOf(e.get()).get(), doc), F64(10),
                              I32(3), F64(3), text});
        EXPECT_EQ(expected, bytes);

        // Alone and inside a holder, with what follows it in step.
        ComPtr<ITextElement> back = NewParagraph();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back.get(), bytes, &exact));
        EXPECT_TRUE(exact);
        // Saving the loaded element must give the same bytes again, which covers the members that
        // the test does not read one by one.
        EXPECT_EQ(bytes, Saved(back.get(), doc, FALSE));
        ComPtr<IUnknown> held = HeldRoundTrip(e.get(), doc);
        ASSERT_TRUE(QueryAs<IParagraphTextElement>(held.get()));
        EXPECT_EQ(bytes, Saved(held.get(), doc, FALSE));
        EXPECT_EQ(2.0, GapOf(BackgroundOf(held.get()).get()));
    }
    // The temporary element lives to the end of the statement, long enough for the call made on
    // it.
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(Sample().get())->Save(nullptr, FALSE));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(Sample().get())->Load(nullptr));
}

TEST_F(ParagraphStream, VersionsUpToOneLoadAlikeTwoIsRefusedUnchanged) {
    Bytes bytes = Saved(Sample().get(), keloOndrelVersionCurrent, FALSE);
    // 0 and the negative -3 lie below the current version and still load; 2 is the first number
    // above it.
    for (SHORT version : {SHORT(0), SHORT(-3), SHORT(1), SHORT(2)}) {
        SCOPED_TRACE(version);
        Bytes b = bytes;
        // Overwrites the leading version, low byte first: -3 becomes FD FF.
        b[0] = BYTE(version & 0xFF);
        b[1] = BYTE((version >> 8) & 0xFF);
        ComPtr<ITextElement> e = NewParagraph();
        if (version == 2) {
            EXPECT_EQ(E_FAIL, LoadExactly(e.get(), b));
            // After the refusal the element saves exactly like a new one, so the version is
            // checked before a member is changed.
            EXPECT_EQ(Saved(NewParagraph().get(), 6, FALSE), Saved(e.get(), 6, FALSE));
            continue;
        }
        ASSERT_EQ(S_OK, LoadExactly(e.get(), b));
        // The expected bytes carry version 1 although 0 or -3 was loaded: the version read is not
        // kept, and a save writes the element's own.
        EXPECT_EQ(bytes, Saved(e.get(), keloOndrelVersionCurrent, FALSE));
    }
}

TEST_F(ParagraphStream, EveryFailingWriteIsAnswered) {
    ComPtr<ITextElement> e = Sample();
    int writes = 0;
    // Fails the first write, then the second, and so on, until a save gets through. If none does
    // within the limit, writes stays 0 and the last check fails.
    for (LONG n = 1; n < 400; ++n) {
        TestStream s;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = QueryAs<IPersistStream>(e.get())->Save(s, FALSE);
        // The failure setting is switched off right after the save, before the result is looked
        // at, so leaving the loop cannot carry it into later tests.
        TsTestFailStreamWriteAfter(0);
        if (SUCCEEDED(hr)) {
            writes = int(n) - 1;
            break;
        }
        EXPECT_EQ(STG_E_MEDIUMFULL, hr) << "write " << n;
    }
    // Version, three records, three numbers, then the text element's.
    EXPECT_GE(writes, 15);
}

TEST_F(ParagraphStream, FrameRecordsThatCannotBeReadEndTheLoad) {
    Bytes whole = Saved(Sample().get(), keloOndrelVersionCurrent, FALSE);
    ExpectEveryPrefixRefused(CLSID_ParagraphTextElement, whole);

    // Records of a class nobody knows, or of objects of another kind, are
    // passed over by their length and leave the member empty.
    const GUID unknown = {0x1234, 0x5678, 0x9ABC, {1, 2, 3, 4, 5, 6, 7, 8}};
    // Supplies a valid text part for the end of the hand-made stream, so the load can succeed once
    // the frame records are passed.
    ComPtr<ITextElement> plain = NewParagraph();
    TestStream s;
    // The border's place holds an unknown class with a length of 4 and the number 99 as its four
    // bytes. The background's place holds a point, and the shadow's place a null object.
    s.Short(1).Raw(Raw(unknown)).Long(4).Long(99).Object(PointGeometry(1, 1).get()).Object(nullptr);
    // Column gap 1, count 2 and margin 3 follow the records.
    s.Double(1).Long(2).Double(3).Raw(TextPart(plain.get(), keloOndrelVersionCurrent));
    // The target starts with a border, a background and a shadow, so finding them empty shows that
    // the load removed the old ones instead of leaving them in place.
    ComPtr<ITextElement> e = Sample();
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(e.get(), s.bytes(), &exact));
    EXPECT_TRUE(exact);
    EXPECT_FALSE(BorderOf(e.get()));
    EXPECT_FALSE(BackgroundOf(e.get()));
    EXPECT_FALSE(ShadowOf(e.get()));
    LONG count = 0;
    QueryAs<IColumnProperties>(e.get())->get_Count(&count);
    // Reading 2 shows that the three records were passed over at their exact length; one byte too
    // many or too few would give another number.
    EXPECT_EQ(2, count);

    // A record that says it is longer than the stream ends the load.
    TestStream cut;
    // The record announces 1000 bytes, but only the four of the last number follow.
    cut.Short(1).Raw(Raw(CLSID_SymbolBorder)).Long(1000).Long(1);
    EXPECT_FAILED(LoadExactly(NewParagraph().get(), cut.bytes()));
}

// ---------------------------------------------------------------- XML
TEST_F(ParagraphXml, ElementsInOrderOmissionsAndTheSameTextAgain) {
    // A bare element writes its default border but leaves out the geometry, the background and the
    // shadow. The column and margin numbers are written even at their defaults.
    ComPtr<ITextElement> bare = NewParagraph();
    EXPECT_EQ(Names({u"Name", u"Type", u"AutoTransform", u"ReferenceScale", u"Text", u"Scale", u"Symbol", u"Locked",
                     u"FrameBorder", u"ColumnGap", u"ColumnCount", u"Margin"}),
              ElementNames(WriteXml(bare.get())));
    ComPtr<ITextElement> e = Sample();
    std::u16string xml = WriteXml(e.get());
    EXPECT_EQ(Names({u"Name", u"Type", u"AutoTransform", u"ReferenceScale", u"Text", u"Scale", u"Symbol",
                     u"TextGeometry", u"Locked", u"FrameBorder", u"FrameBackground", u"FrameShadow", u"ColumnGap",
                     u"ColumnCount", u"Margin"}),
              ElementNames(xml));
    // The type is written with a namespace prefix, so only the part from the colon on is looked
    // for.
    EXPECT_NE(std::u16string::npos, xml.find(u":ParagraphTextElement\""));
    EXPECT_NE(std::u16string::npos, xml.find(u"<ColumnCount>3</ColumnCount>"));
    // Every namespace writes every element.
    EXPECT_EQ(ElementNames(xml), ElementNames(WriteXml(e.get(), c_xml_ns_kelo_90)));
    ComPtr<ITextElement> copy = XmlCopy<ITextElement>(e.get(), u"ParagraphTextElement");
    ASSERT_TRUE(QueryAs<IParagraphTextElement>(copy.get()));
    // The background's gap and the shadow's offset come from Sample, so the decorations were read
    // with their contents and not only created.
    EXPECT_EQ(2.0, GapOf(BackgroundOf(copy.get()).get()));
    double offset = 0;
    ShadowOf(copy.get())->get_HorizontalOffset(&offset);
    EXPECT_EQ(3.0, offset);

    // Without a border the element writes none.
    ASSERT_EQ(S_OK, Frame(e.get())->putref_Border(nullptr));
    // A missing border is left out of the text altogether. Reading a text without FrameBorder does
    // not give an empty border back: the element then has a border.
    EXPECT_EQ(std::u16string::npos, WriteXml(e.get()).find(u"FrameBorder"));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(e.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(e.get())->Deserialize(nullptr));
    // A text the writer refuses ends the writing.
    e->put_Text(BString(u"a\u0001b"));
    BString refused;
    // XML 1.0 does not allow the character U+0001 in a text, so the writer's refusal has to come
    // out as the failure of the whole call.
    EXPECT_FAILED(XmlWriteObject(e.get(), nullptr, c_xml_ns_kelo_101, &refused));
}

TEST_F(ParagraphXml, ReadingResetsItsOwnMembersAndLeavesTheSymbolAlone) {
    // The element's own text replaced, its symbol and frame left out, its
    // column count dropped: the document of another element.
    ComPtr<ITextElement> e = Sample();
    std::u16string xml = WriteXml(e.get());
    const size_t text = xml.find(u"<Text>Lorem ipsum</Text>");
    // Each position is checked or searched for anew after an edit, because replacing or erasing
    // text shifts everything behind it.
    ASSERT_NE(std::u16string::npos, text);
    // 24 is the length of the searched text: 6 for the opening tag, 11 for the words and 7 for the
    // closing tag.
    xml.replace(text, 24, u"<Text>read</Text>");
    const size_t geometry = xml.find(u"<TextGeometry"), locked = xml.find(u"<Locked>");
    xml.erase(geometry, locked - geometry);
    const size_t border = xml.find(u"<FrameBorder"), columns = xml.find(u"<ColumnGap>");
    // The cut runs from the border to the column gap and so takes the background and shadow
    // between them along.
    xml.erase(border, columns - border);
    const size_t first = xml.find(u"<ColumnGap>"), end = xml.find(u"</Margin>");
    ASSERT_NE(std::u16string::npos, end);
    // Adding 9 includes the closing Margin tag itself. The gap, the count and the old margin give
    // way to a single margin of 7.
    xml.replace(first, end - first + 9, u"<Margin>7</Margin>");
    ComPtr<ITextElement> other = NewParagraph();
    // Gives the target a shadow that the document does not mention, so its absence after the read
    // shows that the member was reset.
    ASSERT_EQ(S_OK, Frame(other.get())->putref_Shadow(Create<IShadow>(CLSID_SymbolShadow).get()));
    ASSERT_EQ(S_OK, DeserializeInto(other.get(), xml));
    e = other;
    EXPECT_EQ(u"read", TextOf(e.get(), &ITextElement::get_Text));
    // The symbol read is not given the element's text.
    ASSERT_TRUE(SymbolOf(e.get()));
    EXPECT_NE(u"read", TextOf(SymbolOf(e.get()).get(), &ITextSymbol::get_Text));
    // The document has no border element, yet a border is there afterwards, whereas the background
    // and shadow end up empty, as on a new element.
    EXPECT_TRUE(BorderOf(e.get()));
    EXPECT_FALSE(BackgroundOf(e.get()));
    EXPECT_FALSE(ShadowOf(e.get()));
    LONG count = 0;
    double gap = 0, margin = 0;
    QueryAs<IColumnProperties>(e.get())->get_Count(&count);
    QueryAs<IColumnProperties>(e.get())->get_Gap(&gap);
    QueryAs<IMarginProperties>(e.get())->get_Margin(&margin);
    // The document names neither the count nor the gap, so both read as their defaults of 1 and 5,
    // while the margin takes the 7 from the text.
    EXPECT_EQ(1, count);
    EXPECT_EQ(5.0, gap);
    EXPECT_EQ(7.0, margin);
    ComPtr<IGeometry> none;
    QueryAs<IElement>(e.get())->get_Geometry(&none);
    EXPECT_FALSE(none);

    // An object of another kind in a decoration's place leaves it empty.
    ASSERT_EQ(S_OK, DeserializeInto(e.get(), Document(u"ParagraphTextElement",
                                                      u"<FrameBorder xsi:type=\"typens:Point\"><X>1</X><Y>2</Y>"
                                                      u"</FrameBorder>")));
    // The element had a border before this read, so the point found in its place must have led to
    // its removal.
    EXPECT_FALSE(BorderOf(e.get()));
    // A bad number ends the reading with its failure.
    EXPECT_FAILED(DeserializeInto(e.get(), Document(u"ParagraphTextElement", u"<ColumnCount>many</ColumnCount>")));
}

}  // namespace
}  // namespace grivex::test
