// LayerResultOptions: how the query and identify results of one layer come
// back (geometry and its options, field names or aliases, formatted values);
// a layer description holds one. StandaloneTableDescription: the request
// description of one standalone table of a map. Both persist through
// IPersistStream and are exchanged as XML.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/layer_description.h"

namespace grivex {

// Stored from the 9.3 documents on; converting writes nothing, also for a
// null out-pointer.
using LayerResultOptionsVersionSupport =
    DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion93, false, true>;

class LayerResultOptions
    : public ComClass<LayerResultOptions, ILayerResultOptions, IXMLSerialize, PersistStreamImpl<LayerResultOptions>,
                      LayerResultOptionsVersionSupport, XmlVersionSupportImpl<keloOndrelVersion93>> {
public:
    static constexpr const WCHAR* kClassName = u"LayerResultOptions";
    static constexpr const CLSID& kClsid = CLSID_LayerResultOptions;

    // One stream version at every document version.
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit LayerResultOptions(IUnknown* outer) : ComClass(outer) {}

    // ILayerResultOptions
    STDMETHOD(put_IncludeGeometry)(VARIANT_BOOL include) override;
    STDMETHOD(get_IncludeGeometry)(VARIANT_BOOL* include) override;
    STDMETHOD(putref_GeometryResultOptions)(IGeometryResultOptions* options) override;
    STDMETHOD(get_GeometryResultOptions)(IGeometryResultOptions** options) override;
    STDMETHOD(put_ReturnFieldNamesInResults)(VARIANT_BOOL fieldNames) override;
    STDMETHOD(get_ReturnFieldNamesInResults)(VARIANT_BOOL* fieldNames) override;
    STDMETHOD(put_FormatValuesInResults)(VARIANT_BOOL format) override;
    STDMETHOD(get_FormatValuesInResults)(VARIANT_BOOL* format) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    VARIANT_BOOL includeGeometry_ = VARIANT_TRUE;
    ComPtr<IGeometryResultOptions> geometryResultOptions_;
    VARIANT_BOOL returnFieldNames_ = VARIANT_FALSE;
    VARIANT_BOOL formatValues_ = VARIANT_TRUE;
};

GRIVEX_PLACEHOLDER_CLASS(StandaloneTableDescription);

}  // namespace grivex
