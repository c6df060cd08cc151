// Tile-cache information: levels of detail, tile images, cache storage, control and description.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/value_object.h"
#include "grivex/tile_cache.h"
#include "mapservice/results/field_domain_info.h"
#include "platform/geometry.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(TileCacheInfo);
GRIVEX_PLACEHOLDER_CLASS(LODInfo);
GRIVEX_PLACEHOLDER_CLASS(TileImageInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheStorageInfo);

// The dataset of a tile cache, described by its extent. It keeps no dirty
// flag, and its XML is typed "Extent" (in the document's namespace), not by
// its class name.
class CacheDatasetInfo
    : public ComClass<CacheDatasetInfo, ICacheDatasetInfo, IXMLSerialize, PersistStreamImpl<CacheDatasetInfo>,
                      InfoVersionSupport, InfoXmlVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"CacheDatasetInfo";
    static constexpr const CLSID& kClsid = CLSID_CacheDatasetInfo;
    static constexpr const WCHAR* kXmlTypeName = u"Extent";
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kWithoutDirtyFlag = true;

    explicit CacheDatasetInfo(IUnknown* outer) : ComClass(outer) {}

    // ICacheDatasetInfo
    STDMETHOD(get_Extent)(IEnvelope** extent) override { return GetRef(extent_, extent); }
    STDMETHOD(putref_Extent)(IEnvelope* extent) override { return PutValue(extent_, extent); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: the extent's record is the whole stream after the
    // version word; it is released before it is read.
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io) {
        io.RowReleasedFirst(extent_);
        return io.hr();
    }

private:
    ComPtr<IEnvelope> extent_;
};

GRIVEX_PLACEHOLDER_CLASS(CacheControlInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheDescriptionInfo);
GRIVEX_PLACEHOLDER_CLASS(LayerCacheInfo);

}  // namespace grivex
