// The text element as an object: construction, the text and symbol, the
// element properties, the flags, the edit guard, the administrator's
// operations, turning the text to an angle and the feedback refresh.
#include "elements/text_element.h"

#include "framework/value_object.h"
#include "grivex_strings.h"

namespace grivex {

namespace {

// Holds a text element's string and symbol and keeps the two in step while either is replaced.
// Setters ask IsEditBlocked first where the edit guard applies, then change the member and call
// MarkStale. A new symbol passes through put_Symbol, which turns the path to its angle, stores a
// clone and works out whether it still counts as the shared symbol with overrides. RefreshFeedback
// then brings the trackers in line with the new outline, provided a display is held.
constexpr double kRadiansPerDegree = 0.017453292519943295;

// The element type of every text element, loaded by the first one.
const ::String& TextType() {
    // A function's static is initialised once, on the first call, even with several threads, so
    // the string resource is loaded a single time.
    static const ::String type = ::String::LoadStringW(IDS_ELEMENT_TYPE_TEXT, ResourceInstance);
    return type;
}

}  // namespace

double WithinOneTurn(double degrees) {
    // Angles within a turn either way are returned unchanged and the sign is kept: 725 gives 5 and
    // -370 gives -10. Whole turns end at the limit, not at 0: 720 gives 360 and -720 gives -360.
    if (degrees > 360.0) {
        const double r = std::fmod(degrees, 360.0);
        return r == 0.0 ? 360.0 : r;
    }
    if (degrees < -360.0) {
        const double r = std::fmod(degrees, 360.0);
        return r == 0.0 ? -360.0 : r;
    }
    return degrees;
}

LONG CountTextLines(const ::String& text, LONG breakCharacter) {
    const std::u16string& s = text.str();
    // Breaks are counted, not lines, so the count starts at 1: an empty text has one line, and a
    // text that ends in a break has one more line after it.
    LONG lines = 1;
    for (size_t i = 0; i < s.size(); ++i) {
        // With -1 a break is a carriage return followed by a line feed, and either of them alone
        // does not count. Any other value is cut to its low 16 bits to match a UTF-16 unit, so
        // 0x1000A matches a line feed.
        if (breakCharacter != -1) {
            if (s[i] == char16_t(breakCharacter & 0xFFFF)) ++lines;
        } else if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n') {
            ++lines;
        }
    }
    return lines;
}

TextElement::TextElement(IUnknown* outer) : TSClone(outer) {
    TsCreateInstance(CLSID_TextSymbol, nullptr, CLSCTX_ALL, IID_ITextSymbol, symbol_.out());
    BString type(TextType().c_str());
    ElementProperties::put_Type(type);
    // Naming its type is part of being made: a new element is clean.
    ElementProperties::ClearDirty();
    dirty = false;
}

TextElement::~TextElement() = default;

bool TextElement::IsEditBlocked() {
    // The override is asked first and lifts both the lock and the workspace test.
    if (adminOverride_ != VARIANT_FALSE) return false;
    return locked_ != 0 || !ElementInEditableWorkspace(As<IElement>());
}

// ---------------------------------------------------------------- member operations
HRESULT TextElement::PutLongMember(LONG value, LONG* member) {
    // The order matters to callers: a blocked element gives E_FAIL even for a null member, and
    // storing the value already held succeeds without marking the element stale. The paragraph
    // element's column count goes through here.
    if (IsEditBlocked()) return E_FAIL;
    if (!member) return E_POINTER;
    if (*member == value) return S_OK;
    *member = value;
    MarkStale();
    return S_OK;
}
HRESULT TextElement::PutDoubleMember(double value, double* member) {
    // Same order of checks as for a LONG; the paragraph element's column gap and margin are stored
    // this way.
    if (IsEditBlocked()) return E_FAIL;
    if (!member) return E_POINTER;
    if (*member == value) return S_OK;  // a NaN is never equal: always stored
    *member = value;
    MarkStale();
    return S_OK;
}
HRESULT TextElement::GetLongMember(LONG value, LONG* out) { return GetValue(value, out); }
HRESULT TextElement::GetDoubleMember(double value, double* out) { return GetValue(value, out); }

// ---------------------------------------------------------------- text and symbol
HRESULT TextElement::get_Symbol(ITextSymbol** symbol) {
    // The caller gets a clone, so changes to it reach the element only when it is passed back to
    // put_Symbol. get_SymbolReference hands out the held symbol itself.
    if (!symbol) return E_POINTER;
    *symbol = symbol_ ? CloneOf<ITextSymbol>(symbol_.get()).Detach() : nullptr;
    return S_OK;
}

HRESULT TextElement::put_Symbol(ITextSymbol* symbol) {
    if (!symbol) return E_POINTER;
    if (IsEditBlocked()) return E_FAIL;
    // StoreSymbol sets symbolId_ to -1, so the id is saved here to be restored if the new symbol
    // still matches the shared one.
    const LONG remembered = symbolId_;
    double angle = 0.0;
    if (FAILED(symbol->get_Angle(&angle))) angle = 0.0;
    // Has to run before StoreSymbol: the turn is the difference between the new angle and that of
    // the symbol still held in symbol_.
    RotateTextPath(angle);
    StoreSymbol(symbol);
    LONG mask = 0;
    // The link to the shared symbol survives when there was an id and IsMutant accepts the new
    // symbol; the mask then tells which properties are kept as overrides. Otherwise the symbol
    // stands alone, without id or flags.
    if (remembered != -1 && sharedSymbol_ && symbol_ &&
        TextSymbolMutant::IsMutant(sharedSymbol_.get(), symbol_.get(), &mask)) {
        overrideFlags_ = mask;
        symbolId_ = remembered;
        CaptureOverrideValues(mask);
        // Cleared first so that a symbol without a callout does not keep the previous point. Only
        // a callout anchored at a point sets the value and its flag, which is added to the mask
        // from IsMutant.
        overrides_.offsetPoint.Reset();
        ComPtr<IUnknown> callout;
        if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol_.get())) f->get_Callout(&callout);
        if (ComPtr<ITextPathGeometry> anchor = QueryAs<ITextPathGeometry>(callout.get())) {
            ComPtr<IGeometry> g;
            anchor->get_Geometry(&g);
            overrides_.offsetPoint = QueryAs<IPoint>(g.get());
            if (overrides_.offsetPoint) overrideFlags_ |= kOverrideOffsetPoint;
        }
        // Treated like the offset point: the flag follows from whether the symbol has a text path,
        // whatever the mask said.
        overrides_.symbolObject.Reset();
        if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get()))
            simple->get_TextPath(&overrides_.symbolObject);
        if (overrides_.symbolObject) overrideFlags_ |= kOverrideSymbolObject;
    } else {
        overrideFlags_ = 0;
        symbolId_ = -1;
    }
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

HRESULT TextElement::get_Text(BSTR* text) { return GetText(text_, text); }

HRESULT TextElement::put_Text(BSTR text) {
    if (IsEditBlocked()) return E_FAIL;
    PutText(text_, text);
    // The symbol carries the text too, so both are set together; StoreSymbol does the same for a
    // new symbol.
    if (symbol_) symbol_->put_Text(text);
    // The parts of a split element follow their words on its display.
    if (display_ && IsMultiPart()) SyncPartsWithWords(display_.get());
    dirty = true;
    MarkStale();
    return S_OK;
}

HRESULT TextElement::get_ScaleText(VARIANT_BOOL* scaleText) {
    if (!scaleText) return E_POINTER;
    *scaleText = scaleText_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT TextElement::put_ScaleText(VARIANT_BOOL scaleText) {
    if (IsEditBlocked()) return E_FAIL;
    // There is no test for an unchanged value, so setting the same one again still marks the
    // element stale and refreshes the feedback.
    MarkStale();
    scaleText_ = scaleText != 0;
    RefreshFeedback();
    return S_OK;
}

void TextElement::StoreSymbol(ITextSymbol* symbol) {
    dirty = true;
    MarkStale();
    ComPtr<ISymbolObject> kept;
    // The symbol object belongs to the element's state but is reached through the symbol, so it is
    // read before the exchange and put onto the new symbol afterwards. Without this, replacing the
    // symbol would lose it.
    get_SymbolObject(&kept);
    // Cloned so that the text and symbol object set below do not alter the caller's symbol.
    symbol_ = CloneOf<ITextSymbol>(symbol);
    symbolId_ = -1;
    if (symbol_) {
        BString text(text_.c_str(), UINT(text_.Length()));
        symbol_->put_Text(text);
    }
    if (kept) putref_SymbolObject(kept.get());
}

void TextElement::SetSymbolReference(ITextSymbol* symbol) {
    // Cloned before the old one goes: symbol may be the one held.
    ComPtr<ITextSymbol> copy = CloneOf<ITextSymbol>(symbol);
    sharedSymbol_ = copy;
}

void TextElement::CaptureOverrideValues(LONG mask) {
    // Reads the properties named in the mask and leaves the rest of overrides_ as it was, so a
    // value there means something only while its flag is set. Properties of an interface the
    // symbol lacks are passed over.
    if (!symbol_) return;
    OverrideValues& o = overrides_;
    ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get());
    ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol_.get());
    if ((mask & kOverrideXOffset) && simple) simple->get_XOffset(&o.xOffset);
    if ((mask & kOverrideYOffset) && simple) simple->get_YOffset(&o.yOffset);
    if (mask & kOverrideHorizontalAlignment) symbol_->get_HorizontalAlignment(&o.horizontalAlignment);
    if (mask & kOverrideVerticalAlignment) symbol_->get_VerticalAlignment(&o.verticalAlignment);
    if ((mask & kOverrideFlipAngle) && f) f->get_FlipAngle(&o.flipAngle);
    if (mask & kOverrideSize) symbol_->get_Size(&o.size);
    if (mask & kOverrideColor) {
        // Interface members are emptied before they are read, so a failed read leaves null and not
        // the previous object.
        o.color.Reset();
        symbol_->get_Color(&o.color);
    }
    if ((mask & kOverrideSymbolObject) && simple) {
        o.symbolObject.Reset();
        simple->get_TextPath(&o.symbolObject);
    }
    if ((mask & kOverrideCharacterSpacing) && f) f->get_CharacterSpacing(&o.characterSpacing);
    if ((mask & kOverrideCharacterWidth) && f) f->get_CharacterWidth(&o.characterWidth);
    if ((mask & kOverrideWordSpacing) && f) f->get_WordSpacing(&o.wordSpacing);
    if ((mask & kOverrideLeading) && f) f->get_Leading(&o.leading);
    if (mask & kOverrideFont) {
        ComPtr<IFontDisp> disp;
        symbol_->get_Font(&disp);
        if (ComPtr<IFont> font = QueryAs<IFont>(disp.get())) {
            BOOL bold = FALSE, italic = FALSE, underline = FALSE;
            font->get_Bold(&bold);
            font->get_Italic(&italic);
            font->get_Underline(&underline);
            // The font answers with BOOL, where true is 1, but VARIANT_TRUE is -1; a plain copy
            // would fail a comparison with VARIANT_TRUE.
            o.bold = bold ? VARIANT_TRUE : VARIANT_FALSE;
            o.italic = italic ? VARIANT_TRUE : VARIANT_FALSE;
            o.underline = underline ? VARIANT_TRUE : VARIANT_FALSE;
            BString name;
            font->get_Name(&name);
            // A font that gives no name leaves the BSTR null, which is stored as an empty name.
            o.fontName = ::String(name ? name.get() : u"");
        }
    }
    if ((mask & kOverrideCallout) && f) {
        o.callout.Reset();
        f->get_Callout(&o.callout);
    }
}

// ---------------------------------------------------------------- turning the text
bool IsCurvedPath(IUnknown* g) {
    ComPtr<ISegmentCollection> segments = QueryAs<ISegmentCollection>(g);
    LONG count = 0;
    // No segments, or none that can be read, counts as not curved. Just the first segment is
    // looked at, which is enough for the two-point paths RotateTextPath asks about.
    if (!segments || FAILED(segments->get_SegmentCount(&count)) || count < 1) return false;
    ISegment* first = nullptr;
    if (FAILED(segments->QuerySegments(0, 1, &first)) || !first) return false;
    ComPtr<ISegment> held;
    // The query hands over a reference; attaching it without another AddRef lets the ComPtr
    // release it on return.
    held.Attach(first);
    return !QueryAs<ILineSegment>(first);
}

bool TextElement::RotateTextPath(double angle) {
    // Recorded before any check, so textAngle_ holds the requested angle even when nothing is
    // turned and the method returns false.
    textAngle_ = angle;
    double a = 0.0;
    if (!symbol_ || FAILED(symbol_->get_Angle(&a))) a = 0.0;
    // The symbol already has this angle, so there is nothing to turn. An angle of 0 goes on, as
    // the path itself may still need looking at.
    if (a == angle && a != 0.0) return false;
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    // A point has no direction of its own, so the angle is put on the symbol and the geometry
    // stays.
    if (QueryAs<IPoint>(g.get())) {
        if (symbol_) symbol_->put_Angle(angle);
        return true;
    }
    ComPtr<IPointCollection> points = QueryAs<IPointCollection>(g.get());
    LONG count = 0;
    // Beyond points, only a straight path of two points is turned; longer or curved ones are left
    // alone and reported as false.
    if (!points || FAILED(points->get_PointCount(&count)) || count != 2 || IsCurvedPath(g.get())) return false;
    WKSPoint p[2];
    if (FAILED(points->QueryWKSPoints(0, 2, p))) return false;
    if (a == 0.0 && angle == 0.0 && p[0].Y == p[1].Y) return false;
    LONG alignment = 1;
    if (symbol_) symbol_->get_HorizontalAlignment(&alignment);
    WKSPoint pivot;
    // The pivot is the place the text is aligned to, so that it stays put while the path turns:
    // the first point, the middle or the last point. For a path from (0, 0) to (10, 4) the middle
    // is (5, 2).
    switch (alignment) {
    case 0:
        pivot = p[0];
        break;
    case 1:
        pivot = {(p[0].X + p[1].X) * 0.5, (p[0].Y + p[1].Y) * 0.5};
        break;
    case 2:
    case 3:
        pivot = p[1];
        break;
    default:
        return false;  // no pivot for an alignment the symbol does not have
    }
    ComPtr<IPoint> origin;
    if (FAILED(points->get_Point(0, &origin)) || !origin) return false;
    origin->PutCoords(pivot.X, pivot.Y);
    ComPtr<ITransform2D> turn = QueryAs<ITransform2D>(g.get());
    if (!turn) return false;
    // Turned by the difference, because the path already lies at the old angle: from 30 to 75
    // degrees it turns by 45, in radians about 0.785.
    turn->Rotate(origin.get(), angle * kRadiansPerDegree - a * kRadiansPerDegree);
    put_Geometry(g.get());
    return true;
}

// ---------------------------------------------------------------- properties
HRESULT TextElement::get_ElementFlag(VARIANT_BOOL* flag) {
    if (!flag) return E_POINTER;
    *flag = VARIANT_TRUE;
    return S_OK;
}
HRESULT TextElement::put_ReferenceScale(double scale) {
    ElementProperties::put_ReferenceScale(scale);
    // The text's size on the map follows the reference scale.
    MarkStale();
    return S_OK;
}
HRESULT TextElement::get_AnchorPoint(LONG* anchor) {
    if (!anchor) return E_POINTER;
    // The interface uses a LONG, the base an enumeration, hence the local. It starts at a real
    // corner, so the caller receives a defined value even when the base call fails.
    keloAnchorPointEnum a = keloTopLeftCorner;
    HRESULT hr = ElementProperties::get_AnchorPoint(&a);
    *anchor = a;
    return hr;
}
HRESULT TextElement::put_AnchorPoint(LONG anchor) {
    return ElementProperties::put_AnchorPoint(keloAnchorPointEnum(anchor));
}

HRESULT TextElement::get_FixedAspectRatio(VARIANT_BOOL* fixed) {
    if (!fixed) return E_POINTER;
    *fixed = VARIANT_TRUE;
    return S_OK;
}
HRESULT TextElement::put_FixedAspectRatio(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT TextElement::get_FixedSize(VARIANT_BOOL* fixed) {
    if (!fixed) return E_POINTER;
    *fixed = VARIANT_TRUE;
    return S_OK;
}

HRESULT TextElement::get_AllowVertexEditing(VARIANT_BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = allowVertexEditing_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT TextElement::put_AllowVertexEditing(VARIANT_BOOL allow) {
    if (IsEditBlocked()) return E_FAIL;
    // Any non-zero value turns this on. The paragraph element reads the flag when it draws the
    // frame's line and when it picks a tracker.
    allowVertexEditing_ = allow != 0;
    return S_OK;
}
HRESULT TextElement::get_AllowCalloutEditing(VARIANT_BOOL* allow) {
    if (!allow) return E_POINTER;
    *allow = allowCalloutEditing_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT TextElement::put_AllowCalloutEditing(VARIANT_BOOL allow) {
    if (IsEditBlocked()) return E_FAIL;
    allowCalloutEditing_ = allow == VARIANT_TRUE;  // 1 is not VARIANT_TRUE: it clears the flag
    return S_OK;
}

HRESULT TextElement::get_DynamicTextParser(IUnknown** parser) { return dynamicTextParser_.CopyTo(parser); }
// Kept as a bare IUnknown of any kind; DisplayText asks it for IDynamicTextParser and falls back
// on the element's text when it has none. The edit guard is not consulted.
HRESULT TextElement::putref_DynamicTextParser(IUnknown* parser) {
    if (parser != dynamicTextParser_.get()) dynamicTextParser_ = parser;
    return S_OK;
}

HRESULT TextElement::IsSupportedAtVersion(keloOndrelVersion version, VARIANT_BOOL* supported) {
    if (!supported) return E_POINTER;
    *supported = version >= 0 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}
HRESULT TextElement::ConvertToSupportedObject(keloOndrelVersion, IUnknown**) { return E_NOTIMPL; }

// kClsid is resolved at compile time to this class's own, which is why a derived element has to
// override the method to be saved under its own class.
HRESULT TextElement::GetClassID(CLSID* clsid) {
    if (!clsid) return E_POINTER;
    *clsid = kClsid;
    return S_OK;
}
// Two marks are kept, one in the element properties and one here; either makes the element dirty.
// In COM, S_OK means dirty and S_FALSE clean.
HRESULT TextElement::IsDirty() { return ElementProperties::IsDirty() == S_OK || dirty ? S_OK : S_FALSE; }
HRESULT TextElement::GetSizeMax(ULARGE_INTEGER*) { return NotImplementedStub(); }

// ---------------------------------------------------------------- administrator
HRESULT TextElement::get_SymbolReference(ITextSymbol** symbol) { return symbol_.CopyTo(symbol); }
// E_FAIL also covers an angle the symbol already has, since RotateTextPath returns false when it
// turned nothing.
HRESULT TextElement::UpdateTextPath(double angle) { return RotateTextPath(angle) ? S_OK : E_FAIL; }
HRESULT TextElement::put_AdminOverride(VARIANT_BOOL value) {
    // Set without asking IsEditBlocked, as the override has to be reachable on a locked element in
    // order to lift the lock.
    adminOverride_ = value;
    return S_OK;
}
HRESULT TextElement::get_AdminOverride(VARIANT_BOOL* value) { return GetValue(adminOverride_, value); }

HRESULT TextElement::SimplifyTextPath() {
    ComPtr<ISymbolObject> object;
    get_SymbolObject(&object);
    // An element without a text path needs no work, and a path that cannot be converted is left
    // untouched; both return S_OK.
    if (!QueryAs<ITextPath>(object.get())) return S_OK;
    ComPtr<IGeometry> g;
    get_Geometry(&g);
    if (!g || FAILED(TextPathHelper::ConvertToSimplePathGeometry(g.get(), -1.0))) return S_OK;
    ComPtr<ISymbolObject> path;
    TsCreateInstance(CLSID_TextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, path.out());
    // The path object is replaced only after the conversion succeeded, and the converted geometry
    // is stored last, so the two change together.
    if (path) putref_SymbolObject(path.get());
    put_Geometry(g.get());
    return S_OK;
}

// ---------------------------------------------------------------- feedback
::String TextElement::DisplayText() {
    // A parser that fails or gives no text leaves the element's own text.
    if (ComPtr<IDynamicTextParser> parser = QueryAs<IDynamicTextParser>(dynamicTextParser_.get())) {
        BString in(text_.c_str(), UINT(text_.Length())), out;
        // SysStringLen gives 0 for a null string too, so a parser that succeeds without setting
        // its output is covered.
        if (SUCCEEDED(parser->ParseText(in, &out)) && SysStringLen(out) > 0)
            return ::String(out.get(), SysStringLen(out));
    }
    return text_;
}

void TextElement::RefreshFeedback() {
    if (!display_) return;
    double referenceScale = ElementProperties::ReferenceScale();
    // The polygon is made on first use and reused for later refreshes. QueryOutline is virtual, so
    // a derived element supplies its own outline here.
    auto outline = [&] {
        if (!outlinePolygon_)
            TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_ALL, IID_IPolygon, outlinePolygon_.out());
        if (!outlinePolygon_) return false;
        DisplayHelper helper(display_.get(), referenceScale);
        return SUCCEEDED(QueryOutline(helper.Display(), outlinePolygon_.get()));
    };
    // With a callout being edited, its feedback alone is refreshed; the selection and vertex
    // trackers wait until that mode ends.
    if (allowCalloutEditing_ && HasCalloutGeometry()) {
        if (calloutFeedback_ && outline()) calloutFeedback_->put_Geometry(QueryAs<IGeometry>(outlinePolygon_.get()).get());
        return;
    }
    if (selectionTracker_) {
        if (outline()) selectionTracker_->put_Geometry(QueryAs<IGeometry>(outlinePolygon_.get()).get());
        feedbackStale_ = 0;
    }
    // Vertex feedback follows the geometry itself and not the outline, because it is the path's
    // own points that are moved.
    if (vertexFeedback_) {
        ComPtr<IGeometry> g;
        get_Geometry(&g);
        vertexFeedback_->put_Geometry(g.get());
    }
}

}  // namespace grivex
