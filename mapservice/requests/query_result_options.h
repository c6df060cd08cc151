// QueryResultOptions: in which form a query returns its result (a format,
// the format's properties and a geographic transformation). It keeps a dirty
// flag that no setter raises; only Load (and Save) touch it.
// RelateDescription: which records related to features through one
// relationship a request wants, and how (fields, definition expression,
// geometry and its options, output spatial and time references, result
// format). Only the geometry result options mark it dirty.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/query_options.h"
#include "platform/geometry.h"
#include "platform/objects.h"
#include "platform/result_options.h"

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

class RelateDescription
    : public ComClass<RelateDescription, IRelateDescription, PersistStreamImpl<RelateDescription>, IXMLSerialize,
                      DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion10, false>,
                      XmlVersionSupportImpl<keloOndrelVersion10>> {
public:
    static constexpr const WCHAR* kClassName = u"RelateDescription";
    static constexpr const CLSID& kClsid = CLSID_RelateDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 3};
    static constexpr SHORT kNewestStreamVersion = 3;
    // The identifier, field list and format start anew even when the
    // version word is refused.
    static constexpr bool kResetBeforeVersion = true;

    explicit RelateDescription(IUnknown* outer) : ComClass(outer) {}

    // IRelateDescription: no setter but that of the geometry result options
    // marks the description dirty.
    STDMETHOD(get_RelationshipID)(LONG* id) override { return GetValue(relationshipId_, id); }
    STDMETHOD(put_RelationshipID)(LONG id) override { return PutValue(relationshipId_, id); }
    STDMETHOD(get_RelatedTableDefinitionExpression)(BSTR* expression) override {
        return GetText(definitionExpression_, expression);
    }
    STDMETHOD(put_RelatedTableDefinitionExpression)(BSTR expression) override {
        return PutValue(definitionExpression_, expression);
    }
    STDMETHOD(get_RelatedTableFields)(BSTR* fields) override { return GetText(fields_, fields); }
    STDMETHOD(put_RelatedTableFields)(BSTR fields) override { return PutValue(fields_, fields); }
    STDMETHOD(putref_OutputSpatialReference)(ISpatialReference* reference) override {
        return PutValue(outputSpatialReference_, reference);
    }
    STDMETHOD(get_OutputSpatialReference)(ISpatialReference** reference) override {
        return GetRef(outputSpatialReference_, reference);
    }
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) override {
        return GetRef(geoTransformation_, transformation);
    }
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) override {
        return PutValue(geoTransformation_, transformation);
    }
    STDMETHOD(get_ResultFormat)(keloRelateResultFormat* format) override { return GetValue(format_, format); }
    STDMETHOD(put_ResultFormat)(keloRelateResultFormat format) override { return PutValue(format_, format); }
    STDMETHOD(put_IncludeGeometry)(VARIANT_BOOL include) override { return PutValue(includeGeometry_, include); }
    STDMETHOD(get_IncludeGeometry)(VARIANT_BOOL* include) override { return GetValue(includeGeometry_, include); }
    STDMETHOD(putref_GeometryResultOptions)(IGeometryResultOptions* options) override {
        if (!options) return E_POINTER;
        return PutDirty(geometryResultOptions_, options);
    }
    STDMETHOD(get_GeometryResultOptions)(IGeometryResultOptions** options) override {
        return GetRef(geometryResultOptions_, options);
    }
    STDMETHOD(putref_OutputTimeReference)(ITimeReference* reference) override {
        return PutValue(outputTimeReference_, reference);
    }
    STDMETHOD(get_OutputTimeReference)(ITimeReference** reference) override {
        return GetRef(outputTimeReference_, reference);
    }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG relationshipId_ = -1;
    String definitionExpression_;
    String fields_;
    VARIANT_BOOL includeGeometry_ = VARIANT_TRUE;
    keloRelateResultFormat format_ = keloRelateResultRelatedRecordSetAsObject;
    ComPtr<IGeometryResultOptions> geometryResultOptions_;
    ComPtr<ISpatialReference> outputSpatialReference_;
    ComPtr<IGeoTransformation> geoTransformation_;
    ComPtr<ITimeReference> outputTimeReference_;
};

}  // namespace grivex
