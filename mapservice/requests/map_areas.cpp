#include "mapservice/requests/map_areas.h"

namespace grivex {

namespace {

// Element and type names of the XML forms.
constexpr WCHAR kExtent[] = u"Extent";
constexpr WCHAR kTypeEnvelope[] = u"Envelope";

}  // namespace

// ---------------------------------------------------------------- MapExtent
// The envelope goes in and out as copies, so that neither the caller's nor
// the area's changes reach the other. One that cannot be copied is none.
HRESULT MapExtent::get_Extent(IEnvelope** extent) {
    return GetClone(extent_, extent);
}
HRESULT MapExtent::putref_Extent(IEnvelope* extent) {
    extent_ = CloneOf<IEnvelope>(extent);
    SetDirty();
    return S_OK;
}

HRESULT MapExtent::PersistRows(StreamIO& io) {
    io.Row(extent_);
    return io.hr();
}

HRESULT MapExtent::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName, c_xml_ns_kelo);
    xml.Object(kExtent, extent_);
    return xml.hr();
}

HRESULT MapExtent::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    extent_.Reset();
    XmlIn xml(data);
    xml.Object(kExtent, kTypeEnvelope, extent_);
    return xml.hr();
}

}  // namespace grivex
