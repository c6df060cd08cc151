#include "mapservice/results/query_result.h"

namespace grivex {

namespace {

constexpr WCHAR kMimeData[] = u"MimeData";
constexpr WCHAR kURL[] = u"URL";
constexpr WCHAR kObject[] = u"Object";

}  // namespace

HRESULT QueryResult::get_MimeData(SAFEARRAY** data) {
    if (!data) return E_POINTER;
    *data = mimeData_.Copy();
    return S_OK;
}

// Save writes as many bytes as the first dimension has elements, so only an
// array whose elements are single bytes in one dimension is stored whole;
// any other is left with the caller rather than saved cut short.
HRESULT QueryResult::put_MimeData(SAFEARRAY* data) {
    if (data && !ByteArray::HoldsBytes(data)) return E_INVALIDARG;
    mimeData_.Take(data);
    SetDirty();
    return S_OK;
}

HRESULT QueryResult::putref_Object(IUnknown* object) {
    if (!object) return E_POINTER;
    object_ = object;
    return S_OK;
}

HRESULT QueryResult::PersistRows(StreamIO& io) {
    io.Row(mimeData_);
    io.LoadFailureAs(E_FAIL, [&] { io.Row(url_); });
    io.RowReleasedFirst(object_);
    return io.hr();
}

HRESULT QueryResult::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Binary(kMimeData, mimeData_.get(), Check::Unchecked);
    xml.Text(kURL, url_, Check::Unchecked);
    xml.Object(kObject, object_, Check::Unchecked);
    return S_OK;
}

HRESULT QueryResult::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // The bytes go first; the URL and the object stay unless the document
    // gives new ones.
    mimeData_.Reset();
    XmlIn xml(data);
    xml.Binary(kMimeData, mimeData_);
    xml.Text(kURL, url_);
    // Untyped: the object is made from the type the document records.
    ComPtr<IUnknown> object;
    if (xml.ReadObject(kObject, c_xml_type_xsd_anyType, object)) object_ = std::move(object);
    return xml.hr();
}

}  // namespace grivex
