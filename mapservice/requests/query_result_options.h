// QueryResultOptions: in which form a query returns its result (a format,
// the format's properties and a geographic transformation). It keeps a dirty
// flag that no setter raises; only Load (and Save) touch it.
// RelateDescription: which records related to features through one
// relationship a request wants, and how (fields, definition expression,
// geometry and its options, output spatial and time references, result
// format). Only the geometry result options mark it dirty.
#pragma once

#include "framework/placeholder_class.h"
#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/query_options.h"
#include "platform/objects.h"

namespace grivex {

class QueryResultOptions
    : public ComClass<QueryResultOptions, IQueryResultOptions, IXMLSerialize, PersistStreamImpl<QueryResultOptions>,
                      XmlVersionSupportImpl<keloOndrelVersion93>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion93, false>> {
public:
    static constexpr const WCHAR* kClassName = u"QueryResultOptions";
    static constexpr const CLSID& kClsid = CLSID_QueryResultOptions;
    // Every document version takes the one layout.
    static constexpr SHORT kSaveVersions[] = {2};
    static constexpr SHORT kNewestStreamVersion = 2;

    explicit QueryResultOptions(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Format)(keloQueryResultFormat* format) override { return GetValue(format_, format); }
    STDMETHOD(put_Format)(keloQueryResultFormat format) override { return PutValue(format_, format); }
    STDMETHOD(get_FormatProperties)(IPropertySet** properties) override { return GetRef(properties_, properties); }
    STDMETHOD(putref_FormatProperties)(IPropertySet* properties) override { return PutValue(properties_, properties); }
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) override {
        return GetRef(geoTransformation_, transformation);
    }
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) override {
        return PutValue(geoTransformation_, transformation);
    }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    // Load starts from what the object holds: a version-1 stream keeps the
    // transformation.
    void ResetForLoad() {}
    HRESULT PersistRows(StreamIO& io);

private:
    keloQueryResultFormat format_ = keloQueryResultRecordSetAsObject;
    ComPtr<IPropertySet> properties_;
    ComPtr<IGeoTransformation> geoTransformation_;
};

GRIVEX_PLACEHOLDER_CLASS(RelateDescription);

}  // namespace grivex
