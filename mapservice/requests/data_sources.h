// The data-source descriptions: where a dynamic layer or table of a request
// takes its data (a workspace table, raster or SQL query, a map table, or a
// join of two sources). Each is a value object of the 10.1 documents on,
// answering IMapServerSourceDescription so that a holder can take any of
// them; the join holds two of them. Every setter marks the object dirty;
// behind the version word -1 (the documents before 10.1) Load reads the
// oldest layout and Save writes exactly that.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/data_sources.h"
#include "platform/geometry.h"

namespace grivex {

// The geometry-type words of the query-table source. The forward converter
// gives the empty string for a value without a word; the reverse one takes
// over the word, compares it exactly (case included) and answers the value,
// 0 for a null word, or E_FAIL in place of a value.
BString GeometryTypeToXMLString(LONG value);
LONG XMLStringToGeometryType(BString word);

// Stored from the 10.1 documents on; nothing to convert, and a null out of
// ConvertToSupportedObject is no error.
using SourceVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion101, false, true>;
using SourceXmlVersionSupport = XmlVersionSupportImpl<keloOndrelVersion101>;

// The interfaces after a class's own, the same for every source.
template <class Derived, class... Own>
using SourceDescription = ComClass<Derived, Own..., IMapServerSourceDescription, IXMLSerialize, PersistStreamImpl<Derived>,
                                   SourceXmlVersionSupport, SourceVersionSupport>;

class JoinTableSourceDescription
    : public SourceDescription<JoinTableSourceDescription, IJoinTableSourceDescription> {
public:
    static constexpr const WCHAR* kClassName = u"JoinTableSourceDescription";
    static constexpr const CLSID& kClsid = CLSID_JoinTableSourceDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit JoinTableSourceDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_LeftSourceDescription)(IMapServerSourceDescription** source) override { return GetRef(left_, source); }
    STDMETHOD(putref_LeftSourceDescription)(IMapServerSourceDescription* source) override {
        return PutDirty(left_, source);
    }
    STDMETHOD(get_RightSourceDescription)(IMapServerSourceDescription** source) override {
        return GetRef(right_, source);
    }
    STDMETHOD(putref_RightSourceDescription)(IMapServerSourceDescription* source) override {
        return PutDirty(right_, source);
    }
    STDMETHOD(get_LeftTableKey)(BSTR* key) override { return GetText(leftKey_, key); }
    STDMETHOD(put_LeftTableKey)(BSTR key) override { return PutDirty(leftKey_, key); }
    STDMETHOD(get_RightTableKey)(BSTR* key) override { return GetText(rightKey_, key); }
    STDMETHOD(put_RightTableKey)(BSTR key) override { return PutDirty(rightKey_, key); }
    STDMETHOD(get_JoinType)(keloJoinType* type) override { return GetValue(joinType_, type); }
    STDMETHOD(put_JoinType)(keloJoinType type) override { return PutDirty(joinType_, type); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IMapServerSourceDescription> left_;
    ComPtr<IMapServerSourceDescription> right_;
    String leftKey_;
    String rightKey_;
    keloJoinType joinType_ = keloLeftOuterJoin;
};

class MapTableSourceDescription : public SourceDescription<MapTableSourceDescription, IMapTableSourceDescription> {
public:
    static constexpr const WCHAR* kClassName = u"MapTableSourceDescription";
    static constexpr const CLSID& kClsid = CLSID_MapTableSourceDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit MapTableSourceDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_MapTableID)(LONG* id) override { return GetValue(mapTableId_, id); }
    STDMETHOD(put_MapTableID)(LONG id) override { return PutDirty(mapTableId_, id); }
    STDMETHOD(get_VersionName)(BSTR* name) override { return GetText(versionName_, name); }
    STDMETHOD(put_VersionName)(BSTR name) override { return PutDirty(versionName_, name); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    LONG mapTableId_ = -1;
    String versionName_;
};

// The workspace of the query-table, raster and table sources.
template <class Derived>
class WorkspaceSource : public IDataSourceDescription {
public:
    using KcomInterface = IDataSourceDescription;
    STDMETHOD(get_WorkspaceID)(BSTR* id) override { return GetText(workspaceId_, id); }
    STDMETHOD(put_WorkspaceID)(BSTR id) override { return static_cast<Derived*>(this)->PutDirty(workspaceId_, id); }

protected:
    String workspaceId_;
};

class QueryTableDataSourceDescription
    : public SourceDescription<QueryTableDataSourceDescription, IQueryTableDataSourceDescription,
                               WorkspaceSource<QueryTableDataSourceDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"QueryTableDataSourceDescription";
    static constexpr const CLSID& kClsid = CLSID_QueryTableDataSourceDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;

    explicit QueryTableDataSourceDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Query)(BSTR* query) override { return GetText(query_, query); }
    STDMETHOD(put_Query)(BSTR query) override { return PutDirty(query_, query); }
    STDMETHOD(get_OIDFields)(BSTR* fields) override { return GetText(oidFields_, fields); }
    STDMETHOD(put_OIDFields)(BSTR fields) override { return PutDirty(oidFields_, fields); }
    STDMETHOD(get_GeometryType)(keloGeometryType* type) override { return GetValue(geometryType_, type); }
    STDMETHOD(put_GeometryType)(keloGeometryType type) override { return PutDirty(geometryType_, type); }
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) override {
        return GetRef(spatialReference_, reference);
    }
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) override {
        return PutDirty(spatialReference_, reference);
    }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String query_;
    String oidFields_;
    keloGeometryType geometryType_ = keloGeometryNull;
    ComPtr<ISpatialReference> spatialReference_;
};

class RasterDataSourceDescription
    : public SourceDescription<RasterDataSourceDescription, IRasterDataSourceDescription,
                               WorkspaceSource<RasterDataSourceDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"RasterDataSourceDescription";
    static constexpr const CLSID& kClsid = CLSID_RasterDataSourceDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit RasterDataSourceDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_RasterName)(BSTR* name) override { return GetText(rasterName_, name); }
    STDMETHOD(put_RasterName)(BSTR name) override { return PutDirty(rasterName_, name); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String rasterName_;
};

class TableDataSourceDescription
    : public SourceDescription<TableDataSourceDescription, ITableDataSourceDescription,
                               WorkspaceSource<TableDataSourceDescription>> {
public:
    static constexpr const WCHAR* kClassName = u"TableDataSourceDescription";
    static constexpr const CLSID& kClsid = CLSID_TableDataSourceDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit TableDataSourceDescription(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_TableName)(BSTR* name) override { return GetText(tableName_, name); }
    STDMETHOD(put_TableName)(BSTR name) override { return PutDirty(tableName_, name); }
    STDMETHOD(get_VersionName)(BSTR* name) override { return GetText(versionName_, name); }
    STDMETHOD(put_VersionName)(BSTR name) override { return PutDirty(versionName_, name); }

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String tableName_;
    String versionName_;
};

}  // namespace grivex
