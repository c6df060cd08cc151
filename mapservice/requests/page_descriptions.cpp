/*
 * Describes a page and the map frames on it as objects that can be saved to a stream and exchanged
 * as XML. PageDescription::Init fills them from a live page layout: it makes a new frame
 * collection, adds an entry for the map frames it finds, with the map server supplying their
 * default map descriptions, and then reads the page's size and units. Extents are cloned when they
 * are set, while map descriptions, graphics and the frame collection are held as references.
 */
#include "mapservice/requests/page_descriptions.h"

#include "framework/converters.h"
#include "grivex/map_server_info.h"

namespace grivex {

namespace {

// XML type and element names.
constexpr WCHAR kTypeMapFrameDescription[] = u"MapFrameDescription";
constexpr WCHAR kTypePageDescription[] = u"PageDescription";
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kMapDescription[] = u"MapDescription";
constexpr WCHAR kHeight[] = u"Height";
constexpr WCHAR kWidth[] = u"Width";
constexpr WCHAR kUnits[] = u"Units";
constexpr WCHAR kMapFrameDescriptions[] = u"MapFrameDescriptions";
constexpr WCHAR kCustomGraphics[] = u"CustomGraphics";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypeEnvelope[] = u"Envelope";
// Same text as kMapDescription but another role: this is the type name expected on reading, the
// other is the element name.
constexpr WCHAR kTypeMapDescription[] = u"MapDescription";
constexpr WCHAR kTypeMapFrameDescriptions[] = u"ArrayOfMapFrameDescription";
constexpr WCHAR kTypeGraphicElements[] = u"ArrayOfGraphicElement";

LONG UnitsOf(BSTR word) {
    return ConvertXMLStringToUnits(BString(word));
}

// The default map description of the map a frame shows, as the map server
// describes that map; null when the frame shows no map, the map has no
// name, the server has no information on it or the information no default
// description.
ComPtr<IMapDescription> DescriptionOfFrame(IMapFrameElement* frame, IMapServer* server) {
    ComPtr<IMap> map;
    BString name;
    ComPtr<IMapServerInfo> info;
    ComPtr<IMapDescription> description;
    // The order matters, since each call uses what the one before it returned. The chain stops at
    // the first failure, so neither a null map nor a null info is ever called.
    if (FAILED(frame->get_Map(&map)) || !map || FAILED(map->get_Name(&name)) ||
        FAILED(server->GetServerInfo(name, &info)) || !info || FAILED(info->get_DefaultMapDescription(&description)))
        return {};
    return description;
}

}  // namespace

// ---------------------------------------------------------------- MapFrameDescription
HRESULT MapFrameDescription::get_Extent(IEnvelope** extent) {
    return GetClone(extent_, extent);
}
HRESULT MapFrameDescription::putref_Extent(IUnknown* geometry) {
    // The clone keeps later changes to the caller's geometry from reaching this frame.
    extent_ = CloneOf<IEnvelope>(geometry);
    SetDirty();
    return S_OK;
}
HRESULT MapFrameDescription::get_MapDescription(IMapDescription** description) {
    return GetRef(mapDescription_, description);
}
HRESULT MapFrameDescription::putref_MapDescription(IMapDescription* description) {
    return PutDirty(mapDescription_, description);
}

// Deserialize calls this first, so an element absent from the XML leaves null instead of the
// previous object.
void MapFrameDescription::ResetForLoad() {
    extent_.Reset();
    mapDescription_.Reset();
}

// The extent comes before the map description in the stream, and that order has to stay fixed for
// saved streams to load.
HRESULT MapFrameDescription::PersistRows(StreamIO& io) {
    io.Row(extent_);
    io.Row(mapDescription_);
    return io.hr();
}

HRESULT MapFrameDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kTypeMapFrameDescription, c_xml_ns_kelo);
    xml.Object(kExtent, extent_);
    xml.Object(kMapDescription, mapDescription_);
    return xml.hr();
}

HRESULT MapFrameDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    xml.Object(kMapDescription, kTypeMapDescription, mapDescription_);
    return xml.hr();
}

// ---------------------------------------------------------------- PageDescription
HRESULT PageDescription::get_Height(double* height) {
    return GetValue(height_, height);
}
HRESULT PageDescription::get_Width(double* width) {
    return GetValue(width_, width);
}
HRESULT PageDescription::get_Units(keloUnits* units) {
    return GetValue(units_, units);
}
HRESULT PageDescription::get_Extent(IEnvelope** extent) {
    return GetClone(extent_, extent);
}
HRESULT PageDescription::putref_Extent(IEnvelope* extent) {
    extent_ = CloneOf<IEnvelope>(extent);
    SetDirty();
    return S_OK;
}
HRESULT PageDescription::get_CustomGraphics(IGraphicElements** graphics) {
    return GetRef(customGraphics_, graphics);
}
HRESULT PageDescription::putref_CustomGraphics(IGraphicElements* graphics) {
    return PutDirty(customGraphics_, graphics);
}
HRESULT PageDescription::get_MapFrameDescriptions(IMapFrameDescriptions** frames) {
    return GetRef(mapFrameDescriptions_, frames);
}

HRESULT PageDescription::Init(IUnknown* pageLayout, IUnknown* mapServer) {
    // The layout is stored before the checks below, so a call that ends in E_FAIL for want of a
    // server has still replaced it.
    if (pageLayout != pageLayout_.get()) pageLayout_ = pageLayout;
    // The server is used only through the interface this check hands out.
    ComPtr<IMapServer> server = QueryAs<IMapServer>(mapServer);
    if (!pageLayout_ || !server) return E_FAIL;

    ComPtr<IMapFrameDescriptions> frames;
    HRESULT hr = CreateObject(CLSID_MapFrameDescriptions, frames);
    if (FAILED(hr)) return hr;
    // The member and the local share one collection, so frames that AddMapFrames inserts appear in
    // the member at once, and those added before a failure stay there.
    mapFrameDescriptions_ = frames;

    ComPtr<IPageLayoutElements> elements = QueryAs<IPageLayoutElements>(pageLayout_.get());
    // A layout that cannot list its elements counts as success: the frame collection is empty, and
    // size, units and extent keep their earlier values.
    if (!elements) return S_OK;
    hr = AddMapFrames(elements, server, frames);
    if (FAILED(hr)) return hr;

    // The page: nothing of it changes unless the layout gives one.
    ComPtr<IPageLayout> layout;
    hr = pageLayout_->QueryInterface(IID_IPageLayout, layout.out());
    if (FAILED(hr)) return hr;
    ComPtr<IPage> page;
    hr = layout->get_Page(&page);
    if (FAILED(hr)) return hr;
    if (!page) return E_FAIL;
    ComPtr<IEnvelope> extent;
    page->get_Bounds(&extent);
    if (!extent) {
        hr = CreateObject(CLSID_Envelope, extent);
        if (FAILED(hr)) return hr;
    }
    // The locals start from the current values because the results of QuerySize and get_Units are
    // not tested; if a call sets nothing, the old value stands.
    double width = width_, height = height_;
    page->QuerySize(&width, &height);
    // Whatever the bounds held is overwritten, so the extent starts at the origin: a page of 21 by
    // 29.7 gives 0, 0 to 21, 29.7.
    extent->PutCoords(0, 0, width, height);
    keloUnits units = units_;
    page->get_Units(&units);
    // No return lies between here and the success below, so extent, size and units change
    // together; a failure above leaves all four fields as they were.
    extent_ = std::move(extent);
    width_ = width;
    height_ = height;
    units_ = units;
    SetDirty();
    return S_OK;
}

HRESULT PageDescription::AddMapFrames(IPageLayoutElements* elements, IMapServer* server,
                                      IMapFrameDescriptions* frames) {
    // The enumeration position belongs to the layout, not to this call, so it is rewound before
    // the walk; otherwise a second Init on the same layout could start at the end and find no
    // frames.
    elements->Reset();
    ComPtr<IElement> element;
    // The comparison is with S_OK and not SUCCEEDED, because an enumerator signals its end with
    // S_FALSE, which is also a success code.
    while (elements->Next(&element) == S_OK) {
        ComPtr<IMapFrameElement> mapFrame = QueryAs<IMapFrameElement>(element.get());
        if (!mapFrame) continue;
        ComPtr<IMapFrameDescription> frame;
        HRESULT hr = CreateObject(CLSID_MapFrameDescription, frame);
        if (FAILED(hr)) return hr;
        ComPtr<IGeometry> geometry;
        element->get_Geometry(&geometry);
        // A map frame without geometry is left out of the collection, and the description just
        // created for it is released.
        if (!geometry) continue;
        ComPtr<IEnvelope> envelope;
        geometry->get_Envelope(&envelope);
        ComPtr<IMapFrameDescriptionImpl> impl = QueryAs<IMapFrameDescriptionImpl>(frame.get());
        // The extent is set through a separate interface of the frame object, and that setter
        // clones the envelope.
        if (impl) impl->putref_Extent(envelope);
        ComPtr<IMapDescription> description = DescriptionOfFrame(mapFrame, server);
        // A frame whose map has no default description is still inserted, with its map description
        // left unset.
        if (description) frame->putref_MapDescription(description);
        // Each frame goes first: the collection ends in the reverse order of
        // the layout's elements.
        frames->Insert(0, frame);
    }
    return S_OK;
}

// Only the object references are dropped; height, width and units keep their values until a row or
// element replaces them.
void PageDescription::ResetForLoad() {
    extent_.Reset();
    mapFrameDescriptions_.Reset();
    customGraphics_.Reset();
}

HRESULT PageDescription::PersistRows(StreamIO& io) {
    io.Row(height_);
    io.Row(width_);
    io.Row(units_);
    io.Row(extent_);
    io.Row(mapFrameDescriptions_);
    io.Row(customGraphics_);
    return io.hr();
}

HRESULT PageDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kTypePageDescription, c_xml_ns_kelo);
    // The size and units are written unchecked, so the result returned below is not meant to
    // report a failure in these three writes.
    xml.Double(kHeight, height_, Check::Unchecked);
    xml.Double(kWidth, width_, Check::Unchecked);
    xml.Text(kUnits, ConvertUnitsToXMLString(units_), Check::Unchecked);
    xml.Object(kExtent, extent_);
    xml.Object(kMapFrameDescriptions, mapFrameDescriptions_);
    xml.Object(kCustomGraphics, customGraphics_);
    return xml.hr();
}

HRESULT PageDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Double(kHeight, height_);
    xml.Double(kWidth, width_);
    // The units travel as a word, the counterpart of ConvertUnitsToXMLString in Serialize, and
    // UnitsOf turns it back into a number.
    xml.Word(kUnits, units_, UnitsOf);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    xml.Object(kMapFrameDescriptions, kTypeMapFrameDescriptions, mapFrameDescriptions_);
    xml.Object(kCustomGraphics, kTypeGraphicElements, customGraphics_);
    return xml.hr();
}

}  // namespace grivex
