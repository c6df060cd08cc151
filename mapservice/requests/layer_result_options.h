// LayerResultOptions: how the query and identify results of one layer come
// back (geometry and its options, field names or aliases, formatted values);
// a layer description holds one. StandaloneTableDescription: the request
// description of one standalone table of a map. Both persist through
// IPersistStream and are exchanged as XML.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/layer_description.h"
#include "mapservice/requests/map_table_description.h"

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

// Stored from the 10 documents on.
using StandaloneTableDescriptionVersionSupport =
    DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion10, false>;

class StandaloneTableDescription
    : public ComClass<StandaloneTableDescription, IStandaloneTableDescription, IDynamicMapTableDescription,
                      MapTableTimeImpl<StandaloneTableDescription>, IXMLSerialize,
                      PersistStreamImpl<StandaloneTableDescription>, StandaloneTableDescriptionVersionSupport,
                      XmlVersionSupportImpl<keloOndrelVersion10>> {
public:
    static constexpr const WCHAR* kClassName = u"StandaloneTableDescription";
    static constexpr const CLSID& kClsid = CLSID_StandaloneTableDescription;

    // The stream version written at each document version (before 10 the
    // class cannot be stored), and the newest version Load takes.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2, 5};
    static constexpr SHORT kNewestStreamVersion = 5;
    // An unreadable version word is refused like a newer one.
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit StandaloneTableDescription(IUnknown* outer) : ComClass(outer) {}

    // IStandaloneTableDescription (and IMapTableDescription)
    STDMETHOD(get_ID)(LONG* id) override;
    STDMETHOD(put_ID)(LONG id) override;
    STDMETHOD(get_DefinitionExpression)(BSTR* expression) override;
    STDMETHOD(put_DefinitionExpression)(BSTR expression) override;
    STDMETHOD(get_SourceID)(BSTR* sourceId) override;
    STDMETHOD(put_SourceID)(BSTR sourceId) override;

    // IDynamicMapTableDescription
    STDMETHOD(get_Source)(IMapServerSourceDescription** source) override;
    STDMETHOD(putref_Source)(IMapServerSourceDescription* source) override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

    MapTableTime& TimeBlock() { return time_; }

private:
    LONG id_ = -1;
    String definitionExpression_;
    String sourceId_;
    MapTableTime time_;
    ComPtr<IMapServerSourceDescription> source_;
};

}  // namespace grivex
