// The identify result: one hit of a map service's identify operation, with
// its layer, display name, attribute values, shape, related records, HTML
// pop-up and feature id. The map service hands it the identified object,
// from which it derives the name, values and shape at once; the related
// records are built when first needed. It persists to a versioned stream
// and serializes to XML in the document's namespace.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/identify.h"
#include "platform/carto.h"
#include "platform/geometry.h"
#include "platform/objects.h"

namespace grivex {

class MapServerIdentifyResult
    : public ComClass<MapServerIdentifyResult, IMapServerIdentifyResult, IMapServerIdentifyResult2,
                      IMapServerIdentifyResultImpl, IXMLSerialize, PersistStreamImpl<MapServerIdentifyResult>,
                      XmlVersionSupportImpl<keloOndrelVersion90>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion90, false>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerIdentifyResult";
    static constexpr const CLSID& kClsid = CLSID_MapServerIdentifyResult;
    static constexpr SHORT kSaveVersions[] = {-1, 1, 1, 1, 3, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    // Load starts from no feature id, also when it refuses the version word.
    static constexpr bool kResetBeforeVersion = true;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;
    static constexpr HRESULT kVersionWriteFailure = E_FAIL;

    explicit MapServerIdentifyResult(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_LayerID)(LONG* id) override;
    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_Properties)(IPropertySet** properties) override;
    STDMETHOD(get_Shape)(IGeometry** shape) override;
    STDMETHOD(get_Relationships)(IMapServerRelationships** relationships) override;
    STDMETHOD(get_HTMLPopup)(BSTR* popup) override;
    STDMETHOD(get_FeatureID)(LONG* id) override;

    STDMETHOD(putref_ServerContext)(IUnknown* context) override;
    STDMETHOD(put_MapName)(BSTR name) override;
    STDMETHOD(put_LayerID)(LONG id) override;
    STDMETHOD(putref_IdentifiedObject)(IIdentifiedObject* object) override;
    STDMETHOD(putref_Shape)(IGeometry* shape) override;
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) override;
    STDMETHOD(putref_Properties)(IPropertySet* properties) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(putref_Relationships)(IMapServerRelationships* relationships) override;
    STDMETHOD(put_HTMLPopup)(BSTR popup) override;
    STDMETHOD(put_FeatureID)(LONG id) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad() { featureId_ = -1; }
    HRESULT PersistRows(StreamIO& io);

private:
    // Builds the relationships when they are pending and relates are not
    // disabled; a build that cannot find the hit's row or class leaves them
    // pending.
    void EnsureRelationships();
    // Name, Properties and Shape from the identified object.
    void DeriveHit();

    LONG layerId_ = -1;
    BString mapName_;
    String name_;
    ComPtr<IPropertySet> properties_;
    ComPtr<IGeometry> shape_;
    ComPtr<IMapServerRelationships> relationships_;
    bool relationshipsPending_ = true;
    String htmlPopup_;
    LONG featureId_ = -1;
    ComPtr<IUnknown> serverContext_;
    ComPtr<IIdentifiedObject> identifiedObject_;
    ComPtr<ILayerResultOptions> options_;
    bool relatesDisabled_ = false;
};

}  // namespace grivex
