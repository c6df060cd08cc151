// The text element's reference to a symbol-table symbol and its overrides:
// the values that differ from the table's symbol, each marked by a bit.
#include "elements/text_element.h"
#include "framework/value_object.h"

namespace grivex {

namespace {

// Calls a getter or setter of the symbol through the interface it is on;
// E_NOINTERFACE when the symbol lacks it.
template <class I, class T> HRESULT Read(IUnknown* symbol, HRESULT (STDMETHODCALLTYPE I::*get)(T*), T* value) {
    ComPtr<I> i = QueryAs<I>(symbol);
    return i ? (i.get()->*get)(value) : E_NOINTERFACE;
}
template <class I, class T> HRESULT Write(IUnknown* symbol, HRESULT (STDMETHODCALLTYPE I::*put)(T), T value) {
    // The callers ignore the result, so a symbol that lacks the interface skips the property and
    // the remaining overrides are still applied.
    ComPtr<I> i = QueryAs<I>(symbol);
    return i ? (i.get()->*put)(value) : E_NOINTERFACE;
}

// Used for reading only; changes to the live font go through UpdateTextFont. The result is null
// when there is no symbol, no font, or a font without IFont.
ComPtr<IFont> FontOf(ITextSymbol* symbol) {
    ComPtr<IFontDisp> disp;
    if (symbol) symbol->get_Font(&disp);
    return QueryAs<IFont>(disp.get());
}

// Compares by value, not by identity. A null, an object that cannot be cloned and a failed
// comparison all count as different, so in doubt the override stays marked.
bool EqualByClone(IUnknown* a, IUnknown* b) {
    ComPtr<IClone> ca = QueryAs<IClone>(a), cb = QueryAs<IClone>(b);
    VARIANT_BOOL equal = VARIANT_FALSE;
    return ca && cb && SUCCEEDED(ca->IsEqual(cb.get(), &equal)) && equal == VARIANT_TRUE;
}

// The 1 or 0 a font flag is written as.
BOOL FlagFor(VARIANT_BOOL value) { return value == VARIANT_TRUE ? 1 : 0; }

}  // namespace

template <class I, class T>
HRESULT TextElement::GetPlain(LONG bit, const T& held, T* out, HRESULT (STDMETHODCALLTYPE I::*get)(T*)) {
    // The held value is the fallback and the live symbol replaces it while the bit is clear. With
    // 2.0 held and 4.0 in the symbol, a clear bit gives 4.0 and a set bit gives 2.0. A failed read
    // is not reported.
    if (!out) return E_POINTER;
    *out = held;
    if (!(overrideFlags_ & bit) && symbol_) Read(symbol_.get(), get, out);
    return S_OK;
}

template <class I, class T>
HRESULT TextElement::PutPlain(LONG bit, T& field, T value, HRESULT (STDMETHODCALLTYPE I::*get)(T*),
                              HRESULT (STDMETHODCALLTYPE I::*put)(T)) {
    // Marked as an override first, then unmarked if the table's symbol already has this value.
    // With a shared size of 10, putting 12 sets the bit and putting 10 clears it again; the field
    // keeps the last value either way.
    overrideFlags_ |= bit;
    field = value;
    T shared{};
    // Exactly equal (a NaN never is): the table's own value needs no override.
    if (sharedSymbol_ && SUCCEEDED(Read(sharedSymbol_.get(), get, &shared)) && shared == value) overrideFlags_ &= ~bit;
    // Written even when the bit was just cleared: GetPlain then reads the live symbol, which would
    // otherwise still return the earlier value.
    if (symbol_) Write(symbol_.get(), put, value);
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

HRESULT TextElement::GetFontFlag(LONG bit, VARIANT_BOOL held, VARIANT_BOOL* out, FontFlag get) {
    if (!out) return E_POINTER;
    *out = held;
    if (overrideFlags_ & bit) return S_OK;
    if (ComPtr<IFont> font = FontOf(symbol_.get())) {
        BOOL flag = FALSE;
        // A font gives a 32-bit flag; its low 16 bits are kept and read with their sign. A flag of
        // -1 becomes VARIANT_TRUE, 1 stays 1 and 0 stays 0.
        if (SUCCEEDED((font.get()->*get)(&flag))) *out = VARIANT_BOOL(SHORT(flag & 0xFFFF));
    }
    return S_OK;
}

HRESULT TextElement::PutFontFlag(LONG bit, VARIANT_BOOL& field, VARIANT_BOOL value, FontFlag get, FontFlagPut put) {
    field = value;
    overrideFlags_ |= bit;
    // The flag is compared with the table's font, not the live one. A value of 0 against a flag of
    // 0 clears the bit; without a shared symbol or font the override stays marked.
    if (ComPtr<IFont> font = FontOf(sharedSymbol_.get())) {
        BOOL flag = FALSE;
        // The stored 16-bit value, widened with its sign, against the flag.
        if (SUCCEEDED((font.get()->*get)(&flag)) && LONG(value) == LONG(flag)) overrideFlags_ &= ~bit;
    }
    if (symbol_) {
        IFontDisp* disp = nullptr;
        // Fills disp with the font to edit. The change is handed back to the symbol by SetFont, so
        // a new property must be written between the two.
        UpdateTextFont update(symbol_.get(), &disp);
        if (ComPtr<IFont> f = QueryAs<IFont>(disp)) {
            (f.get()->*put)(FlagFor(value));
            update.SetFont(disp);
        }
    }
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

// ---------------------------------------------------------------- the symbol-table reference
HRESULT TextElement::get_SymbolID(LONG* id) { return GetValue(symbolId_, id); }
// Stores the number alone: neither the symbol nor an override changes. ApplySymbol and SetSymbol
// are the calls that bring a symbol with its number.
HRESULT TextElement::put_SymbolID(LONG id) {
    symbolId_ = id;
    return S_OK;
}

// Exchanges the table's symbol under the existing overrides: the bits are kept and their values
// are written over the new symbol. SetSymbol, in contrast, drops most overrides.
HRESULT TextElement::ApplySymbol(LONG id, ISymbol* symbol) {
    if (!symbol) return E_POINTER;
    ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol);
    if (!text) return E_NOINTERFACE;  // only a text symbol can be the element's
    // The element keeps two symbols: the one it draws with, which takes the overrides, and the
    // reference to the table's symbol, against which new values are compared.
    StoreSymbol(text.get());
    SetSymbolReference(text.get());
    symbolId_ = id;
    // Removes the text path that came with the symbol. It must come before the overrides are
    // applied, or it would wipe out an overriding path.
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) simple->putref_TextPath(nullptr);
    ApplyOverrideValues(overrideFlags_);
    return S_OK;
}

HRESULT TextElement::SetSymbol(LONG id, ISymbol* symbol) {
    // A number of 0 or more names a table symbol and needs one. With a negative number and no
    // symbol, the reference is dropped and the element goes on with the symbol it has.
    if (id >= 0 && !symbol) return E_POINTER;
    ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol);
    if (symbol && !text) return E_NOINTERFACE;
    // The angle belongs to the element's placement, not to the table, so it is saved here and
    // written back after the symbol has been replaced.
    double angle = 0.0;
    if (symbol_) symbol_->get_Angle(&angle);
    if (text) {
        // Held while it is copied: it may be SharedSymbol itself.
        StoreSymbol(text.get());
        SetSymbolReference(text.get());
    } else {
        sharedSymbol_.Reset();
    }
    symbolId_ = id;
    // Starts again from no overrides; only a held text path object and a held offset point are
    // marked anew. The other values remain in overrides_, but without their bits they no longer
    // count.
    overrideFlags_ = 0;
    if (overrides_.symbolObject) overrideFlags_ |= kOverrideSymbolObject;
    if (overrides_.offsetPoint) overrideFlags_ |= kOverrideOffsetPoint;
    if (symbol_) symbol_->put_Angle(angle);
    return S_OK;
}

HRESULT TextElement::get_SharedSymbol(ISymbol** symbol) {
    if (!symbol) return E_POINTER;
    *symbol = nullptr;
    // S_FALSE is a success code, so callers must look at the pointer before using it.
    if (!sharedSymbol_) return S_FALSE;
    // Hands out the shared symbol itself with a reference for the caller to release. A change made
    // to it would also change what later overrides are compared with.
    return sharedSymbol_->QueryInterface(IID_ISymbol, reinterpret_cast<void**>(symbol));
}

HRESULT TextElement::ApplyOverrides(LONG mask) {
    if (symbolId_ == -1 || !symbol_ || !sharedSymbol_) return E_FAIL;
    // The mask can only keep overrides that are already set, never add one; internal bits survive
    // whatever it says. With flags 0110, mask 0011 and no internal bits, 0010 is kept. This must
    // be computed before SetSymbol resets the flags.
    const LONG kept = ((overrideFlags_ & kOverrideInternal) | mask) & overrideFlags_;
    // Keeps the shared symbol alive while SetSymbol replaces the member that refers to it.
    ComPtr<ISymbol> table = QueryAs<ISymbol>(sharedSymbol_.get());
    SetSymbol(symbolId_, table.get());
    // SetSymbol has rebuilt the flags by its own rule, so the chosen ones are put in their place
    // before the values are written.
    overrideFlags_ = kept;
    ApplyOverrideValues(kept);
    return S_OK;
}

// Internal bits are hidden from callers here, and put_OverrideFlags2 strips them from what it is
// given.
HRESULT TextElement::get_OverrideFlags(LONG* flags) { return GetValue(LONG(overrideFlags_ & ~kOverrideInternal), flags); }
HRESULT TextElement::put_OverrideFlags2(LONG flags) {
    // A separate field: storing it neither marks an override nor writes a value to the symbol.
    overrideFlags2_ = flags & ~kOverrideInternal;
    return S_OK;
}
HRESULT TextElement::get_OverrideFlags2(LONG* flags) { return GetValue(overrideFlags2_, flags); }

void TextElement::WriteFontOverrides(ITextSymbol* symbol, LONG mask) {
    // kOverrideFont must cover each font bit tested below; otherwise a call with one bit, such as
    // the one in put_FontName, would return here without writing.
    if (!(mask & kOverrideFont) || !symbol) return;
    IFontDisp* disp = nullptr;
    // One update serves all the font properties, so the font is handed back to the symbol once,
    // after the last of them.
    UpdateTextFont update(symbol, &disp);
    ComPtr<IFont> font = QueryAs<IFont>(disp);
    if (!font) return;
    if (mask & kOverrideBold) font->put_Bold(FlagFor(overrides_.bold));
    if (mask & kOverrideItalic) font->put_Italic(FlagFor(overrides_.italic));
    if (mask & kOverrideUnderline) font->put_Underline(FlagFor(overrides_.underline));
    if (mask & kOverrideFontName) {
        BString name(overrides_.fontName.c_str(), UINT(overrides_.fontName.Length()));
        font->put_Name(name);
    }
    update.SetFont(disp);
}

void TextElement::ApplyOverrideValues(LONG mask) {
    // The mask becomes the element's override state even when there is no symbol to write to.
    overrideFlags_ = mask;
    if (!symbol_) return;
    // The values go straight to the symbol instead of through the element's setters, which would
    // compare each with the table's symbol and could clear bits that the caller asked to keep.
    ITextSymbol* s = symbol_.get();
    const OverrideValues& o = overrides_;
    // Text at a point has no line to follow, so it takes the stored angle. For a geometry made of
    // points, the call at the end derives the angle from the baseline.
    if (QueryAs<IPoint>(geometry_.get())) s->put_Angle(textAngle_);
    if (mask & kOverrideXOffset) Write(s, &ISimpleTextSymbol::put_XOffset, o.xOffset);
    if (mask & kOverrideYOffset) Write(s, &ISimpleTextSymbol::put_YOffset, o.yOffset);
    if (mask & kOverrideHorizontalAlignment) s->put_HorizontalAlignment(o.horizontalAlignment);
    if (mask & kOverrideVerticalAlignment) s->put_VerticalAlignment(o.verticalAlignment);
    if (mask & kOverrideFlipAngle) Write(s, &ITextSymbolFormatting::put_FlipAngle, o.flipAngle);
    ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(s);
    // Must come before the offset point: the anchor is fetched from whatever callout the symbol
    // then has, and an overriding callout set later would not carry it.
    if ((mask & kOverrideCallout) && f) f->put_Callout(o.callout.get());
    if (mask & kOverrideOffsetPoint) {
        ComPtr<IUnknown> callout;
        if (f) f->get_Callout(&callout);
        if (ComPtr<ITextPathGeometry> anchor = QueryAs<ITextPathGeometry>(callout.get()))
            anchor->putref_Geometry(QueryAs<IGeometry>(o.offsetPoint.get()).get());
    }
    if (mask & kOverrideColor) s->put_Color(o.color.get());
    if (mask & kOverrideSymbolObject) Write(s, &ISimpleTextSymbol::putref_TextPath, o.symbolObject.get());
    if (mask & kOverrideCharacterSpacing) Write(s, &ITextSymbolFormatting::put_CharacterSpacing, o.characterSpacing);
    if (mask & kOverrideCharacterWidth) Write(s, &ITextSymbolFormatting::put_CharacterWidth, o.characterWidth);
    if (mask & kOverrideWordSpacing) Write(s, &ITextSymbolFormatting::put_WordSpacing, o.wordSpacing);
    if (mask & kOverrideLeading) Write(s, &ITextSymbolFormatting::put_Leading, o.leading);
    WriteFontOverrides(s, mask);
    // Written after the font, so that the size of a font just stored does not win over the
    // override.
    if (mask & kOverrideSize) s->put_Size(o.size);
    AlignAngleToBaseline(QueryAs<IPointCollection>(geometry_.get()).get());
}

// ---------------------------------------------------------------- plain overrides
HRESULT TextElement::get_XOffset(double* v) { return GetPlain(kOverrideXOffset, overrides_.xOffset, v, &ISimpleTextSymbol::get_XOffset); }
// If neither symbol has ISimpleTextSymbol, the value is kept in overrides_ with its bit set and
// get_XOffset returns it from there.
HRESULT TextElement::put_XOffset(double v) {
    return PutPlain(kOverrideXOffset, overrides_.xOffset, v, &ISimpleTextSymbol::get_XOffset, &ISimpleTextSymbol::put_XOffset);
}
HRESULT TextElement::get_YOffset(double* v) { return GetPlain(kOverrideYOffset, overrides_.yOffset, v, &ISimpleTextSymbol::get_YOffset); }
HRESULT TextElement::put_YOffset(double v) {
    return PutPlain(kOverrideYOffset, overrides_.yOffset, v, &ISimpleTextSymbol::get_YOffset, &ISimpleTextSymbol::put_YOffset);
}
// The alignments are read through ITextSymbol, which the symbol is known to have, so only a
// failing getter leaves the held value in place.
HRESULT TextElement::get_VerticalAlignment(LONG* v) {
    return GetPlain(kOverrideVerticalAlignment, overrides_.verticalAlignment, v, &ITextSymbol::get_VerticalAlignment);
}
HRESULT TextElement::put_VerticalAlignment(LONG v) {
    return PutPlain(kOverrideVerticalAlignment, overrides_.verticalAlignment, v, &ITextSymbol::get_VerticalAlignment,
                    &ITextSymbol::put_VerticalAlignment);
}
HRESULT TextElement::get_HorizontalAlignment(LONG* v) {
    return GetPlain(kOverrideHorizontalAlignment, overrides_.horizontalAlignment, v,
                    &ITextSymbol::get_HorizontalAlignment);
}
HRESULT TextElement::put_HorizontalAlignment(LONG v) {
    return PutPlain(kOverrideHorizontalAlignment, overrides_.horizontalAlignment, v,
                    &ITextSymbol::get_HorizontalAlignment, &ITextSymbol::put_HorizontalAlignment);
}
// A symbol without ITextSymbolFormatting yields the held value even when the bit is clear. The
// same goes for the spacing, width and leading getters below.
HRESULT TextElement::get_FlipAngle(double* v) {
    return GetPlain(kOverrideFlipAngle, overrides_.flipAngle, v, &ITextSymbolFormatting::get_FlipAngle);
}
HRESULT TextElement::put_FlipAngle(double v) {
    return PutPlain(kOverrideFlipAngle, overrides_.flipAngle, v, &ITextSymbolFormatting::get_FlipAngle,
                    &ITextSymbolFormatting::put_FlipAngle);
}
HRESULT TextElement::get_Size(double* v) { return GetPlain(kOverrideSize, overrides_.size, v, &ITextSymbol::get_Size); }
HRESULT TextElement::put_Size(double v) {
    // Only zero is refused; a negative size passes this test.
    if (v == 0.0) return E_INVALIDARG;
    // Snapped before the override logic, so the value stored, compared with the table's symbol and
    // written to the live one is the same. The one variable serves as both coordinates of the
    // call.
    SnapToSpatialReference(As<IElement>(), &v, &v);
    return PutPlain(kOverrideSize, overrides_.size, v, &ITextSymbol::get_Size, &ITextSymbol::put_Size);
}
HRESULT TextElement::get_CharacterSpacing(double* v) {
    return GetPlain(kOverrideCharacterSpacing, overrides_.characterSpacing, v, &ITextSymbolFormatting::get_CharacterSpacing);
}
// The comparison with the table's value has no tolerance: a spacing computed as 0.1 + 0.2 differs
// from a table value of 0.3 in its last digits and stays an override.
HRESULT TextElement::put_CharacterSpacing(double v) {
    return PutPlain(kOverrideCharacterSpacing, overrides_.characterSpacing, v,
                    &ITextSymbolFormatting::get_CharacterSpacing, &ITextSymbolFormatting::put_CharacterSpacing);
}
HRESULT TextElement::get_CharacterWidth(double* v) {
    return GetPlain(kOverrideCharacterWidth, overrides_.characterWidth, v, &ITextSymbolFormatting::get_CharacterWidth);
}
HRESULT TextElement::put_CharacterWidth(double v) {
    return PutPlain(kOverrideCharacterWidth, overrides_.characterWidth, v, &ITextSymbolFormatting::get_CharacterWidth,
                    &ITextSymbolFormatting::put_CharacterWidth);
}
HRESULT TextElement::get_WordSpacing(double* v) {
    return GetPlain(kOverrideWordSpacing, overrides_.wordSpacing, v, &ITextSymbolFormatting::get_WordSpacing);
}
HRESULT TextElement::put_WordSpacing(double v) {
    return PutPlain(kOverrideWordSpacing, overrides_.wordSpacing, v, &ITextSymbolFormatting::get_WordSpacing,
                    &ITextSymbolFormatting::put_WordSpacing);
}
HRESULT TextElement::get_Leading(double* v) {
    return GetPlain(kOverrideLeading, overrides_.leading, v, &ITextSymbolFormatting::get_Leading);
}
// A further property of this kind needs its own bit and field, a getter and setter like these, and
// a line in ApplyOverrideValues. Without that line its value would be lost when the symbol is
// exchanged.
HRESULT TextElement::put_Leading(double v) {
    return PutPlain(kOverrideLeading, overrides_.leading, v, &ITextSymbolFormatting::get_Leading,
                    &ITextSymbolFormatting::put_Leading);
}

// ---------------------------------------------------------------- font overrides
HRESULT TextElement::get_Bold(VARIANT_BOOL* v) { return GetFontFlag(kOverrideBold, overrides_.bold, v, &IFont::get_Bold); }
// Pass VARIANT_TRUE, which is -1, to switch bold on: FlagFor writes any other value, 1 included,
// to the font as 0. The field keeps the value as given. Italic and underline follow the same rule.
HRESULT TextElement::put_Bold(VARIANT_BOOL v) {
    return PutFontFlag(kOverrideBold, overrides_.bold, v, &IFont::get_Bold, &IFont::put_Bold);
}
HRESULT TextElement::get_Italic(VARIANT_BOOL* v) {
    return GetFontFlag(kOverrideItalic, overrides_.italic, v, &IFont::get_Italic);
}
HRESULT TextElement::put_Italic(VARIANT_BOOL v) {
    return PutFontFlag(kOverrideItalic, overrides_.italic, v, &IFont::get_Italic, &IFont::put_Italic);
}
HRESULT TextElement::get_Underline(VARIANT_BOOL* v) {
    return GetFontFlag(kOverrideUnderline, overrides_.underline, v, &IFont::get_Underline);
}
HRESULT TextElement::put_Underline(VARIANT_BOOL v) {
    return PutFontFlag(kOverrideUnderline, overrides_.underline, v, &IFont::get_Underline, &IFont::put_Underline);
}

HRESULT TextElement::get_FontName(BSTR* name) {
    if (!name) return E_POINTER;
    // While the name is not overridden, the live font answers and its result is returned as it is,
    // failures included. The held name is used only when there is no font to ask.
    if (!(overrideFlags_ & kOverrideFontName)) {
        if (ComPtr<IFont> font = FontOf(symbol_.get())) {
            *name = nullptr;
            return font->get_Name(name);
        }
    }
    return GetText(overrides_.fontName, name);
}

HRESULT TextElement::put_FontName(BSTR name) {
    PutText(overrides_.fontName, name);
    overrideFlags_ |= kOverrideFontName;
    // A name equal to the one in the table's font needs no override; a null name from that font is
    // compared as an empty one.
    if (ComPtr<IFont> font = FontOf(sharedSymbol_.get())) {
        BString shared;
        // Character for character; two empty names are equal.
        if (SUCCEEDED(font->get_Name(&shared)) && ::String(shared ? shared.get() : u"") == overrides_.fontName)
            overrideFlags_ &= ~kOverrideFontName;
    }
    // Passes the name bit itself instead of the current flags. The name is thus written even if
    // its bit was just cleared, and the other font properties are left alone.
    if (symbol_) WriteFontOverrides(symbol_.get(), kOverrideFontName);
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

// ---------------------------------------------------------------- object overrides
HRESULT TextElement::get_OffsetPoint(IPoint** point) {
    if (!point) return E_POINTER;
    // No offset point is a normal state, reported as S_FALSE.
    if (!overrides_.offsetPoint) return S_FALSE;
    *point = CloneOf<IPoint>(overrides_.offsetPoint.get()).Detach();
    return S_OK;
}

// Null is allowed here and removes the override, unlike in the other object setters, which answer
// it with E_POINTER.
HRESULT TextElement::putref_OffsetPoint(IPoint* point) {
    ComPtr<IUnknown> callout;
    if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol_.get())) f->get_Callout(&callout);
    // Present only when the current callout can hold an anchor geometry. Otherwise the point is
    // still kept, and ApplyOverrideValues hands it to a suitable callout later.
    ComPtr<ITextPathGeometry> anchor = QueryAs<ITextPathGeometry>(callout.get());
    if (!point) {
        overrideFlags_ &= ~kOverrideOffsetPoint;
        overrides_.offsetPoint.Reset();
        if (anchor) anchor->putref_Geometry(nullptr);
        return S_OK;
    }
    // A point that cannot be copied is turned away with S_FALSE before anything has changed.
    if (!QueryAs<IClone>(point)) return S_FALSE;
    ComPtr<IPoint> copy = CloneOf<IPoint>(point);
    if (!copy) return S_FALSE;
    overrides_.offsetPoint = copy;
    // The stored copy goes to the callout, not the caller's point, so later changes to that point
    // do not reach the element.
    if (anchor) anchor->putref_Geometry(QueryAs<IGeometry>(copy.get()).get());
    overrideFlags_ |= kOverrideOffsetPoint;
    return S_OK;
}

HRESULT TextElement::get_Color(IColor** color) {
    if (!color) return E_POINTER;
    *color = nullptr;
    // An overriding color comes from the element, otherwise from the live symbol. Without a symbol
    // the held color is returned even though its bit is clear.
    if (overrideFlags_ & kOverrideColor) return overrides_.color.CopyTo(color);
    if (symbol_) return symbol_->get_Color(color);
    return overrides_.color.CopyTo(color);
}

HRESULT TextElement::putref_Color(IColor* color) {
    if (!color) return E_POINTER;
    // Keeps a reference to the caller's color, not a copy.
    overrides_.color = color;
    overrideFlags_ |= kOverrideColor;
    if (sharedSymbol_) {
        ComPtr<IColor> shared;
        sharedSymbol_->get_Color(&shared);
        // The table's color is normally a different object, so equality is judged by value. An
        // equal color needs no override, yet the live symbol is still given it below.
        if (EqualByClone(color, shared.get())) overrideFlags_ &= ~kOverrideColor;
    }
    if (symbol_) symbol_->put_Color(color);
    return S_OK;
}

HRESULT TextElement::get_SymbolObject(ISymbolObject** object) {
    if (!object) return E_POINTER;
    *object = nullptr;
    // Takes precedence over both the override and the symbol: the caller gets a newly made default
    // object in place of the real one. If it cannot be made, the pointer stays null and the call
    // still succeeds.
    if (symbolObjectReplaced_) {
        TsCreateInstance(CLSID_OverrideObjectDefault, nullptr, CLSCTX_ALL, IID_ISymbolObject,
                         reinterpret_cast<void**>(object));
        return S_OK;
    }
    if (overrideFlags_ & kOverrideSymbolObject) return overrides_.symbolObject.CopyTo(object);
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) return simple->get_TextPath(object);
    return S_OK;
}

// The table's symbol is not compared, so the bit is set for whatever object is given. Both
// conversions between single-part and multi-part text set their text path through here, and
// HasMultiPartTextPath then looks at this override first.
HRESULT TextElement::putref_SymbolObject(ISymbolObject* object) {
    if (!object) return E_POINTER;
    overrides_.symbolObject = object;
    overrideFlags_ |= kOverrideSymbolObject;
    // Only a symbol with ISimpleTextSymbol can carry the path; for others it lives in overrides_
    // alone, and get_SymbolObject returns it from there.
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol_.get())) simple->putref_TextPath(object);
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

HRESULT TextElement::get_Callout(IUnknown** callout) {
    if (!callout) return E_POINTER;
    *callout = nullptr;
    // The overriding callout first, then the live symbol's, and the held one as a last resort for
    // a symbol without the formatting interface.
    if (overrideFlags_ & kOverrideCallout) return overrides_.callout.CopyTo(callout);
    if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol_.get())) return f->get_Callout(callout);
    return overrides_.callout.CopyTo(callout);
}

// As with the text path, there is no comparison with the table's symbol, and null is refused, so
// this setter cannot take the override back.
HRESULT TextElement::putref_Callout(IUnknown* callout) {
    if (!callout) return E_POINTER;
    overrides_.callout = callout;
    overrideFlags_ |= kOverrideCallout;
    if (ComPtr<ITextSymbolFormatting> f = QueryAs<ITextSymbolFormatting>(symbol_.get())) f->put_Callout(callout);
    MarkStale();
    RefreshFeedback();
    return S_OK;
}

}  // namespace grivex
