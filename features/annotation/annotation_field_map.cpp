/*
 * Keeps the attribute fields of an annotation row and its text element in step. Init finds the
 * columns by name and caches their indexes, the settings and the text length, and the other
 * methods rest on these. OnRowChanged activates the element and hands it to ApplyRowToElement,
 * which picks the direction: a new row, or one whose element changed, has its fields written from
 * the element; otherwise the changed fields are checked and put into the element, which is then
 * set on the feature again. The Apply methods report null and out-of-range values through one
 * shared Flags, which ApplyRowToElement turns into error codes.
 */
#include "features/annotation/annotation_field_map.h"

#include <cmath>
#include <cstring>

#include "framework/value_object.h"
#include "platform/gdi.h"

namespace grivex {

// The order has to match the Field enumeration, because Init stores the column found for
// kFieldNames[f] in index_[f]. The third name, for one, must stand at kTextString. The loops in
// ApplyRowToElement also count on everything from SymbolID to FlipAngle lying together, with
// Element before and Override after.
const WCHAR* const AnnotationFieldMap::kFieldNames[kFieldCount] = {
    u"Element",   u"SymbolID",          u"TextString",          u"FontName",    u"FontSize",
    u"Bold",      u"Italic",            u"Underline",           u"VerticalAlignment",
    u"HorizontalAlignment", u"XOffset", u"YOffset",             u"Angle",       u"FontLeading",
    u"WordSpacing", u"CharacterWidth",  u"CharacterSpacing",    u"FlipAngle",   u"Override"};

namespace {

// The interface the field map tells a paragraph text element by (a marker).
KCOM_DEFINE_GUID(IID_IParagraphTextElement, "{0FE52A7D-0C5A-464A-8325-3F9C7697486D}");

// The face-name field of a LOGFONTW holds 31 UTF-16 units and a terminator.
constexpr size_t kFaceNameUnits = 31;

// VT_NULL is the database null that Read tests for; it is not the same as the VT_EMPTY of an unset
// variant.
Variant Null() {
    Variant v;
    v.vt = VT_NULL;
    return v;
}
// Copies by length, so the variant has its own string and embedded zero units survive. A null BSTR
// becomes an empty text, not a null field.
Variant Text(BSTR text) {
    Variant v;
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocStringLen(text ? text : u"", text ? SysStringLen(text) : 0);
    return v;
}
// Narrows to 16 bits, the VT_I2 form in which the alignment and style fields are read back. A BOOL
// TRUE is stored as 1, not as -1.
Variant Short(LONG value) { return Variant(SHORT(value)); }

// Whether two texts are the same (a null text is the empty one).
bool SameText(BSTR a, BSTR b) {
    // SysStringLen gives 0 for a null BSTR, and the n == 0 test keeps memcmp away from null
    // pointers. The comparison is binary, so a difference in case is a difference.
    UINT n = SysStringLen(a);
    return n == SysStringLen(b) && (n == 0 || std::memcmp(a, b, n * sizeof(WCHAR)) == 0);
}

// Zero fails, and so does NaN, for which the comparison is false.
bool Positive(double v) { return v > 0.0; }
// Both ends count: -360 and 360 pass, 360.5 does not. NaN fails here too.
bool WithinTurn(double v) { return v >= -360.0 && v <= 360.0; }
bool Any(double) { return true; }

// The enumeration's verdict on each face: go on past a face that is only
// a bitmap, stop at one that is not.
int CALLBACK FontFamilyEnumProc(const LOGFONTW*, const TEXTMETRICW*, DWORD fontType, LPARAM) {
    // Tested first, so the TrueType flag decides whatever else is set. Returning 0 ends the
    // enumeration, and EnumFontFamiliesExW returns the callback's last value, which is how
    // UsableFont learns the verdict.
    if (fontType & TRUETYPE_FONTTYPE) return 0;
    if (fontType & RASTER_FONTTYPE) return 1;
    return 0;
}

// Whether a face name names a font that is not a bitmap only. Names the
// face-name field cannot hold, and the empty name, name none.
bool UsableFont(BSTR name) {
    UINT n = SysStringLen(name);
    // A name of 31 units still leaves room for the terminator; one of 32 would not. The empty name
    // has to be refused here because an empty lfFaceName makes the enumeration run over all faces.
    if (n == 0 || n > kFaceNameUnits) return false;
    LOGFONTW font;
    // The zeroes also supply the terminator after the copied name, which is copied without one.
    std::memset(&font, 0, sizeof font);
    // DEFAULT_CHARSET keeps the search from being limited to one character set.
    font.lfCharSet = DEFAULT_CHARSET;
    std::memcpy(font.lfFaceName, name, n * sizeof(WCHAR));
    HDC screen = GetDC(nullptr);
    int answer = EnumFontFamiliesExW(screen, &font, FontFamilyEnumProc, 0, 0);
    if (screen) ReleaseDC(nullptr, screen);
    return answer == 0;
}

// Administrative override on for the length of one scope.
class AdminOverride {
public:
    // A null admin is allowed and makes the guard do nothing. The pointer is held without a
    // reference, so the caller's own pointer has to outlive the guard.
    explicit AdminOverride(ITextElementAdmin* admin) : admin_(admin) {
        if (admin_) admin_->put_AdminOverride(VARIANT_TRUE);
    }
    // Switches the override off outright and does not restore an earlier state, so two guards on
    // one element must not be nested.
    ~AdminOverride() {
        if (admin_) admin_->put_AdminOverride(VARIANT_FALSE);
    }
    // A copy would switch the override off at its own end, while the first guard's scope still
    // needs it.
    AdminOverride(const AdminOverride&) = delete;
    AdminOverride& operator=(const AdminOverride&) = delete;

private:
    ITextElementAdmin* admin_;
};

}  // namespace

// ---------------------------------------------------------------- set-up
bool AnnotationFieldMap::Init(IAnnotationClassExtension* extension, IFeatureClass* featureClass) {
    extension_ = extension;
    if (!featureClass) return false;
    ComPtr<IFields> fields;
    if (FAILED(featureClass->get_Fields(&fields)) || !fields) return false;
    for (int f = 0; f < kFieldCount; ++f) {
        BString name(kFieldNames[f]);
        // Stays -1 when the lookup gives nothing. A missing attribute column does not by itself
        // fail Init; the code that uses the columns asks Exists first.
        LONG at = -1;
        if (name) fields->FindField(name, &at);
        index_[f] = at;
    }
    // Overrides are allowed unless the extension says otherwise, so without an extension they are
    // allowed.
    VARIANT_BOOL allow = VARIANT_TRUE;
    if (extension) extension->get_AllowSymbolOverrides(&allow);
    allowOverrides_ = allow != 0;
    // -1 stands for a setting that is not there. It is then written as 0, so the value exists in
    // the registry from the first run on; a stored -1 is treated the same way.
    LONG setting = TsRegGetInteger(kAnnotationSettingsKey, kUpdateParagraphTextString, -1);
    if (setting == -1) {
        setting = 0;
        TsRegSetInteger(kAnnotationSettingsKey, kUpdateParagraphTextString, 0);
    }
    updateParagraphText_ = setting != 0;
    ComPtr<IField> text;
    // The text column is the one Init insists on, because WriteElementToRow measures texts against
    // its length.
    if (FAILED(fields->get_Field(index_[kTextString], &text)) || !text) return false;
    text->get_Length(&textLength_);
    return true;
}

bool AnnotationFieldMap::IsParagraph(ITextElement* element) const {
    // Only the answer to the query matters; the reference it gives is released when marker goes
    // out of scope.
    ComPtr<IUnknown> marker;
    return element && SUCCEEDED(element->QueryInterface(IID_IParagraphTextElement, marker.out())) && marker;
}

// ---------------------------------------------------------------- rows
HRESULT AnnotationFieldMap::OnRowChanged(IUnknown* row, bool isChange) {
    // A row that is no annotation feature, or that has no element, is left alone with S_OK. An
    // element that is not a text element does go on, as a null text, and ApplyRowToElement then
    // clears the attribute fields.
    ComPtr<IAnnotationFeature> feature = QueryAs<IAnnotationFeature>(row);
    if (!feature) return S_OK;
    ComPtr<IElement> element;
    if (FAILED(feature->get_Annotation(&element)) || !element) return S_OK;
    ComPtr<ITextElement> text = QueryAs<ITextElement>(element.get());
    ComPtr<IDisplay> display;
    if (extension_) extension_->get_ReferenceScaleTransformation(&display);
    // The element is active on the reference scale display while the fields are applied. The
    // result is kept in hr rather than returned at once, so Deactivate also runs after a failure.
    element->Activate(display.get());
    HRESULT hr;
    {
        // Declared before the guard and so destroyed after it, which the guard's bare pointer
        // needs. The block ends the override before Deactivate is called.
        ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(element.get());
        AdminOverride guard(admin.get());
        hr = ApplyRowToElement(text.get(), feature.get(), isChange);
    }
    element->Deactivate();
    return hr;
}

bool AnnotationFieldMap::Read(IRow* row, Field f, VARTYPE kind, Variant* value, bool* isNull) {
    *isNull = false;
    // A null field is a successful read with *isNull set. False means the value could not be read
    // or converted to the wanted type; the Apply methods then return false without raising a flag.
    if (FAILED(row->get_Value(index_[f], value))) return false;
    if (value->vt == VT_NULL) {
        *isNull = true;
        return true;
    }
    return SUCCEEDED(value->ChangeType(kind));
}

bool AnnotationFieldMap::SetValueIfChanged(IRow* row, LONG index, const VARIANT& value) {
    Variant current;
    // An equal value is not put again, so rewriting a row from its element does not touch the
    // fields that already agree. A current value that cannot be read counts as different.
    if (FAILED(row->get_Value(index, &current)) || !TsVariantEqual(current, value)) row->put_Value(index, value);
    return true;
}

void AnnotationFieldMap::ClearAttributeFields(IRow* row) {
    // Lists every field but kElement, which holds the element itself and is not an attribute to
    // clear.
    static const Field order[] = {kTextString,   kSymbolID,         kFontName,          kFontSize,
                                  kBold,         kItalic,           kUnderline,         kVerticalAlignment,
                                  kHorizontalAlignment, kXOffset,   kYOffset,           kAngle,
                                  kFontLeading,  kWordSpacing,      kCharacterWidth,    kCharacterSpacing,
                                  kFlipAngle,    kOverride};
    for (Field f : order)
        if (Exists(f)) SetValueIfChanged(row, index_[f], Null());
}

bool AnnotationFieldMap::WriteOverrideField(ISymbolCollectionElement* element, IRow* row) {
    if (!element) return false;
    // A class without the override column has nothing to keep, which counts as success; false
    // means only that there was no element.
    if (!Exists(kOverride)) return true;
    LONG mask = 0;
    element->get_OverrideFlags(&mask);
    Variant wanted(mask), current;
    row->get_Value(index_[kOverride], &current);
    if (!TsVariantEqual(wanted, current)) {
        // Written past the change marks: the mask follows the element.
        ComPtr<IRowValues> values = QueryAs<IRowValues>(row);
        if (values) values->put_Value(index_[kOverride], wanted);
    }
    return true;
}

bool AnnotationFieldMap::WriteElementToRow(IRow* row, ITextElement* element) {
    // Without an element, or a symbol reached through the admin interface, it returns false before
    // any field is touched.
    if (!element) return false;
    ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(element);
    ComPtr<ITextSymbol> symbol;
    if (admin) admin->get_SymbolReference(&symbol);
    if (!symbol) return false;
    ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol.get());
    ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(symbol.get());
    ComPtr<ISymbolCollectionElement> collection = QueryAs<ISymbolCollectionElement>(element);
    ComPtr<IFont> font;
    // The font is fetched only when some column needs it.
    if (Exists(kFontName) || Exists(kBold) || Exists(kItalic) || Exists(kUnderline)) {
        ComPtr<IFontDisp> disp;
        symbol->get_Font(&disp);
        font = QueryAs<IFont>(disp.get());
    }
    // The one way into the row for the values below: absent columns are skipped and equal values
    // are not put again.
    auto put = [&](Field f, const Variant& v) {
        if (Exists(f)) SetValueIfChanged(row, index_[f], v);
    };
    // Object may be null, as when the symbol has no formatting interface. The field then keeps its
    // value, as it does when the getter fails.
    auto number = [&](Field f, auto* object, auto getter) {
        double v = 0;
        if (Exists(f) && object && SUCCEEDED((object->*getter)(&v))) put(f, Variant(v));
    };
    // With a textLength_ of 50, a text of 50 units is written and one of 51 becomes empty. A
    // paragraph's text is also written empty while updateParagraphText_ is off; ApplyTextString
    // has the matching test.
    if (Exists(kTextString)) {
        BString text;
        element->get_Text(&text);
        // A text the field cannot hold is written empty, never cut.
        if ((!updateParagraphText_ && IsParagraph(element)) || LONG(text.Length()) > textLength_) text = u"";
        put(kTextString, Text(text));
    }
    if (Exists(kSymbolID) && collection) {
        LONG id = -1;
        collection->get_SymbolID(&id);
        put(kSymbolID, Variant(id));
    }
    if (Exists(kFontName) && font) {
        BString name;
        font->get_Name(&name);
        put(kFontName, Text(name));
    }
    number(kFontSize, symbol.get(), &ITextSymbol::get_Size);
    // Written through Short, so a set style is 1 in the field, the same form ApplyFont compares
    // against.
    auto flag = [&](Field f, HRESULT (STDMETHODCALLTYPE IFont::*getter)(BOOL*)) {
        BOOL v = FALSE;
        if (Exists(f) && font && SUCCEEDED((font.get()->*getter)(&v))) put(f, Short(v));
    };
    flag(kBold, &IFont::get_Bold);
    flag(kItalic, &IFont::get_Italic);
    flag(kUnderline, &IFont::get_Underline);
    LONG alignment = 0;
    if (Exists(kVerticalAlignment) && SUCCEEDED(symbol->get_VerticalAlignment(&alignment)))
        put(kVerticalAlignment, Short(alignment));
    if (Exists(kHorizontalAlignment) && SUCCEEDED(symbol->get_HorizontalAlignment(&alignment)))
        put(kHorizontalAlignment, Short(alignment));
    number(kXOffset, simple.get(), &ISimpleTextSymbol::get_XOffset);
    number(kYOffset, simple.get(), &ISimpleTextSymbol::get_YOffset);
    number(kAngle, symbol.get(), &ITextSymbol::get_Angle);
    number(kFontLeading, formatting.get(), &ITextSymbolFormatting::get_Leading);
    number(kWordSpacing, formatting.get(), &ITextSymbolFormatting::get_WordSpacing);
    number(kCharacterWidth, formatting.get(), &ITextSymbolFormatting::get_CharacterWidth);
    number(kCharacterSpacing, formatting.get(), &ITextSymbolFormatting::get_CharacterSpacing);
    number(kFlipAngle, formatting.get(), &ITextSymbolFormatting::get_FlipAngle);
    // The collection may be null here; WriteOverrideField then returns without writing.
    WriteOverrideField(collection.get(), row);
    return true;
}

// ---------------------------------------------------------------- appliers
bool AnnotationFieldMap::ApplyTextString(IRow* row, ITextElement* element, Flags* flags) {
    // As in the other Apply methods, true means the element was changed. False covers both an
    // unchanged value and a refused one, and the flags tell the caller when to report an error. A
    // null text is flagged, while an empty one is a value like any other.
    Variant v;
    bool isNull = false;
    if (!Read(row, kTextString, VT_BSTR, &v, &isNull)) return false;
    if (isNull) {
        flags->null = true;
        return false;
    }
    BString current;
    element->get_Text(&current);
    if (SameText(current, v.bstrVal)) return false;
    // While paragraph updating is off, WriteElementToRow leaves the field empty for such an
    // element. Putting that field back would wipe the paragraph's text.
    if (!updateParagraphText_ && IsParagraph(element)) return false;
    if (FAILED(element->put_Text(v.bstrVal))) return false;
    // Comes after put_Text, so that it works on the new text.
    if (ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(element)) admin->SimplifyTextPath();
    return true;
}

bool AnnotationFieldMap::ApplyDouble(IRow* row, Field f, double current,
                                     HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(double),
                                     ISymbolCollectionElement* element, bool nullIsZero, bool (*valid)(double),
                                     Flags* flags) {
    Variant v;
    bool isNull = false;
    if (!Read(row, f, VT_R8, &v, &isNull)) return false;
    double value = 0.0;
    if (isNull) {
        if (!nullIsZero) {
            flags->null = true;
            return false;
        }
        // A null offset or spacing is 0.0, in the field too.
        row->put_Value(index_[f], Variant(0.0));
    } else {
        value = v.dblVal;
    }
    // Compared exactly, and before the range test, so a value the element already has is not
    // flagged even if valid would refuse it.
    if (value == current) return false;
    if (!valid(value)) {
        flags->invalid = true;
        return false;
    }
    if (!element || FAILED((element->*put)(value))) return false;
    return true;
}

bool AnnotationFieldMap::ApplyAlignment(IRow* row, Field f, LONG current,
                                        HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(LONG),
                                        ISymbolCollectionElement* element, Flags* flags) {
    Variant v;
    bool isNull = false;
    if (!Read(row, f, VT_I2, &v, &isNull)) return false;
    if (isNull) {
        flags->null = true;
        return false;
    }
    if (v.iVal == current) return false;
    // Valid values are 0 to 3. A field set to 5 on an element at 1 goes back to 1, without a flag
    // and without an error for the caller.
    if (v.iVal < 0 || v.iVal > 3) {
        // Not an alignment: the field takes the element's back.
        SetValueIfChanged(row, index_[f], Short(current));
        return false;
    }
    return element && SUCCEEDED((element->*put)(v.iVal));
}

bool AnnotationFieldMap::ApplyAngle(IRow* row, ITextElement* element, ITextSymbol* symbol, Flags* flags) {
    Variant v;
    bool isNull = false;
    if (!Read(row, kAngle, VT_R8, &v, &isNull)) return false;
    double angle = 0.0;
    // A null angle is 0.0 and is written to the field as such, so null is not flagged here and the
    // caller tests only for an invalid angle.
    if (isNull) row->put_Value(index_[kAngle], Variant(0.0));
    else angle = v.dblVal;
    double current = 0.0;
    if (symbol) symbol->get_Angle(&current);
    if (angle == current) return false;
    if (!WithinTurn(angle)) {
        flags->invalid = true;
        return false;
    }
    // The angle goes in by way of the text path, not through a symbol collection setter as the
    // other numbers do. An element that cannot take it is reported like an angle out of range.
    ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(element);
    if (!admin || FAILED(admin->UpdateTextPath(angle))) {
        flags->invalid = true;
        return false;
    }
    return true;
}

bool AnnotationFieldMap::ApplyFont(const bool changed[], IRow* row, ISymbolCollectionElement* element,
                                   ITextSymbol* symbol, Flags* flags) {
    ComPtr<IFontDisp> disp;
    if (symbol) symbol->get_Font(&disp);
    ComPtr<IFont> font = QueryAs<IFont>(disp.get());
    // No font means nothing to compare with, so nothing is applied and no flag is raised.
    if (!font) return false;
    bool any = false;
    if (changed[kFontName]) {
        Variant v;
        bool isNull = false;
        if (!Read(row, kFontName, VT_BSTR, &v, &isNull)) return false;
        if (isNull) {
            flags->null = true;
            return false;
        }
        BString current;
        font->get_Name(&current);
        if (!SameText(current, v.bstrVal)) {
            // Tested only when the name differs from the element's, so an element whose font is
            // not installed here can still have its other styles edited.
            if (!UsableFont(v.bstrVal)) {
                flags->invalid = true;
                return false;
            }
            if (element) element->put_FontName(v.bstrVal);
            any = true;
        }
    }
    struct Style {
        Field field;
        HRESULT (STDMETHODCALLTYPE IFont::*get)(BOOL*);
        HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(VARIANT_BOOL);
    };
    // Pairs each style field with the font getter that gives its current state and the element
    // setter that changes it.
    static const Style styles[] = {{kBold, &IFont::get_Bold, &ISymbolCollectionElement::put_Bold},
                                   {kItalic, &IFont::get_Italic, &ISymbolCollectionElement::put_Italic},
                                   {kUnderline, &IFont::get_Underline, &ISymbolCollectionElement::put_Underline}};
    for (const Style& s : styles) {
        // Styles that were not edited are not read, so a null in one of them does no harm.
        if (!changed[s.field]) continue;
        Variant v;
        bool isNull = false;
        if (!Read(row, s.field, VT_I2, &v, &isNull)) return false;
        if (isNull) {
            flags->null = true;
            return false;
        }
        BOOL current = FALSE;
        (font.get()->*s.get)(&current);
        // The font's TRUE is 1. A field holding 1 on a bold font is unchanged, while -1 counts as
        // different and sets bold again, since any nonzero value means on.
        if (v.iVal == SHORT(current)) continue;
        if (element) (element->*s.put)(v.iVal ? VARIANT_TRUE : VARIANT_FALSE);
        any = true;
    }
    return any;
}

// ---------------------------------------------------------------- the rule
HRESULT AnnotationFieldMap::ApplyRowToElement(ITextElement* element, IUnknown* rowObject, bool isChange) {
    ComPtr<IRow> row = QueryAs<IRow>(rowObject);
    if (!row) return S_OK;
    // Without a text element there is nothing for the attributes to describe, so they all become
    // null.
    if (!element) {
        ClearAttributeFields(row.get());
        return S_OK;
    }
    ComPtr<ITextElementAdmin> admin = QueryAs<ITextElementAdmin>(element);
    ComPtr<ITextSymbol> symbol;
    // The symbol supplies the current values that the changed fields are compared with further
    // down.
    if (admin) admin->get_SymbolReference(&symbol);
    else element->get_Symbol(&symbol);
    // On a new row the element wins: attribute values already in the row are overwritten from it.
    if (!isChange) {
        WriteElementToRow(row.get(), element);
        return S_OK;
    }
    // Without change marks there is no telling which fields were edited, so none is applied.
    ComPtr<IFieldsInfo> info = QueryAs<IFieldsInfo>(row.get());
    if (!info) return S_OK;
    // A missing column counts as unchanged. That is why the code below can use index_[f] without
    // asking Exists wherever changed[f] is set.
    auto changedField = [&](Field f) {
        VARIANT_BOOL c = VARIANT_FALSE;
        return Exists(f) && SUCCEEDED(info->get_ValueChanged(index_[f], &c)) && c != VARIANT_FALSE;
    };
    // When the element and some attributes were changed together the element wins, and the edited
    // attributes are overwritten.
    if (changedField(kElement)) {
        WriteElementToRow(row.get(), element);
        return S_OK;
    }
    bool changed[kFieldCount] = {};
    bool symbolProperties = false;
    // Element and Override lie outside this range. An edit to the override field alone therefore
    // changes nothing in the element.
    for (int f = kSymbolID; f <= kFlipAngle; ++f) {
        changed[f] = changedField(Field(f));
        // Text and angle belong to the single annotation and not to its symbol, so they may be
        // edited even where overrides are not allowed. A changed symbol id does count as a symbol
        // property.
        if (changed[f] && f != kTextString && f != kAngle) symbolProperties = true;
    }
    // Refused before the element has been touched.
    if (symbolProperties && !allowOverrides_) return ANNO_E_OVERRIDES_NOT_ALLOWED;
    if (!symbolProperties && !changed[kTextString] && !changed[kAngle]) return S_OK;

    ComPtr<ISymbolCollectionElement> collection = QueryAs<ISymbolCollectionElement>(element);
    bool any = false;
    Flags flags;
    // Comes first because it replaces the symbol whose values the later steps compare with.
    if (changed[kSymbolID]) {
        Variant v;
        if (FAILED(row->get_Value(index_[kSymbolID], &v))) return ANNO_E_INVALID_SYMBOL_ID;
        if (v.vt == VT_NULL) return ANNO_E_NULL_VALUE;
        if (FAILED(v.ChangeType(VT_I4))) return ANNO_E_INVALID_SYMBOL_ID;
        LONG current = -1;
        if (collection) collection->get_SymbolID(&current);
        // An id the element already has needs no lookup. A new one must be found with exactly
        // S_OK; another success code also counts as not found.
        if (v.lVal != current) {
            ComPtr<ISymbol> taken;
            if (!extension_ || extension_->get_Symbol(v.lVal, &taken) != S_OK || !taken || !collection)
                return ANNO_E_INVALID_SYMBOL_ID;
            // The other fields changed with the id are read now and put back
            // after the rewrite from the new symbol, which would lose them.
            Variant kept[kFieldCount];
            // Starts after kSymbolID, whose new value is already in the element when the rewrite
            // runs.
            for (int f = kTextString; f <= kFlipAngle; ++f)
                if (changed[f]) row->get_Value(index_[f], &kept[f]);
            if (FAILED(collection->SetSymbol(v.lVal, taken.get()))) return ANNO_E_INVALID_SYMBOL_ID;
            // From here on the edited fields are compared with the new symbol. If the id and the
            // size were edited together, the size to 12, and the new symbol has 10, the rewrite
            // puts 10 in the field, the loop below puts 12 back, and ApplyDouble then sets 12 on
            // the element.
            symbol = QueryAs<ITextSymbol>(taken.get());
            WriteElementToRow(row.get(), element);
            for (int f = kTextString; f <= kFlipAngle; ++f)
                if (changed[f]) row->put_Value(index_[f], kept[f]);
            any = true;
        }
    }
    if (changed[kTextString]) {
        any |= ApplyTextString(row.get(), element, &flags);
        // Flags is shared by the steps below and not cleared between them. That works because each
        // step that can raise a flag is followed by a return on it.
        if (flags.null) return ANNO_E_NULL_VALUE;
    }
    double size = 0.0;
    if (symbol) symbol->get_Size(&size);
    // Null is refused here and not read as zero, since a size of zero would fail Positive anyway.
    if (changed[kFontSize]) {
        any |= ApplyDouble(row.get(), kFontSize, size, &ISymbolCollectionElement::put_Size, collection.get(), false,
                           Positive, &flags);
        if (flags.null) return ANNO_E_NULL_VALUE;
        if (flags.invalid) return ANNO_E_INVALID_FONT_SIZE;
    }
    LONG alignment = 0;
    if (changed[kVerticalAlignment]) {
        if (symbol) symbol->get_VerticalAlignment(&alignment);
        any |= ApplyAlignment(row.get(), kVerticalAlignment, alignment, &ISymbolCollectionElement::put_VerticalAlignment,
                              collection.get(), &flags);
        if (flags.null) return ANNO_E_NULL_VALUE;
    }
    if (changed[kHorizontalAlignment]) {
        // Reset so that the vertical alignment read above is not taken for the horizontal one when
        // there is no symbol to ask.
        alignment = 0;
        if (symbol) symbol->get_HorizontalAlignment(&alignment);
        any |= ApplyAlignment(row.get(), kHorizontalAlignment, alignment,
                              &ISymbolCollectionElement::put_HorizontalAlignment, collection.get(), &flags);
        if (flags.null) return ANNO_E_NULL_VALUE;
    }
    ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol.get());
    double offset = 0.0;
    // The offsets need no flag tests: null becomes 0.0 and any number is accepted.
    if (changed[kXOffset]) {
        if (simple) simple->get_XOffset(&offset);
        any |= ApplyDouble(row.get(), kXOffset, offset, &ISymbolCollectionElement::put_XOffset, collection.get(), true,
                           Any, &flags);
    }
    if (changed[kYOffset]) {
        offset = 0.0;
        if (simple) simple->get_YOffset(&offset);
        any |= ApplyDouble(row.get(), kYOffset, offset, &ISymbolCollectionElement::put_YOffset, collection.get(), true,
                           Any, &flags);
    }
    if (changed[kAngle]) {
        any |= ApplyAngle(row.get(), element, symbol.get(), &flags);
        if (flags.invalid) return ANNO_E_INVALID_ANGLE;
    }
    ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(symbol.get());
    struct Spacing {
        Field field;
        HRESULT (STDMETHODCALLTYPE ITextSymbolFormatting::*get)(double*);
        HRESULT (STDMETHODCALLTYPE ISymbolCollectionElement::*put)(double);
        bool (*valid)(double);
    };
    // Only the flip angle has a limit. An invalid flag after ApplyDouble in this loop can
    // therefore only mean an angle, which is the error returned below.
    static const Spacing spacings[] = {
        {kFontLeading, &ITextSymbolFormatting::get_Leading, &ISymbolCollectionElement::put_Leading, Any},
        {kWordSpacing, &ITextSymbolFormatting::get_WordSpacing, &ISymbolCollectionElement::put_WordSpacing, Any},
        {kCharacterWidth, &ITextSymbolFormatting::get_CharacterWidth, &ISymbolCollectionElement::put_CharacterWidth,
         Any},
        {kCharacterSpacing, &ITextSymbolFormatting::get_CharacterSpacing,
         &ISymbolCollectionElement::put_CharacterSpacing, Any},
        {kFlipAngle, &ITextSymbolFormatting::get_FlipAngle, &ISymbolCollectionElement::put_FlipAngle, WithinTurn},
    };
    for (const Spacing& s : spacings) {
        if (!changed[s.field]) continue;
        // Stays 0.0 when the symbol has no formatting interface, so a field of 0 then counts as
        // unchanged.
        double current = 0.0;
        if (formatting) (formatting.get()->*s.get)(&current);
        any |= ApplyDouble(row.get(), s.field, current, s.put, collection.get(), true, s.valid, &flags);
        if (flags.invalid) return ANNO_E_INVALID_ANGLE;
    }
    // One call handles all four fields, because the name and the styles are compared with the same
    // font.
    if (changed[kFontName] || changed[kBold] || changed[kItalic] || changed[kUnderline]) {
        any |= ApplyFont(changed, row.get(), collection.get(), symbol.get(), &flags);
        if (flags.null) return ANNO_E_NULL_VALUE;
        if (flags.invalid) return ANNO_E_INVALID_FONT_NAME;
    }
    // Reached only when no step returned an error. An error part of the way leaves earlier changes
    // in the element object, but this method has not set it on the feature.
    if (any) {
        // A refused element (an old release, a required symbol id) is the
        // answer: the fields and the stored element must not go apart.
        ComPtr<IAnnotationFeature> feature = QueryAs<IAnnotationFeature>(rowObject);
        ComPtr<IElement> asElement = QueryAs<IElement>(element);
        if (feature && asElement) {
            HRESULT hr = feature->putref_Annotation(asElement.get());
            if (FAILED(hr)) return hr;
        }
        // Comes after the setters and the storing, so the field gets the mask as the edits have
        // left it.
        if (Exists(kOverride)) WriteOverrideField(collection.get(), row.get());
    }
    return S_OK;
}

}  // namespace grivex
