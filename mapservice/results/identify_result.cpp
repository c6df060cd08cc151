/*
 * Turns an identified object into a self-contained hit and moves that hit to and from streams and
 * XML. Setting the object derives name, values and shape at once, reading the result options held
 * at that moment, so the options must be set before the object. Related records wait behind a
 * pending flag until the getter, a save or an XML write that includes them asks; context, map name
 * and layer id must be in place by then. Loaded or directly assigned relationships clear the flag,
 * so that no build replaces them.
 */
#include "mapservice/results/identify_result.h"

#include "mapservice/results/attribute_format.h"
#include "mapservice/results/relationship_builder.h"

namespace grivex {

namespace {

constexpr WCHAR kLayerID[] = u"LayerID";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kProperties[] = u"Properties";
constexpr WCHAR kShape[] = u"Shape";
constexpr WCHAR kRelationships[] = u"Relationships";
constexpr WCHAR kHTMLPopup[] = u"HTMLPopup";
constexpr WCHAR kFeatureID[] = u"FeatureID";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kTypePropertySet[] = u"PropertySet";
constexpr WCHAR kTypeGeometry[] = u"Geometry";
constexpr WCHAR kTypeRelationships[] = u"ArrayOfMapServerRelationship";
// The server property that turns the related records of identify results off.
constexpr WCHAR kDisableRelates[] = u"DisableIdentifyRelates";

}  // namespace

// ---------------------------------------------------------------- read
HRESULT MapServerIdentifyResult::get_LayerID(LONG* id) { return GetValue(layerId_, id); }
HRESULT MapServerIdentifyResult::get_Name(BSTR* name) { return GetText(name_, name); }
HRESULT MapServerIdentifyResult::get_Properties(IPropertySet** properties) { return GetRef(properties_, properties); }
HRESULT MapServerIdentifyResult::get_Shape(IGeometry** shape) { return GetRef(shape_, shape); }
HRESULT MapServerIdentifyResult::get_Relationships(IMapServerRelationships** relationships) {
    // Tested before the build, so that a call without an out pointer does not start the work of
    // collecting related records.
    if (!relationships) return E_POINTER;
    EnsureRelationships();
    return GetRef(relationships_, relationships);
}
HRESULT MapServerIdentifyResult::get_HTMLPopup(BSTR* popup) { return GetText(htmlPopup_, popup); }
HRESULT MapServerIdentifyResult::get_FeatureID(LONG* id) { return GetValue(featureId_, id); }

// ---------------------------------------------------------------- implementation
// Relates are switched off only by the text "true" (any case); a boolean
// or any other value leaves the switch as it was.
HRESULT MapServerIdentifyResult::putref_ServerContext(IUnknown* context) {
    serverContext_ = context;
    if (ComPtr<IServerProperties> properties = QueryAs<IServerProperties>(context)) {
        Variant value;
        // Text other than "true", such as "false", switches relates on again. A failed lookup or a
        // VT_BOOL value does not reach the assignment.
        if (SUCCEEDED(properties->GetProperty(BString(kDisableRelates), &value)) && value.vt == VT_BSTR)
            relatesDisabled_ = TextOfBstr(value.bstrVal).CompareNoCase(u"true") == 0;
    }
    SetDirty();
    return S_OK;
}
HRESULT MapServerIdentifyResult::put_MapName(BSTR name) {
    // The length comes from the BSTR's own prefix, not from a search for the terminator, so an
    // embedded null does not shorten it. A null name becomes an empty one.
    mapName_ = name ? BString(name, SysStringLen(name)) : BString();
    SetDirty();
    return S_OK;
}
HRESULT MapServerIdentifyResult::put_LayerID(LONG id) { return PutDirty(layerId_, id); }
HRESULT MapServerIdentifyResult::putref_IdentifiedObject(IIdentifiedObject* object) {
    identifiedObject_ = object;
    // Overwrites name, properties and shape, so values set by hand must come after this call. The
    // related records of the former object are dropped and marked pending, or the getter would go
    // on returning them.
    DeriveHit();
    relationships_.Reset();
    relationshipsPending_ = true;
    SetDirty();
    return S_OK;
}
HRESULT MapServerIdentifyResult::putref_Shape(IGeometry* shape) { return PutDirty(shape_, shape); }
HRESULT MapServerIdentifyResult::putref_LayerResultOptions(ILayerResultOptions* options) {
    return PutValue(options_, options);
}
HRESULT MapServerIdentifyResult::putref_Properties(IPropertySet* properties) {
    return PutValue(properties_, properties);
}
HRESULT MapServerIdentifyResult::put_Name(BSTR name) { return PutValue(name_, name); }
HRESULT MapServerIdentifyResult::putref_Relationships(IMapServerRelationships* relationships) {
    relationships_ = relationships;
    // Counts as settled even when the pointer is null: the getter then builds nothing in its
    // place.
    relationshipsPending_ = false;
    return S_OK;
}
HRESULT MapServerIdentifyResult::put_HTMLPopup(BSTR popup) { return PutValue(htmlPopup_, popup); }
HRESULT MapServerIdentifyResult::put_FeatureID(LONG id) { return PutDirty(featureId_, id); }

// The row's attribute values, display name and shape when the object tells
// its row and layer; otherwise the object's own name and property set.
void MapServerIdentifyResult::DeriveHit() {
    // Cleared first so that nothing of the former object survives a failed step. A null
    // properties_ further down also signals that the row gave no values.
    shape_.Reset();
    properties_.Reset();
    IIdentifiedObject* object = identifiedObject_.get();
    if (ComPtr<IIdentifiedObjectInfo> info = QueryAs<IIdentifiedObjectInfo>(object)) {
        // These hold when no options are set: no request for field names, formatted values,
        // geometry included.
        VARIANT_BOOL names = VARIANT_FALSE, format = VARIANT_TRUE, geometry = VARIANT_TRUE;
        if (options_) {
            options_->get_ReturnFieldNamesInResults(&names);
            options_->get_FormatValuesInResults(&format);
            options_->get_IncludeGeometry(&geometry);
        }
        ComPtr<IRow> row;
        info->get_Row(&row);
        ComPtr<ITable> table;
        if (ComPtr<IIdentifiedObjectExtra> extra = QueryAs<IIdentifiedObjectExtra>(object)) {
            ComPtr<IUnknown> layer;
            extra->get_Layer(&layer);
            table = QueryAs<ITable>(layer.get());
        }
        // Values need both the row and a layer that is also a table. If the build fails,
        // properties_ stays null and the name set here is replaced below by the object's own,
        // while a shape copied from the row is kept.
        if (table && row) {
            ComPtr<IPropertySet> built;
            if (SUCCEEDED(BuildAttributeProperties(row.get(), table.get(), names != VARIANT_FALSE,
                                                   format != VARIANT_FALSE, &built)))
                properties_ = std::move(built);
            name_ = GetIdentifyDisplayName(QueryAs<IFeatureLayer>(table.get()).get(), row.get());
        }
        // The shape is our own copy: the feature may change after the hit.
        ComPtr<IFeature> feature = QueryAs<IFeature>(row.get());
        ComPtr<IGeometry> shape;
        if (feature && geometry != VARIANT_FALSE && SUCCEEDED(feature->get_Shape(&shape)) && shape)
            shape_ = CloneOf<IGeometry>(shape.get());
    }
    if (properties_) return;
    if (!object) {
        name_ = String();
        return;
    }
    BString name;
    if (FAILED(object->get_Name(&name))) name.Empty();
    name_ = TextOfBstr(name);
    ComPtr<IPropertySet> own;
    if (SUCCEEDED(object->get_Properties(&own))) properties_ = std::move(own);
}

void MapServerIdentifyResult::EnsureRelationships() {
    if (!relationshipsPending_) return;
    // Clearing the flag settles the matter for this object: switching relates on later builds
    // nothing until a new object is set or a document is read.
    if (relatesDisabled_) {
        relationshipsPending_ = false;
        return;
    }
    IdentifyHit hit{serverContext_.get(), identifiedObject_.get(), mapName_.get(), layerId_, options_.get()};
    ComPtr<IMapServerRelationships> built;
    // The flag stays set, so the next request tries again, for example after a missing context has
    // been supplied.
    if (!BuildRelationships(hit, &built)) return;
    relationships_ = std::move(built);
    relationshipsPending_ = false;
}

// ---------------------------------------------------------------- stream
HRESULT MapServerIdentifyResult::PersistRows(StreamIO& io) {
    // The row below writes only what is held, so pending records must be built before it.
    if (io.saving()) EnsureRelationships();
    io.Row(layerId_);
    io.Row(name_);
    io.RowReleasedFirst(properties_);
    io.RowReleasedFirst(shape_);
    io.RowReleasedFirst(relationships_);
    // A version 1 stream ends after the relationships, version 2 adds the pop-up text and version
    // 3 the feature id. Without that last row the id stays at the -1 set by ResetForLoad.
    io.Row(htmlPopup_, StreamFrom(2, keloOndrelVersion10));
    io.Row(featureId_, StreamFrom(3, keloOndrelVersion10));
    if (!io.ok()) return E_FAIL;
    // What the stream held is final, even if it held no relationships. After a failed load this
    // line is not reached.
    if (io.loading()) relationshipsPending_ = false;
    return S_OK;
}

// ---------------------------------------------------------------- XML
HRESULT MapServerIdentifyResult::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    out.Integer(kLayerID, layerId_, Check::Unchecked);
    out.Text(kName, name_, Check::Unchecked);
    out.Object(kProperties, properties_);
    out.Object(kShape, shape_);
    // The 9.0 and 9.2 forms end after Shape. The test stands before EnsureRelationships, so such a
    // document does not cost a build; the 9.3 form ends one element later.
    if (out.CutAt(c_xml_ns_kelo_92) || out.CutAt(c_xml_ns_kelo_90)) return out.hr();
    EnsureRelationships();
    out.Object(kRelationships, relationships_);
    if (out.CutAt(c_xml_ns_kelo_93)) return out.hr();
    if (!htmlPopup_.IsEmpty()) out.Text(kHTMLPopup, htmlPopup_, Check::Unchecked);
    out.Integer(kFeatureID, featureId_, Check::Unchecked);
    return out.hr();
}

// HTMLPopup is not reset: a document without it keeps the text held.
HRESULT MapServerIdentifyResult::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    layerId_ = -1;
    name_ = String();
    properties_.Reset();
    shape_.Reset();
    relationships_.Reset();
    relationshipsPending_ = true;
    // The context and object belong to the former hit. Kept, they would let a later build attach
    // that hit's related records to the values read here.
    serverContext_.Reset();
    identifiedObject_.Reset();
    featureId_ = -1;
    XmlIn in(data);
    in.Integer(kLayerID, layerId_);
    in.Text(kName, name_);
    in.Object(kProperties, kTypePropertySet, properties_);
    // A shape that cannot be read is left out; the rest is still read.
    in.OptionalObject(kShape, kTypeGeometry, shape_);
    // A document without the element, such as one in the 9.0 form, leaves the flag set.
    if (in.Object(kRelationships, kTypeRelationships, relationships_)) relationshipsPending_ = false;
    in.Text(kHTMLPopup, htmlPopup_);
    in.Integer(kFeatureID, featureId_);
    return in.hr();
}

}  // namespace grivex
