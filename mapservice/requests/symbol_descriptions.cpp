/*
 * Describes a text symbol for a request, and holds the options for how symbols are output.
 * putref_TextSymbol copies the symbol's values into members, and Serialize writes XML from those
 * copies, reading only the background from the symbol itself. Deserialize, Load and Save instead
 * hand the work to the held symbol through SymbolAs. The output options are a plain value object
 * with its own rows and XML elements.
 */
#include "mapservice/requests/symbol_descriptions.h"

#include "framework/converters.h"

namespace grivex {

namespace {

constexpr WCHAR kTypeSimpleTextSymbol[] = u"SimpleTextSymbol";
constexpr WCHAR kColor[] = u"Color";
constexpr WCHAR kBackgroundColor[] = u"BackgroundColor";
constexpr WCHAR kOutlineColor[] = u"OutlineColor";
constexpr WCHAR kOutlineSize[] = u"OutlineSize";
constexpr WCHAR kVerticalAlignment[] = u"VerticalAlignment";
constexpr WCHAR kHorizontalAlignment[] = u"HorizontalAlignment";
constexpr WCHAR kRightToLeft[] = u"RightToLeft";
constexpr WCHAR kAngle[] = u"Angle";
constexpr WCHAR kXOffset[] = u"XOffset";
constexpr WCHAR kYOffset[] = u"YOffset";
constexpr WCHAR kSize[] = u"Size";
constexpr WCHAR kFontFamilyName[] = u"FontFamilyName";
constexpr WCHAR kFontStyle[] = u"FontStyle";
constexpr WCHAR kFontWeight[] = u"FontWeight";
constexpr WCHAR kFontDecoration[] = u"FontDecoration";
constexpr WCHAR kKerning[] = u"Kerning";
constexpr WCHAR kMaskSize[] = u"MaskSize";
constexpr WCHAR kMaskSymbol[] = u"MaskSymbol";
constexpr WCHAR kMaskStyle[] = u"MaskStyle";
// From here to kNone these are element contents, not element names.
constexpr WCHAR kMaskStyleHalo[] = u"keloMSHalo";
constexpr WCHAR kItalic[] = u"italic";
constexpr WCHAR kNormal[] = u"normal";
constexpr WCHAR kUnderline[] = u"underline";
constexpr WCHAR kLineThrough[] = u"line-through";
constexpr WCHAR kNone[] = u"none";
constexpr WCHAR kPictureOutputType[] = u"PictureOutputType";
constexpr WCHAR kConvertLabelExpressions[] = u"ConvertLabelExpressions";

constexpr DWORD kCreateContext = 23;

// The colour written where a symbol has none: a new colour whose flag is
// cleared (null when it cannot be made).
ComPtr<IColor> DefaultColor() {
    ComPtr<IColor> color;
    // On failure the caller gets null: Serialize then returns E_OUTOFMEMORY for the main colour,
    // while WriteBackground carries on.
    if (FAILED(TsCreateInstance(CLSID_RgbColor, nullptr, kCreateContext, IID_IColor, color.out()))) return {};
    color->put_Flag(VARIANT_FALSE);
    return color;
}

LONG PictureOutputTypeOf(const WCHAR* word) {
    // The function has no separate error result, so an unknown word gives E_FAIL in place of the
    // value, as the negative number -2147467259.
    LONG value = 0;
    return SUCCEEDED(ValueOf(kPictureOutputTypeWords, word, &value)) ? value : LONG(E_FAIL);
}

}  // namespace

// ---------------------------------------------------------------- simple text-symbol description
SimpleTextSymbolDescription::SimpleTextSymbolDescription(IUnknown* outer) : ComClass(outer) {
    // The result is kept because a constructor cannot return it; SymbolAs reports it later if
    // there is still no symbol.
    textSymbolMade_ =
        TsCreateInstance(CLSID_TextSymbol, nullptr, kCreateContext, IID_ITextSymbol, textSymbol_.out());
    // A success code without a pointer counts as a failure too, so that a missing symbol always
    // comes with an error code here.
    if (SUCCEEDED(textSymbolMade_) && !textSymbol_) textSymbolMade_ = E_NOINTERFACE;
    // This result is not kept: Serialize makes a default colour when color_ is null.
    TsCreateInstance(CLSID_RgbColor, nullptr, kCreateContext, IID_IColor, color_.out());
}

HRESULT SimpleTextSymbolDescription::putref_TextSymbol(ITextSymbol* symbol) {
    if (!symbol) return E_POINTER;
    // The values of the XML form, from the symbol; what an interface the
    // symbol lacks would give keeps a new description's value.
    color_.Reset();
    // The colour was released first, so a symbol that gives none leaves null and not the colour of
    // the symbol before it.
    symbol->get_Color(&color_);
    symbol->get_VerticalAlignment(&verticalAlignment_);
    symbol->get_HorizontalAlignment(&horizontalAlignment_);
    symbol->get_RightToLeft(&rightToLeft_);
    symbol->get_Angle(&angle_);
    // Not every symbol has ISimpleTextSymbol. Without this reset, an offset of 5 from an earlier
    // symbol would survive a change to one that lacks the interface.
    xOffset_ = yOffset_ = 0.0;
    if (ComPtr<ISimpleTextSymbol> simple = QueryAs<ISimpleTextSymbol>(symbol)) {
        simple->get_XOffset(&xOffset_);
        simple->get_YOffset(&yOffset_);
    }
    symbol->get_Size(&size_);
    ComPtr<IFontDisp> font;
    symbol->get_Font(&font);
    // Serialize reads the name, style and weight through IFont, and leaves out all font elements
    // when this is null.
    font_ = QueryAs<IFont>(font.get());
    kerning_ = VARIANT_TRUE;
    if (ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(symbol))
        formatting->get_Kerning(&kerning_);
    // The size 2.0 stands for symbols without IMask, but Serialize writes it only together with a
    // mask symbol.
    maskSize_ = 2.0;
    maskSymbol_.Reset();
    if (ComPtr<IMask> mask = QueryAs<IMask>(symbol)) {
        mask->get_MaskSize(&maskSize_);
        mask->get_MaskSymbol(&maskSymbol_);
    }
    textSymbol_ = symbol;
    // A creation failure from the constructor no longer counts once the caller has supplied a
    // symbol.
    textSymbolMade_ = S_OK;
    return S_OK;
}

// The common entry check of Deserialize, Load and Save. The argument is untyped because only its
// being null matters, and it is tested before the symbol, so a null stream gives E_POINTER even
// when there is no symbol.
template <class I>
HRESULT SimpleTextSymbolDescription::SymbolAs(const void* argument, ComPtr<I>& out) const {
    if (!argument) return E_POINTER;
    if (!textSymbol_) return FAILED(textSymbolMade_) ? textSymbolMade_ : E_FAIL;
    out = QueryAs<I>(textSymbol_.get());
    return out ? S_OK : E_NOINTERFACE;
}

// The colours of the symbol's background: its fill's colour and its
// outline's colour and width. Nothing without a background symbol.
void SimpleTextSymbolDescription::WriteBackground(XmlOut& xml) const {
    ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(textSymbol_.get());
    if (!formatting) return;
    ComPtr<IUnknown> background;
    formatting->get_Background(&background);
    if (!background) return;
    ComPtr<IFillSymbol> symbol;
    if (ComPtr<IBackgroundSymbolSource> source = QueryAs<IBackgroundSymbolSource>(background.get()))
        source->get_Symbol(&symbol);
    // Where the background has both interfaces, this one decides. The first answer is dropped
    // beforehand, so a null from here means no background is written.
    if (ComPtr<IBackgroundSymbolSource2> source = QueryAs<IBackgroundSymbolSource2>(background.get())) {
        symbol.Reset();
        source->get_Symbol(&symbol);
    }
    if (!symbol) return;
    ComPtr<IColor> fill;
    ComPtr<ILineSymbol> outline;
    symbol->get_Color(&fill);
    symbol->get_Outline(&outline);
    if (!fill) fill = DefaultColor();
    ComPtr<IColor> outlineColor;
    // -1.0 marks that there is no outline width. A width of 0 is a real value and is still
    // written.
    double outlineSize = -1.0;
    if (outline) {
        outline->get_Color(&outlineColor);
        if (!outlineColor) outlineColor = DefaultColor();
        outline->get_Width(&outlineSize);
    }
    xml.Object(kBackgroundColor, fill);
    xml.Object(kOutlineColor, outlineColor);
    if (outlineSize != -1.0) xml.Double(kOutlineSize, outlineSize, Check::Unchecked);
}

HRESULT SimpleTextSymbolDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kTypeSimpleTextSymbol);
    // The default colour is stored in the member, so later calls write the same object again.
    if (!color_) {
        color_ = DefaultColor();
        if (!color_) return E_OUTOFMEMORY;
    }
    xml.Object(kColor, color_);
    WriteBackground(xml);
    xml.Text(kVerticalAlignment, ConvertVerticalAlignmentToXMLString(verticalAlignment_).get(), Check::Unchecked);
    xml.Text(kHorizontalAlignment, ConvertHorizontalAlignmentToXMLString(horizontalAlignment_).get(),
             Check::Unchecked);
    // False and zero are expressed by absence: an angle of 45 is written, an angle of 0 is not.
    // The size has no such rule and is always written.
    if (rightToLeft_ != VARIANT_FALSE) xml.Boolean(kRightToLeft, true, Check::Unchecked);
    if (angle_ != 0.0) xml.Double(kAngle, angle_, Check::Unchecked);
    if (xOffset_ != 0.0) xml.Double(kXOffset, xOffset_, Check::Unchecked);
    if (yOffset_ != 0.0) xml.Double(kYOffset, yOffset_, Check::Unchecked);
    xml.Double(kSize, size_, Check::Unchecked);
    if (font_) {
        BString name;
        BOOL italic = FALSE, underline = FALSE, strikethrough = FALSE;
        // These starting values are written if a getter fails; 400 is the normal font weight.
        SHORT weight = 400;
        font_->get_Name(&name);
        font_->get_Italic(&italic);
        font_->get_Underline(&underline);
        font_->get_Strikethrough(&strikethrough);
        font_->get_Weight(&weight);
        xml.Text(kFontFamilyName, name.get(), Check::Unchecked);
        xml.Text(kFontStyle, italic ? kItalic : kNormal, Check::Unchecked);
        xml.Text(kFontWeight, ConvertFontWeightToXMLString(weight).get(), Check::Unchecked);
        // The element holds a single word, so a font that is both underlined and struck through is
        // written as underline.
        xml.Text(kFontDecoration, underline ? kUnderline : strikethrough ? kLineThrough : kNone, Check::Unchecked);
    }
    // The position matters: the elements above are written before this cut, while kerning and the
    // mask come under it.
    xml.CutAt(c_xml_ns_kelo_10);
    if (kerning_ != VARIANT_FALSE) xml.Boolean(kKerning, true, Check::Unchecked);
    // Size, symbol and style belong together; without a mask symbol none of them appears.
    if (maskSymbol_) {
        xml.Double(kMaskSize, maskSize_, Check::Unchecked);
        // A fill symbol writes itself: the mask is a plain object element.
        xml.Object(kMaskSymbol, maskSymbol_);
        xml.Text(kMaskStyle, kMaskStyleHalo, Check::Unchecked);
    }
    return xml.hr();
}

HRESULT SimpleTextSymbolDescription::Deserialize(IXMLSerializeData* data) {
    // The held symbol must support IXMLSerialize, or the call ends with E_NOINTERFACE before
    // anything is read.
    ComPtr<IXMLSerialize> xml;
    HRESULT hr = SymbolAs(data, xml);
    return FAILED(hr) ? hr : xml->Deserialize(data);
}

HRESULT SimpleTextSymbolDescription::GetClassID(CLSID* clsid) {
    // Gives the description's own class, although the stream's content is the symbol's, so that a
    // loader creates this class again.
    if (!clsid) return E_POINTER;
    *clsid = kClsid;
    return S_OK;
}
HRESULT SimpleTextSymbolDescription::IsDirty() {
    // Both results are success codes; callers must compare with S_OK.
    return dirty_ ? S_OK : S_FALSE;
}
HRESULT SimpleTextSymbolDescription::Load(IStream* stream) {
    ComPtr<IPersistStream> persist;
    HRESULT hr = SymbolAs(stream, persist);
    // The stream holds just what the symbol writes, with no version word added here. After a
    // failed load the dirty flag stays as it was.
    if (SUCCEEDED(hr)) hr = persist->Load(stream);
    if (FAILED(hr)) return hr;
    dirty_ = false;
    return S_OK;
}
HRESULT SimpleTextSymbolDescription::Save(IStream* stream, BOOL clearDirty) {
    ComPtr<IPersistStream> persist;
    HRESULT hr = SymbolAs(stream, persist);
    // clearDirty goes to the symbol as well, so both flags are cleared by one call; a failed save
    // leaves this object's flag alone.
    if (SUCCEEDED(hr)) hr = persist->Save(stream, clearDirty);
    if (FAILED(hr)) return hr;
    if (clearDirty) dirty_ = false;
    return S_OK;
}
HRESULT SimpleTextSymbolDescription::GetSizeMax(ULARGE_INTEGER*) {
    return NotImplementedStub();
}

// ---------------------------------------------------------------- server symbol output options
HRESULT ServerSymbolOutputOptions::get_PictureOutputType(keloServerPictureOutputType* type) {
    return GetValue(pictureOutputType_, type);
}
HRESULT ServerSymbolOutputOptions::put_PictureOutputType(keloServerPictureOutputType type) {
    return PutDirty(pictureOutputType_, type);
}
HRESULT ServerSymbolOutputOptions::get_ConvertLabelExpressions(VARIANT_BOOL* convert) {
    return GetValue(convertLabelExpressions_, convert);
}
HRESULT ServerSymbolOutputOptions::put_ConvertLabelExpressions(VARIANT_BOOL convert) {
    return PutDirty(convertLabelExpressions_, convert);
}

HRESULT ServerSymbolOutputOptions::PersistRows(StreamIO& io) {
    io.Row(pictureOutputType_);
    io.Row(convertLabelExpressions_);
    return io.hr();
}

HRESULT ServerSymbolOutputOptions::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kPictureOutputType, ConvertPictureOutputTypeToXMLString(pictureOutputType_).get(), Check::Unchecked);
    xml.Boolean(kConvertLabelExpressions, convertLabelExpressions_ != VARIANT_FALSE, Check::Unchecked);
    // A complete XML write counts as a save and clears the dirty flag; a failed one leaves it set.
    if (FAILED(xml.hr())) return xml.hr();
    ClearDirty();
    return S_OK;
}

HRESULT ServerSymbolOutputOptions::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // The defaults come first so that a reused object does not keep old options where an element
    // is absent.
    convertLabelExpressions_ = VARIANT_TRUE;
    pictureOutputType_ = keloServerPictureOutputAsPNG;
    XmlIn xml(data);
    xml.Word(kPictureOutputType, pictureOutputType_, PictureOutputTypeOf);
    xml.Boolean(kConvertLabelExpressions, convertLabelExpressions_);
    return xml.hr();
}

}  // namespace grivex
