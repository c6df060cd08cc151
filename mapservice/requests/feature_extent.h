// FeatureExtent: the map area that shows a set of features of one layer.
// Bound to a request (IMapAreaImpl::Init), it reads the layer's features
// through the map server and computes, once, the union of their envelopes,
// widened where degenerate and expanded by a ratio; a single point at a
// default scale becomes the extent of that scale around it.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/map_areas.h"
#include "mapservice/requests/map_areas.h"
#include "platform/arrays.h"
#include "platform/data.h"

namespace grivex {

class FeatureExtent
    : public ComClass<FeatureExtent, IMapArea, IFeatureExtent, IMapAreaImpl, IXMLSerialize,
                      PersistStreamImpl<FeatureExtent>> {
public:
    static constexpr const WCHAR* kClassName = u"FeatureExtent";
    static constexpr const CLSID& kClsid = CLSID_FeatureExtent;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit FeatureExtent(IUnknown* outer) : ComClass(outer) {}

    // IMapArea
    STDMETHOD(get_Extent)(IEnvelope** extent) override;
    // IFeatureExtent
    STDMETHOD(get_MapName)(BSTR* name) override;
    STDMETHOD(put_MapName)(BSTR name) override;
    STDMETHOD(get_LayerID)(LONG* id) override;
    STDMETHOD(put_LayerID)(LONG id) override;
    STDMETHOD(get_FeatureIDs)(IFIDSet** ids) override;
    STDMETHOD(putref_FeatureIDs)(IFIDSet* ids) override;
    STDMETHOD(get_ExpandRatio)(double* ratio) override;
    STDMETHOD(put_ExpandRatio)(double ratio) override;
    STDMETHOD(get_DefaultScale)(double* scale) override;
    STDMETHOD(put_DefaultScale)(double scale) override;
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
    HRESULT SelectLayer(ComPtr<IFeatureClass>& featureClass, ComPtr<ISelectionSet>& selection);
    void UniteFeatures(IFeatureCursor* cursor);
    void AtDefaultScale();

    ComPtr<IUnknown> mapServer_;
    ComPtr<IMapDescription> mapDescription_;
    ComPtr<IImageDisplay> imageDisplay_;
    String mapName_;
    LONG layerID_ = 0;
    ComPtr<IFIDSet> featureIDs_;
    double expandRatio_ = 1.0;
    LazyExtent extent_;
    double defaultScale_ = 0.0;
};

}  // namespace grivex
