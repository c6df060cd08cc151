// MapLayerInfo: the response object with which a map service describes one
// of its layers (identity and place in the layer tree, capabilities, scale
// range, extent, fields and their aliases, display and id fields, relates,
// time properties, pop-ups, attachments, subtypes, drawing options, live
// data). The service fills it through IMapLayerInfoImpl and
// IMapTableInfoImpl; clients read it through IMapLayerInfo..4 and the table
// interfaces. It persists through a versioned stream (older streams' blocks
// are read and dropped) and is exchanged as XML in the fixed namespace, the
// document's namespace deciding where writing stops.
#pragma once

#include <cfloat>

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/map_layer_info.h"
#include "mapservice/results/table_time_info.h"
#include "platform/arrays.h"
#include "platform/carto.h"
#include "platform/data.h"
#include "platform/geometry.h"

namespace grivex {

// Stored at every document version but the one before 9.0.
using MapLayerInfoVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion90>;

// Keeps all the data in plain members, with the property methods as thin wrappers over shared Get
// and Put helpers. A method that several bases declare with the same signature is overridden once
// here and serves them all, so layer and table interfaces see the same state. A new property
// usually touches five places: the member with its default, the resets, a row at the end of
// PersistRows under a new stream version, and both XML methods. The class does no locking of its
// own.
class MapLayerInfo
    : public ComClass<MapLayerInfo, IMapLayerInfo, IMapLayerInfo2, IMapLayerInfo3, IMapLayerInfo4, IMapLayerInfoImpl,
                      PersistStreamImpl<MapLayerInfo>, IXMLSerialize, MapLayerInfoVersionSupport, IMapTableInfo,
                      IMapTableInfo2, MapTableTimeInfoImpl<MapLayerInfo>, IMapTableInfoImpl, IDisplayFieldNameAdmin> {
public:
    // Serialize passes this name to XmlOut together with the namespace, so it is part of the XML
    // exchange and not just a label.
    static constexpr const WCHAR* kClassName = u"MapLayerInfo";
    static constexpr const CLSID& kClsid = CLSID_MapLayerInfo;
    // The stream version written at each document version (before 9.0 the
    // word is -1, followed by rows 2 to 22, which Load reads for it), and
    // the newest Load takes.
    static constexpr SHORT kSaveVersions[] = {-1, 1, 2, 2, 11, 17};
    // Equal to the last entry of kSaveVersions. Raise both together when a row is added, so that a
    // stream saved at the newest document version can be loaded again. The repeated 2 in the table
    // means that two successive document versions share one stream layout.
    static constexpr SHORT kNewestStreamVersion = 17;

    // A constructor cannot return an HRESULT, so a failure to create the alias array goes
    // unreported and shows just as a null fieldAliases_. The outer pointer is handed on to
    // ComClass for COM aggregation.
    explicit MapLayerInfo(IUnknown* outer);

    // IMapLayerInfo..4, IMapTableInfo, IMapTableInfo2, IDisplayFieldNameAdmin
    STDMETHOD(get_LayerID)(LONG* id) override { return GetValue(layerId_, id); }
    // Reads the same member as get_LayerID, so the two names cannot disagree. There is one setter,
    // put_LayerID.
    STDMETHOD(get_ID)(LONG* id) override { return GetValue(layerId_, id); }
    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    STDMETHOD(get_Description)(BSTR* description) override { return GetText(description_, description); }
    STDMETHOD(get_LayerType)(BSTR* type) override { return GetText(layerType_, type); }
    STDMETHOD(get_SourceDescription)(BSTR* description) override {
        return GetText(sourceDescription_, description);
    }
    STDMETHOD(get_HasLabels)(VARIANT_BOOL* v) override { return GetValue(hasLabels_, v); }
    STDMETHOD(get_CanSelect)(VARIANT_BOOL* v) override { return GetValue(canSelect_, v); }
    STDMETHOD(get_CanScaleSymbols)(VARIANT_BOOL* v) override { return GetValue(canScaleSymbols_, v); }
    STDMETHOD(get_CanIdentify)(VARIANT_BOOL* v) override { return GetValue(canIdentify_, v); }
    STDMETHOD(get_CanFind)(VARIANT_BOOL* v) override { return GetValue(canFind_, v); }
    STDMETHOD(get_IsFeatureLayer)(VARIANT_BOOL* v) override { return GetValue(isFeatureLayer_, v); }
    STDMETHOD(get_MinScale)(double* scale) override { return GetValue(minScale_, scale); }
    STDMETHOD(get_MaxScale)(double* scale) override { return GetValue(maxScale_, scale); }
    // The extent is the one object here handed out through GetClone. The fields, sublayer ids,
    // aliases and relates go through GetRef. The choice of helper is part of what callers see, so
    // do not make them uniform as a tidy-up.
    STDMETHOD(get_Extent)(IEnvelope** extent) override { return GetClone(extent_, extent); }
    STDMETHOD(get_HasHyperlinks)(VARIANT_BOOL* v) override { return GetValue(hasHyperlinks_, v); }
    STDMETHOD(get_HasAttributes)(VARIANT_BOOL* v) override { return GetValue(hasAttributes_, v); }
    // Gives the fields as held, whatever put_DropFieldsDomain was told. That flag acts when the
    // object is written to a stream or to XML.
    STDMETHOD(get_Fields)(IFields** fields) override { return GetRef(fields_, fields); }
    STDMETHOD(get_DisplayField)(BSTR* field) override { return GetText(displayField_, field); }
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* v) override { return GetValue(isComposite_, v); }
    STDMETHOD(get_SubLayerIDs)(ILongArray** ids) override { return GetRef(subLayerIds_, ids); }
    STDMETHOD(get_ParentLayerID)(LONG* id) override { return GetValue(parentLayerId_, id); }
    STDMETHOD(get_FieldAliases)(IStringArray** aliases) override { return GetRef(fieldAliases_, aliases); }
    STDMETHOD(get_CopyrightText)(BSTR* text) override { return GetText(copyrightText_, text); }
    // Reports the stored flag. The description object itself is not kept: streams and documents
    // that contain one have it read and dropped.
    STDMETHOD(get_HasLayerDrawingDescription)(VARIANT_BOOL* v) override {
        return GetValue(hasLayerDrawingDescription_, v);
    }
    STDMETHOD(get_HasLiveData)(VARIANT_BOOL* v) override { return GetValue(hasLiveData_, v); }
    STDMETHOD(get_CanModifyDrawingDescription)(VARIANT_BOOL* v) override {
        return GetValue(canModifyDrawingDescription_, v);
    }
    STDMETHOD(get_RelateInfos)(IRelateInfos** relates) override { return GetRef(relateInfos_, relates); }
    STDMETHOD(get_HasAttachments)(VARIANT_BOOL* v) override { return GetValue(hasAttachments_, v); }
    STDMETHOD(get_HTMLPopupType)(keloServerHTMLPopupType* type) override { return GetValue(htmlPopupType_, type); }
    STDMETHOD(get_IDField)(BSTR* field) override { return GetText(idField_, field); }
    STDMETHOD(get_HasSubtype)(VARIANT_BOOL* v) override { return GetValue(hasSubtype_, v); }
    STDMETHOD(get_SupportsStatistics)(VARIANT_BOOL* v) override { return GetValue(supportsStatistics_, v); }
    STDMETHOD(get_SupportsAdvancedQueries)(VARIANT_BOOL* v) override {
        return GetValue(supportsAdvancedQueries_, v);
    }

    // IMapLayerInfoImpl, IDisplayFieldNameAdmin::put_DisplayField
    STDMETHOD(put_LayerID)(LONG id) override { return PutValue(layerId_, id); }
    STDMETHOD(put_Name)(BSTR name) override { return PutValue(name_, name); }
    STDMETHOD(put_Description)(BSTR description) override { return PutValue(description_, description); }
    STDMETHOD(put_LayerType)(BSTR type) override { return PutValue(layerType_, type); }
    STDMETHOD(put_SourceDescription)(BSTR description) override { return PutValue(sourceDescription_, description); }
    STDMETHOD(put_HasLabels)(VARIANT_BOOL v) override { return PutValue(hasLabels_, v); }
    STDMETHOD(put_CanSelect)(VARIANT_BOOL v) override { return PutValue(canSelect_, v); }
    STDMETHOD(put_CanScaleSymbols)(VARIANT_BOOL v) override { return PutValue(canScaleSymbols_, v); }
    STDMETHOD(put_CanIdentify)(VARIANT_BOOL v) override { return PutValue(canIdentify_, v); }
    STDMETHOD(put_CanFind)(VARIANT_BOOL v) override { return PutValue(canFind_, v); }
    STDMETHOD(put_IsFeatureLayer)(VARIANT_BOOL v) override { return PutValue(isFeatureLayer_, v); }
    // The two scales are set, stored and written independently, and nothing in this class compares
    // them. Both start at 0.0.
    STDMETHOD(put_MinScale)(double scale) override { return PutValue(minScale_, scale); }
    STDMETHOD(put_MaxScale)(double scale) override { return PutValue(maxScale_, scale); }
    STDMETHOD(putref_Extent)(IEnvelope* extent) override { return PutValue(extent_, extent); }
    STDMETHOD(put_HasHyperlinks)(VARIANT_BOOL v) override { return PutValue(hasHyperlinks_, v); }
    STDMETHOD(put_HasAttributes)(VARIANT_BOOL v) override { return PutValue(hasAttributes_, v); }
    STDMETHOD(putref_Fields)(IFields* fields) override { return PutValue(fields_, fields); }
    // One method serves both IMapLayerInfoImpl and IDisplayFieldNameAdmin, so a change through
    // either is seen by all readers of the display field.
    STDMETHOD(put_DisplayField)(BSTR field) override { return PutValue(displayField_, field); }
    STDMETHOD(put_IsComposite)(VARIANT_BOOL v) override { return PutValue(isComposite_, v); }
    STDMETHOD(putref_SubLayerIDs)(ILongArray* ids) override { return PutValue(subLayerIds_, ids); }
    STDMETHOD(put_ParentLayerID)(LONG id) override { return PutValue(parentLayerId_, id); }
    STDMETHOD(putref_FieldAliases)(IStringArray* aliases) override { return PutValue(fieldAliases_, aliases); }
    STDMETHOD(put_CopyrightText)(BSTR text) override { return PutValue(copyrightText_, text); }
    STDMETHOD(putref_RelateInfos)(IRelateInfos* relates) override { return PutValue(relateInfos_, relates); }
    // The time setters write straight into time_, the same structure that TimeInfo() gives to
    // MapTableTimeInfoImpl and that PersistRows and Serialize pass the work to. There is no second
    // copy to keep in step.
    STDMETHOD(put_SupportsTime)(VARIANT_BOOL v) override { return PutValue(time_.supportsTime, v); }
    STDMETHOD(put_StartTimeFieldName)(BSTR name) override { return PutValue(time_.startTimeFieldName, name); }
    STDMETHOD(put_EndTimeFieldName)(BSTR name) override { return PutValue(time_.endTimeFieldName, name); }
    STDMETHOD(put_TimeValueFormat)(BSTR format) override { return PutValue(time_.timeValueFormat, format); }
    STDMETHOD(put_TrackIDFieldName)(BSTR name) override { return PutValue(time_.trackIdFieldName, name); }
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) override {
        return PutValue(time_.timeReference, reference);
    }
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) override { return PutValue(time_.fullTimeExtent, extent); }
    STDMETHOD(put_TimeInterval)(double interval) override { return PutValue(time_.timeInterval, interval); }
    STDMETHOD(put_TimeIntervalUnits)(keloTimeUnits units) override { return PutValue(time_.timeIntervalUnits, units); }
    // These mark the information changed.
    STDMETHOD(put_HasLayerDrawingDescription)(VARIANT_BOOL v) override {
        return PutDirty(hasLayerDrawingDescription_, v);
    }
    STDMETHOD(put_CanModifyDrawingDescription)(VARIANT_BOOL v) override {
        return PutDirty(canModifyDrawingDescription_, v);
    }
    // Together with put_SupportsAdvancedQueries this reaches a stream from version 13 on and XML
    // just past the version 10 cut. Saved for document version 10, which writes stream version 11,
    // a true value is lost and loads back as false.
    STDMETHOD(put_SupportsStatistics)(VARIANT_BOOL v) override { return PutDirty(supportsStatistics_, v); }
    STDMETHOD(put_SupportsAdvancedQueries)(VARIANT_BOOL v) override { return PutDirty(supportsAdvancedQueries_, v); }
    STDMETHOD(put_HasLiveData)(VARIANT_BOOL v) override { return PutDirty(hasLiveData_, v); }
    // The two extra numbers travel in the stream alone, from version 17 on. Serialize does not
    // write them and Deserialize leaves them as they were, so an XML round trip into a new object
    // yields DBL_MAX and -1.0.
    STDMETHOD(get_ExtraDouble1)(double* value) override { return GetValue(extraDouble1_, value); }
    STDMETHOD(put_ExtraDouble1)(double value) override { return PutDirty(extraDouble1_, value); }
    STDMETHOD(get_ExtraDouble2)(double* value) override { return GetValue(extraDouble2_, value); }
    STDMETHOD(put_ExtraDouble2)(double value) override { return PutDirty(extraDouble2_, value); }

    // IMapTableInfoImpl: only HasSubtype marks the information changed.
    STDMETHOD(put_HasAttachments)(VARIANT_BOOL v) override { return PutValue(hasAttachments_, v); }
    // Any type but None makes Serialize write the HTMLPopupType element, with the word chosen by
    // PopupWord, unless the document's namespace has already ended the output.
    STDMETHOD(put_HTMLPopupType)(keloServerHTMLPopupType type) override { return PutValue(htmlPopupType_, type); }
    STDMETHOD(put_IDField)(BSTR field) override { return PutValue(idField_, field); }
    STDMETHOD(put_HasSubtype)(VARIANT_BOOL v) override { return PutDirty(hasSubtype_, v); }
    // Passed to FieldsToWrite on each save and each Serialize. It is stored in the stream from
    // version 11 on but has no XML element, so Deserialize leaves an earlier setting in force for
    // the next write.
    STDMETHOD(put_DropFieldsDomain)(VARIANT_BOOL drop) override { return PutValue(dropFieldsDomain_, drop); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    // Clears most members before reading, so a failure part of the way through leaves a mix of
    // defaults and values already read, not the former state. A caller must look at the returned
    // result before using the object.
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    // Runs in both directions, with io knowing which. When loading it counts on ResetForLoad
    // having run first, because a row that the stream's version lacks leaves its member as it is.
    // Returns io.hr(), the outcome of the whole list.
    HRESULT PersistRows(StreamIO& io);
    // MapTableTimeInfoImpl
    MapTableTimeInfo& TimeInfo() { return time_; }

protected:
    // The query order differs from the order of the subobjects.
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override;

private:
    // What Load and Deserialize both reset.
    void ResetCommon();

    // Starts at -1, as does parentLayerId_, so an id that was not set differs from layer 0.
    LONG layerId_ = -1;
    String name_;
    String description_;
    String layerType_;
    String sourceDescription_;
    VARIANT_BOOL hasLabels_ = VARIANT_FALSE;
    VARIANT_BOOL canSelect_ = VARIANT_FALSE;
    VARIANT_BOOL canScaleSymbols_ = VARIANT_FALSE;
    double minScale_ = 0.0;
    double maxScale_ = 0.0;
    // Null until set or read, and null again after either reset. The same holds for fields_ and
    // subLayerIds_.
    ComPtr<IEnvelope> extent_;
    VARIANT_BOOL hasHyperlinks_ = VARIANT_FALSE;
    VARIANT_BOOL hasAttributes_ = VARIANT_FALSE;
    VARIANT_BOOL canIdentify_ = VARIANT_FALSE;
    VARIANT_BOOL canFind_ = VARIANT_FALSE;
    VARIANT_BOOL isFeatureLayer_ = VARIANT_FALSE;
    ComPtr<IFields> fields_;
    String displayField_;
    VARIANT_BOOL isComposite_ = VARIANT_FALSE;
    ComPtr<ILongArray> subLayerIds_;
    LONG parentLayerId_ = -1;
    // Normally an empty array from the constructor, not null, but null if the creation failed.
    // Code that uses it must allow for both.
    ComPtr<IStringArray> fieldAliases_;
    String copyrightText_;
    ComPtr<IRelateInfos> relateInfos_;
    VARIANT_BOOL hasSubtype_ = VARIANT_FALSE;
    // Owns its own reset, stream rows and XML elements. This class just decides where among its
    // own they come.
    MapTableTimeInfo time_;
    VARIANT_BOOL hasAttachments_ = VARIANT_FALSE;
    // None is also the signal to leave the element out of the XML.
    keloServerHTMLPopupType htmlPopupType_ = keloServerHTMLPopupTypeNone;
    String idField_;
    // Written to XML even when false, unlike hasAttachments_ and hasSubtype_. Deserialize can
    // therefore rely on the element in documents that reach it, and keeps the old value for
    // shorter ones.
    VARIANT_BOOL hasLayerDrawingDescription_ = VARIANT_FALSE;
    VARIANT_BOOL canModifyDrawingDescription_ = VARIANT_FALSE;
    VARIANT_BOOL dropFieldsDomain_ = VARIANT_FALSE;
    VARIANT_BOOL supportsStatistics_ = VARIANT_FALSE;
    VARIANT_BOOL supportsAdvancedQueries_ = VARIANT_FALSE;
    VARIANT_BOOL hasLiveData_ = VARIANT_FALSE;
    // These starting values are repeated in ResetForLoad for streams older than version 17, so
    // change them in both places.
    double extraDouble1_ = DBL_MAX;
    double extraDouble2_ = -1.0;
};

}  // namespace grivex
