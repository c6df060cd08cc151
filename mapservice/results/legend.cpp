/*
 * Moves legend results between memory, streams and XML, and gives the group the access methods
 * that render on demand. Each PersistRows lists its fields in stream order, while each Serialize
 * and Deserialize pair shares the element names below and an order of its own. In the group,
 * heading_, classes_ and rendered_ belong together: the getters, Save and Serialize call
 * RenderLegendSwatches first, and once rendered_ is set that call returns at once. Load,
 * Deserialize and AddLegendClass set the flag when they succeed, so a rendering does not replace
 * the classes they bring in.
 */
#include "mapservice/results/legend.h"

namespace grivex {

namespace {

// Part of the XML format: writing and reading share these constants, so a changed text no longer
// matches documents already written.
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kLegendGroups[] = u"LegendGroups";
constexpr WCHAR kLegendClasses[] = u"LegendClasses";
constexpr WCHAR kHeading[] = u"Heading";
constexpr WCHAR kLabel[] = u"Label";
constexpr WCHAR kDescription[] = u"Description";
constexpr WCHAR kSymbolImage[] = u"SymbolImage";
constexpr WCHAR kTransparentColor[] = u"TransparentColor";
constexpr WCHAR kWidth[] = u"Width";
constexpr WCHAR kHeight[] = u"Height";
constexpr WCHAR kImageDPI[] = u"ImageDPI";
constexpr WCHAR kLinePatch[] = u"LinePatch";
constexpr WCHAR kAreaPatch[] = u"AreaPatch";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeLegendGroups[] = u"ArrayOfMapServerLegendGroup";
constexpr WCHAR kTypeLegendClasses[] = u"ArrayOfMapServerLegendClass";
constexpr WCHAR kTypeImageResult[] = u"ImageResult";
constexpr WCHAR kTypeColor[] = u"Color";
constexpr WCHAR kTypeLinePatch[] = u"LinePatch";
constexpr WCHAR kTypeAreaPatch[] = u"AreaPatch";

// Streams before version 2 of a legend info hold a 16-bit value between the
// name and the groups that nothing reads.
constexpr Rows kOldInfoRows = StreamRange(SHRT_MIN, 1);

}  // namespace

// ---------------------------------------------------------------- MapServerLegendInfo
void MapServerLegendInfo::ResetForLoad() {
    // Back to the value a new object has, so the ID of an earlier load does not survive.
    layerID_ = -1;
    groups_.Reset();
}

HRESULT MapServerLegendInfo::PersistRows(StreamIO& io) {
    io.Row(layerID_);
    io.Row(name_);
    // Keeps the reading position right: a version 1 stream has two more bytes here, a version 2
    // stream goes straight on to the groups. Without this row the groups of a version 1 stream
    // would be read two bytes early.
    io.Legacy<SHORT>(kOldInfoRows);
    io.Row(groups_);
    return io.hr();
}

HRESULT MapServerLegendInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Integer(kLayerID, layerID_);
    xml.Text(kName, name_);
    xml.Object(kLegendGroups, groups_);
    return xml.hr();
}

HRESULT MapServerLegendInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Integer(kLayerID, layerID_);
    xml.Text(kName, name_);
    xml.Object(kLegendGroups, kTypeLegendGroups, groups_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapServerLegendClass
HRESULT MapServerLegendClass::putref_Values(IUnknown* values) {
    // Null is refused, so values once set can be replaced but not cleared.
    if (!values) return E_POINTER;
    values_ = values;
    return S_OK;
}

HRESULT MapServerLegendClass::get_Values(IUnknown** values) {
    if (!values) return E_POINTER;
    *values = nullptr;
    // S_FALSE passes SUCCEEDED, so a caller must also test the pointer, which is null here.
    if (!values_) return S_FALSE;
    return values_->QueryInterface(IID_LegendClassValues, reinterpret_cast<void**>(values));
}

// values_ stays as it is, because neither the stream nor the XML carries it.
void MapServerLegendClass::ResetForLoad() {
    label_ = String();
    description_ = String();
    image_.Reset();
    transparentColor_.Reset();
}

HRESULT MapServerLegendClass::PersistRows(StreamIO& io) {
    io.Row(label_);
    io.Row(description_);
    io.Row(image_);
    io.Row(transparentColor_);
    return io.hr();
}

HRESULT MapServerLegendClass::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Text(kLabel, label_);
    xml.Text(kDescription, description_);
    xml.Object(kSymbolImage, image_);
    xml.Object(kTransparentColor, transparentColor_);
    return xml.hr();
}

HRESULT MapServerLegendClass::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kLabel, label_);
    xml.Text(kDescription, description_);
    xml.Object(kSymbolImage, kTypeImageResult, image_);
    xml.Object(kTransparentColor, kTypeColor, transparentColor_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapServerLegendPatch
// The stream holds the area patch before the line patch; the XML writes the
// line patch first. Each patch is released just before its record is read.
HRESULT MapServerLegendPatch::PersistRows(StreamIO& io) {
    io.Row(width_);
    io.Row(height_);
    io.Row(imageDPI_);
    // Swapping these two rows would read the area patch record of an existing stream into the line
    // patch.
    io.RowReleasedFirst(areaPatch_);
    io.RowReleasedFirst(linePatch_);
    return io.hr();
}

HRESULT MapServerLegendPatch::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Double(kWidth, width_);
    xml.Double(kHeight, height_);
    xml.Double(kImageDPI, imageDPI_);
    xml.Object(kLinePatch, linePatch_);
    xml.Object(kAreaPatch, areaPatch_);
    return xml.hr();
}

HRESULT MapServerLegendPatch::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn xml(data);
    xml.Double(kWidth, width_);
    xml.Double(kHeight, height_);
    xml.Double(kImageDPI, imageDPI_);
    xml.Object(kLinePatch, kTypeLinePatch, linePatch_);
    xml.Object(kAreaPatch, kTypeAreaPatch, areaPatch_);
    return xml.hr();
}

// ---------------------------------------------------------------- MapServerLegendGroup
HRESULT MapServerLegendGroup::get_Heading(BSTR* heading) {
    if (!heading) return E_POINTER;
    // The result is ignored: when nothing could be rendered, the caller gets the heading as it
    // stands. A first rendering overwrites heading_ with the source group's heading.
    RenderLegendSwatches();
    return GetText(heading_, heading);
}

HRESULT MapServerLegendGroup::get_LegendClasses(IMapServerLegendClasses** classes) {
    if (!classes) return E_POINTER;
    RenderLegendSwatches();
    return GetRef(classes_, classes);
}

// A collection that cannot be made, or a class it refuses, leaves the group
// as it was: not rendered, when it was not.
HRESULT MapServerLegendGroup::AddLegendClass(IMapServerLegendClass* legendClass) {
    // Works on a local pointer, so a newly made collection reaches classes_ only after Add has
    // succeeded.
    ComPtr<IMapServerLegendClasses> classes = classes_;
    if (!classes) {
        HRESULT hr = CreateObject(CLSID_MapServerLegendClasses, classes);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = classes->Add(legendClass);
    if (FAILED(hr)) return hr;
    classes_ = std::move(classes);
    // Stops a later read from rendering the source group, which would put a new collection in
    // place of this one.
    rendered_ = true;
    return S_OK;
}

HRESULT MapServerLegendGroup::PersistRows(StreamIO& io) {
    io.Row(heading_);
    io.RowReleasedFirst(classes_);
    return io.hr();
}

HRESULT MapServerLegendGroup::Load(IStream* stream) {
    HRESULT hr = Persist::Load(stream);
    if (SUCCEEDED(hr)) rendered_ = true;
    return hr;
}

HRESULT MapServerLegendGroup::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_POINTER;
    // Only the heading and the classes are stored, not the source group, so swatches not rendered
    // by now would be missing from the stream.
    RenderLegendSwatches();
    return Persist::Save(stream, clearDirty);
}

HRESULT MapServerLegendGroup::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    RenderLegendSwatches();
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    // Classes come before the heading here, the reverse of the stream order; Deserialize reads in
    // this same order.
    xml.Object(kLegendClasses, classes_);
    xml.Text(kHeading, heading_);
    return xml.hr();
}

HRESULT MapServerLegendGroup::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // The content now comes from the document; with no source left, a group that fails to read has
    // nothing to render from later.
    source_.Reset();
    XmlIn xml(data);
    xml.Object(kLegendClasses, kTypeLegendClasses, classes_);
    xml.Text(kHeading, heading_);
    if (!xml.ok()) return xml.hr();
    rendered_ = true;
    return S_OK;
}

}  // namespace grivex
