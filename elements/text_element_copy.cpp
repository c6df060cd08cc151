// Copying, assigning and comparing text elements, and applying a text
// symbol to one. An element that refers to a table symbol goes through its
// compact form, which keeps the reference; any other through its stream.
#include "elements/text_element.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

// The compact form of an element in a new stream on memory, rewound for
// the reader.
HRESULT CompactCopy(ISymbolCollectionElement* element, ComPtr<IStream>& stream) {
    HRESULT hr = CreateStreamOnHGlobal(nullptr, TRUE, &stream);
    if (FAILED(hr)) return hr;
    if (!stream) return E_FAIL;
    if (FAILED(hr = element->SaveCompact(stream.get()))) return hr;
    // SaveCompact leaves the position behind the last byte written. Without the rewind LoadCompact
    // would find no version to read and return E_FAIL.
    LARGE_INTEGER zero{};
    return stream->Seek(zero, STREAM_SEEK_SET, nullptr);
}

// The same object, or two that compare equal through their clone support.
bool IsSameObject(IUnknown* a, IUnknown* b) {
    if (SameObject(a, b)) return true;
    // An object that offers no IClone, or whose IsEqual call fails, counts as different, so doubt
    // is resolved towards inequality.
    ComPtr<IClone> ca = QueryAs<IClone>(a), cb = QueryAs<IClone>(b);
    VARIANT_BOOL equal = VARIANT_FALSE;
    return ca && cb && SUCCEEDED(ca->IsEqual(cb.get(), &equal)) && equal == VARIANT_TRUE;
}

// Takes the question as a member pointer, so that Applies and CanApply share one test. A null
// support object, a failed call and an answer other than VARIANT_TRUE all count as no;
// VARIANT_TRUE is -1, so an answer of 1 is a no as well.
bool Answers(IPropertySupport* support, HRESULT (STDMETHODCALLTYPE IPropertySupport::*ask)(IUnknown*, VARIANT_BOOL*),
             IUnknown* object) {
    VARIANT_BOOL yes = VARIANT_FALSE;
    return support && SUCCEEDED((support->*ask)(object, &yes)) && yes == VARIANT_TRUE;
}

}  // namespace

// ---------------------------------------------------------------- copying
HRESULT TextElement::Clone(IClone** copy) {
    if (!copy) return E_INVALIDARG;
    *copy = nullptr;
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IClone> made;
        HRESULT hr = S_OK;
        // A copy made through the plain stream would not keep the reference to the table symbol,
        // so such an element goes through CloneCompact.
        if (RefersToTableSymbol()) {
            ComPtr<ISymbolCollectionElement> target;
            TsCreateInstance(CLSID_TextElement, nullptr, CLSCTX_ALL, IID_ISymbolCollectionElement, target.out());
            // The creation result is not looked at: a target that could not be made is still null,
            // and CloneCompact answers that with E_POINTER.
            if (FAILED(hr = CloneCompact(target.get()))) return hr;
            made = QueryAs<IClone>(target.get());
            if (!made) return E_NOINTERFACE;
        } else {
            if (FAILED(hr = detail::TSCloneImpl::Clone(&made))) return hr;
            // The copy of an active element is activated too, on the helper's display and with
            // this element's spatial reference. The copy of an inactive one is left inactive here.
            if (display_) {
                DisplayHelper helper(display_.get(), ElementProperties::ReferenceScale());
                if (ComPtr<IElement> element = QueryAs<IElement>(made.get())) element->Activate(helper.Display());
                if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(made.get()))
                    graphic->putref_SpatialReference(spatialReference_.get());
            }
        }
        // Both ways of copying meet here. The copy is handed this element's own parser, not a
        // clone of it, so the two elements share one.
        if (ComPtr<IDynamicTextParserProperty> p = QueryAs<IDynamicTextParserProperty>(made.get()))
            p->putref_DynamicTextParser(dynamicTextParser_.get());
        *copy = made.Detach();
        return S_OK;
    });
}

// Writes this element to a compact stream, puts a clone of its table symbol into a collection of
// one entry and lets the target load itself from the two. The names, custom property and scale are
// set after the load, so that they replace whatever the load left in the target.
HRESULT TextElement::CloneCompact(ISymbolCollectionElement* target) {
    if (!target) return E_POINTER;
    ComPtr<IStream> stream;
    HRESULT hr = CompactCopy(As<ISymbolCollectionElement>(), stream);
    if (FAILED(hr)) return hr;
    // The collection is a member, made on the first clone and used again by later ones, which is
    // why it has to be emptied before use.
    if (!cloneSymbolCollection_ &&
        FAILED(hr = TsCreateInstance(CLSID_SymbolCollectionClass, nullptr, CLSCTX_ALL, IID_ISymbolCollection,
                                     cloneSymbolCollection_.out())))
        return hr;
    if (!cloneSymbolCollection_) return E_FAIL;
    cloneSymbolCollection_->RemoveAll();
    // The table's own symbol, not the element's overridden one: the copy's
    // table symbol must not carry this element's overrides.
    ComPtr<ISymbol> table = CloneOf<ISymbol>(QueryAs<ISymbol>(sharedSymbol_.get()).get());
    // The entry must stand under the id that SaveCompact has just written. An element with symbol
    // id 4 writes 4, and LoadCompact asks the collection for 4; if it found nothing there, it
    // would still return S_OK and the copy would go without its table symbol.
    if (FAILED(hr = cloneSymbolCollection_->putref_Symbol(symbolId_, table.get()))) return hr;
    // For a point or a two-point line the compact form holds bare coordinates, so the spatial
    // reference has to be passed in beside the stream.
    if (FAILED(hr = target->LoadCompact(stream.get(), spatialReference_.get(), cloneSymbolCollection_.get()))) return hr;
    ComPtr<IElementProperties> properties = QueryAs<IElementProperties>(target);
    if (properties) {
        BString name(Name().c_str(), UINT(Name().Length())), type(Type().c_str(), UINT(Type().Length()));
        properties->put_Name(name);
        properties->put_Type(type);
        properties->put_AutoTransform(AutoTransform() ? VARIANT_TRUE : VARIANT_FALSE);
        Variant custom;
        ElementProperties::get_CustomProperty(&custom);
        properties->put_CustomProperty(custom);
    }
    // A target without this interface keeps its own scale, and the cloning still succeeds.
    if (ComPtr<IElementProperties2> scale = QueryAs<IElementProperties2>(target))
        scale->put_ReferenceScale(ReferenceScale());
    return S_OK;
}

// ---------------------------------------------------------------- assigning
HRESULT TextElement::Assign(IClone* source) {
    // The guard comes before the argument checks here.
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<ITextElement> text = QueryAs<ITextElement>(source);
    if (!text) return E_INVALIDARG;
    return GuardAlloc([&]() -> HRESULT {
        HRESULT hr = S_OK;
        // The state of this element, the one assigned to, picks the way, not that of the source.
        if (!RefersToTableSymbol()) {
            if (FAILED(hr = detail::TSCloneImpl::Assign(source))) return hr;
            ComPtr<ISpatialReference> reference;
            if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(source)) graphic->get_SpatialReference(&reference);
            putref_SpatialReference(reference.get());
        } else {
            ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(source);
            // A source without the compact interface arrives here as null and comes back as
            // E_POINTER.
            if (FAILED(hr = AssignCompact(compact.get()))) return hr;
        }
        // A source that has the property but holds no parser clears this element's parser; a
        // source without the interface leaves it as it was.
        if (ComPtr<IDynamicTextParserProperty> p = QueryAs<IDynamicTextParserProperty>(source)) {
            ComPtr<IUnknown> parser;
            p->get_DynamicTextParser(&parser);
            dynamicTextParser_ = parser;
        }
        MarkStale();
        RefreshFeedback();
        return S_OK;
    });
}

// The counterpart of CloneCompact: here the source writes the stream and this element loads it.
// The symbol collection is a local one, and the source's shared symbol goes into it directly
// instead of as a clone.
HRESULT TextElement::AssignCompact(ISymbolCollectionElement* source) {
    if (!source) return E_POINTER;
    ComPtr<IStream> stream;
    HRESULT hr = CompactCopy(source, stream);
    if (FAILED(hr)) return hr;
    ComPtr<ISymbolCollection> symbols;
    if (FAILED(hr = TsCreateInstance(CLSID_SymbolCollectionClass, nullptr, CLSCTX_ALL, IID_ISymbolCollection,
                                     symbols.out())))
        return hr;
    if (!symbols) return E_FAIL;
    // The source's table symbol under the source's id: that is the id the
    // stream carries.
    LONG id = -1;
    ComPtr<ISymbol> table;
    if (FAILED(hr = source->get_SymbolID(&id))) return hr;
    if (FAILED(hr = source->get_SharedSymbol(&table))) return hr;
    if (FAILED(hr = symbols->putref_Symbol(id, table.get()))) return hr;
    if (FAILED(hr = LoadCompact(stream.get(), spatialReference_.get(), symbols.get()))) return hr;
    ComPtr<ITextSymbol> symbol;
    if (ComPtr<ITextElement> text = QueryAs<ITextElement>(source)) {
        if (FAILED(hr = text->get_Symbol(&symbol))) return hr;
    }
    // A source without a symbol leaves in place what the load has set.
    if (symbol && FAILED(hr = put_Symbol(symbol.get()))) return hr;
    ComPtr<IElementProperties> properties = QueryAs<IElementProperties>(source);
    // Geometry, text and symbol are already taken over by now, so a source without element
    // properties is still a successful assignment.
    if (!properties) return S_OK;
    BString name, type;
    VARIANT_BOOL autoTransform = VARIANT_FALSE;
    Variant custom;
    double scale = 0.0;
    // All values are read before the first one is stored. A getter that fails therefore leaves the
    // properties as the load left them, not half replaced.
    if (FAILED(hr = properties->get_Name(&name)) || FAILED(hr = properties->get_Type(&type)) ||
        FAILED(hr = properties->get_AutoTransform(&autoTransform)) ||
        FAILED(hr = properties->get_CustomProperty(&custom)))
        return hr;
    if (ComPtr<IElementProperties2> p2 = QueryAs<IElementProperties2>(source); p2 && FAILED(hr = p2->get_ReferenceScale(&scale)))
        return hr;
    // Null strings are stored as empty ones. The scale is 0 when the source has no
    // IElementProperties2.
    ElementProperties::SetValues(::String(name ? name.get() : u""), ::String(type ? type.get() : u""),
                                 autoTransform != VARIANT_FALSE, scale);
    ElementProperties::put_CustomProperty(custom);
    return S_OK;
}

// ---------------------------------------------------------------- equality
HRESULT TextElement::IsEqual(IClone* other, VARIANT_BOOL* equal) {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    if (!other) return E_POINTER;
    // Class, geometry, symbol and text decide; name, type, scale and the other properties are not
    // compared. A difference is no error: it returns S_OK with the answer still at VARIANT_FALSE.
    return GuardAlloc([&] {
        // The text element's own identifier, also for a paragraph element:
        // two paragraph elements never compare equal here.
        CLSID clsid = CLSID_NULL;
        ComPtr<IPersist> persist = QueryAs<IPersist>(other);
        if (!persist || FAILED(persist->GetClassID(&clsid)) || clsid != CLSID_TextElement) return S_OK;
        ComPtr<ITextElement> text = QueryAs<ITextElement>(other);
        ComPtr<IElement> element = QueryAs<IElement>(text.get());
        if (!element) return S_OK;
        ComPtr<IGeometry> geometry;
        element->get_Geometry(&geometry);
        if (!IsSameObject(geometry.get(), geometry_.get())) return S_OK;
        ComPtr<ITextSymbol> symbol;
        text->get_Symbol(&symbol);
        // Two elements without a symbol have equal symbols.
        if ((symbol || symbol_) && !IsSameObject(symbol_.get(), symbol.get())) return S_OK;
        BString theirs;
        text->get_Text(&theirs);
        // The length comes from the BSTR itself, so characters behind an embedded null count too.
        // A null BSTR compares as empty text.
        if (::String(theirs ? theirs.get() : u"", theirs ? SysStringLen(theirs) : 0) != text_) return S_OK;
        *equal = VARIANT_TRUE;
        return S_OK;
    });
}

// ---------------------------------------------------------------- property support
HRESULT TextElement::Applies(IUnknown* object, VARIANT_BOOL* applies) {
    if (!object || !applies) return E_POINTER;
    *applies = VARIANT_FALSE;
    ComPtr<IPropertySupport> own = QueryAs<IPropertySupport>(symbol_.get());
    // The present symbol is asked first, since it may accept objects that are no text symbol. A
    // text symbol is accepted in any case, even by an element that has no symbol yet.
    if (Answers(own.get(), &IPropertySupport::Applies, object) || QueryAs<ITextSymbol>(object))
        *applies = VARIANT_TRUE;
    return S_OK;
}

HRESULT TextElement::CanApply(IUnknown* object, VARIANT_BOOL* can) {
    if (!object || !can) return E_POINTER;
    *can = VARIANT_FALSE;
    // Unlike Applies, this fails while editing is blocked, with the answer already set to
    // VARIANT_FALSE.
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<IPropertySupport> own = QueryAs<IPropertySupport>(symbol_.get());
    if (Answers(own.get(), &IPropertySupport::CanApply, object) || QueryAs<ITextSymbol>(object))
        *can = VARIANT_TRUE;
    return S_OK;
}

HRESULT TextElement::get_Current(IUnknown* kind, IUnknown** current) {
    if (!kind || !current) return E_POINTER;
    *current = nullptr;
    ComPtr<IPropertySupport> own = QueryAs<IPropertySupport>(symbol_.get());
    // What the symbol can answer for itself takes precedence over the whole symbol.
    if (Answers(own.get(), &IPropertySupport::Applies, kind)) return own->get_Current(kind, current);
    if (!QueryAs<ITextSymbol>(kind)) return E_FAIL;
    *current = CloneOf<ITextSymbol>(symbol_.get()).Detach();
    return S_OK;
}

HRESULT TextElement::Apply(IUnknown* object, IUnknown** previous) {
    if (!object) return E_POINTER;
    if (IsEditBlocked()) return E_FAIL;
    ComPtr<IPropertySupport> own = QueryAs<IPropertySupport>(symbol_.get());
    // The object is first offered to the present symbol, which changes in place. Only when the
    // symbol declines is the object taken as a replacement for it.
    if (Answers(own.get(), &IPropertySupport::CanApply, object)) {
        HRESULT hr = own->Apply(object, previous);
        if (FAILED(hr)) return hr;
        // Set again, so that the overrides and bounds follow the change.
        ComPtr<ITextSymbol> changed = symbol_;
        // The local pointer keeps the symbol alive while put_Symbol works on the member that holds
        // it.
        put_Symbol(changed.get());
        return S_OK;
    }
    ComPtr<ITextSymbol> symbol = QueryAs<ITextSymbol>(object);
    // Cleared before the type test, so that a caller gets null and no stale pointer when the
    // object is refused.
    if (previous) *previous = nullptr;
    if (!symbol) return E_FAIL;
    // The clone must be taken before put_Symbol, or it would show the new symbol instead of the
    // previous one.
    if (previous) *previous = CloneOf<ITextSymbol>(symbol_.get()).Detach();
    put_Symbol(symbol.get());
    return S_OK;
}

}  // namespace grivex
