// The text element's compact annotation form: the geometry in a short form,
// the text, the flags, the symbol id, the element properties and only the
// symbol properties that override the table's symbol. Annotation classes
// keep thousands of elements this way and draw them straight from it.
#include "elements/text_element.h"
#include "elements/text_element_draw.h"
#include "elements/text_symbol_override.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

// Annotation versions by document version: -6 for the two oldest, -7 on.
constexpr SHORT kCompactVersions[] = {-6, -6, -7};
constexpr SHORT kOldestCompact = -7;

enum GeometryKind : SHORT { kKindObject = 0, kKindPoint = 1, kKindLine = 2 };

// The kinds of a SymbolObject override: only the class travels.
enum SymbolObjectKind : SHORT {
    kObjectOfClass = 0,     // followed by the class identifier
    kObjectTextPathLike = 1,  // read back as the default object
    kObjectTextPath = 2,
    kObjectMultiPart = 3,
    kObjectNone = -1,       // nothing to name: read back as no object
};

// An object record read into a member. A record passed over whole (a class
// that cannot be made, one without a stream, an object of another kind)
// leaves the member null and the read goes on; a record that cannot be read
// ends the read.
template <class I> HRESULT LoadMember(IStream* stream, REFIID iid, ComPtr<I>& member) {
    member.Reset();
    ComPtr<IUnknown> read;
    HRESULT hr = LoadObject(&read, iid, stream, nullptr);
    if (hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE) return S_OK;
    if (FAILED(hr)) return hr;
    member = QueryAs<I>(read.get());
    return S_OK;
}

template <class T> HRESULT Put(IStream* s, T value) { return TsStreamWrite(s, &value); }

}  // namespace

// ---------------------------------------------------------------- the override block
namespace {

// What a row of the override block reads and writes.
struct OverrideContext {
    OverrideValues& v;
    bool symbolObjectReplaced;
};

// One row per override bit, in bit order: the value written when the bit
// is set, and read back the same way. Save and load both walk this table.
struct OverrideRow {
    LONG bit;
    HRESULT (*write)(OverrideContext& c, IStream* s);
    HRESULT (*read)(OverrideContext& c, IStream* s);
};

// A plain value, written as its own width.
template <auto Member> HRESULT WritePlain(OverrideContext& c, IStream* s) { return TsStreamWrite(s, &(c.v.*Member)); }
template <auto Member> HRESULT ReadPlain(OverrideContext& c, IStream* s) { return TsStreamRead(s, &(c.v.*Member)); }

HRESULT WriteOffsetPoint(OverrideContext& c, IStream* s) {
    ComPtr<IPoint>& point = c.v.offsetPoint;
    if (!point) TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, point.out());
    WKSPoint p{0, 0};
    if (point) point->QueryCoords(&p.X, &p.Y);
    return TsStreamWrite(s, &p);
}
HRESULT ReadOffsetPoint(OverrideContext& c, IStream* s) {
    WKSPoint p{0, 0};
    // A point that cannot be read is a broken form, whatever the stream said.
    if (FAILED(TsStreamRead(s, &p))) return E_FAIL;
    ComPtr<IPoint>& point = c.v.offsetPoint;
    if (!point) TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, point.out());
    if (point) point->PutCoords(p.X, p.Y);
    return S_OK;
}

HRESULT WriteColor(OverrideContext& c, IStream* s) {
    // A bit without a colour (a symbol that had none) is black.
    LONG rgb = 0;
    if (c.v.color) c.v.color->get_RGB(&rgb);
    return Put(s, ULONG(rgb));
}
HRESULT ReadColor(OverrideContext& c, IStream* s) {
    ULONG rgb = 0;
    HRESULT hr = TsStreamRead(s, &rgb);
    if (FAILED(hr)) return hr;
    ComPtr<IColor>& color = c.v.color;
    if (!color) TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_ALL, IID_IColor, color.out());
    if (color) color->put_RGB(LONG(rgb & 0xFFFFFF));
    return S_OK;
}

HRESULT WriteSymbolObject(OverrideContext& c, IStream* s) {
    ISymbolObject* object = c.v.symbolObject.get();
    CLSID clsid = CLSID_NULL;
    SHORT kind = kObjectNone;
    if (c.symbolObjectReplaced || QueryAs<ITextPath>(object)) {
        kind = kObjectTextPathLike;
    } else if (ComPtr<IPersist> persist = QueryAs<IPersist>(object);
               persist && SUCCEEDED(persist->GetClassID(&clsid))) {
        kind = clsid == CLSID_TextPath            ? kObjectTextPath
               : clsid == CLSID_MultiPartTextPath ? kObjectMultiPart
                                                  : kObjectOfClass;
    }
    // No object, or one that cannot name its class: a kind readers take as
    // nothing to make, so that the stream stays in step.
    HRESULT hr = Put(s, kind);
    if (SUCCEEDED(hr) && kind == kObjectOfClass) hr = TsStreamWrite(s, &clsid);
    return hr;
}
HRESULT ReadSymbolObject(OverrideContext& c, IStream* s) {
    SHORT kind = 0;
    HRESULT hr = TsStreamRead(s, &kind);
    if (FAILED(hr)) return hr;
    CLSID clsid = CLSID_NULL;
    switch (kind) {
    case kObjectOfClass:
        if (FAILED(hr = TsStreamRead(s, &clsid))) return hr;
        break;
    case kObjectTextPathLike:
        clsid = CLSID_OverrideObjectDefault;
        break;
    case kObjectTextPath:
        clsid = CLSID_TextPath;
        break;
    case kObjectMultiPart:
        clsid = CLSID_MultiPartTextPath;
        break;
    default:
        return S_OK;
    }
    // An object that cannot be made leaves none; the read goes on.
    TsCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_ISymbolObject, c.v.symbolObject.out());
    return S_OK;
}

// A bit without a callout writes the null record readers expect.
HRESULT WriteCallout(OverrideContext& c, IStream* s) { return SaveObject(c.v.callout.get(), s, FALSE); }
HRESULT ReadCallout(OverrideContext& c, IStream* s) { return LoadMember(s, IID_ICallout, c.v.callout); }

HRESULT WriteFontName(OverrideContext& c, IStream* s) { return c.v.fontName.Write(s); }
HRESULT ReadFontName(OverrideContext& c, IStream* s) { return c.v.fontName.Read(s); }

#define GRIVEX_PLAIN_ROW(bit, member) {bit, &WritePlain<&OverrideValues::member>, &ReadPlain<&OverrideValues::member>}

const OverrideRow kOverrideRows[] = {
    GRIVEX_PLAIN_ROW(kOverrideXOffset, xOffset),
    GRIVEX_PLAIN_ROW(kOverrideYOffset, yOffset),
    GRIVEX_PLAIN_ROW(kOverrideHorizontalAlignment, horizontalAlignment),
    GRIVEX_PLAIN_ROW(kOverrideVerticalAlignment, verticalAlignment),
    GRIVEX_PLAIN_ROW(kOverrideFlipAngle, flipAngle),
    {kOverrideOffsetPoint, &WriteOffsetPoint, &ReadOffsetPoint},
    GRIVEX_PLAIN_ROW(kOverrideSize, size),
    {kOverrideColor, &WriteColor, &ReadColor},
    {kOverrideSymbolObject, &WriteSymbolObject, &ReadSymbolObject},
    GRIVEX_PLAIN_ROW(kOverrideCharacterSpacing, characterSpacing),
    GRIVEX_PLAIN_ROW(kOverrideCharacterWidth, characterWidth),
    GRIVEX_PLAIN_ROW(kOverrideWordSpacing, wordSpacing),
    GRIVEX_PLAIN_ROW(kOverrideLeading, leading),
    GRIVEX_PLAIN_ROW(kOverrideBold, bold),
    GRIVEX_PLAIN_ROW(kOverrideItalic, italic),
    GRIVEX_PLAIN_ROW(kOverrideUnderline, underline),
    {kOverrideCallout, &WriteCallout, &ReadCallout},
    {kOverrideFontName, &WriteFontName, &ReadFontName},
};

#undef GRIVEX_PLAIN_ROW

}  // namespace

HRESULT TextElement::SaveOverrideBlock(IStream* stream) {
    const LONG mask = overrideFlags_;
    HRESULT hr = Put(stream, mask);
    if (FAILED(hr) || mask == 0) return hr;
    OverrideContext context{overrides_, symbolObjectReplaced_};
    for (const OverrideRow& row : kOverrideRows)
        if ((mask & row.bit) && FAILED(hr = row.write(context, stream))) return hr;
    return S_OK;
}

HRESULT TextElement::LoadOverrideBlock(IStream* stream, SHORT version) {
    HRESULT hr = S_OK;
    if (version <= -6) {
        LONG mask = 0;
        if (FAILED(hr = TsStreamRead(stream, &mask))) return hr;
        overrideFlags_ = mask;
    } else {
        SHORT mask = 0;
        if (FAILED(hr = TsStreamRead(stream, &mask))) return hr;
        overrideFlags_ = LONG(mask);  // widened with its sign
    }
    OverrideValues& o = overrides_;
    o.xOffset = o.yOffset = 0.0;
    o.horizontalAlignment = 1;
    o.verticalAlignment = 2;
    o.flipAngle = 0.0;
    o.bold = o.italic = o.underline = VARIANT_FALSE;
    o.callout.Reset();
    const LONG mask = overrideFlags_;
    if (mask == 0) return S_OK;
    OverrideContext context{overrides_, symbolObjectReplaced_};
    for (const OverrideRow& row : kOverrideRows) {
        // The text-path override never outlives a read, set or not.
        if (row.bit == kOverrideSymbolObject) o.symbolObject.Reset();
        if ((mask & row.bit) && FAILED(hr = row.read(context, stream))) return hr;
    }
    return S_OK;
}

// ---------------------------------------------------------------- writing
HRESULT TextElement::SaveCompact(IStream* stream) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        const SHORT version = TsStreamGetSaveVersion(TsStreamGetDocumentVersion(stream), 3, kCompactVersions);
        HRESULT hr = Put(stream, version);
        if (FAILED(hr)) return hr;

        SHORT kind = kKindObject;
        WKSPoint points[2]{};
        if (ComPtr<IPoint> point = QueryAs<IPoint>(geometry_.get())) {
            kind = kKindPoint;
            point->QueryCoords(&points[0].X, &points[0].Y);
        } else if (ComPtr<IPointCollection> c = QueryAs<IPointCollection>(geometry_.get())) {
            // Exactly two points on a straight path: the line's two ends.
            LONG count = 0;
            if (SUCCEEDED(c->get_PointCount(&count)) && count == 2 && !IsCurvedPath(geometry_.get()) &&
                SUCCEEDED(c->QueryWKSPoints(0, 2, points)))
                kind = kKindLine;
        }
        if (FAILED(hr = Put(stream, kind))) return hr;
        if (kind == kKindPoint) hr = TsStreamWrite(stream, &points[0]);
        else if (kind == kKindLine) hr = TsStreamWrite(stream, points, 2);
        else hr = SaveObject(geometry_.get(), stream, FALSE);
        if (FAILED(hr)) return hr;

        if (FAILED(hr = text_.Write(stream))) return hr;
        const BYTE scale = scaleText_ ? 1 : 0;
        if (FAILED(hr = Put(stream, scale))) return hr;
        if (FAILED(hr = Put(stream, locked_))) return hr;
        if (FAILED(hr = Put(stream, symbolId_))) return hr;
        // Without a symbol of its own the element keeps the angle it has.
        if (symbol_) symbol_->get_Angle(&textAngle_);
        if (FAILED(hr = Put(stream, textAngle_))) return hr;
        if (FAILED(hr = ElementProperties::ExportToKELOAnno(version, stream))) return hr;
        if (symbolId_ == -1 && FAILED(hr = SaveObject(symbol_.get(), stream, FALSE))) return hr;
        return SaveOverrideBlock(stream);
    });
}

// ---------------------------------------------------------------- reading
HRESULT TextElement::LoadCompact(IStream* stream, ISpatialReference* reference) {
    return LoadCompact(stream, reference, nullptr);
}

HRESULT TextElement::LoadCompact(IStream* stream, ISpatialReference* reference, ISymbolCollection* symbols) {
    if (!stream) return E_POINTER;
    return GuardAlloc([&]() -> HRESULT {
        SHORT version = 0;
        if (FAILED(TsStreamRead(stream, &version)) || version < kOldestCompact) return E_FAIL;
        EnsureScratchGeometries();
        SHORT kind = 0;
        if (FAILED(TsStreamRead(stream, &kind))) return E_FAIL;
        HRESULT hr = S_OK;
        switch (kind) {
        case kKindObject:
            if (FAILED(hr = LoadMember(stream, IID_IGeometry, geometry_))) return hr;
            break;
        case kKindPoint: {
            WKSPoint p{};
            if (FAILED(TsStreamRead(stream, &p)) || !scratchPoint_) return E_FAIL;
            scratchPoint_->PutCoords(p.X, p.Y);
            geometry_ = QueryAs<IGeometry>(scratchPoint_.get());
            break;
        }
        case kKindLine: {
            ComPtr<IGeometry> polyline = QueryAs<IGeometry>(scratchPolyline_.get());
            if (!polyline || !scratchFrom_ || !scratchTo_ || !scratchPoint_ || !scratchLine_) return E_FAIL;
            polyline->SetEmpty();
            WKSPoint p[2]{};
            if (FAILED(TsStreamRead(stream, &p[0]))) return E_FAIL;
            scratchFrom_->PutCoords(p[0].X, p[0].Y);
            if (FAILED(TsStreamRead(stream, &p[1]))) return E_FAIL;
            scratchTo_->PutCoords(p[1].X, p[1].Y);
            if (p[0].X == p[1].X && p[0].Y == p[1].Y) {
                scratchPoint_->PutCoords(p[0].X, p[0].Y);
                geometry_ = QueryAs<IGeometry>(scratchPoint_.get());
                break;
            }
            scratchLine_->PutCoords(scratchFrom_.get(), scratchTo_.get());
            // The path keeps a copy of its segment: it takes the line anew.
            ComPtr<ISegmentCollection> path = QueryAs<ISegmentCollection>(scratchPath_.get());
            scratchPath_->SetEmpty();
            VARIANT missing;
            VariantInit(&missing);
            missing.vt = VT_ERROR;
            if (path) path->AddSegment(QueryAs<ISegment>(scratchLine_.get()).get(), &missing, &missing);
            scratchPolyline_->AddGeometry(scratchPath_.get(), &missing, &missing);
            geometry_ = polyline;
            break;
        }
        default:
            break;  // a kind of a later writer: the geometry stays
        }
        if (geometry_) geometry_->putref_SpatialReference(reference);

        ::String text;
        BYTE scale = 0;
        LONG locked = 0, id = -1;
        double angle = 0.0;
        if (FAILED(hr = text.Read(stream))) return hr;
        text_ = text;
        if (FAILED(hr = TsStreamRead(stream, &scale))) return hr;
        scaleText_ = scale != 0;
        if (FAILED(hr = TsStreamRead(stream, &locked))) return hr;
        locked_ = locked;
        if (FAILED(hr = TsStreamRead(stream, &id))) return hr;
        symbolId_ = id;
        if (FAILED(hr = TsStreamRead(stream, &angle))) return hr;
        textAngle_ = angle;
        if (FAILED(hr = ElementProperties::ImportFromKELOAnno(version, stream))) return hr;
        if (symbolId_ == -1 && FAILED(hr = LoadMember(stream, IID_ITextSymbol, symbol_))) return hr;
        if (symbol_) {
            BString t(text_.c_str(), UINT(text_.Length()));
            symbol_->put_Text(t);
        }
        selectionTracker_.Reset();
        MarkStale();
        if (version <= -2) {
            if (FAILED(hr = LoadOverrideBlock(stream, version))) return hr;
            if (overrides_.offsetPoint) overrides_.offsetPoint->putref_SpatialReference(reference);
        }
        if (!symbols || symbolId_ == -1) return S_OK;
        ComPtr<ISymbol> table;
        if (FAILED(symbols->get_Symbol(symbolId_, &table)) || !table) return S_OK;
        const LONG mask = overrideFlags_;
        // A table entry that is no text symbol is no symbol for a text.
        if (FAILED(SetSymbol(symbolId_, table.get()))) return S_OK;
        ApplyOverrideValues(mask);
        return S_OK;
    });
}

// ---------------------------------------------------------------- drawing
HRESULT TextElement::DrawCompact(IStream* stream, ISymbolCollection* symbols, ISpatialReference* reference,
                                 IDisplay* display) {
    if (!display) return E_POINTER;
    HRESULT hr = LoadCompact(stream, reference, symbols);
    if (FAILED(hr)) return hr;
    putref_SpatialReference(reference);
    Activate(display);
    // The element lets go of the display on every way out: one element
    // draws many compact forms and must not convert later geometries.
    struct Deactivation {
        TextElement* e;
        ~Deactivation() { e->Deactivate(); }
    } deactivation{this};
    return GuardAlloc([&]() -> HRESULT {
        ComPtr<IGeometry> geometry;
        get_Geometry(&geometry);
        if (!geometry) return E_FAIL;
        if (!symbols && !symbol_) return E_FAIL;
        if (!symbols || symbolId_ == -1) {
            overrideFlags_ = 0;
            return E_FAIL;
        }
        ComPtr<ISymbol> tableSymbol;
        if (FAILED(symbols->get_Symbol(symbolId_, &tableSymbol)) || !tableSymbol) return E_FAIL;
        ComPtr<ITextSymbol> table = QueryAs<ITextSymbol>(tableSymbol.get());
        if (!table) return E_FAIL;
        double tableAngle = 0.0, ownAngle = 0.0;
        table->get_Angle(&tableAngle);
        // Both angles come back and the override is undone on every way on.
        struct Angles {
            ITextSymbol* table;
            ITextSymbol* own;
            double tableAngle, ownAngle;
            ~Angles() {
                if (own) own->put_Angle(ownAngle);
                table->put_Angle(tableAngle);
            }
        };
        TextSymbolOverride overridden(table.get(), overrideFlags_ & ~overrideFlags2_, overrides_);
        if (symbol_) symbol_->get_Angle(&ownAngle);
        Angles angles{table.get(), symbol_.get(), tableAngle, ownAngle};
        EnsureScratchGeometries();
        ComPtr<IGeometry> drawGeometry = ComputeDrawGeometry(geometry.get(), table.get());
        if (!drawGeometry) return E_FAIL;
        DrawAngleGuard guard(table.get(), drawGeometry.get());
        display->SetSymbol(tableSymbol.get());
        BString text(text_.c_str(), UINT(text_.Length()));
        display->DrawText(drawGeometry.get(), text);
        return S_OK;
    });
}

}  // namespace grivex
