// Copying, assigning and comparing text elements on both routes (stream and
// compact form), and applying symbols and colours through property support.
#include "element_fixture.h"
#include "fake_object.h"
#include "platform/symbol_collection.h"

namespace grivex::test {
namespace {

using TextElementCopy = ElementTest;

// The result is used without a null check throughout, so the object passed in has to offer
// ISymbolCollectionElement. The returned ComPtr is a temporary that holds its reference until the
// end of the calling statement.
ComPtr<ISymbolCollectionElement> Compact(IUnknown* e) { return QueryAs<ISymbolCollectionElement>(e); }

// The size serves as the mark by which the tests tell symbols apart: 20 or 30 for symbols made
// here, against the 10 of an element's default symbol.
ComPtr<ITextSymbol> SizedSymbol(double size) {
    ComPtr<ITextSymbol> s = Create<ITextSymbol>(CLSID_TextSymbol);
    s->put_Size(size);
    return s;
}

// Two elements made with the same text and the default point (1, 2) compare equal, so an equality
// case that changes one argument tests that one difference.
ComPtr<ITextElement> Element(const char16_t* text, double x = 1, double y = 2) {
    ComPtr<ITextElement> e = NewElement();
    EXPECT_EQ(S_OK, e->put_Text(BString(text)));
    EXPECT_EQ(S_OK, QueryAs<IElement>(e.get())->put_Geometry(PointGeometry(x, y).get()));
    return e;
}

// An element that refers to table symbol id (size 20) with an X offset.
ComPtr<ITextElement> Referring(LONG id, const char16_t* text = u"ref") {
    ComPtr<ITextElement> e = Element(text);
    // The table symbol has to be set before the offset. The offset 2 is then judged against the
    // table symbol's 0 and is recorded as an override, bit 0x1 of the mask read back later.
    EXPECT_EQ(S_OK, Compact(e.get())->SetSymbol(id, QueryAs<ISymbol>(SizedSymbol(20).get()).get()));
    EXPECT_EQ(S_OK, Compact(e.get())->put_XOffset(2));
    return e;
}

// A failed Clone is recorded by EXPECT but does not stop the test, so callers assert that the
// returned pointer is set before they use it.
ComPtr<IClone> CloneOfElement(IUnknown* e) {
    ComPtr<IClone> copy;
    EXPECT_EQ(S_OK, QueryAs<IClone>(e)->Clone(&copy));
    return copy;
}

// An element without a table symbol answers -1. The start value 0 differs from that and from the
// ids 3 and 5 used here, so an id that was not written cannot pass for an expected one.
LONG IdOf(IUnknown* e) {
    LONG id = 0;
    EXPECT_EQ(S_OK, Compact(e)->get_SymbolID(&id));
    return id;
}
double SizeOf(ISymbol* s) {
    double size = 0;
    QueryAs<ITextSymbol>(s)->get_Size(&size);
    return size;
}
// NAN compares unequal to every number, so a getter that writes nothing fails the EXPECT_EQ at the
// caller instead of looking like an offset of 0.
double XOffsetOf(IUnknown* symbol) {
    double x = NAN;
    QueryAs<ISimpleTextSymbol>(symbol)->get_XOffset(&x);
    return x;
}
ComPtr<ISymbol> SharedOf(IUnknown* e) {
    ComPtr<ISymbol> s;
    Compact(e)->get_SharedSymbol(&s);
    return s;
}
// The result starts at 7, which is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0). Comparing with
// VARIANT_TRUE, rather than testing for nonzero, keeps an unwritten 7 from counting as equal.
bool Equal(IUnknown* a, IUnknown* b) {
    VARIANT_BOOL equal = 7;
    EXPECT_EQ(S_OK, QueryAs<IClone>(a)->IsEqual(QueryAs<IClone>(b).get(), &equal));
    return equal == VARIANT_TRUE;
}

TEST_F(TextElementCopy, ByStreamWithoutATableSymbol) {
    ComPtr<ITextElement> e = Element(u"Main street");
    // The lock does not hinder cloning, and the copy is expected to carry it. Assigning to a
    // locked element is refused, as AssignOnBothRoutes shows.
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    ComPtr<IDynamicTextParser> parser = Create<IDynamicTextParser>(CLSID_DynamicTextParser);
    QueryAs<IDynamicTextParserProperty>(e.get())->putref_DynamicTextParser(parser.get());
    ComPtr<IClone> copy = CloneOfElement(e.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(u"Main street", TextOf(QueryAs<ITextElement>(copy.get()).get(), &ITextElement::get_Text));
    // The id -1 confirms that no table symbol is involved.
    EXPECT_EQ(-1, IdOf(copy.get()));
    EXPECT_TRUE(Equal(e.get(), copy.get()));
    VARIANT_BOOL locked = VARIANT_FALSE;
    QueryAs<IElement>(copy.get())->get_Locked(&locked);
    EXPECT_EQ(VARIANT_TRUE, locked);
    ComPtr<IUnknown> shared;
    QueryAs<IDynamicTextParserProperty>(copy.get())->get_DynamicTextParser(&shared);
    // The parser is shared, not cloned: the copy hands out the very object that was put on the
    // original.
    EXPECT_TRUE(SameObject(shared.get(), parser.get()));
    EXPECT_EQ(E_INVALIDARG, QueryAs<IClone>(e.get())->Clone(nullptr));
}

// The element refers to table symbol 3, of size 20 and offset 0, and overrides the offset with 2.
// A copy must keep the two apart: 0 on its shared symbol, 2 on its own. If the override leaked
// into the shared symbol, later edits would be compared with the wrong base.
TEST_F(TextElementCopy, ByCompactFormKeepingTheTableSymbol) {
    ComPtr<ITextElement> e = Referring(3);
    ComPtr<IClone> copy = CloneOfElement(e.get());
    ASSERT_TRUE(copy);
    EXPECT_EQ(3, IdOf(copy.get()));
    EXPECT_EQ(u"ref", TextOf(QueryAs<ITextElement>(copy.get()).get(), &ITextElement::get_Text));
    // The copy's table symbol is the table's, without this element's
    // overrides; its own symbol has them.
    ComPtr<ISymbol> shared = SharedOf(copy.get());
    ASSERT_TRUE(shared);
    EXPECT_EQ(20.0, SizeOf(shared.get()));
    EXPECT_EQ(0.0, XOffsetOf(shared.get()));
    EXPECT_EQ(2.0, XOffsetOf(SymbolOf(copy.get()).get()));
    LONG mask = 0;
    Compact(copy.get())->get_OverrideFlags(&mask);
    // Just the offset bit is set: the size of 20 comes from the table and is no override.
    EXPECT_EQ(0x1, mask);
    // So an edit back to the table's value clears the override on the copy.
    Compact(copy.get())->put_XOffset(0);
    Compact(copy.get())->get_OverrideFlags(&mask);
    EXPECT_EQ(0, mask);
    EXPECT_TRUE(Equal(e.get(), e.get()));
}

TEST_F(TextElementCopy, AssignOnBothRoutes) {
    // Stream route: this element refers to no table symbol.
    ComPtr<ITextElement> target = Element(u"old");
    // Text and place both differ from the target's, and the reference set next is a third property
    // that has to travel with the stream.
    ComPtr<ITextElement> source = Element(u"new", 5, 6);
    QueryAs<IElementProperties3>(source.get())->putref_SpatialReference(Reference(4326).get());
    ASSERT_EQ(S_OK, QueryAs<IClone>(target.get())->Assign(QueryAs<IClone>(source.get()).get()));
    EXPECT_EQ(u"new", TextOf(target.get(), &ITextElement::get_Text));
    ComPtr<ISpatialReference> reference;
    QueryAs<IGraphicElement>(target.get())->get_SpatialReference(&reference);
    ASSERT_TRUE(reference);

    // Compact route: the source's table symbol under the source's id.
    ComPtr<ITextElement> referring = Referring(5, u"five");
    // The target starts with id 5, size 20 and offset 2, the source with id 3 and size 30. After
    // the assignment id, text and both symbols must be the source's, so nothing of the former
    // table symbol may remain.
    ComPtr<ITextElement> other = Element(u"three");
    Compact(other.get())->SetSymbol(3, QueryAs<ISymbol>(SizedSymbol(30).get()).get());
    // The name is neither text nor symbol; it shows that the compact route carries the general
    // element properties as well.
    QueryAs<IElementProperties>(other.get())->put_Name(BString(u"label"));
    ASSERT_EQ(S_OK, QueryAs<IClone>(referring.get())->Assign(QueryAs<IClone>(other.get()).get()));
    EXPECT_EQ(3, IdOf(referring.get()));
    EXPECT_EQ(u"three", TextOf(referring.get(), &ITextElement::get_Text));
    EXPECT_EQ(30.0, SizeOf(SharedOf(referring.get()).get()));
    EXPECT_EQ(30.0, SizeOf(QueryAs<ISymbol>(SymbolOf(referring.get()).get()).get()));
    EXPECT_EQ(u"label", TextOf(QueryAs<IElementProperties>(referring.get()).get(), &IElementProperties::get_Name));

    // Refusals: not a text element; a locked element refuses even null.
    EXPECT_EQ(E_INVALIDARG, QueryAs<IClone>(target.get())->Assign(nullptr));
    // A point offers IClone too, so it gets past the parameter type and has to be refused for what
    // it is.
    EXPECT_EQ(E_INVALIDARG, QueryAs<IClone>(target.get())->Assign(QueryAs<IClone>(PointAt(0, 0).get()).get()));
    QueryAs<IElement>(target.get())->put_Locked(VARIANT_TRUE);
    // The same null gave E_INVALIDARG before the lock. E_FAIL now shows that the lock is checked
    // ahead of the argument.
    EXPECT_EQ(E_FAIL, QueryAs<IClone>(target.get())->Assign(nullptr));
    EXPECT_EQ(E_FAIL, QueryAs<IClone>(target.get())->Assign(QueryAs<IClone>(source.get()).get()));
}

// An object that calls itself a text element of another class.
class OtherClass : public FakeObject<IClone, IPersist> {
public:
    // The reported class id is that of the text symbol, so a comparison by class id finds a
    // difference from the element.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_TextSymbol;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Clone(IClone**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Assign(IClone*) override { return E_NOTIMPL; }
    // If the element passed the comparison on to this object, E_NOTIMPL would come back and the
    // S_OK check in Equal would fail. The element has to decide by itself.
    HRESULT STDMETHODCALLTYPE IsEqual(IClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE IsIdentical(IClone*, VARIANT_BOOL*) override { return E_NOTIMPL; }
};

TEST_F(TextElementCopy, Equality) {
    ComPtr<ITextElement> e = Element(u"Main");
    ComPtr<ITextElement> sized = Element(u"Main");
    sized->put_Symbol(SizedSymbol(30).get());
    ComPtr<IClone> other;
    // Attach takes the new object over without a further AddRef, which plain assignment of the
    // pointer would add.
    other.Attach(new OtherClass);
    struct Case {
        const char* what;
        // An owning pointer, because several rows are built from temporaries that would otherwise
        // be gone before the loop runs.
        ComPtr<IUnknown> other;
        bool equal;
    } cases[] = {
        {"itself", QueryAs<IUnknown>(e.get()), true},
        {"its copy", QueryAs<IUnknown>(CloneOfElement(e.get()).get()), true},
        {"the same text in another case", QueryAs<IUnknown>(Element(u"MAIN").get()), false},
        {"another place", QueryAs<IUnknown>(Element(u"Main", 9, 9).get()), false},
        {"another symbol", QueryAs<IUnknown>(sized.get()), false},
        {"another class", QueryAs<IUnknown>(other.get()), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.equal, Equal(e.get(), c.other.get()));
    }
    // Set to true beforehand, so that reading false afterwards proves the failing call cleared its
    // result.
    VARIANT_BOOL equal = VARIANT_TRUE;
    EXPECT_EQ(E_POINTER, QueryAs<IClone>(e.get())->IsEqual(nullptr, &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    EXPECT_EQ(E_POINTER, QueryAs<IClone>(e.get())->IsEqual(QueryAs<IClone>(e.get()).get(), nullptr));
}

TEST_F(TextElementCopy, PropertySupport) {
    ComPtr<ITextElement> e = Element(u"Main");
    ComPtr<IPropertySupport> support = QueryAs<IPropertySupport>(e.get());
    ComPtr<ITextSymbol> bigger = SizedSymbol(30);
    ComPtr<IColor> red = Rgb(0xFF);
    ComPtr<IPoint> point = PointAt(0, 0);
    // What applies: a text symbol (the element's own), a colour (its
    // symbol's); nothing else.
    struct Case {
        const char* what;
        // A plain pointer is enough here: the symbol, colour and point are held by the locals
        // above for the whole test.
        IUnknown* object;
        bool applies;
    } cases[] = {
        {"text symbol", bigger.get(), true},
        {"colour", red.get(), true},
        {"point", point.get(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // With 7 in both, a call that reports S_OK without writing its answer is caught by the
        // comparisons that follow.
        VARIANT_BOOL applies = 7, can = 7;
        EXPECT_EQ(S_OK, support->Applies(c.object, &applies));
        EXPECT_EQ(c.applies ? VARIANT_TRUE : VARIANT_FALSE, applies);
        EXPECT_EQ(S_OK, support->CanApply(c.object, &can));
        // On an unlocked element the two questions have the same answer. They part once the
        // element is locked, at the end of the test.
        EXPECT_EQ(applies, can);
        ComPtr<IUnknown> current;
        // An object that does not apply is an error for get_Current, while Applies and CanApply
        // answer it with S_OK and false.
        EXPECT_EQ(c.applies ? S_OK : E_FAIL, support->get_Current(c.object, &current));
        EXPECT_EQ(c.applies, bool(current));
    }
    // A copy of the current symbol, never the symbol itself.
    ComPtr<IUnknown> current;
    ASSERT_EQ(S_OK, support->get_Current(bigger.get(), &current));
    EXPECT_FALSE(SameObject(current.get(), SymbolOf(e.get()).get()));

    // A colour is applied to the symbol in place; a text symbol replaces it
    // and hands out a copy of the old one.
    ASSERT_EQ(S_OK, support->Apply(red.get(), nullptr));
    ComPtr<IColor> color;
    SymbolOf(e.get())->get_Color(&color);
    // The colour value keeps red in its low byte, so 0xFF is full red. The null second argument of
    // Apply shows that the previous value need not be asked for.
    EXPECT_EQ(0xFF, RgbOf(color.get()));
    ComPtr<IUnknown> previous;
    ASSERT_EQ(S_OK, support->Apply(bigger.get(), &previous));
    // The old symbol comes back with the default size 10, while the element now has 30. A live
    // reference to the element's symbol would read 30 in both places.
    EXPECT_EQ(10.0, SizeOf(QueryAs<ISymbol>(previous.get()).get()));
    EXPECT_EQ(30.0, SizeOf(QueryAs<ISymbol>(SymbolOf(e.get()).get()).get()));
    EXPECT_EQ(E_FAIL, support->Apply(point.get(), &previous));
    // The pointer held the symbol of size 10 from the call before; a refused object must leave it
    // empty, not stale.
    EXPECT_FALSE(previous);

    // Null arguments, and the guard of CanApply and Apply.
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(E_POINTER, support->Applies(nullptr, &flag));
    EXPECT_EQ(E_POINTER, support->Applies(bigger.get(), nullptr));
    EXPECT_EQ(E_POINTER, support->get_Current(nullptr, &current));
    EXPECT_EQ(E_POINTER, support->Apply(nullptr, nullptr));
    QueryAs<IElement>(e.get())->put_Locked(VARIANT_TRUE);
    // A lock makes CanApply fail outright, unlike an object that does not apply, for which it
    // succeeds and answers false.
    EXPECT_EQ(E_FAIL, support->CanApply(bigger.get(), &flag));
    EXPECT_EQ(VARIANT_FALSE, flag);
    EXPECT_EQ(E_FAIL, support->Apply(bigger.get(), nullptr));
    EXPECT_EQ(30.0, SizeOf(QueryAs<ISymbol>(SymbolOf(e.get()).get()).get()));
}

}  // namespace
}  // namespace grivex::test
