#include "mapservice/requests/image_descriptions.h"

#include "framework/converters.h"

namespace grivex {

namespace {

// Element and type names of the XML forms.
constexpr WCHAR kImageFormat[] = u"ImageFormat";
constexpr WCHAR kImageReturnType[] = u"ImageReturnType";
constexpr WCHAR kImageHeight[] = u"ImageHeight";
constexpr WCHAR kImageWidth[] = u"ImageWidth";
constexpr WCHAR kImageDPI[] = u"ImageDPI";
constexpr WCHAR kTransparentColor[] = u"TransparentColor";
constexpr WCHAR kImageTypeElement[] = u"ImageType";
constexpr WCHAR kImageDisplayElement[] = u"ImageDisplay";
constexpr WCHAR kTypeColor[] = u"Color";

LONG ImageFormatOf(BSTR word) {
    return ConvertXMLStringToImageFormat(BString(word));
}
// The return type has no reverse converter of its own: its two words are
// compared here, without regard to case.
LONG ImageReturnTypeOf(BSTR word) {
    LONG value = 0;
    return SUCCEEDED(ValueOf(kImageReturnTypeWords, word, &value)) ? value : LONG(E_FAIL);
}

}  // namespace

// ---------------------------------------------------------------- ImageType
HRESULT ImageType::get_ImageFormat(keloImageFormat* format) {
    return GetValue(format_, format);
}
HRESULT ImageType::put_ImageFormat(keloImageFormat format) {
    return PutDirty(format_, format);
}
HRESULT ImageType::get_ImageReturnType(keloImageReturnType* returnType) {
    return GetValue(returnType_, returnType);
}
HRESULT ImageType::put_ImageReturnType(keloImageReturnType returnType) {
    return PutDirty(returnType_, returnType);
}

HRESULT ImageType::PersistRows(StreamIO& io) {
    io.Row(format_);
    io.Row(returnType_);
    return io.hr();
}

HRESULT ImageType::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Text(kImageFormat, ConvertImageFormatToXMLString(format_), Check::Unchecked);
    xml.Text(kImageReturnType, ConvertImageReturnTypeToXMLString(returnType_), Check::Unchecked);
    return S_OK;
}

// An absent element leaves its field as it is.
HRESULT ImageType::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn xml(data);
    xml.Word(kImageFormat, format_, ImageFormatOf);
    xml.Word(kImageReturnType, returnType_, ImageReturnTypeOf);
    return xml.hr();
}

// ---------------------------------------------------------------- ImageDisplay
// Size and resolution are plain values: setting them does not mark the
// display changed.
HRESULT ImageDisplay::get_ImageHeight(LONG* height) {
    return GetValue(height_, height);
}
HRESULT ImageDisplay::put_ImageHeight(LONG height) {
    return PutValue(height_, height);
}
HRESULT ImageDisplay::get_ImageWidth(LONG* width) {
    return GetValue(width_, width);
}
HRESULT ImageDisplay::put_ImageWidth(LONG width) {
    return PutValue(width_, width);
}
HRESULT ImageDisplay::get_ImageDPI(double* dpi) {
    return GetValue(dpi_, dpi);
}
HRESULT ImageDisplay::put_ImageDPI(double dpi) {
    return PutValue(dpi_, dpi);
}
HRESULT ImageDisplay::get_TransparentColor(IColor** color) {
    return GetClone(transparentColor_, color);
}
HRESULT ImageDisplay::putref_TransparentColor(IColor* color) {
    // A copy of its own: a colour changed by its owner later does not
    // change the display. A colour that cannot be copied is not held.
    transparentColor_ = CloneOf<IColor>(color);
    SetDirty();
    return S_OK;
}

void ImageDisplay::ResetForLoad() {
    height_ = 0;
    width_ = 0;
    dpi_ = kDefaultDPI;
    transparentColor_.Reset();
}

HRESULT ImageDisplay::PersistRows(StreamIO& io) {
    io.Row(height_);
    io.Row(width_);
    io.Row(dpi_);
    io.Row(transparentColor_, StreamFrom(2, keloOndrelVersion93));
    return io.hr();
}

HRESULT ImageDisplay::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Integer(kImageHeight, height_, Check::Unchecked);
    xml.Integer(kImageWidth, width_, Check::Unchecked);
    xml.Double(kImageDPI, dpi_, Check::Unchecked);
    xml.CutAt(c_xml_ns_kelo_90);
    xml.CutAt(c_xml_ns_kelo_92);
    xml.Object(kTransparentColor, transparentColor_);
    return xml.hr();
}

HRESULT ImageDisplay::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kImageHeight, height_);
    xml.Integer(kImageWidth, width_);
    xml.Double(kImageDPI, dpi_);
    xml.Object(kTransparentColor, kTypeColor, transparentColor_);
    return xml.hr();
}

// ---------------------------------------------------------------- ImageDescription
// The two objects are held by reference and do not mark the description
// changed.
HRESULT ImageDescription::get_ImageType(IImageType** type) {
    return GetRef(imageType_, type);
}
HRESULT ImageDescription::putref_ImageType(IImageType* type) {
    return PutValue(imageType_, type);
}
HRESULT ImageDescription::get_ImageDisplay(IImageDisplay** display) {
    return GetRef(imageDisplay_, display);
}
HRESULT ImageDescription::putref_ImageDisplay(IImageDisplay* display) {
    return PutValue(imageDisplay_, display);
}

// Each object is let go just before its record is read: a record that
// cannot be read leaves the objects after it in place.
HRESULT ImageDescription::PersistRows(StreamIO& io) {
    if (io.loading()) imageType_.Reset();
    io.Row(imageType_);
    if (io.loading() && io.ok()) imageDisplay_.Reset();
    io.Row(imageDisplay_);
    return io.hr();
}

HRESULT ImageDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kImageTypeElement, imageType_);
    xml.Object(kImageDisplayElement, imageDisplay_);
    return xml.hr();
}

// An absent element leaves the object held in its place.
HRESULT ImageDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn xml(data);
    xml.Object(kImageTypeElement, ImageType::kClassName, imageType_);
    xml.Object(kImageDisplayElement, ImageDisplay::kClassName, imageDisplay_);
    return xml.hr();
}

}  // namespace grivex
