// Tile-cache information: levels of detail, tile images, cache storage, control and description.
#pragma once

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


// What the six cache classes share: their own interface Itf, then the XML,
// stream, GEN version and XML version interfaces; stored from document
// version First on, their XML from the namespace of version Ns on
// (ConvertToSupportedObject leaves its out-pointer, also a null one, as it
// is); a stream of the fixed version word 1 unless the class states
// kWithoutVersionWord; no dirty flag; nothing reset before a stream is read
// (each held object is released just before its record is read).
template <class Derived, class Itf, keloOndrelVersion First, keloOndrelVersion Ns>
using CacheValueBase = ComClass<Derived, Itf, IXMLSerialize, PersistStreamImpl<Derived>,
                                DocumentVersionSupportImpl<IDocumentVersionSupportGEN, First, false, true>,
                                XmlVersionSupportImpl<Ns>>;
template <class Derived, class Itf, keloOndrelVersion First, keloOndrelVersion Ns>
class CacheValue : public CacheValueBase<Derived, Itf, First, Ns> {
public:
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr bool kWithoutDirtyFlag = true;

    void ResetForLoad() {}

protected:
    explicit CacheValue(IUnknown* outer) : CacheValueBase<Derived, Itf, First, Ns>(outer) {}
};

// The image format of the tiles. Its stream has no version word and no
// antialiasing flag; no dirty flag is kept.
class TileImageInfo : public CacheValue<TileImageInfo, ITileImageInfo2, keloOndrelVersion92, keloOndrelVersion92> {
public:
    static constexpr const WCHAR* kClassName = u"TileImageInfo";
    static constexpr const CLSID& kClsid = CLSID_TileImageInfo;
    static constexpr bool kWithoutVersionWord = true;

    explicit TileImageInfo(IUnknown* outer) : CacheValue(outer) {}

    // ITileImageInfo2
    STDMETHOD(get_CacheTileFormat)(BSTR* format) override { return GetText(format_, format); }
    STDMETHOD(put_CacheTileFormat)(BSTR format) override;
    STDMETHOD(get_CompressionQuality)(LONG* quality) override { return GetValue(quality_, quality); }
    STDMETHOD(put_CompressionQuality)(LONG quality) override { return PutValue(quality_, quality); }
    STDMETHOD(get_Antialiasing)(VARIANT_BOOL* antialiasing) override { return GetValue(antialiasing_, antialiasing); }
    STDMETHOD(put_Antialiasing)(VARIANT_BOOL antialiasing) override { return PutValue(antialiasing_, antialiasing); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: the fields are read as they stand (no quality reset).
    HRESULT PersistRows(StreamIO& io) {
        io.Row(format_);
        io.Row(quality_);
        return io.hr();
    }

private:
    String format_{u"PNG24"};
    LONG quality_ = 0;
    VARIANT_BOOL antialiasing_ = VARIANT_FALSE;
};

// Where the cache files lie. Stored from the 10.0 documents on.
class CacheStorageInfo
    : public CacheValue<CacheStorageInfo, ICacheStorageInfo, keloOndrelVersion10, keloOndrelVersion10> {
public:
    static constexpr const WCHAR* kClassName = u"CacheStorageInfo";
    static constexpr const CLSID& kClsid = CLSID_CacheStorageInfo;

    explicit CacheStorageInfo(IUnknown* outer) : CacheValue(outer) {}

    // ICacheStorageInfo
    STDMETHOD(get_StorageFormat)(LONG* format) override { return GetValue(format_, format); }
    STDMETHOD(put_StorageFormat)(LONG format) override { return PutValue(format_, format); }
    STDMETHOD(get_PacketSize)(LONG* size) override { return GetValue(packetSize_, size); }
    STDMETHOD(put_PacketSize)(LONG size) override { return PutValue(packetSize_, size); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    HRESULT PersistRows(StreamIO& io);

private:
    LONG format_ = 0;
    LONG packetSize_ = 128;
};

// Whether clients may cache tiles. Stored from the 9.3 documents on.
class CacheControlInfo
    : public CacheValue<CacheControlInfo, ICacheControlInfo, keloOndrelVersion93, keloOndrelVersion93> {
public:
    static constexpr const WCHAR* kClassName = u"CacheControlInfo";
    static constexpr const CLSID& kClsid = CLSID_CacheControlInfo;

    explicit CacheControlInfo(IUnknown* outer) : CacheValue(outer) {}

    // ICacheControlInfo
    STDMETHOD(get_ClientCachingAllowed)(VARIANT_BOOL* allowed) override { return GetValue(allowed_, allowed); }
    STDMETHOD(put_ClientCachingAllowed)(VARIANT_BOOL allowed) override { return PutValue(allowed_, allowed); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    HRESULT PersistRows(StreamIO& io) {
        io.Row(allowed_);
        return io.hr();
    }

private:
    VARIANT_BOOL allowed_ = VARIANT_FALSE;
};

// Whether a layer has a cache of its own. Stored from the 9.3 documents on.
class LayerCacheInfo
    : public CacheValue<LayerCacheInfo, ILayerCacheInfo, keloOndrelVersion93, keloOndrelVersion93> {
public:
    static constexpr const WCHAR* kClassName = u"LayerCacheInfo";
    static constexpr const CLSID& kClsid = CLSID_LayerCacheInfo;

    explicit LayerCacheInfo(IUnknown* outer) : CacheValue(outer) {}

    // ILayerCacheInfo
    STDMETHOD(get_LayerID)(LONG* id) override { return GetValue(layerId_, id); }
    STDMETHOD(put_LayerID)(LONG id) override { return PutValue(layerId_, id); }
    STDMETHOD(get_HasCache)(VARIANT_BOOL* has) override { return GetValue(hasCache_, has); }
    STDMETHOD(put_HasCache)(VARIANT_BOOL has) override { return PutValue(hasCache_, has); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    HRESULT PersistRows(StreamIO& io) {
        io.Row(layerId_);
        io.Row(hasCache_);
        return io.hr();
    }

private:
    LONG layerId_ = 0;
    VARIANT_BOOL hasCache_ = VARIANT_FALSE;
};

// The cache of a service: its tiling scheme, tile image and storage. A new
// one holds a tile image and a storage object of its own; the stream has no
// version word and leaves the storage object out (Load keeps the one held).
class CacheInfo : public CacheValue<CacheInfo, AlsoAnsweredAs<ICacheInfo2, IID_ICacheInfo>, keloOndrelVersion93,
                                   keloOndrelVersion92> {
public:
    static constexpr const WCHAR* kClassName = u"CacheInfo";
    static constexpr const CLSID& kClsid = CLSID_CacheInfo;
    static constexpr bool kWithoutVersionWord = true;

    explicit CacheInfo(IUnknown* outer);

    // ICacheInfo2
    STDMETHOD(get_TileCacheInfo)(ITileCacheInfo** info) override { return GetRef(tiling_, info); }
    STDMETHOD(putref_TileCacheInfo)(ITileCacheInfo* info) override { return PutValue(tiling_, info); }
    STDMETHOD(get_TileImageInfo)(ITileImageInfo2** info) override { return GetRef(image_, info); }
    STDMETHOD(putref_TileImageInfo)(ITileImageInfo2* info) override { return PutValue(image_, info); }
    STDMETHOD(get_CacheStorageInfo)(ICacheStorageInfo** info) override { return GetRef(storage_, info); }
    STDMETHOD(putref_CacheStorageInfo)(ICacheStorageInfo* info) override { return PutValue(storage_, info); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: each record's object is released just before it is
    // read; the tile image is read as the older interface and must answer
    // the newer one.
    HRESULT PersistRows(StreamIO& io) {
        io.RowReleasedFirst(tiling_);
        io.RowReadAs<ITileImageInfo>(image_);
        return io.hr();
    }

private:
    ComPtr<ITileCacheInfo> tiling_;
    ComPtr<ITileImageInfo2> image_;
    ComPtr<ICacheStorageInfo> storage_;
};

// The description of a service's cache for its clients. A new one holds
// nothing and describes one fused map cache (ServiceType 0). The extra
// object is never stored.
class CacheDescriptionInfo
    : public CacheValue<CacheDescriptionInfo, AlsoAnsweredAs<ICacheDescriptionInfo2, IID_ICacheDescriptionInfo>,
                        keloOndrelVersion93, keloOndrelVersion93> {
public:
    static constexpr const WCHAR* kClassName = u"CacheDescriptionInfo";
    static constexpr const CLSID& kClsid = CLSID_CacheDescriptionInfo;

    explicit CacheDescriptionInfo(IUnknown* outer) : CacheValue(outer) {}

    // ICacheDescriptionInfo2
    STDMETHOD(get_TileCacheInfo)(ITileCacheInfo** info) override { return GetRef(tiling_, info); }
    STDMETHOD(putref_TileCacheInfo)(ITileCacheInfo* info) override { return PutValue(tiling_, info); }
    STDMETHOD(get_TileImageInfo)(ITileImageInfo2** info) override { return GetRef(image_, info); }
    STDMETHOD(putref_TileImageInfo)(ITileImageInfo2* info) override { return PutValue(image_, info); }
    STDMETHOD(get_CacheControlInfo)(ICacheControlInfo** info) override { return GetRef(control_, info); }
    STDMETHOD(putref_CacheControlInfo)(ICacheControlInfo* info) override { return PutValue(control_, info); }
    STDMETHOD(get_LayerCacheInfos)(ILayerCacheInfos** infos) override { return GetRef(layers_, infos); }
    STDMETHOD(putref_LayerCacheInfos)(ILayerCacheInfos* infos) override { return PutValue(layers_, infos); }
    STDMETHOD(get_ServiceType)(LONG* type) override { return GetValue(serviceType_, type); }
    STDMETHOD(put_ServiceType)(LONG type) override { return PutValue(serviceType_, type); }
    STDMETHOD(get_ExtraObject)(IUnknown** object) override { return GetRef(extra_, object); }
    STDMETHOD(putref_ExtraObject)(IUnknown* object) override { return PutValue(extra_, object); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: each record's object is released just before it is
    // read; the control information comes before the layer caches here.
    HRESULT PersistRows(StreamIO& io) {
        io.RowReleasedFirst(tiling_);
        io.RowReadAs<ITileImageInfo>(image_);
        io.RowReleasedFirst(control_);
        io.RowReleasedFirst(layers_);
        io.Row(serviceType_);
        return io.hr();
    }

private:
    ComPtr<ITileCacheInfo> tiling_;
    ComPtr<ITileImageInfo2> image_;
    ComPtr<IUnknown> extra_;
    ComPtr<ICacheControlInfo> control_;
    ComPtr<ILayerCacheInfos> layers_;
    LONG serviceType_ = keloSingleFusedMapCache;
};

}  // namespace grivex
