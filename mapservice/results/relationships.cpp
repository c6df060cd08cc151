/*
 * Holds one named relationship with its related rows, and one row with its attribute values and
 * nested relationships, and moves both to and from streams and XML. A row's attribute values come
 * from BuildProperties, which putref_Row runs at once and get_Properties runs again while none are
 * held. That build reads the table and the options, so both have to be set before the row.
 * PersistRows and Serialize write the values as held and build nothing.
 */
#include "mapservice/results/relationships.h"

#include "mapservice/results/attribute_format.h"

namespace grivex {

namespace {

constexpr const WCHAR* kName = u"Name";
constexpr const WCHAR* kRows = u"Rows";
constexpr const WCHAR* kProperties = u"Properties";
constexpr const WCHAR* kRelationships = u"Relationships";
constexpr const WCHAR* kFeatureID = u"FeatureID";
// The type names go with the nested elements on reading; Serialize passes element names alone.
constexpr const WCHAR* kRowsType = u"ArrayOfMapServerRow";
constexpr const WCHAR* kPropertySetType = u"PropertySet";
constexpr const WCHAR* kRelationshipsType = u"ArrayOfMapServerRelationship";

}  // namespace

// ---------------------------------------------------------------- relationship
HRESULT MapServerRelationship::get_Name(BSTR* name) { return GetText(name_, name); }
HRESULT MapServerRelationship::get_Rows(IMapServerRows** rows) { return GetRef(rows_, rows); }
HRESULT MapServerRelationship::putref_RelationshipSource(IUnknown* source) { return PutDirty(source_, source); }
HRESULT MapServerRelationship::get_RelationshipSource(IUnknown** source) { return GetRef(source_, source); }
HRESULT MapServerRelationship::put_Name(BSTR name) { return PutDirty(name_, name); }
HRESULT MapServerRelationship::putref_Rows(IMapServerRows* rows) { return PutDirty(rows_, rows); }

HRESULT MapServerRelationship::PersistRows(StreamIO& io) {
    io.Row(name_);
    // ResetForLoad clears just the name, so the old rows are let go here, before the new ones are
    // read.
    if (io.loading()) rows_.Reset();
    io.Row(rows_);
    // Whatever the stream's own error was, the caller sees E_FAIL.
    return io.ok() ? S_OK : E_FAIL;
}

HRESULT MapServerRelationship::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName, c_xml_ns_kelo);
    out.Text(kName, name_, Check::Unchecked);
    out.Object(kRows, rows_);
    return out.hr();
}

HRESULT MapServerRelationship::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // All three members are cleared first, so that nothing of an earlier use is mixed with the
    // document. The source is not part of the XML and is therefore null afterwards.
    name_ = String();
    rows_.Reset();
    source_.Reset();
    XmlIn in(data);
    in.Text(kName, name_);
    in.Object(kRows, kRowsType, rows_);
    return in.hr();
}

// ---------------------------------------------------------------- row
HRESULT MapServerRow::get_Name(BSTR* name) { return GetText(name_, name); }
HRESULT MapServerRow::get_Relationships(IMapServerRelationships** relationships) {
    return GetRef(relationships_, relationships);
}
HRESULT MapServerRow::get_FeatureID(LONG* id) { return GetValue(featureId_, id); }

// The properties read or given are handed out as held; otherwise they are
// built from the row once and kept.
HRESULT MapServerRow::get_Properties(IPropertySet** properties) {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    if (properties_) return properties_.CopyTo(properties);
    // With neither values nor a row there is nothing to build from; the caller gets E_FAIL and a
    // null pointer.
    if (!row_) return E_FAIL;
    HRESULT hr = BuildProperties();
    // The result of the build is handed out even when hr is a failure, so a caller may receive
    // both an error and a set. If the build left nothing, properties_ stays null and the next call
    // tries again.
    properties_.CopyTo(properties);
    return hr;
}

HRESULT MapServerRow::BuildProperties() {
    // Without options, values are formatted and field names are not asked for.
    VARIANT_BOOL names = VARIANT_FALSE, format = VARIANT_TRUE;
    if (options_) {
        options_->get_ReturnFieldNamesInResults(&names);
        options_->get_FormatValuesInResults(&format);
    }
    ComPtr<ITable> table = QueryAs<ITable>(table_.get());
    ComPtr<IPropertySet> built;
    HRESULT hr = BuildAttributeProperties(row_.get(), table.get(), names != VARIANT_FALSE, format != VARIANT_FALSE,
                                          &built);
    // The old set is replaced whether or not the build succeeded.
    properties_ = std::move(built);
    return hr;
}

HRESULT MapServerRow::putref_Table(IUnknown* table) { return PutDirty(table_, table); }
HRESULT MapServerRow::putref_Map(IUnknown* map) { return PutDirty(map_, map); }
HRESULT MapServerRow::putref_Row(IRow* row) {
    row_ = row;
    // A new row makes the held values stale, so they are rebuilt here with the table and options
    // of this moment; setting those later does not rebuild them. A null row keeps the values
    // already held. The build's result is not returned, and the call answers S_OK either way.
    if (row) {
        properties_.Reset();
        BuildProperties();
    }
    SetDirty();
    return S_OK;
}
HRESULT MapServerRow::put_Name(BSTR name) { return PutDirty(name_, name); }
HRESULT MapServerRow::putref_LayerResultOptions(ILayerResultOptions* options) { return PutValue(options_, options); }
HRESULT MapServerRow::putref_Relationships(IMapServerRelationships* relationships) {
    return PutValue(relationships_, relationships);
}
HRESULT MapServerRow::putref_Properties(IPropertySet* properties) { return PutValue(properties_, properties); }
HRESULT MapServerRow::put_FeatureID(LONG id) { return PutDirty(featureId_, id); }

// The options are not cleared here and so outlive a load. The feature id has to go back to -1,
// because a version 1 stream carries none and would otherwise leave the old id in place.
void MapServerRow::ResetForLoad() {
    name_ = String();
    properties_.Reset();
    relationships_.Reset();
    table_.Reset();
    map_.Reset();
    row_.Reset();
    featureId_ = -1;
}

HRESULT MapServerRow::PersistRows(StreamIO& io) {
    io.Row(name_);
    io.Row(properties_);
    io.Row(relationships_);
    // A failure in the first three rows is returned with its own code, while one in the feature id
    // row becomes E_FAIL.
    if (!io.ok()) return io.hr();
    io.Row(featureId_, StreamFrom(2, keloOndrelVersion10));
    return io.ok() ? S_OK : E_FAIL;
}

HRESULT MapServerRow::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName, c_xml_ns_kelo);
    out.Text(kName, name_, Check::Unchecked);
    out.Object(kProperties, properties_);
    out.Object(kRelationships, relationships_);
    // When the cut applies, the element ends after the relationships and the feature id is not
    // written.
    if (out.CutAt(c_xml_ns_kelo_93)) return out.hr();
    out.Integer(kFeatureID, featureId_, Check::Unchecked);
    return out.hr();
}

HRESULT MapServerRow::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn in(data);
    in.Text(kName, name_);
    in.Object(kProperties, kPropertySetType, properties_);
    in.Object(kRelationships, kRelationshipsType, relationships_);
    in.Integer(kFeatureID, featureId_);
    return in.hr();
}

}  // namespace grivex
