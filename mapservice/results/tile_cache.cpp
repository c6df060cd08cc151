#include "mapservice/results/tile_cache.h"

namespace grivex {

namespace {

constexpr WCHAR kExtent[] = u"Extent";
// The nested envelope's type in the fixed namespace.
constexpr WCHAR kExtentType[] = u"Extent";

}  // namespace

HRESULT CacheDatasetInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kXmlTypeName);
    out.ObjectOrNil(kExtent, extent_);
    return out.hr();
}

HRESULT CacheDatasetInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Object(kExtent, kExtentType, extent_);
    return in.hr();
}

}  // namespace grivex
