// Public interfaces of the library (see include/grivex/grivex.h): the
// tiling scheme of a map cache and its levels of detail, the tile image
// format, the storage and client caching of the cache, the layer caches,
// and the two containers that bring them together.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

struct ISpatialReference;
struct IPoint;
struct IEnvelope;
struct ILODInfos;
struct ILayerCacheInfos;

// One level of detail: its id (any value), scale and resolution (each above
// 0 when set through the interface: E_INVALIDARG otherwise, nothing stored).
KCOM_INTERFACE_IID(ILODInfo, "{757C37ED-EEC5-48A6-B48C-C8600CE8037E}");
struct ILODInfo : IUnknown {
    STDMETHOD(get_LevelID)(LONG* id) = 0;            // 3
    STDMETHOD(put_LevelID)(LONG id) = 0;             // 4
    STDMETHOD(get_Scale)(double* scale) = 0;         // 5
    STDMETHOD(put_Scale)(double scale) = 0;          // 6
    STDMETHOD(get_Resolution)(double* resolution) = 0;  // 7
    STDMETHOD(put_Resolution)(double resolution) = 0;   // 8
};

// The operations of the two views of a tiling scheme, one table shape: the
// DPI is a whole number in one (Dpi = LONG) and unrounded in the other.
template <class Dpi> struct TileCacheInfoOperations : IUnknown {
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;  // 3
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 4
    STDMETHOD(get_TileOrigin)(IPoint** origin) = 0;                      // 5
    STDMETHOD(putref_TileOrigin)(IPoint* origin) = 0;                    // 6
    STDMETHOD(get_TileCols)(LONG* cols) = 0;                             // 7
    STDMETHOD(put_TileCols)(LONG cols) = 0;                              // 8
    STDMETHOD(get_TileRows)(LONG* rows) = 0;                             // 9
    STDMETHOD(put_TileRows)(LONG rows) = 0;                              // 10
    STDMETHOD(get_DPI)(Dpi* dpi) = 0;                                    // 11
    STDMETHOD(put_DPI)(Dpi dpi) = 0;                                     // 12
    STDMETHOD(get_LODInfos)(ILODInfos** levels) = 0;                     // 13
    STDMETHOD(putref_LODInfos)(ILODInfos* levels) = 0;                   // 14
    STDMETHOD(SetResolutionsFromScales)() = 0;                           // 15
    STDMETHOD(SetScalesFromResolutions)() = 0;                           // 16
};

// The tiling scheme of a map cache. The spatial reference and the levels
// are held by reference; the tile origin is the object's own copy (a clone
// of the point given; null: E_INVALIDARG). The two conversions fill each
// level's resolution from its scale, or its scale from its resolution, with
// the factor of the map library's ScaleToMapConversion for the reference at
// the DPI (E_PENDING when there is none). This view's DPI is rounded half
// away from zero (saturated to 32 bits, NaN: 0); put_DPI refuses a value
// below 1 (E_INVALIDARG).
KCOM_INTERFACE_IID(ITileCacheInfo, "{F92F8C28-7EFA-4DA3-A126-5F2D2F117280}");
struct ITileCacheInfo : TileCacheInfoOperations<LONG> {};
// The same operations on the same fields, with the DPI unrounded; put_DPI
// refuses a value not above 0 (NaN too).
KCOM_INTERFACE_IID(ITileCacheInfoEx, "{D0FAC2F1-1E2F-4062-9476-6865A5157DB9}");
struct ITileCacheInfoEx : TileCacheInfoOperations<double> {};

// The image format of the tiles. Setting the format sets the compression
// quality too: 75 for "JPEG" (in any letter case), else 0.
KCOM_INTERFACE_IID(ITileImageInfo, "{035F6865-018A-4E22-BCA7-E842DC37667D}");
struct ITileImageInfo : IUnknown {
    STDMETHOD(get_CacheTileFormat)(BSTR* format) = 0;     // 3: a new copy
    STDMETHOD(put_CacheTileFormat)(BSTR format) = 0;      // 4
    STDMETHOD(get_CompressionQuality)(LONG* quality) = 0;  // 5
    STDMETHOD(put_CompressionQuality)(LONG quality) = 0;   // 6
};
KCOM_INTERFACE_IID(ITileImageInfo2, "{5C65903B-9BAD-4D7F-BDA0-105BB2376105}");
struct ITileImageInfo2 : ITileImageInfo {
    using KcomBase = ITileImageInfo;
    STDMETHOD(get_Antialiasing)(VARIANT_BOOL* antialiasing) = 0;  // 7
    STDMETHOD(put_Antialiasing)(VARIANT_BOOL antialiasing) = 0;   // 8
};

// Where the cache files lie: 1 exploded (one file per tile), any other
// value compact (packets of PacketSize tiles).
KCOM_INTERFACE_IID(ICacheStorageInfo, "{EB364386-BE9E-4FF0-B4EB-1033467A5287}");
struct ICacheStorageInfo : IUnknown {
    STDMETHOD(get_StorageFormat)(LONG* format) = 0;  // 3
    STDMETHOD(put_StorageFormat)(LONG format) = 0;   // 4
    STDMETHOD(get_PacketSize)(LONG* size) = 0;       // 5
    STDMETHOD(put_PacketSize)(LONG size) = 0;        // 6
};

KCOM_INTERFACE_IID(ICacheControlInfo, "{095F6F1B-178F-49AE-9B05-DE919B2C7E59}");
struct ICacheControlInfo : IUnknown {
    STDMETHOD(get_ClientCachingAllowed)(VARIANT_BOOL* allowed) = 0;  // 3
    STDMETHOD(put_ClientCachingAllowed)(VARIANT_BOOL allowed) = 0;   // 4
};

KCOM_INTERFACE_IID(ILayerCacheInfo, "{2B26EB3E-0422-43DF-8CE9-CD90317C2605}");
struct ILayerCacheInfo : IUnknown {
    STDMETHOD(get_LayerID)(LONG* id) = 0;              // 3
    STDMETHOD(put_LayerID)(LONG id) = 0;               // 4
    STDMETHOD(get_HasCache)(VARIANT_BOOL* has) = 0;    // 5
    STDMETHOD(put_HasCache)(VARIANT_BOOL has) = 0;     // 6
};

// The cache of a service: tiling scheme, tile image and storage. Objects are
// held by reference and handed out themselves (null allowed). The older
// identifier ICacheInfo {A8ED7FA5-...} is answered with this table.
KCOM_DEFINE_GUID(IID_ICacheInfo, "{A8ED7FA5-572B-4668-A6CC-F3EC9E6E06A8}");
KCOM_INTERFACE_IID(ICacheInfo2, "{E8C16C27-CDC1-4954-8461-495CC1F0936B}");
struct ICacheInfo2 : IUnknown {
    STDMETHOD(get_TileCacheInfo)(ITileCacheInfo** info) = 0;            // 3
    STDMETHOD(putref_TileCacheInfo)(ITileCacheInfo* info) = 0;          // 4
    STDMETHOD(get_TileImageInfo)(ITileImageInfo2** info) = 0;           // 5
    STDMETHOD(putref_TileImageInfo)(ITileImageInfo2* info) = 0;         // 6
    STDMETHOD(get_CacheStorageInfo)(ICacheStorageInfo** info) = 0;      // 7
    STDMETHOD(putref_CacheStorageInfo)(ICacheStorageInfo* info) = 0;    // 8
};

// The description of a service's cache as its clients see it. ServiceType:
// 0 one fused map cache, 1 a cache per layer. The extra object is kept and
// handed out but never stored. The older identifier ICacheDescriptionInfo
// {55B6BB3A-...} is answered with this table.
KCOM_DEFINE_GUID(IID_ICacheDescriptionInfo, "{55B6BB3A-D9FC-4D43-A1C7-826A77A6F6F4}");
KCOM_INTERFACE_IID(ICacheDescriptionInfo2, "{29E8A1DD-6B00-43DB-AFCC-62DCE8B64091}");
struct ICacheDescriptionInfo2 : IUnknown {
    STDMETHOD(get_TileCacheInfo)(ITileCacheInfo** info) = 0;             // 3
    STDMETHOD(putref_TileCacheInfo)(ITileCacheInfo* info) = 0;           // 4
    STDMETHOD(get_TileImageInfo)(ITileImageInfo2** info) = 0;            // 5
    STDMETHOD(putref_TileImageInfo)(ITileImageInfo2* info) = 0;          // 6
    STDMETHOD(get_CacheControlInfo)(ICacheControlInfo** info) = 0;       // 7
    STDMETHOD(putref_CacheControlInfo)(ICacheControlInfo* info) = 0;     // 8
    STDMETHOD(get_LayerCacheInfos)(ILayerCacheInfos** infos) = 0;        // 9
    STDMETHOD(putref_LayerCacheInfos)(ILayerCacheInfos* infos) = 0;      // 10
    STDMETHOD(get_ServiceType)(LONG* type) = 0;                          // 11
    STDMETHOD(put_ServiceType)(LONG type) = 0;                           // 12
    STDMETHOD(get_ExtraObject)(IUnknown** object) = 0;                   // 13
    STDMETHOD(putref_ExtraObject)(IUnknown* object) = 0;                 // 14
};

// The dataset of a tile cache, described by its extent (held by reference,
// handed out itself; null allowed).
KCOM_INTERFACE_IID(ICacheDatasetInfo, "{6D3DB88A-6D14-458A-A7CB-045ABBED6D6D}");
struct ICacheDatasetInfo : IUnknown {
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;    // 3
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;  // 4
};
