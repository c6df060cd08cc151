// The text-symbol override helper.
#include "elements/text_symbol_override.h"

namespace grivex {

namespace {

// Writes an element's overrides into a live text symbol at construction and puts the symbol's
// former values back at destruction. Each masked value is read into a member just before the new
// one is written, and the destructor walks the same mask over those members. The helpers fetch
// optional interfaces from the symbol, and a step whose interface is missing is skipped in both
// directions. The OverrideValues constructor unpacks its argument and delegates to the long one,
// which does the work.
ComPtr<ITextSymbolFormatting> Formatting(ITextSymbol* s) { return QueryAs<ITextSymbolFormatting>(s); }
ComPtr<ISimpleTextSymbol> Simple(ITextSymbol* s) { return QueryAs<ISimpleTextSymbol>(s); }

// The geometry of the symbol's callout, when it has one answering
// ITextPathGeometry.
ComPtr<ITextPathGeometry> Anchor(ITextSymbol* s) {
    ComPtr<IUnknown> callout;
    if (ComPtr<ITextSymbolFormatting> f = Formatting(s)) f->get_Callout(&callout);
    return QueryAs<ITextPathGeometry>(callout.get());
}

}  // namespace

namespace {
// A text held for the length of a full expression, given as a BSTR pointer.
struct HeldName {
    explicit HeldName(const ::String& s) : text(s.c_str(), UINT(s.Length())), bstr(text.get()) {}
    BString text;
    BSTR bstr;
};
// The address is that of a member of a temporary. It holds because the temporary lives until the
// end of the full expression, which in the delegating constructor takes in the whole run of the
// target constructor; a pointer kept beyond that would dangle.
const BSTR* Pointer(HeldName&& name) { return &name.bstr; }
}  // namespace

TextSymbolOverride::TextSymbolOverride(IUnknown* symbol, LONG mask, const OverrideValues& v)
    : TextSymbolOverride(symbol, mask, v.xOffset, v.yOffset, v.horizontalAlignment, v.verticalAlignment,
                         v.flipAngle, v.offsetPoint.get(), v.size, v.color.get(), v.symbolObject.get(),
                         v.characterSpacing, v.characterWidth, v.wordSpacing, v.leading, LONG(v.bold),
                         LONG(v.italic), LONG(v.underline), v.callout.get(), Pointer(HeldName(v.fontName))) {}

TextSymbolOverride::TextSymbolOverride(IUnknown* symbol, LONG mask, double xOffset, double yOffset,
                                       LONG horizontalAlignment, LONG verticalAlignment, double flipAngle,
                                       IPoint* offsetPoint, double size, IColor* color, ISymbolObject* symbolObject,
                                       double characterSpacing, double characterWidth, double wordSpacing,
                                       double leading, LONG bold, LONG italic, LONG underline, IUnknown* callout,
                                       const BSTR* fontName)
    : symbol_(QueryAs<ITextSymbol>(symbol)), mask_(mask) {
    ITextSymbol* s = symbol_.get();
    if (!s) return;
    ComPtr<ISimpleTextSymbol> simple = Simple(s);
    ComPtr<ITextSymbolFormatting> f = Formatting(s);
    if ((mask & kOverrideXOffset) && simple) {
        simple->get_XOffset(&xOffset_);
        simple->put_XOffset(xOffset);
    }
    if ((mask & kOverrideYOffset) && simple) {
        simple->get_YOffset(&yOffset_);
        simple->put_YOffset(yOffset);
    }
    if (mask & kOverrideHorizontalAlignment) {
        s->get_HorizontalAlignment(&horizontal_);
        s->put_HorizontalAlignment(horizontalAlignment);
    }
    if (mask & kOverrideVerticalAlignment) {
        s->get_VerticalAlignment(&vertical_);
        s->put_VerticalAlignment(verticalAlignment);
    }
    if ((mask & kOverrideFlipAngle) && f) {
        f->get_FlipAngle(&flipAngle_);
        f->put_FlipAngle(flipAngle);
    }
    // The callout goes in ahead of the offset point, because Anchor asks the symbol for its
    // current callout. With both bits set, callout A is swapped for B first, then B's geometry is
    // saved and replaced; A's geometry stays as it was.
    if ((mask & kOverrideCallout) && f) {
        f->get_Callout(&callout_);
        f->put_Callout(callout);
    }
    if (mask & kOverrideOffsetPoint) {
        if (ComPtr<ITextPathGeometry> anchor = Anchor(s)) {
            anchor->get_Geometry(&calloutGeometry_);
            anchor->putref_Geometry(QueryAs<IGeometry>(offsetPoint).get());
        }
    }
    if (mask & kOverrideColor) {
        s->get_Color(&color_);
        s->put_Color(color);
    }
    // The read runs for a symbol with this interface whether masked or not, which is why the
    // destructor can write textPath_ back without testing a bit.
    if (simple) {
        simple->get_TextPath(&textPath_);
        simple->putref_TextPath((mask & kOverrideSymbolObject) ? symbolObject : nullptr);
    }
    if (f) {
        if (mask & kOverrideCharacterSpacing) {
            f->get_CharacterSpacing(&characterSpacing_);
            f->put_CharacterSpacing(characterSpacing);
        }
        if (mask & kOverrideCharacterWidth) {
            f->get_CharacterWidth(&characterWidth_);
            f->put_CharacterWidth(characterWidth);
        }
        if (mask & kOverrideWordSpacing) {
            f->get_WordSpacing(&wordSpacing_);
            f->put_WordSpacing(wordSpacing);
        }
        if (mask & kOverrideLeading) {
            f->get_Leading(&leading_);
            f->put_Leading(leading);
        }
    }
    // Name and style are changed on the font object that UpdateTextFont fills in, which is then
    // handed over with SetFont. Their own bits count only inside this test.
    if (mask & kOverrideFont) {
        IFontDisp* disp = nullptr;
        UpdateTextFont update(s, &disp);
        if (ComPtr<IFont> font = QueryAs<IFont>(disp)) {
            if (mask & kOverrideBold) {
                font->get_Bold(&bold_);
                font->put_Bold(bold);
            }
            if (mask & kOverrideItalic) {
                font->get_Italic(&italic_);
                font->put_Italic(italic);
            }
            if (mask & kOverrideUnderline) {
                font->get_Underline(&underline_);
                font->put_Underline(underline);
            }
            if (mask & kOverrideFontName) {
                // get_Name hands over a string that this object then owns and the destructor
                // frees. A null fontName leaves the name unchanged, yet it is still saved and
                // later written back.
                font->get_Name(&fontName_);
                if (fontName) font->put_Name(*fontName);
            }
            update.SetFont(disp);
        }
    }
    // Size follows the font block, here and in the destructor, so whatever SetFont does to the
    // size, the value written here is the one that stands.
    if (mask & kOverrideSize) {
        s->get_Size(&size_);
        s->put_Size(size);
    }
}

// Objects on one symbol must end in reverse order of creation. Say the size is 10 and two nested
// objects write 12 and then 14: the inner one restores 12, the outer one 10. Ended the other way
// round, they would leave the symbol at 12.
TextSymbolOverride::~TextSymbolOverride() {
    ITextSymbol* s = symbol_.get();
    if (s) {
        const LONG mask = mask_;
        ComPtr<ISimpleTextSymbol> simple = Simple(s);
        ComPtr<ITextSymbolFormatting> f = Formatting(s);
        if ((mask & kOverrideXOffset) && simple) simple->put_XOffset(xOffset_);
        if ((mask & kOverrideYOffset) && simple) simple->put_YOffset(yOffset_);
        if (mask & kOverrideHorizontalAlignment) s->put_HorizontalAlignment(horizontal_);
        if (mask & kOverrideVerticalAlignment) s->put_VerticalAlignment(vertical_);
        if ((mask & kOverrideFlipAngle) && f) f->put_FlipAngle(flipAngle_);
        // The geometry goes back to the callout it was read from, before
        // that callout is put back itself.
        if (calloutGeometry_) {
            if (ComPtr<ITextPathGeometry> anchor = Anchor(s)) anchor->putref_Geometry(calloutGeometry_.get());
        }
        if ((mask & kOverrideCallout) && f) f->put_Callout(callout_.get());
        if (mask & kOverrideColor) s->put_Color(color_.get());
        if (simple) simple->putref_TextPath(textPath_.get());
        if (f) {
            if (mask & kOverrideCharacterSpacing) f->put_CharacterSpacing(characterSpacing_);
            if (mask & kOverrideCharacterWidth) f->put_CharacterWidth(characterWidth_);
            if (mask & kOverrideWordSpacing) f->put_WordSpacing(wordSpacing_);
            if (mask & kOverrideLeading) f->put_Leading(leading_);
        }
        if (mask & kOverrideFont) {
            IFontDisp* disp = nullptr;
            UpdateTextFont update(s, &disp);
            if (ComPtr<IFont> font = QueryAs<IFont>(disp)) {
                if (mask & kOverrideBold) font->put_Bold(bold_);
                if (mask & kOverrideItalic) font->put_Italic(italic_);
                if (mask & kOverrideUnderline) font->put_Underline(underline_);
                if (mask & kOverrideFontName) font->put_Name(fontName_);
                update.SetFont(disp);
            }
        }
        if (mask & kOverrideSize) s->put_Size(size_);
    }
    // Outside the null test, since the string belongs to this object and not to the symbol;
    // SysFreeString accepts the null left when no name was read.
    SysFreeString(fontName_);
}

}  // namespace grivex
