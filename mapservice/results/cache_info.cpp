// The cache information classes: tile image, storage, client caching,
// layer caches, and the cache information and description that hold them
// (see mapservice/results/tile_cache.h).
#include "framework/converters.h"
#include "mapservice/results/tile_cache.h"

namespace grivex {

namespace {

constexpr WCHAR kCacheTileFormat[] = u"CacheTileFormat";
constexpr WCHAR kCompressionQuality[] = u"CompressionQuality";
constexpr WCHAR kAntialiasing[] = u"Antialiasing";
constexpr WCHAR kStorageFormat[] = u"StorageFormat";
constexpr WCHAR kPacketSize[] = u"PacketSize";
constexpr WCHAR kClientCachingAllowed[] = u"ClientCachingAllowed";
constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kHasCache[] = u"HasCache";
constexpr WCHAR kTileCacheInfo[] = u"TileCacheInfo";
constexpr WCHAR kTileImageInfo[] = u"TileImageInfo";
constexpr WCHAR kCacheStorageInfo[] = u"CacheStorageInfo";
constexpr WCHAR kCacheControlInfo[] = u"CacheControlInfo";
constexpr WCHAR kLayerCacheInfos[] = u"LayerCacheInfos";
// The one object element here whose type name differs from its element name; the others pass the
// same text for both.
constexpr WCHAR kLayerCacheInfosType[] = u"ArrayOfLayerCacheInfo";
constexpr WCHAR kServiceType[] = u"ServiceType";

// The storage format in streams and in XML: 1 exploded, anything else
// compact; words are compared without regard to case, and a word that is
// not the exploded one means compact.
constexpr WCHAR kTilesWord[] = u"Tiles";
constexpr WCHAR kPacketsWord[] = u"Packets";
// These two words are for XML, Tiles and Packets for streams. Each reader hands StorageFormatOf
// its own exploded word, so the XML word in a stream would read as compact.
constexpr WCHAR kExplodedWord[] = u"keloMapCacheStorageModeExploded";
constexpr WCHAR kCompactWord[] = u"keloMapCacheStorageModeCompact";
constexpr LONG kExploded = 1;

LONG StorageFormatOf(const String& word, const WCHAR* explodedWord) {
    // Compact is stored as 0: "tiles" gives 1 against Tiles, while an empty or misspelt word gives
    // 0 and no error.
    return word.CompareNoCase(explodedWord) == 0 ? kExploded : 0;
}

}  // namespace

// ---------------------------------------------------------------- TileImageInfo
HRESULT TileImageInfo::put_CacheTileFormat(BSTR format) {
    PutText(format_, format);
    // Setting the format also resets the quality: "jpeg" in any case gives 75, "PNG" and even
    // "JPG" give 0. A quality set earlier is lost, so the format has to be set first.
    quality_ = format_.CompareNoCase(u"JPEG") == 0 ? 75 : 0;
    return S_OK;
}

HRESULT TileImageInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Text(kCacheTileFormat, format_, Check::Unchecked);
    out.Integer(kCompressionQuality, quality_, Check::Unchecked);
    // The 9.2 documents have no antialiasing.
    if (!out.CutAt(c_xml_ns_kelo_92)) out.Boolean(kAntialiasing, antialiasing_ != VARIANT_FALSE, Check::Unchecked);
    return out.hr();
}

// The fields are filled directly, not through put_CacheTileFormat, so a quality read from the
// document stands instead of the 75 or 0 the setter would choose.
HRESULT TileImageInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Text(kCacheTileFormat, format_);
    in.Integer(kCompressionQuality, quality_);
    in.Boolean(kAntialiasing, antialiasing_);
    return in.hr();
}

// ---------------------------------------------------------------- CacheStorageInfo
HRESULT CacheStorageInfo::PersistRows(StreamIO& io) {
    // One body serves both directions. While loading, this word is only a start value for the row
    // to replace.
    String word(format_ == kExploded ? kTilesWord : kPacketsWord);
    io.Row(word);
    // format_ changes only after a good read. Saving brings the value down to two cases: a format_
    // of 2 is written as Packets and comes back as 0.
    if (io.loading() && io.ok()) format_ = StorageFormatOf(word, kTilesWord);
    io.Row(packetSize_);
    return io.hr();
}

HRESULT CacheStorageInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Text(kStorageFormat, format_ == kExploded ? kExplodedWord : kCompactWord);
    out.Integer(kPacketSize, packetSize_);
    return out.hr();
}

HRESULT CacheStorageInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    String word;
    // When Text reports no word, format_ keeps its value; an unknown word, by contrast, sets it to
    // compact.
    if (in.Text(kStorageFormat, word)) format_ = StorageFormatOf(word, kExplodedWord);
    in.Integer(kPacketSize, packetSize_);
    return in.hr();
}

// ---------------------------------------------------------------- CacheControlInfo
HRESULT CacheControlInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    // VARIANT_TRUE is -1; comparing with VARIANT_FALSE turns any other value into a plain true.
    out.Boolean(kClientCachingAllowed, allowed_ != VARIANT_FALSE, Check::Unchecked);
    return out.hr();
}

HRESULT CacheControlInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Boolean(kClientCachingAllowed, allowed_);
    return in.hr();
}

// ---------------------------------------------------------------- LayerCacheInfo
HRESULT LayerCacheInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Integer(kLayerID, layerId_, Check::Unchecked);
    out.Boolean(kHasCache, hasCache_ != VARIANT_FALSE, Check::Unchecked);
    return out.hr();
}

HRESULT LayerCacheInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Integer(kLayerID, layerId_);
    in.Boolean(kHasCache, hasCache_);
    return in.hr();
}

// ---------------------------------------------------------------- CacheInfo
CacheInfo::CacheInfo(IUnknown* outer) : CacheValue(outer) {
    // A class that cannot be made leaves its slot empty; the rest works.
    CreateObject(CLSID_TileImageInfo, image_);
    // Only image and storage are made here; tiling_ is not, and Deserialize is one place that
    // fills it.
    CreateObject(CLSID_CacheStorageInfo, storage_);
}

HRESULT CacheInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Object(kTileCacheInfo, tiling_);
    out.Object(kTileImageInfo, image_);
    out.Object(kCacheStorageInfo, storage_);
    return out.hr();
}

HRESULT CacheInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    // A new member needs an entry in both Serialize and Deserialize; one missing here would be
    // written but lost on reading.
    in.Object(kTileCacheInfo, kTileCacheInfo, tiling_);
    in.ObjectOf(kTileImageInfo, kTileImageInfo, image_);
    in.Object(kCacheStorageInfo, kCacheStorageInfo, storage_);
    return in.hr();
}

// ---------------------------------------------------------------- CacheDescriptionInfo
HRESULT CacheDescriptionInfo::Serialize(IXMLSerializeData* data) {
    // The service type's word is held by a temporary that lasts until the end of its Text call; a
    // pointer from get() kept beyond that would dangle.
    if (!data) return E_POINTER;
    // Always the suite's fixed type namespace, whatever the document's.
    XmlOut out(data, kClassName, c_xml_ns_kelo);
    out.Object(kTileCacheInfo, tiling_);
    out.Object(kTileImageInfo, image_);
    out.Object(kLayerCacheInfos, layers_);
    out.Object(kCacheControlInfo, control_);
    // A type without a word is written as the empty word.
    out.Text(kServiceType, ConvertCacheServiceTypeToXMLString(serviceType_).get(), Check::Unchecked);
    return out.hr();
}

HRESULT CacheDescriptionInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Object(kTileCacheInfo, kTileCacheInfo, tiling_);
    in.ObjectOf(kTileImageInfo, kTileImageInfo, image_);
    in.Object(kLayerCacheInfos, kLayerCacheInfosType, layers_);
    in.Object(kCacheControlInfo, kCacheControlInfo, control_);
    // This converter is the counterpart of the one Serialize uses, so a new service type needs its
    // word in both, or it will not survive being written and read back.
    in.Word(kServiceType, serviceType_, [](BSTR word) { return ConvertXMLStringToCacheServiceType(word); });
    return in.hr();
}

}  // namespace grivex
