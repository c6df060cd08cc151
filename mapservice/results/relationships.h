// Relationships and rows of identify results: MapServerRelationship (a
// name and the related rows; it names an error source and help file) and
// MapServerRow (display name, attribute values built from the related row,
// nested relationships, feature id). Both persist to a versioned stream and
// serialize to XML in the suite's fixed namespace.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/relationships.h"
#include "platform/data.h"
#include "platform/objects.h"

namespace grivex {

// A named group of related rows. The name and the rows are persisted; the source object lives in
// memory alone and is written neither to the stream nor to XML. The base templates call back into
// the members below, so their names and signatures are part of a contract.
class MapServerRelationship
    : public ComClass<MapServerRelationship, IMapServerRelationship, IMapServerRelationshipImpl, IXMLSerialize,
                      XmlVersionSupportImpl<keloOndrelVersion90>, PersistStreamImpl<MapServerRelationship>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion90, false>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerRelationship";
    static constexpr const CLSID& kClsid = CLSID_MapServerRelationship;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;
    static constexpr HRESULT kVersionWriteFailure = E_FAIL;

    explicit MapServerRelationship(IUnknown* outer) : ComClass(outer) {}

    // The source and help file, each kept with its surrounding quotes.
    const WCHAR* GetErrorSource() override { return u"\"keloTolvar.MapServer\""; }
    const WCHAR* GetHelpFile() override { return u"\"Tolvar.hlp\""; }

    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_Rows)(IMapServerRows** rows) override;
    STDMETHOD(putref_RelationshipSource)(IUnknown* source) override;
    STDMETHOD(get_RelationshipSource)(IUnknown** source) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(putref_Rows)(IMapServerRows* rows) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // Clears the name alone; PersistRows releases the rows itself just before it reads them.
    void ResetForLoad() { name_ = String(); }
    // Serves both directions: the same sequence of rows saves and loads, so its order is the
    // stream format.
    HRESULT PersistRows(StreamIO& io);

private:
    String name_;
    ComPtr<IMapServerRows> rows_;
    // Held as a plain IUnknown and handed back as given; no method here calls into it.
    ComPtr<IUnknown> source_;
};

// One related record as shown in a result. Its attribute values are either given through
// putref_Properties or built from row_, and are then cached in properties_. The row, table, map
// and options are working references that are not persisted, so a loaded object has its stored
// values but no row to rebuild them from.
class MapServerRow
    : public ComClass<MapServerRow, IMapServerRow2, IMapServerRowImpl, IXMLSerialize,
                      XmlVersionSupportImpl<keloOndrelVersion90>, PersistStreamImpl<MapServerRow>,
                      DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion90, false>> {
public:
    static constexpr const WCHAR* kClassName = u"MapServerRow";
    static constexpr const CLSID& kClsid = CLSID_MapServerRow;
    static constexpr SHORT kSaveVersions[] = {-1, 1, 1, 1, 2, 2};
    // Version 2 is the first to hold the feature id, and PersistRows tests for that number; a
    // further row needs a higher version and a test of its own.
    static constexpr SHORT kNewestStreamVersion = 2;

    explicit MapServerRow(IUnknown* outer) : ComClass(outer) {}

    STDMETHOD(get_Name)(BSTR* name) override;
    STDMETHOD(get_Properties)(IPropertySet** properties) override;
    STDMETHOD(get_Relationships)(IMapServerRelationships** relationships) override;
    STDMETHOD(get_FeatureID)(LONG* id) override;

    STDMETHOD(putref_Table)(IUnknown* table) override;
    STDMETHOD(putref_Map)(IUnknown* map) override;
    STDMETHOD(putref_Row)(IRow* row) override;
    STDMETHOD(put_Name)(BSTR name) override;
    STDMETHOD(putref_LayerResultOptions)(ILayerResultOptions* options) override;
    STDMETHOD(putref_Relationships)(IMapServerRelationships* relationships) override;
    STDMETHOD(putref_Properties)(IPropertySet* properties) override;
    STDMETHOD(put_FeatureID)(LONG id) override;

    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    // Needs row_ to be set; both callers check that first. It overwrites properties_ and reads
    // table_ and options_ as they are at the time.
    HRESULT BuildProperties();

    String name_;
    // Null means not built yet, which makes get_Properties build from row_.
    ComPtr<IPropertySet> properties_;
    ComPtr<IMapServerRelationships> relationships_;
    // The table is asked for its ITable interface at build time; the map is stored and released
    // but not read by this class.
    ComPtr<IUnknown> table_, map_;
    ComPtr<IRow> row_;
    // Decides field names and value formatting for the build, and survives ResetForLoad.
    ComPtr<ILayerResultOptions> options_;
    // -1 stands for no id given, both in a new object and after a load that brings none.
    LONG featureId_ = -1;
};

}  // namespace grivex
