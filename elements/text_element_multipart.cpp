// Multi-part text: the element split into one part per word, so that words
// can be moved and edited one by one; right-to-left words are laid out in
// visual order while the text keeps them in logical order.
#include "elements/text_element.h"
#include "elements/word_order.h"
#include "framework/value_object.h"
#include "platform/gdi.h"
#include "platform/multi_word.h"

namespace grivex {

namespace {

// A device context for a display that has none: the screen's, given back
// when the operation ends.
class ScreenContext {
public:
    // A handle of 0 makes the object borrow the screen's DC. With any other handle screen_ stays
    // null, which is how the destructor knows it has nothing to give back.
    explicit ScreenContext(LONG hDC) : hDC_(hDC) {
        if (hDC_ == 0) {
            screen_ = GetDC(nullptr);
            hDC_ = kgdi::ToLong(screen_);
        }
    }
    ~ScreenContext() {
        if (screen_) ReleaseDC(nullptr, screen_);
    }
    // A copy would hold the same screen DC, and both destructors would release it.
    ScreenContext(const ScreenContext&) = delete;
    ScreenContext& operator=(const ScreenContext&) = delete;
    LONG get() const { return hDC_; }

private:
    LONG hDC_;
    HDC screen_ = nullptr;
};

// Stands for the position argument of AddGeometry that is left out: the calls here place a part
// before an index and pass this as the one to place it after.
VARIANT Missing() {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ERROR;
    return v;
}

VARIANT Index(LONG index) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = index;
    return v;
}

// Null, empty and all-whitespace words count alike. ReplacePart takes a blank word as "leave the
// text alone", while InsertPart refuses it. The length comes from the BSTR itself, so a null
// character inside the word does not end the test.
bool Blank(BSTR word) {
    const UINT n = word ? SysStringLen(word) : 0;
    for (UINT i = 0; i < n; ++i)
        if (!MultiWordHelper::IsWhiteSpace(word[i])) return false;
    return true;
}

}  // namespace

bool TextElement::HasMultiPartTextPath() {
    // An override that is set and holds an object settles the answer alone; the symbol's own text
    // path is looked at only without one.
    if ((overrideFlags_ & kOverrideSymbolObject) && overrides_.symbolObject)
        return bool(QueryAs<IMultiPartTextPath>(overrides_.symbolObject.get()));
    ComPtr<ISymbolObject> path;
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) simple->get_TextPath(&path);
    return bool(QueryAs<IMultiPartTextPath>(path.get()));
}

bool TextElement::IsMultiPart() {
    // Both halves must hold. The conversions below therefore change the geometry and the text path
    // together.
    return QueryAs<IMultiPartTextGeometry>(geometry_.get()) && HasMultiPartTextPath();
}

// The parts of the geometry when it is a multi-part one, with their count.
HRESULT TextElement::MultiPartGeometry(ComPtr<IGeometryCollection>& parts, LONG* count) {
    // Emptied first, so a failed call never leaves the caller with parts from an earlier one. On
    // failure the count must not be relied on.
    parts.Reset();
    if (!QueryAs<IMultiPartTextGeometry>(geometry_.get())) return E_FAIL;
    parts = QueryAs<IGeometryCollection>(geometry_.get());
    if (!parts || FAILED(parts->get_GeometryCount(count))) return E_FAIL;
    return S_OK;
}

HRESULT TextElement::get_IsMultiPart(VARIANT_BOOL* multiPart) {
    if (!multiPart) return E_POINTER;
    *multiPart = IsMultiPart() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// A count of -1 with S_OK means the geometry is not multi-part, which is not an error. Only the
// geometry is asked here, not the text path, so the answer can differ from IsMultiPart.
HRESULT TextElement::get_PartCount(LONG* count) {
    if (!count) return E_POINTER;
    *count = -1;
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry_.get());
    if (!parts || !QueryAs<IMultiPartTextGeometry>(geometry_.get())) return S_OK;
    return parts->get_GeometryCount(count);
}

HRESULT TextElement::ConvertToMultiPart(IUnknown* displayUnknown) {
    if (!displayUnknown) return E_POINTER;
    ComPtr<IDisplay> display = QueryAs<IDisplay>(displayUnknown);
    if (!display) return E_NOINTERFACE;
    // Checked before anything changes: the steps below set the text path
    // and the geometry through guarded setters.
    if (IsEditBlocked()) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        LONG hDC = 0;
        HRESULT hr = display->get_hDC(&hDC);
        if (FAILED(hr)) return hr;
        // Lives until the lambda returns, so a borrowed screen DC is still valid while the words
        // are measured below.
        ScreenContext context(hDC);
        ComPtr<IDisplayTransformation> transformation;
        if (FAILED(hr = display->get_DisplayTransformation(&transformation))) return hr;
        Activate(display.get());
        ComPtr<ITextSymbol> symbol;
        get_Symbol(&symbol);
        ComPtr<IGeometry> geometry;
        get_Geometry(&geometry);
        ComPtr<IGeometry> bag;
        // Splits the current geometry into one geometry per word, collected in bag. The symbol,
        // the DC and the transformation are needed because the place of a word depends on how wide
        // the text is drawn.
        hr = TextPathHelper::ExtractWordGeometries(symbol.get(), geometry.get(), context.get(),
                                                   QueryAs<ITransformation>(transformation.get()).get(), &bag);
        if (FAILED(hr)) return hr;
        // A call that succeeds without a result is still a failure here, so put_Geometry is not
        // given a null geometry.
        if (!bag) return E_FAIL;
        if (FAILED(hr = put_Geometry(bag.get()))) return hr;
        ComPtr<ISymbolObject> path;
        if (FAILED(hr = TsCreateInstance(CLSID_MultiPartTextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, path.out())))
            return hr;
        // Goes through the override setter, so the multi-part path is kept as an override and
        // ApplyOverrideValues can put it back when the symbol is exchanged.
        return putref_SymbolObject(path.get());
    });
}

HRESULT TextElement::ConvertToSinglePart() {
    if (IsEditBlocked()) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IGeometry> g;
        get_Geometry(&g);
        if (!g) return E_FAIL;
        // Another interface of the same object as g. The conversion below works on g, and its
        // result is then read through parts, so the first part must be fetched after it.
        ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(g.get());
        if (!QueryAs<IMultiPartTextGeometry>(g.get()) || !parts) return E_FAIL;
        HRESULT hr = TextPathHelper::ConvertToSimplePathGeometry(g.get(), -1.0);
        if (FAILED(hr)) return hr;
        ComPtr<IGeometry> first;
        // Part 0 becomes the whole geometry of the element. The text is not touched, so all the
        // words now run along that one path.
        if (FAILED(hr = parts->get_Geometry(0, &first))) return hr;
        ComPtr<ISymbolObject> path;
        if (FAILED(hr = TsCreateInstance(CLSID_TextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, path.out())))
            return hr;
        if (FAILED(hr = putref_SymbolObject(path.get()))) return hr;
        return put_Geometry(first.get());
    });
}

// Builds a separate element for one part: a clone of this one that is given the part's geometry, a
// single-part text path and the one word. An element that is not multi-part answers S_OK with a
// null part, so callers must test the pointer as well as the result.
HRESULT TextElement::QueryPart(LONG index, IElement** part) {
    if (!part) return E_POINTER;
    *part = nullptr;
    if (!IsMultiPart()) return S_OK;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IClone> clone;
        HRESULT hr = Clone(&clone);
        if (FAILED(hr)) return hr;
        ComPtr<IElement> element = QueryAs<IElement>(clone.get());
        ComPtr<ITextElement> text = QueryAs<ITextElement>(clone.get());
        if (!element || !text) return S_OK;
        ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry_.get());
        ComPtr<IGeometry> geometry;
        // The index is not checked beforehand; one that the collection refuses ends as E_FAIL.
        if (!parts || FAILED(parts->get_Geometry(index, &geometry)) || !geometry) return E_FAIL;
        bool rebuilt = false;
        // A part that is a bare path is turned into a polyline of its own: its points are added to
        // a new one, and the spatial reference is carried over separately.
        if (QueryAs<IPathPart>(geometry.get())) {
            ComPtr<IPointCollection> line;
            if (FAILED(hr = TsCreateInstance(CLSID_Polyline, nullptr, CLSCTX_ALL, IID_IPointCollection, line.out())))
                return hr;
            if (FAILED(hr = line->AddPointCollection(QueryAs<IPointCollection>(geometry.get()).get()))) return hr;
            ComPtr<ISpatialReference> reference;
            geometry->get_SpatialReference(&reference);
            geometry = QueryAs<IGeometry>(line.get());
            if (geometry) geometry->putref_SpatialReference(reference.get());
            rebuilt = true;
        }
        // The part is made from a copy of this element, locked or not: its
        // own setters must not refuse what makes it a part.
        ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(clone.get());
        VARIANT_BOOL adminWas = VARIANT_FALSE;
        if (admin) {
            admin->get_AdminOverride(&adminWas);
            admin->put_AdminOverride(VARIANT_TRUE);
        }
        // Puts the admin flag back on every way out of the lambda, early returns included. The
        // pointer is borrowed: admin is declared earlier, so it is destroyed after this object and
        // is still alive when the destructor runs.
        struct Restore {
            ITextElementAdmin* admin;
            VARIANT_BOOL was;
            ~Restore() {
                if (admin) admin->put_AdminOverride(was);
            }
        } restore{admin.get(), adminWas};
        if (FAILED(hr = element->put_Geometry(geometry.get()))) return hr;
        ComPtr<ISymbolObject> path;
        // The result is not checked. If the object cannot be made, the clone simply keeps the text
        // path it was copied with.
        TsCreateInstance(rebuilt ? CLSID_OverrideObjectDefault : CLSID_TextPath, nullptr, CLSCTX_ALL,
                         IID_ISymbolObject, path.out());
        if (ComPtr<IGroupSymbolElement> group = QueryAs<IGroupSymbolElement>(clone.get()); group && path)
            group->putref_SymbolObject(path.get());

        // Parts lie in visual order but words are counted in logical order, so the two numbers
        // agree only while no right-to-left text is present. If the order came back as {2, 1, 0},
        // part 0 would take word 2, and an index of 3 would stay 3.
        LONG w = index;
        const std::u16string& s = text_.str();
        if (!s.empty() && ContainsRightToLeft(s.data(), s.data() + s.size())) {
            VARIANT_BOOL rtl = VARIANT_FALSE;
            if (symbol_) symbol_->get_RightToLeft(&rtl);
            // The tags are taken out so that markup does not take part in the direction analysis.
            // The string is held by name because t refers into it.
            const ::String tagless = MultiWordHelper::GetTaglessText(text_);
            const std::u16string& t = tagless.str();
            std::vector<int32_t> order =
                MapVisualWordOrder(t, GetVisualRuns(t.data(), int32_t(t.size()), rtl != VARIANT_FALSE));
            // A position the analysis has no word for keeps its own number.
            if (index >= 0 && size_t(index) < order.size()) w = order[size_t(index)];
        }
        ::String word;
        // Looks the word up in text_, not in the tagless copy, which served only to find the
        // order.
        if (FAILED(hr = MultiWordHelper::GetTaggedWord(text_, w, 0, &word))) return hr;
        BString b(word.c_str(), UINT(word.Length()));
        // The last step that can fail. The caller's pointer is filled only after it, so a failure
        // anywhere leaves it null.
        if (FAILED(hr = text->put_Text(b))) return hr;
        *part = element.Detach();
        return S_OK;
    });
}

// The path and the word are independent: a null path keeps the old geometry, a blank word keeps
// the old text, and with neither the call succeeds without a change.
HRESULT TextElement::ReplacePart(LONG index, BSTR word, IGeometry* path) {
    if (IsEditBlocked()) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IGeometryCollection> parts;
        LONG count = 0;
        if (FAILED(MultiPartGeometry(parts, &count))) return E_FAIL;
        if (index < 0 || index >= count) return E_INVALIDARG;
        HRESULT hr = S_OK;
        if (path) {
            // Once the old part is removed, its successor has moved into its index, so adding
            // before that index restores the order. With parts A, B, C and index 1, removal leaves
            // A, C and the new part X gives A, X, C.
            VARIANT before = Index(index), after = Missing();
            if (FAILED(hr = parts->RemoveGeometries(index, 1))) return hr;
            if (FAILED(hr = parts->AddGeometry(path, &before, &after))) return hr;
            // Held: put_Geometry lets go of the member before it takes the copy.
            ComPtr<IGeometry> held = geometry_;
            // The collection edited above belongs to geometry_ itself. Storing it again passes the
            // change through the ordinary geometry setter.
            put_Geometry(held.get());
        }
        if (!Blank(word)) {
            ::String changed;
            if (FAILED(hr = MultiWordHelper::ReplaceRawWord(text_, TextOfBstr(word), index, &changed))) return hr;
            BString b(changed.c_str(), UINT(changed.Length()));
            put_Text(b);
        }
        return S_OK;
    });
}

HRESULT TextElement::InsertPart(LONG index, BSTR word, IGeometry* path) {
    if (IsEditBlocked()) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IGeometryCollection> parts;
        LONG count = 0;
        if (FAILED(MultiPartGeometry(parts, &count))) return E_FAIL;
        // Unlike ReplacePart, an index equal to the count is accepted and means the end: with 3
        // parts, 0 to 3 are valid here but only 0 to 2 there.
        if (index < 0 || index > count) return E_INVALIDARG;
        // The word and the path are tested before a part changes: a part
        // without its word would put parts and words out of step.
        if (Blank(word)) return E_INVALIDARG;
        if (!path) return E_POINTER;
        ::String changed;
        // The new text is worked out into a local first, so a word that cannot be inserted leaves
        // both the text and the parts as they were.
        HRESULT hr = MultiWordHelper::InsertRawWord(text_, TextOfBstr(word), index, &changed);
        if (FAILED(hr)) return hr;
        if (index < count && FAILED(hr = parts->RemoveGeometries(index, 1))) return hr;
        VARIANT before = Index(index), after = Missing();
        if (FAILED(hr = parts->AddGeometry(path, &before, &after))) return hr;
        BString b(changed.c_str(), UINT(changed.Length()));
        put_Text(b);
        ComPtr<IGeometry> held = geometry_;
        put_Geometry(held.get());
        return S_OK;
    });
}

HRESULT TextElement::DeletePart(LONG index) {
    if (IsEditBlocked()) return E_FAIL;
    // An element without a multi-part text path has no part to delete, which counts as success.
    // One that has the path but a geometry of another kind is an error.
    if (!HasMultiPartTextPath()) return S_OK;
    if (!QueryAs<IMultiPartTextGeometry>(geometry_.get())) return E_FAIL;
    ComPtr<IGeometryCollection> parts = QueryAs<IGeometryCollection>(geometry_.get());
    if (!parts) return S_OK;
    LONG count = 0;
    if (FAILED(parts->get_GeometryCount(&count))) return E_FAIL;
    if (index < 0 || index >= count) return E_INVALIDARG;
    return GuardAlloc([&]() -> HRESULT {
        ::String changed;
        // Worked out before the part is removed, so a failure here changes nothing.
        HRESULT hr = MultiWordHelper::RemoveWord(text_, index, &changed);
        if (FAILED(hr)) return hr;
        if (FAILED(hr = parts->RemoveGeometries(index, 1))) return hr;
        BString b(changed.c_str(), UINT(changed.Length()));
        put_Text(b);
        // The part was removed in place without a call to put_Geometry, so what is cached from the
        // geometry must be dropped here.
        MarkStale();
        return S_OK;
    });
}

HRESULT TextElement::SyncPartsWithWords(IUnknown* displayUnknown) {
    if (!displayUnknown) return E_INVALIDARG;
    // Tested before the display's interface, so single-part text succeeds with whatever object is
    // passed.
    if (!QueryAs<IMultiPartTextGeometry>(geometry_.get())) return S_OK;
    ComPtr<IDisplay> display = QueryAs<IDisplay>(displayUnknown);
    if (!display) return E_NOINTERFACE;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IDisplayTransformation> transformation;
        HRESULT hr = display->get_DisplayTransformation(&transformation);
        if (FAILED(hr)) return hr;
        LONG hDC = 0;
        // A display that cannot give its DC leaves the parts unsynchronised yet returns S_OK. A DC
        // of 0 is a different case: the screen's is used and the work goes on.
        if (FAILED(display->get_hDC(&hDC))) return S_OK;
        ScreenContext context(hDC);
        // Works on geometry_ in place, which is why the element is marked stale afterwards.
        hr = TextPathHelper::SyncPathsWithWords(symbol_.get(), geometry_.get(), context.get(),
                                                QueryAs<ITransformation>(transformation.get()).get());
        if (FAILED(hr)) return hr;
        MarkStale();
        return S_OK;
    });
}

}  // namespace grivex
