// The text element as an object: its interfaces, a new element's values,
// the text and symbol, the flags, the edit guard over every guarded
// operation, the administrator's operations and the dirty state.
#include "element_fixture.h"

namespace grivex::test {
namespace {

using TextElementObject = ElementTest;

// The cast is unchecked, so the pointer must come from a TextElement. It reaches methods that no
// interface offers, such as Overrides, TextAngle and PutLongMember, and takes no reference of its
// own: the caller's ComPtr has to outlive the use.
TextElement* Impl(ITextElement* e) { return static_cast<TextElement*>(e); }

TEST_F(TextElementObject, AnswersItsInterfacesInTheirOrderAndNoErrorInfo) {
    ComPtr<ITextElement> e = NewElement();
    ASSERT_TRUE(e);
    const GUID* answered[] = {&IID_IElementBaseImpl, &IID_IElement, &IID_ITextElement, &IID_IElementProperties,
                              &IID_IElementProperties2, &IID_IElementProperties3, &IID_IGraphicElement,
                              &IID_IBoundsProperties, &IID_ISymbolCollectionElementBaseImpl,
                              &IID_ISymbolCollectionElement, &IID_IGroupSymbolElement, &IID_IPropertySupport,
                              &IID_ITransform2D, &IID_IElementEditVertices, &IID_IElementEditCallout,
                              &IID_ITextElementAdmin, &IID_IXMLSerialize, &IID_IMultiPartTextElement,
                              &IID_IDynamicTextParserProperty, &IID_IDocumentVersionSupport, &IID_IPersist,
                              &IID_IPersistStream, &IID_IClone, &IID_IClassID};
    for (const GUID* iid : answered) {
        // A fresh pointer in each round releases the interface just obtained before the next one
        // is asked for.
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, e->QueryInterface(*iid, p.out()));
    }
    ComPtr<IUnknown> none;
    // The refusal matters as much as the list above: a caller that asks for error details learns
    // that this object keeps none.
    EXPECT_EQ(E_NOINTERFACE, e->QueryInterface(IID_ISupportErrorInfo, none.out()));
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(e.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_TextElement, clsid);
    // The identifiers are spelled out so that an edit to their declarations fails here. The class
    // and the interface differ only in the last digit of the first field, D3 against D2, and are
    // easy to swap.
    EXPECT_EQ(GUID({0x204034D3, 0xF6EA, 0x11D0, {0x83, 0xAD, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}}), CLSID_TextElement);
    EXPECT_EQ(GUID({0x204034D2, 0xF6EA, 0x11D0, {0x83, 0xAD, 0x08, 0x00, 0x09, 0xB9, 0x96, 0xCC}}), IID_ITextElement);
}

TEST_F(TextElementObject, ANewElementHoldsItsDefaultsAndIsClean) {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(u"", TextOf(e.get(), &ITextElement::get_Text));
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that answers S_OK without
    // writing its result is noticed.
    VARIANT_BOOL b = 7;
    EXPECT_EQ(S_OK, e->get_ScaleText(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->get_Locked(&b));
    EXPECT_EQ(VARIANT_FALSE, b);
    ComPtr<ISymbolCollectionElement> s = QueryAs<ISymbolCollectionElement>(e.get());
    LONG l = 0;
    EXPECT_EQ(S_OK, s->get_SymbolID(&l));
    // -1 stands for no reference to a table symbol; the same value comes back when a reference is
    // dropped.
    EXPECT_EQ(-1, l);
    EXPECT_EQ(S_OK, s->get_OverrideFlags(&l));
    EXPECT_EQ(0, l);
    EXPECT_EQ(S_OK, s->get_OverrideFlags2(&l));
    // Unlike the first set of flags, the second one does not start at zero, so a comparison of it
    // with 0 does not tell an untouched element.
    EXPECT_EQ(0x2000, l);
    const OverrideValues& o = Impl(e.get())->Overrides();
    EXPECT_EQ(-1.0, o.size);
    EXPECT_EQ(100.0, o.characterWidth);
    EXPECT_EQ(100.0, o.wordSpacing);
    EXPECT_EQ(1, o.horizontalAlignment);
    EXPECT_EQ(2, o.verticalAlignment);
    EXPECT_EQ(u"Text", TextOf(QueryAs<IElementProperties>(e.get()).get(), &IElementProperties::get_Type));
    // By now several getters have run, so this also shows that reading a value leaves the element
    // clean.
    EXPECT_EQ(S_FALSE, IsDirty(e.get()));
    // The new symbol is a text symbol of the stand-in.
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersist>(SymbolOf(e.get()).get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_TextSymbol, clsid);

    ComPtr<IElementProperties2> p2 = QueryAs<IElementProperties2>(e.get());
    EXPECT_EQ(S_OK, p2->get_ElementFlag(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    ComPtr<IBoundsProperties> bounds = QueryAs<IBoundsProperties>(e.get());
    EXPECT_EQ(S_OK, bounds->get_FixedAspectRatio(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(S_OK, bounds->get_FixedSize(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    // The fixed aspect ratio can be read but not switched: the setter refuses even though the
    // getter above works.
    EXPECT_EQ(E_NOTIMPL, bounds->put_FixedAspectRatio(VARIANT_FALSE));
    EXPECT_EQ(S_OK, QueryAs<IMultiPartTextElement>(e.get())->get_IsMultiPart(&b));
    EXPECT_EQ(VARIANT_FALSE, b);
    VARIANT_BOOL supported = 7;
    ComPtr<IDocumentVersionSupport> versions = QueryAs<IDocumentVersionSupport>(e.get());
    EXPECT_EQ(S_OK, versions->IsSupportedAtVersion(keloOndrelVersionPre90, &supported));
    EXPECT_EQ(VARIANT_TRUE, supported);
    // -1 lies below the versions asked for here and is answered with S_OK and VARIANT_FALSE: an
    // unsupported version is a normal answer, not an error.
    EXPECT_EQ(S_OK, versions->IsSupportedAtVersion(keloOndrelVersion(-1), &supported));
    EXPECT_EQ(VARIANT_FALSE, supported);
    ComPtr<IUnknown> converted;
    EXPECT_EQ(E_NOTIMPL, versions->ConvertToSupportedObject(keloOndrelVersionPre90, &converted));
    ULARGE_INTEGER size{};
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(e.get())->GetSizeMax(&size));
    // What comes with other work answers E_NOTIMPL.
    // Without a geometry nothing is drawn; without a display nothing is hit.
    EXPECT_EQ(E_FAIL, QueryAs<IElement>(e.get())->Draw(IdentityDisplay().get(), nullptr));
    // The flag passed here is a valid pointer, so the failure comes from the state of the element
    // and not from a null argument.
    EXPECT_EQ(E_FAIL, QueryAs<IElement>(e.get())->HitTest(0, 0, 1, &b));
    // Null out-pointers.
    EXPECT_EQ(E_POINTER, e->get_Text(nullptr));
    EXPECT_EQ(E_POINTER, e->get_ScaleText(nullptr));
    EXPECT_EQ(E_POINTER, e->get_Symbol(nullptr));
    EXPECT_EQ(E_POINTER, p2->get_ElementFlag(nullptr));
    EXPECT_EQ(E_POINTER, versions->IsSupportedAtVersion(keloOndrelVersion101, nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->get_Locked(nullptr));
}

TEST_F(TextElementObject, TheSymbolIsHandedOutAsACopyAndKeepsTheText) {
    ComPtr<ITextElement> e = NewElement();
    ASSERT_EQ(S_OK, e->put_Text(BString(u"Main street")));
    ComPtr<ITextSymbol> a, b;
    ASSERT_EQ(S_OK, e->get_Symbol(&a));
    ASSERT_EQ(S_OK, e->get_Symbol(&b));
    // Two calls give two objects, and neither is the one the element holds. A caller therefore
    // cannot change the element through what get_Symbol returned; it has to hand the symbol back
    // with put_Symbol.
    EXPECT_NE(a.get(), b.get());
    EXPECT_NE(a.get(), SymbolOf(e.get()).get());
    EXPECT_EQ(S_OK, a->put_Size(33));
    double size = 0;
    SymbolOf(e.get())->get_Size(&size);
    // The size of 33 went into the copy only, and the held symbol still has its initial 10.
    EXPECT_EQ(10.0, size);
    // The symbol always carries the text: a symbol given is copied and
    // given the element's text.
    ComPtr<ITextSymbol> given = Create<ITextSymbol>(CLSID_TextSymbol);
    given->put_Size(12);
    ASSERT_EQ(S_OK, e->put_Symbol(given.get()));
    EXPECT_NE(given.get(), SymbolOf(e.get()).get());
    EXPECT_EQ(u"Main street", TextOf(SymbolOf(e.get()).get(), &ITextSymbol::get_Text));
    // The text is written into the element's copy, so the caller's symbol keeps its empty text and
    // can be given to other elements.
    EXPECT_EQ(u"", TextOf(given.get(), &ITextSymbol::get_Text));
    ASSERT_EQ(S_OK, e->put_Text(BString(u"Side road")));
    EXPECT_EQ(u"Side road", TextOf(SymbolOf(e.get()).get(), &ITextSymbol::get_Text));
    EXPECT_EQ(E_POINTER, e->put_Symbol(nullptr));
    EXPECT_EQ(S_OK, IsDirty(e.get()));
}

TEST_F(TextElementObject, ASymbolThatIsAMutantOfTheTableSymbolKeepsTheReference) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<ISymbolCollectionElement> s = QueryAs<ISymbolCollectionElement>(e.get());
    ComPtr<ISymbol> table = Create<ISymbol>(CLSID_TextSymbol);
    // The reference has to exist before put_Symbol is called, because the new symbol is compared
    // with this table symbol to decide whether ID 5 can stay.
    ASSERT_EQ(S_OK, s->SetSymbol(5, table.get()));
    // Differing only in overridable values (offset, size): a mutant.
    ComPtr<ISimpleTextSymbol> changed = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
    changed->put_XOffset(3);
    changed->put_Size(14);
    changed->put_Angle(20);  // angles are not compared
    ASSERT_EQ(S_OK, e->put_Symbol(changed.get()));
    LONG id = 0, flags = 0;
    EXPECT_EQ(S_OK, s->get_SymbolID(&id));
    EXPECT_EQ(5, id);
    EXPECT_EQ(S_OK, s->get_OverrideFlags(&flags));
    // Exact equality is intended: the angle of 20 set above must add no bit. Offset 3 and size 14
    // differ from the table symbol and give one bit each.
    EXPECT_EQ(kOverrideXOffset | kOverrideSize, flags);
    double v = 0;
    EXPECT_EQ(S_OK, s->get_Size(&v));
    EXPECT_EQ(14.0, v);
    // The differing value itself is kept beside its flag, so the element can be rebuilt from the
    // table symbol plus its overrides.
    EXPECT_EQ(3.0, Impl(e.get())->Overrides().xOffset);
    // Another kerning is no override: the reference goes.
    ComPtr<ITextSymbolFormatting> other = Create<ITextSymbolFormatting>(CLSID_TextSymbol);
    // This symbol is new, so it has none of the earlier offset and size changes; kerning is the
    // one value set on it. There is no override to record that difference, so the element must
    // keep the whole symbol instead of a reference.
    other->put_Kerning(VARIANT_FALSE);
    ASSERT_EQ(S_OK, e->put_Symbol(QueryAs<ITextSymbol>(other.get()).get()));
    EXPECT_EQ(S_OK, s->get_SymbolID(&id));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(S_OK, s->get_OverrideFlags(&flags));
    // The flags go together with the reference, since overrides mean nothing without a table
    // symbol to apply them to.
    EXPECT_EQ(0, flags);
}

TEST_F(TextElementObject, CalloutEditingIsSetOnlyByVariantTrue) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<IElementEditCallout> callout = QueryAs<IElementEditCallout>(e.get());
    ComPtr<IElementEditVertices> vertices = QueryAs<IElementEditVertices>(e.get());
    VARIANT_BOOL b = 7;
    EXPECT_EQ(S_OK, callout->get_AllowCalloutEditing(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(S_OK, vertices->get_AllowVertexEditing(&b));
    EXPECT_EQ(VARIANT_FALSE, b);
    // 1 is non-zero but not VARIANT_TRUE (-1). The callout setter compares with VARIANT_TRUE
    // exactly, so this call switches the flag off instead of leaving it on.
    EXPECT_EQ(S_OK, callout->put_AllowCalloutEditing(1));
    EXPECT_EQ(S_OK, callout->get_AllowCalloutEditing(&b));
    EXPECT_EQ(VARIANT_FALSE, b);
    EXPECT_EQ(S_OK, callout->put_AllowCalloutEditing(VARIANT_TRUE));
    EXPECT_EQ(S_OK, callout->get_AllowCalloutEditing(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    // The vertex setter follows the other rule: any non-zero value counts as true, so the same 1
    // switches this flag on. The two setters must not be merged into one helper.
    EXPECT_EQ(S_OK, vertices->put_AllowVertexEditing(1));
    EXPECT_EQ(S_OK, vertices->get_AllowVertexEditing(&b));
    EXPECT_EQ(VARIANT_TRUE, b);
    EXPECT_EQ(E_POINTER, callout->get_AllowCalloutEditing(nullptr));
    EXPECT_EQ(E_POINTER, vertices->get_AllowVertexEditing(nullptr));
}

// ---------------------------------------------------------------- the edit guard
struct GuardedCase {
    const char* name;
    HRESULT (*run)(ITextElement* e);
};

// Each entry runs twice on one element, first refused and then allowed, so it must pass valid
// arguments and succeed when repeated. A null argument would not do: several operations check for
// null before they check the guard. A new guarded operation needs an entry here to be covered by
// both tests below.
const GuardedCase kGuarded[] = {
    {"put_Symbol", [](ITextElement* e) { return e->put_Symbol(Create<ITextSymbol>(CLSID_TextSymbol).get()); }},
    {"put_Text", [](ITextElement* e) { return e->put_Text(BString(u"changed")); }},
    {"put_ScaleText", [](ITextElement* e) { return e->put_ScaleText(VARIANT_FALSE); }},
    {"PutLongMember",
     [](ITextElement* e) {
         static LONG member = 0;
         return Impl(e)->PutLongMember(++member, &member);
     }},
    {"PutDoubleMember",
     [](ITextElement* e) {
         // The static value survives between runs, and member + 1 always differs from what is
         // held: a refused call leaves 0 and passes 1 again, an accepted one stores 1 and the next
         // passes 2.
         static double member = 0;
         return Impl(e)->PutDoubleMember(member + 1, &member);
     }},
    {"IElementBaseImpl::put_Geometry",
     [](ITextElement* e) { return QueryAs<IElementBaseImpl>(e)->put_Geometry(PointGeometry(7, 7).get()); }},
    {"IElement::put_Geometry",
     [](ITextElement* e) { return QueryAs<IElement>(e)->put_Geometry(PointGeometry(7, 7).get()); }},
    {"ISymbolCollectionElement::put_Geometry",
     [](ITextElement* e) { return QueryAs<ISymbolCollectionElement>(e)->put_Geometry(PointGeometry(7, 7).get()); }},
    {"Assign",
     [](ITextElement* e) { return QueryAs<IClone>(e)->Assign(QueryAs<IClone>(NewElement().get()).get()); }},
    {"put_AllowVertexEditing",
     [](ITextElement* e) { return QueryAs<IElementEditVertices>(e)->put_AllowVertexEditing(VARIANT_TRUE); }},
    {"put_AllowCalloutEditing",
     [](ITextElement* e) { return QueryAs<IElementEditCallout>(e)->put_AllowCalloutEditing(VARIANT_FALSE); }},
    {"Move", [](ITextElement* e) { return QueryAs<ITransform2D>(e)->Move(1, 2); }},
    {"MoveVector",
     [](ITextElement* e) {
         ComPtr<ILineSegment> v = Create<ILineSegment>(CLSID_Line);
         v->PutCoords(PointAt(0, 0).get(), PointAt(3, 4).get());
         return QueryAs<ITransform2D>(e)->MoveVector(v.get());
     }},
    {"Scale", [](ITextElement* e) { return QueryAs<ITransform2D>(e)->Scale(PointAt(0, 0).get(), 2, 2); }},
    {"Rotate", [](ITextElement* e) { return QueryAs<ITransform2D>(e)->Rotate(PointAt(0, 0).get(), 1); }},
    {"Transform",
     [](ITextElement* e) {
         // The unit square is mapped onto one twice as large, which doubles coordinates about the
         // origin: the point (1, 1) goes to (2, 2).
         ComPtr<IEnvelopeTransformation> t = Create<IEnvelopeTransformation>(CLSID_EnvelopeTransformation);
         t->DefineFromEnvelopes(Envelope(0, 0, 1, 1).get(), Envelope(0, 0, 2, 2).get());
         return QueryAs<ITransform2D>(e)->Transform(0, QueryAs<ITransformation>(t.get()).get());
     }},
};

// Runs each entry of the table against a filled element and compares its saved state before and
// after. The helpers are static because they need nothing from the fixture instance.
class EditGuard : public ElementTest, public ::testing::WithParamInterface<GuardedCase> {
protected:
    // An element with a text, a symbol and a point geometry.
    static ComPtr<ITextElement> Filled() {
        // Call this while editing is still allowed: put_Text and put_Geometry are guarded
        // themselves and would fail on a locked element.
        ComPtr<ITextElement> e = NewElement();
        EXPECT_EQ(S_OK, e->put_Text(BString(u"Guarded")));
        EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(1, 1).get()));
        EXPECT_EQ(S_OK, QueryAs<IElementProperties>(e.get())->put_AutoTransform(VARIANT_TRUE));
        return e;
    }
    // The saved bytes serve as a snapshot of the element. FALSE keeps the save from clearing the
    // dirty flag, so taking a snapshot does not alter what is being compared.
    static Bytes State(ITextElement* e) { return Saved(e, keloOndrelVersionCurrent, FALSE); }
    // True while vertex editing is off and callout editing is on, as in a new element. The table's
    // entries for these two flags set the opposite values, so a setter that got past the guard
    // shows up here.
    static bool Flags(ITextElement* e) {
        VARIANT_BOOL a = 0, b = 0;
        QueryAs<IElementEditVertices>(e)->get_AllowVertexEditing(&a);
        QueryAs<IElementEditCallout>(e)->get_AllowCalloutEditing(&b);
        return a == VARIANT_FALSE && b == VARIANT_TRUE;
    }
};

TEST_P(EditGuard, ALockedElementRefusesAndStaysAsItWas) {
    ComPtr<ITextElement> e = Filled();
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE));
    Bytes before = State(e.get());
    // An error code alone is not enough. The comparison that follows catches an operation that
    // changes something first and only then reports the failure.
    EXPECT_EQ(E_FAIL, GetParam().run(e.get()));
    EXPECT_EQ(before, State(e.get()));
    EXPECT_TRUE(Flags(e.get()));
    // The administrator's override lifts the guard.
    ASSERT_EQ(S_OK, QueryAs<ITextElementAdmin>(e.get())->put_AdminOverride(VARIANT_TRUE));
    EXPECT_EQ(S_OK, GetParam().run(e.get()));
}

TEST_P(EditGuard, AnElementOutsideAnEditableWorkspaceRefusesToo) {
    ComPtr<ITextElement> e = Filled();
    // The switch comes after Filled, whose guarded setters would be refused without an editable
    // workspace.
    WistaneTestSetWorkspaceEditable(false);
    Bytes before = State(e.get());
    EXPECT_EQ(E_FAIL, GetParam().run(e.get()));
    EXPECT_EQ(before, State(e.get()));
    VARIANT_BOOL locked = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->get_Locked(&locked));
    // put_Locked was never called, so get_Locked reports whether edits are refused now, not just
    // the stored flag. With the override set below, it answers VARIANT_FALSE although the
    // workspace has not changed.
    EXPECT_EQ(VARIANT_TRUE, locked);
    ASSERT_EQ(S_OK, QueryAs<ITextElementAdmin>(e.get())->put_AdminOverride(VARIANT_TRUE));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->get_Locked(&locked));
    EXPECT_EQ(VARIANT_FALSE, locked);
    EXPECT_EQ(S_OK, GetParam().run(e.get()));
}

INSTANTIATE_TEST_SUITE_P(EveryGuardedOperation, EditGuard, ::testing::ValuesIn(kGuarded),
                         [](const auto& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // IElement::put_Geometry becomes IElement__put_Geometry. The
                             // interface prefix keeps the three put_Geometry entries apart, as
                             // names must also be unique.
                             std::string n = info.param.name;
                             for (char& c : n)
                                 if (c == ':') c = '_';
                             return n;
                         });

TEST_F(TextElementObject, WhatTheGuardDoesNotCoverWorksOnALockedElement) {
    ComPtr<ITextElement> e = NewElement();
    // The geometry must be set before the lock, since put_Geometry is guarded.
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(1, 1).get()));
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE));
    VARIANT_BOOL locked = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->get_Locked(&locked));
    EXPECT_EQ(VARIANT_TRUE, locked);
    EXPECT_EQ(S_OK, QueryAs<IElementProperties>(e.get())->put_Name(BString(u"n")));
    EXPECT_EQ(S_OK, QueryAs<IElementProperties2>(e.get())->put_ReferenceScale(5000));
    EXPECT_EQ(S_OK, QueryAs<IGraphicElement>(e.get())->putref_SpatialReference(Reference(4326).get()));
    EXPECT_EQ(S_OK, QueryAs<IGroupSymbolElement>(e.get())->put_XOffset(2));
    EXPECT_EQ(S_OK, QueryAs<IDynamicTextParserProperty>(e.get())->putref_DynamicTextParser(
                        Create<IUnknown>(CLSID_DynamicTextParser).get()));
    EXPECT_EQ(S_OK, QueryAs<ITextElementAdmin>(e.get())->SimplifyTextPath());
    // Null checks come first; the assignment alone checks the guard first.
    EXPECT_EQ(E_POINTER, e->put_Symbol(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IElement>(e.get())->put_Geometry(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<ITransform2D>(e.get())->MoveVector(nullptr));
    EXPECT_EQ(E_FAIL, QueryAs<IClone>(e.get())->Assign(nullptr));
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Locked(VARIANT_FALSE));
    // The same call now answers E_INVALIDARG, which shows that the E_FAIL above came from the
    // guard. A null source is not reported as E_POINTER here, unlike in the setters.
    EXPECT_EQ(E_INVALIDARG, QueryAs<IClone>(e.get())->Assign(nullptr));
    // Any non-zero flag locks.
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Locked(1));
    EXPECT_EQ(E_FAIL, e->put_Text(BString(u"x")));
}

// ---------------------------------------------------------------- members and dirt
TEST_F(TextElementObject, MemberSettersMarkTheBoundsStaleOnlyOnAChange) {
    ComPtr<ITextElement> e = NewElement();
    e->put_Text(BString(u"X"));
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(0, 0).get()));
    ComPtr<IDisplay> display = IdentityDisplay();
    // This first query fills the cache that the following steps rely on.
    WKSEnvelope first = BoundsOf(e.get(), display.get());
    // A change the element does not see: the symbol grows behind its back.
    SymbolOf(e.get())->put_Size(20);
    LONG member = 4;
    // The setter compares the new value with the one behind the pointer, here a local variable. 4
    // against 4 is no change, so the bounds measured at the old size are still returned.
    EXPECT_EQ(S_OK, Impl(e.get())->PutLongMember(4, &member));
    EXPECT_EQ(first, BoundsOf(e.get(), display.get()));  // cached: nothing changed
    // Going from 4 to 5 marks the bounds stale. The next query measures the text again, now at
    // size 20 instead of 10, and the right edge moves out.
    EXPECT_EQ(S_OK, Impl(e.get())->PutLongMember(5, &member));
    EXPECT_EQ(5, member);
    EXPECT_GT(BoundsOf(e.get(), display.get()).XMax - first.XMax, 0.0);  // recomputed
    // A NaN is never equal to what is held: always stored.
    double d = std::nan("");
    EXPECT_EQ(S_OK, Impl(e.get())->PutDoubleMember(std::nan(""), &d));
    EXPECT_TRUE(std::isnan(d));
    double out = 0;
    EXPECT_EQ(S_OK, Impl(e.get())->GetDoubleMember(2.5, &out));
    EXPECT_EQ(2.5, out);
    EXPECT_EQ(E_POINTER, Impl(e.get())->GetLongMember(1, nullptr));
}

TEST_F(TextElementObject, DirtyWhenTheElementOrItsPropertiesChanged) {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_FALSE, IsDirty(e.get()));
    EXPECT_EQ(S_OK, QueryAs<IElementProperties>(e.get())->put_Name(BString(u"label")));
    EXPECT_EQ(S_OK, IsDirty(e.get()));
    ComPtr<ITextElement> g = NewElement();
    EXPECT_EQ(S_OK, QueryAs<IElement>(g.get())->put_Geometry(PointGeometry(0, 0).get()));
    EXPECT_EQ(S_OK, IsDirty(g.get()));
    // Saving clears the properties' flag, not the element's own.
    ComPtr<ITextElement> n = NewElement();
    QueryAs<IElementProperties>(n.get())->put_Name(BString(u"n"));
    // TRUE asks the save to clear the dirty state. The name lives in the properties, whose flag is
    // cleared, so the element is clean afterwards.
    Saved(n.get(), keloOndrelVersionCurrent, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(n.get()));
    n->put_Text(BString(u"t"));
    Saved(n.get(), keloOndrelVersionCurrent, TRUE);
    // The text is the element's own change, and its flag survives the save. Code that waits for
    // IsDirty to answer S_FALSE after saving must not count on it here.
    EXPECT_EQ(S_OK, IsDirty(n.get()));
}

// ---------------------------------------------------------------- turning the text
TEST_F(TextElementObject, UpdateTextPathTurnsAPointTextOrItsBaseline) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(e.get());
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(0, 0).get()));
    EXPECT_EQ(S_OK, admin->UpdateTextPath(30));
    EXPECT_EQ(30.0, AngleOf(e.get()));
    // The symbol's own non-zero angle: nothing to do but remember it.
    EXPECT_EQ(E_FAIL, admin->UpdateTextPath(30));
    EXPECT_EQ(30.0, Impl(e.get())->TextAngle());

    // A baseline turns about the pivot its horizontal alignment chooses.
    struct Case {
        // The baseline runs from (0, 0) to (10, 0) and turns by 90 degrees. Alignment 0 pivots on
        // the first point, 1 on the middle, 2 and 3 on the last. For 1 the pivot is (5, 0): the
        // first point lies 5 to its left and ends 5 below it, at (5, -5).
        LONG alignment;
        WKSPoint first, second;
    } cases[] = {{0, {0, 0}, {0, 10}}, {1, {5, -5}, {5, 5}}, {2, {10, -10}, {10, 0}}, {3, {10, -10}, {10, 0}}};
    for (const Case& c : cases) {
        ComPtr<ITextElement> line = NewElement();
        SymbolOf(line.get())->put_HorizontalAlignment(c.alignment);
        ASSERT_EQ(S_OK, QueryAs<IElement>(line.get())->put_Geometry(LineGeometry({{0, 0}, {10, 0}}).get()));
        EXPECT_EQ(S_OK, QueryAs<ITextElementAdmin>(line.get())->UpdateTextPath(90));
        std::vector<WKSPoint> v = Vertices(GeometryOf(line.get()).get());
        ASSERT_EQ(2u, v.size());
        // The turn goes through sines and cosines, so the coordinates are compared with a small
        // tolerance. The alignment is printed to tell which case failed.
        EXPECT_NEAR(c.first.X, v[0].X, 1e-9) << c.alignment;
        EXPECT_NEAR(c.first.Y, v[0].Y, 1e-9) << c.alignment;
        EXPECT_NEAR(c.second.X, v[1].X, 1e-9) << c.alignment;
        EXPECT_NEAR(c.second.Y, v[1].Y, 1e-9) << c.alignment;
        EXPECT_NEAR(90.0, AngleOf(line.get()), 1e-9);  // the baseline gives the symbol its angle
    }
    // An alignment without a pivot, a horizontal baseline at angle 0, three
    // points: nothing turns.
    ComPtr<ITextElement> odd = NewElement();
    SymbolOf(odd.get())->put_HorizontalAlignment(7);
    QueryAs<IElement>(odd.get())->put_Geometry(LineGeometry({{0, 0}, {10, 0}}).get());
    EXPECT_EQ(E_FAIL, QueryAs<ITextElementAdmin>(odd.get())->UpdateTextPath(45));
    // The end point is still at x = 10, so the refused call left the baseline alone; a turn by 45
    // degrees about the first point would have brought it to about 7.07.
    EXPECT_EQ(10.0, Vertices(GeometryOf(odd.get()).get())[1].X);
    ComPtr<ITextElement> flat = NewElement();
    QueryAs<IElement>(flat.get())->put_Geometry(LineGeometry({{0, 0}, {10, 0}}).get());
    EXPECT_EQ(E_FAIL, QueryAs<ITextElementAdmin>(flat.get())->UpdateTextPath(0));
    ComPtr<ITextElement> three = NewElement();
    QueryAs<IElement>(three.get())->put_Geometry(LineGeometry({{0, 0}, {5, 0}, {10, 0}}).get());
    EXPECT_EQ(E_FAIL, QueryAs<ITextElementAdmin>(three.get())->UpdateTextPath(45));
}

TEST_F(TextElementObject, SimplifyTextPathStraightensACurvedPathForItsTextPath) {
    ComPtr<ITextElement> e = NewElement();
    ComPtr<ISegmentCollection> curve = Create<ISegmentCollection>(CLSID_Polyline);
    ComPtr<IArcSegment> arc = Create<IArcSegment>(CLSID_CircularArc);
    // A half circle of radius 10 about the origin, from (10, 0) to (-10, 0).
    arc->PutCoords(PointAt(0, 0).get(), PointAt(10, 0).get(), PointAt(-10, 0).get(), VARIANT_TRUE);
    curve->AddSegment(QueryAs<ISegment>(arc.get()).get(), nullptr, nullptr);
    ASSERT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(QueryAs<IGeometry>(curve.get()).get()));
    // Without a text path nothing is done.
    ASSERT_EQ(S_OK, QueryAs<ITextElementAdmin>(e.get())->SimplifyTextPath());
    // A curve is held as one segment with two end points, so the count stays at 2 until the path
    // is straightened.
    EXPECT_EQ(2u, Vertices(GeometryOf(e.get()).get()).size());
    ASSERT_EQ(S_OK, QueryAs<IGroupSymbolElement>(e.get())->putref_SymbolObject(
                        Create<ISymbolObject>(CLSID_TextPath).get()));
    // Holding the old object until the comparison at the end keeps its address from being reused,
    // so different pointers really mean different objects.
    ComPtr<ISymbolObject> before;
    QueryAs<IGroupSymbolElement>(e.get())->get_SymbolObject(&before);
    ASSERT_EQ(S_OK, QueryAs<ITextElementAdmin>(e.get())->SimplifyTextPath());
    // The arc has been replaced by a chain of short straight segments. The test asks only for more
    // than 10 points and does not fix how finely the curve is divided.
    EXPECT_GT(Vertices(GeometryOf(e.get()).get()).size(), 10u);
    ComPtr<ISymbolObject> after;
    QueryAs<IGroupSymbolElement>(e.get())->get_SymbolObject(&after);
    EXPECT_TRUE(QueryAs<ITextPath>(after.get()));
    EXPECT_NE(before.get(), after.get());
}

TEST(TextLines, CountTextLinesRule) {
    struct Case {
        std::u16string text;
        // The code of the character that ends a line, or -1 for none. 124 is the bar, and only the
        // low 16 bits count: 0x1007C gives 0x7C, which is 124 again, so "a|b" has two lines.
        LONG breakCharacter;
        LONG lines;
    } cases[] = {{u"a\r\nb", -1, 2}, {u"a|b|c", 124, 3}, {u"ab\r", -1, 1}, {u"", -1, 1}, {u"", 124, 1},
                 {u"a\rb\nc", -1, 1}, {u"a|b", 0x1007C, 2}};
    // Without a break character a line ends at the pair \r\n; a lone \r or \n does not split, so
    // "a\rb\nc" is one line. An empty text still counts as one line.
    for (const Case& c : cases) EXPECT_EQ(c.lines, CountTextLines(::String(c.text.c_str(), c.text.size()), c.breakCharacter));
}

TEST(Angles, WithinOneTurnByRemainder) {
    struct Case {
        // Angles up to a full turn either way stay as they are, so 360 is not folded to 0. Beyond
        // that the remainder keeps the sign, -400 giving -40, and a remainder of zero becomes a
        // full turn: 720 gives 360 and -720 gives -360.
        double in, out;
    } cases[] = {{720, 360}, {570, 210}, {360, 360}, {360.5, 0.5}, {-720, -360}, {-400, -40}, {-360, -360},
                 {45, 45}, {1e15 + 30, 310}, {1e300, 360}};  // huge angles take no time
    // Exact comparison works because a floating-point remainder has no rounding error: 1e15 + 30
    // is held exactly and leaves 310. Subtracting 360 in a loop would not finish for 1e300.
    for (const Case& c : cases) EXPECT_EQ(c.out, WithinOneTurn(c.in)) << c.in;
}

}  // namespace
}  // namespace grivex::test
