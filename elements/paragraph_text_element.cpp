// The paragraph text element as an object: construction, its own
// interfaces, the frame, column and margin properties, property support for
// frame decorations and frame symbols, document versions, stream and XML.
#include "elements/paragraph_text_element.h"

#include "features/annotation/symbol_helpers.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

template <class I> ComPtr<I> NewObject(REFCLSID clsid) {
    ComPtr<I> made;
    TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), made.out());
    return made;
}

// Stream versions by document version: none for the oldest documents (the
// element is written as version -1 there, see Save), 1 for all later ones.
constexpr SHORT kSaveVersions[] = {-1, 1};
constexpr SHORT kNewestVersion = 1;

// A frame record read: a record whose class cannot be made, or whose object
// is of another kind, was passed over by its length and leaves the member
// empty; any other failure ends the load.
template <class I> HRESULT LoadFrameRecord(IStream* stream, ComPtr<I>& member) {
    member.Reset();
    ComPtr<I> read;
    HRESULT hr = LoadObject(reinterpret_cast<IUnknown**>(read.out()), KCOM_UUIDOF(I), stream, nullptr);
    if (hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE) return S_OK;
    if (FAILED(hr)) return hr;
    member = read;
    return S_OK;
}

// A new colour that stands for "no colour", for the previous symbol of a
// decoration that had none.
ComPtr<IColor> NoColor() {
    ComPtr<IColor> color = NewObject<IColor>(CLSID_RgbColor);
    if (color) color->put_NoColor(VARIANT_TRUE);
    return color;
}

}  // namespace

ParagraphTextElement::ParagraphTextElement(IUnknown* outer)
    : TextElement(outer), ParagraphInterfaces(controllingUnknown) {
    border_ = NewObject<IBorder>(CLSID_SymbolBorder);
    frameOutlinePolygon_ = NewObject<IPolygon>(CLSID_Polygon);
    ElementProperties::put_AutoTransform(VARIANT_FALSE);
    // Like the text element, a new element is clean.
    ElementProperties::ClearDirty();
}

ParagraphTextElement::~ParagraphTextElement() = default;

HRESULT ParagraphTextElement::QueryOwnInterface(REFIID riid, void** ppv) {
    if (riid == IID_IFrameProperties) {
        *ppv = static_cast<IFrameProperties*>(static_cast<Delegating<IFrameProperties>*>(this));
    } else if (riid == IID_IColumnProperties) {
        *ppv = static_cast<IColumnProperties*>(static_cast<Delegating<IColumnProperties>*>(this));
    } else if (riid == IID_IMarginProperties) {
        *ppv = static_cast<IMarginProperties*>(static_cast<Delegating<IMarginProperties>*>(this));
    } else if (riid == IID_IParagraphTextElement) {
        *ppv = static_cast<IParagraphTextElement*>(static_cast<Delegating<IParagraphTextElement>*>(this));
    } else if (riid == IID_IMultiPartTextElement) {
        // A paragraph is never split into one part per word.
        *ppv = nullptr;
        return E_NOINTERFACE;
    } else {
        // IDocumentVersionSupport among them: the text element's table, with
        // this class's answers.
        return TextElement::QueryOwnInterface(riid, ppv);
    }
    return S_OK;
}

// ---------------------------------------------------------------- frame properties
namespace {

// Holds a copy of the given decoration (null: none) when the guard allows.
template <class I> HRESULT PutDecoration(ParagraphTextElement* element, ComPtr<I>& member, I* given) {
    if (element->IsEditBlocked()) return E_FAIL;
    member.Reset();
    if (given) member = CloneOf<I>(given);
    return S_OK;
}

}  // namespace

HRESULT ParagraphTextElement::get_Border(IBorder** border) { return GetClone(border_, border); }
HRESULT ParagraphTextElement::get_Background(IBackground** background) { return GetClone(background_, background); }
HRESULT ParagraphTextElement::get_Shadow(IShadow** shadow) { return GetClone(shadow_, shadow); }

HRESULT ParagraphTextElement::putref_Border(IBorder* border) {
    HRESULT hr = PutDecoration(this, border_, border);
    if (SUCCEEDED(hr)) dirty = true, MarkStale();
    return hr;
}
HRESULT ParagraphTextElement::putref_Background(IBackground* background) {
    HRESULT hr = PutDecoration(this, background_, background);
    if (SUCCEEDED(hr)) dirty = true, MarkStale();
    return hr;
}
HRESULT ParagraphTextElement::putref_Shadow(IShadow* shadow) {
    HRESULT hr = PutDecoration(this, shadow_, shadow);
    if (SUCCEEDED(hr)) dirty = true, MarkStale();
    return hr;
}

// ---------------------------------------------------------------- bounds, versions
HRESULT ParagraphTextElement::get_FixedSize(VARIANT_BOOL* fixed) {
    if (!fixed) return E_POINTER;
    *fixed = VARIANT_FALSE;
    return S_OK;
}

HRESULT ParagraphTextElement::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsid;
    return S_OK;
}

HRESULT ParagraphTextElement::IsSupportedAtVersion(keloOndrelVersion version, VARIANT_BOOL* supported) {
    if (!supported) return E_POINTER;
    *supported = version >= keloOndrelVersion90 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT ParagraphTextElement::ConvertToSupportedObject(keloOndrelVersion, IUnknown** converted) {
    // Nothing is offered in its place; the caller's value stays.
    return converted ? S_OK : E_POINTER;
}

// ---------------------------------------------------------------- property support
bool ParagraphTextElement::AppliesToFrame(IUnknown* object) {
    return QueryAs<IBorder>(object) || QueryAs<IBackground>(object) || QueryAs<IShadow>(object) ||
           QueryAs<ILineSymbol>(object) || QueryAs<IFillSymbol>(object);
}

HRESULT ParagraphTextElement::Applies(IUnknown* object, VARIANT_BOOL* applies) {
    if (!object || !applies) return E_POINTER;
    if (AppliesToFrame(object)) {
        *applies = VARIANT_TRUE;
        return S_OK;
    }
    return TextElement::Applies(object, applies);
}

HRESULT ParagraphTextElement::CanApply(IUnknown* object, VARIANT_BOOL* canApply) {
    if (!object || !canApply) return E_POINTER;
    *canApply = VARIANT_FALSE;
    if (IsEditBlocked()) return E_FAIL;
    return Applies(object, canApply);
}

HRESULT ParagraphTextElement::get_Current(IUnknown* object, IUnknown** current) {
    if (!object || !current) return E_POINTER;
    *current = nullptr;
    auto copyOf = [&](IUnknown* member) {
        if (member) *current = CloneOf<IUnknown>(member).Detach();
        return S_OK;
    };
    if (QueryAs<IBorder>(object)) return copyOf(border_.get());
    if (QueryAs<IBackground>(object)) return copyOf(background_.get());
    if (QueryAs<IShadow>(object)) return copyOf(shadow_.get());
    if (QueryAs<ILineSymbol>(object)) {
        ComPtr<ILineSymbol> line;
        if (ComPtr<IFrameDecoration> d = QueryAs<IFrameDecoration>(border_.get())) d->get_LineSymbol(&line);
        *current = QueryAs<IUnknown>(line.get()).Detach();
        return S_OK;
    }
    if (QueryAs<IFillSymbol>(object)) {
        ComPtr<IFillSymbol> fill;
        if (ComPtr<ISymbolBackground> b = QueryAs<ISymbolBackground>(background_.get())) b->get_FillSymbol(&fill);
        *current = QueryAs<IUnknown>(fill.get()).Detach();
        return S_OK;
    }
    return TextElement::get_Current(object, current);
}

HRESULT ParagraphTextElement::Apply(IUnknown* object, IUnknown** previous) {
    if (!object) return E_POINTER;
    if (IsEditBlocked()) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        if (previous) *previous = nullptr;
        ComPtr<IUnknown> before;
        bool applied = false;
        // The decoration objects: the previous one is a copy of the held one,
        // or a new default one.
        if (ComPtr<IBorder> b = QueryAs<IBorder>(object)) {
            before = border_ ? CloneOf<IUnknown>(border_.get()) : NewObject<IUnknown>(CLSID_SymbolBorder);
            putref_Border(b.get());
            applied = true;
        }
        if (ComPtr<IBackground> b = QueryAs<IBackground>(object)) {
            before = background_ ? CloneOf<IUnknown>(background_.get()) : NewObject<IUnknown>(CLSID_SymbolBackground);
            putref_Background(b.get());
            applied = true;
        }
        if (ComPtr<IShadow> s = QueryAs<IShadow>(object)) {
            before = shadow_ ? CloneOf<IUnknown>(shadow_.get()) : ComPtr<IUnknown>();
            putref_Shadow(s.get());
            applied = true;
        }
        // The frame symbols go into the decoration in place; a decoration
        // that had none hands back a symbol of no colour.
        if (ComPtr<ILineSymbol> line = QueryAs<ILineSymbol>(object)) {
            if (!border_) border_ = NewObject<IBorder>(CLSID_SymbolBorder);
            if (ComPtr<IFrameDecoration> d = QueryAs<IFrameDecoration>(border_.get())) {
                ComPtr<ILineSymbol> held;
                d->get_LineSymbol(&held);
                if (!held) {
                    held = NewObject<ILineSymbol>(CLSID_LineSymbol);
                    if (held) held->put_Color(NoColor().get());
                }
                before = QueryAs<IUnknown>(held.get());
                d->put_LineSymbol(line.get());
                applied = true;
            }
        }
        if (ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(object)) {
            if (!background_) background_ = NewObject<IBackground>(CLSID_SymbolBackground);
            if (ComPtr<ISymbolBackground> b = QueryAs<ISymbolBackground>(background_.get())) {
                ComPtr<IFillSymbol> held;
                b->get_FillSymbol(&held);
                if (!held) {
                    held = NewObject<IFillSymbol>(CLSID_SolidFillSymbol);
                    if (held) held->put_Color(NoColor().get());
                }
                before = QueryAs<IUnknown>(held.get());
                b->put_FillSymbol(fill.get());
                applied = true;
            }
        }
        // A shadow applied where there was none has no previous value: it
        // is applied all the same, and the answer says so.
        if (!applied) return TextElement::Apply(object, previous);
        if (previous) *previous = before.Detach();
        return S_OK;
    });
}

// ---------------------------------------------------------------- stream
HRESULT ParagraphTextElement::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&] {
        // Documents that cannot hold the element still get a record that
        // Load reads back (version -1, the version-1 layout), so that a
        // holder's stream stays in step.
        const SHORT version = TsStreamGetSaveVersion(TsStreamGetDocumentVersion(stream), 2, kSaveVersions);
        HRESULT hr = TsStreamWrite(stream, &version);
        if (SUCCEEDED(hr)) hr = SaveObject(border_.get(), stream, clearDirty);
        if (SUCCEEDED(hr)) hr = SaveObject(background_.get(), stream, clearDirty);
        if (SUCCEEDED(hr)) hr = SaveObject(shadow_.get(), stream, clearDirty);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &columnGap_);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &columnCount_);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &margin_);
        if (SUCCEEDED(hr)) hr = TextElement::Save(stream, clearDirty);
        return hr;
    });
}

HRESULT ParagraphTextElement::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        SHORT version = 0;
        if (FAILED(TsStreamRead(stream, &version)) || version > kNewestVersion) return E_FAIL;
        HRESULT hr = LoadFrameRecord(stream, border_);
        if (SUCCEEDED(hr)) hr = LoadFrameRecord(stream, background_);
        if (SUCCEEDED(hr)) hr = LoadFrameRecord(stream, shadow_);
        if (FAILED(hr)) return hr;
        double gap = 0, margin = 0;
        LONG count = 0;
        if (FAILED(TsStreamRead(stream, &gap)) || FAILED(TsStreamRead(stream, &count)) ||
            FAILED(TsStreamRead(stream, &margin)))
            return E_FAIL;
        columnGap_ = gap;
        columnCount_ = count;
        margin_ = margin;
        return TextElement::Load(stream);
    });
}

// ---------------------------------------------------------------- XML
HRESULT ParagraphTextElement::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    return GuardAlloc([&] {
        HRESULT hr = TextElement::Serialize(data);
        // Every write is answered, the objects' as the numbers'.
        auto object = [&](const WCHAR* name, IUnknown* value) {
            if (FAILED(hr) || !QueryAs<IXMLSerialize>(value)) return;
            BString n(name);
            hr = data->AddObject(n, value);
        };
        auto number = [&](const WCHAR* name, double value) {
            if (FAILED(hr)) return;
            BString n(name);
            hr = data->AddDouble(n, value);
        };
        object(u"FrameBorder", border_.get());
        object(u"FrameBackground", background_.get());
        object(u"FrameShadow", shadow_.get());
        number(u"ColumnGap", columnGap_);
        if (SUCCEEDED(hr)) {
            BString n(u"ColumnCount");
            hr = data->AddInteger(n, columnCount_);
        }
        number(u"Margin", margin_);
        return hr;
    });
}

HRESULT ParagraphTextElement::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    return GuardAlloc([&] {
        // What the document lacks takes a new element's values.
        border_ = NewObject<IBorder>(CLSID_SymbolBorder);
        background_.Reset();
        shadow_.Reset();
        columnCount_ = 1;
        columnGap_ = 5.0;
        margin_ = 5.0;
        HRESULT hr = DeserializeText(data, false);
        if (FAILED(hr)) return hr;
        XmlIn in(data);
        in.Object(u"FrameBorder", u"Border", border_);
        in.Object(u"FrameBackground", u"Background", background_);
        in.Object(u"FrameShadow", u"Shadow", shadow_);
        in.Double(u"ColumnGap", columnGap_);
        in.Integer(u"ColumnCount", columnCount_);
        in.Double(u"Margin", margin_);
        return in.hr();
    });
}

}  // namespace grivex
