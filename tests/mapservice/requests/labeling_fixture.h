// Objects the labeling and drawing tests share: a text symbol with a font,
// a mask and a background, and a label class holding it.
#pragma once

#include "grivex/labeling.h"
#include "platform/display.h"
#include "value_test.h"

namespace grivex::test {

// Loads exactly these bytes, nothing after them (for streams cut short).
inline HRESULT LoadAlone(IUnknown* object, const Bytes& bytes) {
    TestStream s;
    s.Raw(bytes);
    s.Rewind();
    return QueryAs<IPersistStream>(object)->Load(s);
}

inline ComPtr<IFillSymbol> Fill(LONG rgb, LONG outlineRgb = -1, double outlineWidth = 1.0) {
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(Rgb(rgb)));
    if (outlineRgb >= 0) {
        ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
        EXPECT_EQ(S_OK, line->put_Color(Rgb(outlineRgb)));
        EXPECT_EQ(S_OK, line->put_Width(outlineWidth));
        EXPECT_EQ(S_OK, fill->put_Outline(line));
    }
    return fill;
}

inline ComPtr<IFontDisp> Font(const WCHAR* name, SHORT weight, BOOL italic, BOOL underline, BOOL strike) {
    ComPtr<IFont> font = Create<IFont>(CLSID_StdFont);
    EXPECT_EQ(S_OK, font->put_Name(BString(name)));
    EXPECT_EQ(S_OK, font->put_Weight(weight));
    EXPECT_EQ(S_OK, font->put_Italic(italic));
    EXPECT_EQ(S_OK, font->put_Underline(underline));
    EXPECT_EQ(S_OK, font->put_Strikethrough(strike));
    return QueryAs<IFontDisp>(font.get());
}

// A text symbol whose every value the reduced form carries is set: colour,
// alignments, direction, angle, offsets, size, font, kerning, background
// (with an outline) and a halo mask.
inline ComPtr<ISimpleTextSymbol> LabelSymbol(LONG rgb = 0x0000FF, const WCHAR* fontName = u"Serif") {
    ComPtr<ISimpleTextSymbol> t = Create<ISimpleTextSymbol>(CLSID_TextSymbol);
    EXPECT_EQ(S_OK, t->put_Font(Font(fontName, 700, TRUE, FALSE, FALSE)));
    EXPECT_EQ(S_OK, t->put_Size(9.5));
    EXPECT_EQ(S_OK, t->put_Color(Rgb(rgb)));
    EXPECT_EQ(S_OK, t->put_HorizontalAlignment(0));
    EXPECT_EQ(S_OK, t->put_VerticalAlignment(1));
    EXPECT_EQ(S_OK, t->put_Angle(45));
    EXPECT_EQ(S_OK, t->put_RightToLeft(VARIANT_TRUE));
    EXPECT_EQ(S_OK, t->put_XOffset(2));
    EXPECT_EQ(S_OK, t->put_YOffset(-1.5));
    ComPtr<IBackgroundSymbolSource2> background = Create<IBackgroundSymbolSource2>(CLSID_TextBackground);
    EXPECT_EQ(S_OK, background->put_Symbol(Fill(0xEEEEEE, 0x333333, 0.75)));
    EXPECT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(t.get())->putref_Background(background));
    ComPtr<IMask> mask = QueryAs<IMask>(t.get());
    EXPECT_EQ(S_OK, mask->put_MaskStyle(keloMSHalo));
    EXPECT_EQ(S_OK, mask->put_MaskSize(1.5));
    EXPECT_EQ(S_OK, mask->putref_MaskSymbol(Fill(0xFFFFFF)));
    return t;
}

}  // namespace grivex::test
