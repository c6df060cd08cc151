// Map areas: which part of the map a request draws. MapExtent holds a given
// envelope; MapServerBookmark a named extent taken from a bookmark of the
// map document; CenterAndScale and CenterAndSize compute their extent, once,
// from a centre and a scale or a size.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/map_areas.h"
#include "platform/carto.h"
#include "platform/display.h"
#include "platform/geometry.h"

namespace grivex {

// The extent of a computing map area (CenterAndScale, CenterAndSize,
// FeatureExtent): computed on the first request and then held and handed
// out itself, whatever the area's setters change, until the area is read or
// bound again (Invalidate). A computation that fails makes get_Extent answer
// E_FAIL and leaves the flag clear, so that a later request tries again.
class LazyExtent {
public:
    template <class Compute>
    HRESULT Get(IEnvelope** out, Compute&& compute) {
        if (!out) return E_POINTER;
        *out = nullptr;
        if (!valid_) {
            HRESULT hr = E_FAIL;
            try {
                hr = compute();
            } catch (...) {
                // Whatever an object of the object model throws ends here.
                hr = E_FAIL;
            }
            if (FAILED(hr)) return E_FAIL;
            valid_ = true;
        }
        return envelope_.CopyTo(out);
    }
    void Invalidate() { valid_ = false; }
    void Validate() { valid_ = true; }
    bool valid() const { return valid_; }
    // The held extent (none: null), as the rows and elements read and write it.
    ComPtr<IEnvelope>& envelope() { return envelope_; }

private:
    ComPtr<IEnvelope> envelope_;
    bool valid_ = false;
};

// The centre of an envelope (its area interface's centroid); null when it
// has none.
ComPtr<IPoint> CenterOf(IEnvelope* envelope);

class CenterAndScale
    : public ComClass<CenterAndScale, IMapArea, ICenterAndScale, IMapAreaImpl, IXMLSerialize,
                      PersistStreamImpl<CenterAndScale>> {
public:
    static constexpr const WCHAR* kClassName = u"CenterAndScale";
    static constexpr const CLSID& kClsid = CLSID_CenterAndScale;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit CenterAndScale(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // ICenterAndScale
    STDMETHOD(get_Center)(IPoint** center) override;
    STDMETHOD(putref_Center)(IPoint* center) override;
    STDMETHOD(get_Scale)(double* scale) override;
    STDMETHOD(put_Scale)(double scale) override;
    // IMapAreaImpl
    STDMETHOD(Init)(IUnknown* mapServer, IMapDescription* description, IImageDisplay* display) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    HRESULT ComputeExtent();
    HRESULT ExtentInMapView(IMapView* view);

    LazyExtent extent_;
    ComPtr<IPoint> center_;
    double scale_ = 0.0;
    RECT deviceRect_{};  // pixels; Init sets right and bottom
    double dpi_ = 0.0;
    ComPtr<IEnvelope> fullExtent_;
    double rotation_ = 0.0;
    keloUnits units_ = keloUnknownUnits;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IUnknown> map_;  // the service's map object, when it offers one
};

class CenterAndSize
    : public ComClass<CenterAndSize, IMapArea, ICenterAndSize, IXMLSerialize, PersistStreamImpl<CenterAndSize>> {
public:
    static constexpr const WCHAR* kClassName = u"CenterAndSize";
    static constexpr const CLSID& kClsid = CLSID_CenterAndSize;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit CenterAndSize(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // ICenterAndSize
    STDMETHOD(get_Center)(IPoint** center) override;
    STDMETHOD(putref_Center)(IPoint* center) override;
    STDMETHOD(get_Height)(double* height) override;
    STDMETHOD(put_Height)(double height) override;
    STDMETHOD(get_Width)(double* width) override;
    STDMETHOD(put_Width)(double width) override;
    STDMETHOD(get_Units)(keloUnits* units) override;
    STDMETHOD(put_Units)(keloUnits units) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    HRESULT ComputeExtent();

    LazyExtent extent_;
    ComPtr<IPoint> center_;
    double height_ = 0.0;
    double width_ = 0.0;
    keloUnits units_ = keloUnknownUnits;
};

class MapExtent : public ComClass<MapExtent, IMapArea, IMapExtent, IXMLSerialize, PersistStreamImpl<MapExtent>> {
public:
    static constexpr const WCHAR* kClassName = u"MapExtent";
    static constexpr const CLSID& kClsid = CLSID_MapExtent;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapExtent(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // IMapExtent
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad() { extent_.Reset(); }
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IEnvelope> extent_;  // always a private copy
};

class MapServerBookmark
    : public ComClass<MapServerBookmark, IMapArea, IMapServerBookmark, IMapServerBookmarkImpl, IXMLSerialize,
                      PersistStreamImpl<MapServerBookmark>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerBookmark";
    static constexpr const CLSID& kClsid = CLSID_MapServerBookmark;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit MapServerBookmark(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // IMapServerBookmark
    STDMETHOD(get_Name)(BSTR* name) override;
    // IMapServerBookmarkImpl
    STDMETHOD(putref_SpatialBookmark)(ISpatialBookmark* bookmark) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(putref_Extent)(IEnvelope* extent) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    HRESULT ExtentOfFeature(IFeatureBookmark* bookmark);

    ComPtr<ISpatialBookmark> spatialBookmark_;
    ComPtr<IEnvelope> extent_;
    String name_;
};

}  // namespace grivex
