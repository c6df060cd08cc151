// A text symbol with an element's overrides written in for as long as the
// object lives: the symbol's own values come back when it ends.
#pragma once

#include "elements/text_element.h"

namespace grivex {

class TextSymbolOverride {
public:
    // The values in bit order (the font flags as 32-bit values, written as
    // given), the font name last. A symbol that is no text symbol is left
    // alone. The text path is taken out (and put back) whatever the mask:
    // without bit 0x100 the symbol has none while the object lives.
    TextSymbolOverride(IUnknown* symbol, LONG mask, double xOffset, double yOffset, LONG horizontalAlignment,
                       LONG verticalAlignment, double flipAngle, IPoint* offsetPoint, double size, IColor* color,
                       ISymbolObject* symbolObject, double characterSpacing, double characterWidth,
                       double wordSpacing, double leading, LONG bold, LONG italic, LONG underline,
                       IUnknown* callout, const BSTR* fontName);
    // The element's own override values, their flags widened with their sign.
    TextSymbolOverride(IUnknown* symbol, LONG mask, const OverrideValues& values);
    ~TextSymbolOverride();
    TextSymbolOverride(const TextSymbolOverride&) = delete;
    TextSymbolOverride& operator=(const TextSymbolOverride&) = delete;

private:
    ComPtr<ITextSymbol> symbol_;
    LONG mask_;
    double xOffset_ = 0, yOffset_ = 0;
    LONG horizontal_ = 0, vertical_ = 0;
    double flipAngle_ = 0;
    ComPtr<IGeometry> calloutGeometry_;
    double size_ = 0;
    ComPtr<IColor> color_;
    ComPtr<ISymbolObject> textPath_;
    double characterSpacing_ = 0, characterWidth_ = 0, wordSpacing_ = 0, leading_ = 0;
    BOOL bold_ = FALSE, italic_ = FALSE, underline_ = FALSE;
    ComPtr<IUnknown> callout_;
    BSTR fontName_ = nullptr;
};

}  // namespace grivex
