// Tile-cache information: levels of detail, tile images, cache storage, control and description.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/value_object.h"
#include "grivex/tile_cache.h"
#include "grivex/collections.h"
#include "mapservice/results/field_domain_info.h"
#include "platform/geometry.h"

namespace grivex {

// The tiling scheme's answers: stored and written from the 9.2 documents on.
using TilingVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion92>;
using TilingXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion92>;

// The tiling scheme of a map cache. ITileCacheInfo and ITileCacheInfoEx
// are two views of the same fields, the one rounding the DPI, the other
// not. No dirty flag is kept.
class TileCacheInfo
    : public ComClass<TileCacheInfo, ITileCacheInfo, ITileCacheInfoEx, IXMLSerialize, PersistStreamImpl<TileCacheInfo>,
                      TilingVersionSupport, TilingXmlVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"TileCacheInfo";
    static constexpr const CLSID& kClsid = CLSID_TileCacheInfo;
    // The 9.0 documents and older cannot hold a tiling scheme: Save writes
    // -1 and what Load of -1 reads (origin, tile size and levels).
    static constexpr SHORT kSaveVersions[] = {-1, -1, 2, 2, 2, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    static constexpr bool kWithoutDirtyFlag = true;

    explicit TileCacheInfo(IUnknown* outer) : ComClass(outer) {}

    // ITileCacheInfo and ITileCacheInfoEx
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) override { return GetRef(reference_, reference); }
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) override { return PutValue(reference_, reference); }
    STDMETHOD(get_TileOrigin)(IPoint** origin) override { return GetRef(origin_, origin); }
    STDMETHOD(putref_TileOrigin)(IPoint* origin) override;
    STDMETHOD(get_TileCols)(LONG* cols) override { return GetValue(cols_, cols); }
    STDMETHOD(put_TileCols)(LONG cols) override { return PutValue(cols_, cols); }
    STDMETHOD(get_TileRows)(LONG* rows) override { return GetValue(rows_, rows); }
    STDMETHOD(put_TileRows)(LONG rows) override { return PutValue(rows_, rows); }
    STDMETHOD(get_DPI)(LONG* dpi) override { return GetValue(RoundedDpi(), dpi); }
    STDMETHOD(put_DPI)(LONG dpi) override;
    STDMETHOD(get_DPI)(double* dpi) override { return GetValue(dpi_, dpi); }
    STDMETHOD(put_DPI)(double dpi) override;
    STDMETHOD(get_LODInfos)(ILODInfos** levels) override { return GetRef(levels_, levels); }
    STDMETHOD(putref_LODInfos)(ILODInfos* levels) override { return PutValue(levels_, levels); }
    STDMETHOD(SetResolutionsFromScales)() override { return Convert(true); }
    STDMETHOD(SetScalesFromResolutions)() override { return Convert(false); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: what a stream does not hold keeps its value.
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    // The DPI as a whole number, rounded half away from zero.
    LONG RoundedDpi() const;
    HRESULT Convert(bool toResolutions);

    ComPtr<ISpatialReference> reference_;
    ComPtr<IPoint> origin_;
    LONG cols_ = 512;
    LONG rows_ = 512;
    double dpi_ = 96.0;
    ComPtr<ILODInfos> levels_;
};

// One level of detail of a tiling scheme.
class LODInfo : public ComClass<LODInfo, ILODInfo, IXMLSerialize, PersistStreamImpl<LODInfo>, TilingVersionSupport,
                                TilingXmlVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"LODInfo";
    static constexpr const CLSID& kClsid = CLSID_LODInfo;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kWithoutDirtyFlag = true;

    explicit LODInfo(IUnknown* outer) : ComClass(outer) {}

    // ILODInfo
    STDMETHOD(get_LevelID)(LONG* id) override { return GetValue(levelId_, id); }
    STDMETHOD(put_LevelID)(LONG id) override { return PutValue(levelId_, id); }
    STDMETHOD(get_Scale)(double* scale) override { return GetValue(scale_, scale); }
    STDMETHOD(put_Scale)(double scale) override { return PutPositive(scale_, scale); }
    STDMETHOD(get_Resolution)(double* resolution) override { return GetValue(resolution_, resolution); }
    STDMETHOD(put_Resolution)(double resolution) override { return PutPositive(resolution_, resolution); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: values are taken as the stream holds them.
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io) {
        io.Row(levelId_);
        io.Row(scale_);
        io.Row(resolution_);
        return io.hr();
    }

private:
    // A value not above 0 (NaN too) is refused.
    static HRESULT PutPositive(double& field, double value) {
        if (!(value > 0.0)) return E_INVALIDARG;
        field = value;
        return S_OK;
    }

    LONG levelId_ = -1;
    double resolution_ = 0.0;
    double scale_ = 0.0;
};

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
