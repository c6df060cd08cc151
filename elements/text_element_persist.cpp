// The text element's stream and XML.
#include "elements/text_element.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

// Stream versions by document version: 6 for the oldest documents, 8 for
// all later ones. The element reads up to 8, and 9 (8 with a display tail).
constexpr SHORT kSaveVersions[] = {6, 8};
constexpr SHORT kNewestVersion = 8;
constexpr SHORT kDisplayTailVersion = 9;

template <class T> HRESULT ReadValue(IStream* stream, T* value) { return TsStreamRead(stream, value); }

// An object record whose object is dropped. A record whose class cannot be
// made, or whose object is of another kind, was passed over by its length:
// the stream stays in step.
HRESULT SkipObject(IStream* stream) {
    ComPtr<IUnknown> dropped;
    HRESULT hr = LoadObject(&dropped, IID_IUnknown, stream, nullptr);
    return hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE ? S_OK : hr;
}

// The block of streams below version 2 that nobody reads any more.
HRESULT SkipLegacyBlock(IStream* stream) {
    SHORT s = 0;
    LONG l = 0;
    double d = 0;
    ::String text;
    HRESULT hr = ReadValue(stream, &s);
    if (SUCCEEDED(hr)) hr = text.Read(stream);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &s);
    if (SUCCEEDED(hr)) hr = text.Read(stream);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &l);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &l);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &d);
    return hr;
}

// The frame block of version-7 streams: border, background and shadow
// records, a gap, a count and a rounding, all dropped.
HRESULT SkipFrameBlock(IStream* stream) {
    HRESULT hr = SkipObject(stream);
    if (SUCCEEDED(hr)) hr = SkipObject(stream);
    if (SUCCEEDED(hr)) hr = SkipObject(stream);
    double d = 0;
    LONG l = 0;
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &d);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &l);
    if (SUCCEEDED(hr)) hr = ReadValue(stream, &d);
    return hr;
}

ComPtr<ITextSymbol> NewTextSymbol() {
    ComPtr<ITextSymbol> symbol;
    TsCreateInstance(CLSID_TextSymbol, nullptr, CLSCTX_ALL, IID_ITextSymbol, symbol.out());
    return symbol;
}

}  // namespace

LONG TextElement::CountLines() {
    LONG breakCharacter = -1;
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get()))
        simple->get_BreakCharacter(&breakCharacter);
    return CountTextLines(text_, breakCharacter);
}

HRESULT TextElement::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&] {
        const keloOndrelVersion doc = TsStreamGetDocumentVersion(stream);
        const SHORT version = TsStreamGetSaveVersion(doc, 2, kSaveVersions);
        // Every write is answered: a stream cut anywhere is a failure.
        HRESULT hr = TsStreamWrite(stream, &version);
        if (SUCCEEDED(hr)) hr = ElementProperties::Save(stream, clearDirty);
        if (SUCCEEDED(hr)) {
            // Documents older than 10.0 cannot keep dynamic tags: their values.
            ::String text = dynamicTextParser_ && doc < keloOndrelVersion10 ? DisplayText() : text_;
            hr = text.Write(stream);
        }
        const LONG scale = scaleText_ ? 1 : 0;
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &scale);
        if (SUCCEEDED(hr)) hr = SaveObject(symbol_.get(), stream, clearDirty);
        if (SUCCEEDED(hr)) hr = SaveObject(geometry_.get(), stream, clearDirty);
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &locked_);
        const LONG noSymbol = -1;
        if (SUCCEEDED(hr)) hr = TsStreamWrite(stream, &noSymbol);
        return hr;
    });
}

HRESULT TextElement::Load(IStream* stream) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        SHORT version = 0;
        HRESULT hr = ReadValue(stream, &version);
        if (FAILED(hr)) return hr;
        const bool displayTail = version == kDisplayTailVersion;
        if (displayTail) version = kNewestVersion;
        if (version > kNewestVersion) return E_FAIL;
        hr = ElementProperties::Load(stream);
        if (FAILED(hr)) return hr;
        // A text that cannot be read ends the load: what follows would be
        // read from the wrong place.
        hr = text_.Read(stream);
        if (FAILED(hr)) return hr;
        LONG scale = 0;
        hr = ReadValue(stream, &scale);
        if (FAILED(hr)) return hr;
        scaleText_ = scale != 0;

        ComPtr<ITextSymbol> symbol;
        hr = LoadObject(reinterpret_cast<IUnknown**>(symbol.out()), IID_ITextSymbol, stream, nullptr);
        // No object, one of a class that cannot be made, or one that is no
        // text symbol (its record passed over by its length): a new symbol.
        if (FAILED(hr) && hr != REGDB_E_CLASSNOTREG && hr != E_NOINTERFACE) return hr;
        symbol_ = symbol ? symbol : NewTextSymbol();
        if (symbol_) {
            symbol_->get_Angle(&textAngle_);
            BString text(text_.c_str(), UINT(text_.Length()));
            symbol_->put_Text(text);
        }

        ComPtr<IGeometry> geometry;
        hr = LoadObject(reinterpret_cast<IUnknown**>(geometry.out()), IID_IGeometry, stream, nullptr);
        if (FAILED(hr)) return hr;
        geometry_ = geometry;
        if (version < 2 && FAILED(hr = SkipLegacyBlock(stream))) return hr;
        if (version >= 3 && FAILED(hr = ReadValue(stream, &locked_))) return hr;
        LONG dropped = 0;
        if (version >= 4 && FAILED(hr = ReadValue(stream, &dropped))) return hr;
        if (version < 5) legacyLineCountA_ = CountLines();
        if (version < 6) legacyLineCountB_ = CountLines();
        selectionTracker_.Reset();
        MarkStale();
        symbolId_ = -1;
        if (version == 7 && FAILED(hr = SkipFrameBlock(stream))) return hr;
        if (displayTail) {
            ComPtr<ISpatialReference> reference;
            hr = LoadObject(reinterpret_cast<IUnknown**>(reference.out()), IID_ISpatialReference, stream, nullptr);
            if (FAILED(hr)) return hr;
            spatialReference_ = reference;
            if (FAILED(hr = ReadValue(stream, &boundsStale_))) return hr;
            WKSEnvelope bounds{};
            if (FAILED(hr = ReadValue(stream, &bounds))) return hr;
            cachedBounds_ = bounds;
        }
        return S_OK;
    });
}

// ---------------------------------------------------------------- XML
HRESULT TextElement::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    return GuardAlloc([&] {
        // The paragraph element writes these elements under its own name.
        BString type(GetClassName());
        HRESULT hr = data->put_TypeName(type);
        if (SUCCEEDED(hr)) hr = data->put_TypeNamespace(c_bstr_xml_ns_kelo);
        // Every element the writer refuses ends the writing: a text it will
        // not take must not read back empty.
        auto text = [&](const WCHAR* name, const ::String& value) {
            if (FAILED(hr)) return;
            BString n(name), v(value.c_str(), UINT(value.Length()));
            hr = data->AddString(n, v);
        };
        auto flag = [&](const WCHAR* name, bool value) {
            if (FAILED(hr)) return;
            BString n(name);
            hr = data->AddBoolean(n, value ? VARIANT_TRUE : VARIANT_FALSE);
        };
        auto object = [&](const WCHAR* name, IUnknown* value) {
            if (FAILED(hr) || !value) return;
            BString n(name);
            hr = data->AddObject(n, value);
        };
        text(u"Name", ElementProperties::Name());
        text(u"Type", ElementProperties::Type());
        flag(u"AutoTransform", ElementProperties::AutoTransform());
        if (SUCCEEDED(hr)) {
            BString n(u"ReferenceScale");
            hr = data->AddDouble(n, ElementProperties::ReferenceScale());
        }
        text(u"Text", text_);
        flag(u"Scale", scaleText_);
        object(u"Symbol", symbol_.get());
        object(u"TextGeometry", geometry_.get());
        flag(u"Locked", locked_ != 0);
        return hr;
    });
}

HRESULT TextElement::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    return GuardAlloc([&] { return DeserializeText(data, true); });
}

HRESULT TextElement::DeserializeText(IXMLSerializeData* data, bool symbolTakesText) {
    // What the document lacks takes these values.
    ElementProperties::SetValues(::String(), ::String(), false, 0.0);
    text_ = ::String();
    scaleText_ = false;
    symbol_ = NewTextSymbol();
    geometry_.Reset();
    locked_ = 0;

    XmlIn in(data);
    ::String name, type;
    bool autoTransform = false;
    double referenceScale = 0.0;
    in.Text(u"Name", name);
    in.Text(u"Type", type);
    in.Boolean(u"AutoTransform", autoTransform);
    in.Double(u"ReferenceScale", referenceScale);
    ElementProperties::SetValues(name, type, autoTransform, referenceScale);
    in.Text(u"Text", text_);
    in.Boolean(u"Scale", scaleText_);
    ComPtr<ITextSymbol> symbol;
    if (in.Object(u"Symbol", u"Symbol", symbol)) {
        // A nil symbol, or an object that is no text symbol, leaves none.
        symbol_ = symbol;
        if (symbol_ && symbolTakesText) {
            symbol_->get_Angle(&textAngle_);
            BString text(text_.c_str(), UINT(text_.Length()));
            symbol_->put_Text(text);
        }
    }
    in.Object(u"TextGeometry", u"Geometry", geometry_);
    bool locked = false;
    if (in.Boolean(u"Locked", locked)) locked_ = locked ? 1 : 0;
    if (symbol_ && !symbol && symbolTakesText) {
        // The new symbol of a document without one carries the text too.
        BString text(text_.c_str(), UINT(text_.Length()));
        symbol_->put_Text(text);
    }
    return in.hr();
}

}  // namespace grivex
