/*
 * Keeps the tiling scheme of a cache, converts its levels between scale and resolution, and
 * carries it, its levels and the extent of a cached dataset to and from XML. The DPI is held as a
 * double, while older streams and the "DPI" element take a whole number, which RoundedDpi
 * supplies. Convert depends on the spatial reference and the DPI, so both have to be set before it
 * is called. The Deserialize methods do not reset first: an absent element leaves its member as it
 * was.
 */
#include "mapservice/results/tile_cache.h"

#include <cmath>

#include "platform/sallowe.h"

namespace grivex {

namespace {

constexpr WCHAR kSpatialReference[] = u"SpatialReference";
constexpr WCHAR kTileOrigin[] = u"TileOrigin";
constexpr WCHAR kTileCols[] = u"TileCols";
constexpr WCHAR kTileRows[] = u"TileRows";
constexpr WCHAR kDPI[] = u"DPI";
constexpr WCHAR kPreciseDPI[] = u"PreciseDPI";
constexpr WCHAR kLODInfos[] = u"LODInfos";
constexpr WCHAR kPointType[] = u"Point";
constexpr WCHAR kLODInfosType[] = u"ArrayOfLODInfo";
constexpr WCHAR kLevelID[] = u"LevelID";
constexpr WCHAR kScale[] = u"Scale";
constexpr WCHAR kResolution[] = u"Resolution";

constexpr WCHAR kExtent[] = u"Extent";
// The nested envelope's type in the fixed namespace.
constexpr WCHAR kExtentType[] = u"Extent";

}  // namespace

// ---------------------------------------------------------------- TileCacheInfo
HRESULT TileCacheInfo::putref_TileOrigin(IPoint* origin) {
    if (!origin) return E_INVALIDARG;
    // The origin is our own copy; a point that cannot be copied leaves the
    // one held as it is.
    return CopyOf<IPoint>(origin, origin_);
}

HRESULT TileCacheInfo::put_DPI(LONG dpi) {
    if (dpi < 1) return E_INVALIDARG;
    dpi_ = double(dpi);
    return S_OK;
}

HRESULT TileCacheInfo::put_DPI(double dpi) {
    // Written as a negation so that NaN is refused too. Values between 0 and 1 pass here although
    // the LONG setter refuses anything below 1; 0.4, for example, is held as it is and rounds to
    // 0.
    if (!(dpi > 0.0)) return E_INVALIDARG;
    dpi_ = dpi;
    return S_OK;
}

LONG TileCacheInfo::RoundedDpi() const {
    // Half away from zero, saturated: a DPI beyond 32 bits has no integer
    // form, and converting it unchecked would be undefined.
    if (std::isnan(dpi_)) return 0;
    // 96.5 gives floor(97.0), so 97, and -96.5 gives ceil(-97.0), so -97; 95.4 gives floor(95.9),
    // so 95.
    const double rounded = dpi_ < 0 ? std::ceil(dpi_ - 0.5) : std::floor(dpi_ + 0.5);
    if (rounded >= 2147483647.0) return LONG(0x7FFFFFFF);
    if (rounded <= -2147483648.0) return LONG(-2147483647 - 1);
    return LONG(rounded);
}

HRESULT TileCacheInfo::Convert(bool toResolutions) {
    double factor = 0.0;
    // Anything but S_OK counts as not ready, other success codes included. This comes before the
    // test for levels, so a scheme without levels also answers E_PENDING while no factor can be
    // had.
    if (ScaleToMapConversion(reference_, dpi_, &factor) != S_OK) return E_PENDING;
    if (!levels_) return S_OK;
    LONG count = 0;
    HRESULT hr = levels_->get_Count(&count);
    if (FAILED(hr)) return hr;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<ILODInfo> level;
        hr = levels_->get_Element(i, &level);
        if (FAILED(hr)) return hr;
        // A gap in the list is passed over and does not stop the conversion.
        if (!level) continue;
        double value = 0.0;
        hr = toResolutions ? level->get_Scale(&value) : level->get_Resolution(&value);
        if (FAILED(hr)) return hr;
        // Also refuses NaN. Levels before this one have already been converted and stay so.
        if (!(value > 0.0)) return E_INVALIDARG;
        // The factor is map units per unit of scale. With 0.0002 a scale of 5000 becomes a
        // resolution of 1, and 1 / 0.0002 leads back to 5000.
        hr = toResolutions ? level->put_Resolution(value * factor) : level->put_Scale(value / factor);
        if (FAILED(hr)) return hr;
    }
    return S_OK;
}

HRESULT TileCacheInfo::PersistRows(StreamIO& io) {
    constexpr Rows kFrom92 = StreamFrom(2, keloOndrelVersion92);
    io.RowReleasedFirst(origin_);
    io.Row(cols_);
    io.Row(rows_);
    io.RowReleasedFirst(levels_);
    // A stream of version 1 or -1 ends here, leaving the reference and the
    // DPI as they were.
    io.RowReleasedFirst(reference_, kFrom92);
    // Version 3 stores the DPI as a double; before that it was a LONG, so the branch has to follow
    // the version of the stream to read the right number of bytes.
    if (io.version() >= 3) {
        io.Row(dpi_, kFrom92);
    } else {
        LONG whole = RoundedDpi();
        io.Row(whole, kFrom92);
        // Only a row that was really read may replace the DPI. Without the Active test, loading a
        // version 1 stream would turn a held 96.5 into its rounded 97.
        if (io.loading() && io.Active(kFrom92)) dpi_ = double(whole);
    }
    return io.hr();
}

HRESULT TileCacheInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Object(kSpatialReference, reference_);
    out.Object(kTileOrigin, origin_);
    out.Integer(kTileCols, cols_, Check::Unchecked);
    out.Integer(kTileRows, rows_, Check::Unchecked);
    // The rounded value serves readers that know only "DPI"; the next element keeps the fraction.
    out.Integer(kDPI, RoundedDpi(), Check::Unchecked);
    out.Double(kPreciseDPI, dpi_, Check::Unchecked);
    out.Object(kLODInfos, levels_);
    return out.hr();
}

HRESULT TileCacheInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Object(kSpatialReference, kSpatialReference, reference_);
    in.Object(kTileOrigin, kPointType, origin_);
    in.Integer(kTileCols, cols_);
    in.Integer(kTileRows, rows_);
    LONG whole = 0;
    // A document with only "DPI" sets the whole value, and one with neither element keeps the DPI
    // held before.
    if (in.Integer(kDPI, whole)) dpi_ = double(whole);
    // Read after "DPI": the precise value wins when both are present.
    in.Double(kPreciseDPI, dpi_);
    in.Object(kLODInfos, kLODInfosType, levels_);
    return in.hr();
}

// ---------------------------------------------------------------- LODInfo
HRESULT LODInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Integer(kLevelID, levelId_, Check::Unchecked);
    out.Double(kScale, scale_, Check::Unchecked);
    out.Double(kResolution, resolution_, Check::Unchecked);
    return out.hr();
}

HRESULT LODInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlIn in(data);
    in.Integer(kLevelID, levelId_);
    in.Double(kScale, scale_);
    in.Double(kResolution, resolution_);
    return in.hr();
}

// ---------------------------------------------------------------- CacheDatasetInfo
HRESULT CacheDatasetInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kXmlTypeName);
    // The element is written also without an extent, then as nil, unlike the objects of
    // TileCacheInfo.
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
