/*
 * Stores and restores three kinds of image answer: a bare image, a map image with extent, visible
 * layers and scale, and a layout image that holds a set of map images. They share helpers for the
 * bytes, URL and size, and each adds its own values around them. Each PersistRows serves both
 * saving and loading, so its row order is the stream format. The first two also carry a type text
 * that depends on the version, while the layout image has none.
 */
#include "mapservice/results/image_results.h"

namespace grivex {

namespace {

constexpr WCHAR kImageType[] = u"ImageType";
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kVisibleLayerIDs[] = u"VisibleLayerIDs";
constexpr WCHAR kMapScale[] = u"MapScale";
constexpr WCHAR kMapImages[] = u"MapImages";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeEnvelope[] = u"Envelope";
// The layer ids are an ILongArray in memory, but the reader has to be given the XML type name,
// which speaks of Int.
constexpr WCHAR kTypeIntArray[] = u"ArrayOfInt";
constexpr WCHAR kTypeMapImages[] = u"ArrayOfMapImage";

// The type text came with the 10 documents: the 9.x namespaces leave it
// out, every other namespace gets it.
void WriteImageType(XmlOut& xml, const String& type) {
    // Both callers write this element last, so leaving it out does not disturb the elements before
    // it.
    if (xml.CutAt(c_xml_ns_kelo_90) || xml.CutAt(c_xml_ns_kelo_92) || xml.CutAt(c_xml_ns_kelo_93)) return;
    xml.Text(kImageType, type, Check::Unchecked);
}

// The type text is held by streams of version 2, which Save writes from
// the 10 documents on.
constexpr Rows kTypeRows = StreamFrom(2, keloOndrelVersion10);

}  // namespace

// ---------------------------------------------------------------- ImageResult
HRESULT ImageResult::get_ImageType(BSTR* type) {
    return GetText(imageType_, type);
}
HRESULT ImageResult::put_ImageType(BSTR type) {
    return PutDirty(imageType_, type);
}

// Only the size goes back to its starting values here; the two other classes also clear the URL
// and their objects.
void ImageResult::ResetForLoad() {
    ResetSize();
}

HRESULT ImageResult::PersistRows(StreamIO& io) {
    io.Row(imageData_);
    // A URL that cannot be loaded is reported as E_FAIL instead of the row's own error code.
    // LayoutImage does the same, whereas MapImage passes the original code on, so callers can see
    // different codes for the same damage.
    io.LoadFailureAs(E_FAIL, [&] { io.Row(imageURL_); });
    io.Row(imageHeight_);
    io.Row(imageWidth_);
    io.Row(imageDPI_);
    // Placed last so that the rows before it sit at the same positions in both versions: a version
    // 1 record ends after the DPI, and a version 2 record has one more text.
    io.Row(imageType_, kTypeRows);
    return io.hr();
}

HRESULT ImageResult::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    WriteBytesAndURL(xml);
    WriteSize(xml);
    WriteImageType(xml, imageType_);
    return S_OK;
}

HRESULT ImageResult::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn xml(data);
    ReadBytesAndURL(xml);
    ReadSize(xml);
    xml.Text(kImageType, imageType_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapImage
HRESULT MapImage::get_ImageType(BSTR* type) {
    return GetText(imageType_, type);
}
HRESULT MapImage::put_ImageType(BSTR type) {
    return PutDirty(imageType_, type);
}
HRESULT MapImage::get_Extent(IEnvelope** extent) {
    return GetRef(extent_, extent);
}
HRESULT MapImage::putref_Extent(IEnvelope* extent) {
    return PutDirty(extent_, extent);
}
HRESULT MapImage::get_VisibleLayerIDs(ILongArray** layers) {
    return GetRef(visibleLayerIDs_, layers);
}
HRESULT MapImage::putref_VisibleLayerIDs(ILongArray* layers) {
    return PutDirty(visibleLayerIDs_, layers);
}
HRESULT MapImage::get_MapScale(double* scale) {
    return GetValue(mapScale_, scale);
}
HRESULT MapImage::put_MapScale(double scale) {
    return PutDirty(mapScale_, scale);
}

// Objects and scale are cleared before the rows are read, so a load that stops halfway does not
// leave the extent or layers of the former image beside the new bytes.
void MapImage::ResetForLoad() {
    ResetSize();
    imageURL_ = String();
    extent_.Reset();
    visibleLayerIDs_.Reset();
    mapScale_ = 0.0;
}

HRESULT MapImage::PersistRows(StreamIO& io) {
    io.Row(imageData_);
    io.Row(imageURL_);
    io.Row(extent_);
    io.Row(visibleLayerIDs_);
    // The scale stands between the layer ids and the height. Moving it would make stored records
    // load wrongly, since a row is known by its place alone.
    io.Row(mapScale_);
    io.Row(imageHeight_);
    io.Row(imageWidth_);
    io.Row(imageDPI_);
    io.Row(imageType_, kTypeRows);
    return io.hr();
}

HRESULT MapImage::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    WriteBytesAndURL(xml);
    xml.Object(kExtent, extent_);
    xml.Object(kVisibleLayerIDs, visibleLayerIDs_);
    xml.Double(kMapScale, mapScale_, Check::Unchecked);
    WriteSize(xml);
    WriteImageType(xml, imageType_);
    return xml.hr();
}

HRESULT MapImage::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // A document may lack these elements; the extent and layer ids are then null and the scale
    // 0.0, not the values of an earlier read.
    extent_.Reset();
    visibleLayerIDs_.Reset();
    mapScale_ = 0.0;
    XmlIn xml(data);
    ReadBytesAndURL(xml);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    xml.Object(kVisibleLayerIDs, kTypeIntArray, visibleLayerIDs_);
    xml.Double(kMapScale, mapScale_);
    ReadSize(xml);
    xml.Text(kImageType, imageType_);
    return xml.hr();
}

// ---------------------------------------------------------------- LayoutImage
HRESULT LayoutImage::get_Extent(IEnvelope** extent) {
    return GetRef(extent_, extent);
}
HRESULT LayoutImage::putref_Extent(IEnvelope* extent) {
    return PutDirty(extent_, extent);
}
HRESULT LayoutImage::get_MapImages(IMapImages** images) {
    return GetRef(mapImages_, images);
}
HRESULT LayoutImage::putref_MapImages(IMapImages* images) {
    return PutDirty(mapImages_, images);
}

// The nested map images are released here too, so a failed load cannot leave the former set in
// place.
void LayoutImage::ResetForLoad() {
    ResetSize();
    imageURL_ = String();
    extent_.Reset();
    mapImages_.Reset();
}

HRESULT LayoutImage::PersistRows(StreamIO& io) {
    io.Row(imageData_);
    io.LoadFailureAs(E_FAIL, [&] { io.Row(imageURL_); });
    io.Row(extent_);
    io.Row(mapImages_);
    io.Row(imageHeight_);
    io.Row(imageWidth_);
    io.Row(imageDPI_);
    return io.hr();
}

HRESULT LayoutImage::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Always in the suite's fixed namespace, whatever the document's.
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    // With the namespace fixed there is no version cut: a 9.x document gets the same four groups,
    // bytes and URL, extent, map images and size, as a later one.
    WriteBytesAndURL(xml);
    xml.Object(kExtent, extent_);
    xml.Object(kMapImages, mapImages_);
    WriteSize(xml);
    return xml.hr();
}

HRESULT LayoutImage::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Both objects are dropped before reading, so a document without MapImages ends with a null
    // set, not the one held before.
    extent_.Reset();
    mapImages_.Reset();
    XmlIn xml(data);
    ReadBytesAndURL(xml);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    xml.Object(kMapImages, kTypeMapImages, mapImages_);
    ReadSize(xml);
    return xml.hr();
}

}  // namespace grivex
