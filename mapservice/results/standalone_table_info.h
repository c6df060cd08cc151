// StandaloneTableInfo: what a map service tells of one of its standalone
// tables (identity, fields, relates, time properties, key and display
// fields, capabilities), stored and written from the 10.0 documents on.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "mapservice/results/table_info.h"
#include "mapservice/results/table_time_info.h"
#include "platform/data.h"

namespace grivex {

// The setters come in two kinds: PutDirty stores the value and marks the object changed, PutValue
// only stores it. The time values sit together in one MapTableTimeInfo, which the setters here
// fill and the getters of MapTableTimeInfoImpl read through TimeInfo(). The stream and the XML are
// separate paths over the same members, so a new member that is to be kept needs a place in both
// and in the reset.
class StandaloneTableInfo
    : public ComClass<StandaloneTableInfo, PersistStreamImpl<StandaloneTableInfo>, IXMLSerialize,
                      TableMetadataVersionSupport<IDocumentVersionSupport>, IStandaloneTableInfo, IMapTableInfo2,
                      IStandaloneTableInfoImpl, MapTableTimeInfoImpl<StandaloneTableInfo>, IMapTableInfoImpl,
                      InfoXmlVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"StandaloneTableInfo";
    static constexpr const CLSID& kClsid = CLSID_StandaloneTableInfo;
    // Versions 2 to 8, 10 and 11 are only read.
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 9, 12};
    // Equal to the last slot of kSaveVersions, whose slots follow the document versions: the four
    // before 10.0 hold -1, a 10.0 document gets 9 and a 10.1 document gets 12. A new stream
    // version has to change both places together.
    static constexpr SHORT kNewestStreamVersion = 12;
    // Only the setters touch the flag: neither Load nor Save clears it.
    static constexpr bool kSaveKeepsDirtyFlag = true;
    // A table marked changed before a Load is still marked after it, so the flag does not tell
    // whether the members match the stream last read.
    static constexpr bool kLoadKeepsDirtyFlag = true;

    explicit StandaloneTableInfo(IUnknown* outer) : ComClass(outer) {}

    // IStandaloneTableInfo, IMapTableInfo2 and the getters of IStandaloneTableInfoImpl
    STDMETHOD(get_ID)(LONG* id) override { return GetValue(id_, id); }
    STDMETHOD(get_Name)(BSTR* name) override { return GetText(name_, name); }
    // Hands out the held fields with their domains, also while dropFieldsDomain_ is set.
    STDMETHOD(get_Fields)(IFields** fields) override { return GetRef(fields_, fields); }
    STDMETHOD(get_RelateInfos)(IRelateInfos** relates) override { return GetRef(relateInfos_, relates); }
    STDMETHOD(get_HasAttachments)(VARIANT_BOOL* has) override { return GetValue(hasAttachments_, has); }
    STDMETHOD(get_HTMLPopupType)(keloServerHTMLPopupType* type) override;
    STDMETHOD(get_DisplayField)(BSTR* field) override { return GetText(displayField_, field); }
    STDMETHOD(get_IDField)(BSTR* field) override { return GetText(idField_, field); }
    STDMETHOD(get_HasSubtype)(VARIANT_BOOL* has) override { return GetValue(hasSubtype_, has); }
    STDMETHOD(get_Description)(BSTR* description) override { return GetText(description_, description); }
    STDMETHOD(get_SupportsStatistics)(VARIANT_BOOL* supports) override {
        return GetValue(supportsStatistics_, supports);
    }
    STDMETHOD(get_SupportsAdvancedQueries)(VARIANT_BOOL* supports) override {
        return GetValue(supportsAdvancedQueries_, supports);
    }
    // IStandaloneTableInfoImpl
    STDMETHOD(put_ID)(LONG id) override { return PutDirty(id_, id); }
    STDMETHOD(put_Name)(BSTR name) override { return PutDirty(name_, name); }
    STDMETHOD(putref_Fields)(IFields* fields) override { return PutDirty(fields_, fields); }
    // PutValue, unlike putref_Fields: a new list of relates does not mark the table changed, and
    // neither do the time setters that follow.
    STDMETHOD(putref_RelateInfos)(IRelateInfos* relates) override { return PutValue(relateInfos_, relates); }
    STDMETHOD(put_SupportsTime)(VARIANT_BOOL supports) override { return PutValue(time_.supportsTime, supports); }
    STDMETHOD(put_StartTimeFieldName)(BSTR name) override { return PutValue(time_.startTimeFieldName, name); }
    STDMETHOD(put_EndTimeFieldName)(BSTR name) override { return PutValue(time_.endTimeFieldName, name); }
    STDMETHOD(put_TimeValueFormat)(BSTR format) override { return PutValue(time_.timeValueFormat, format); }
    STDMETHOD(put_TrackIDFieldName)(BSTR name) override { return PutValue(time_.trackIdFieldName, name); }
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) override {
        return PutValue(time_.timeReference, reference);
    }
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) override { return PutValue(time_.fullTimeExtent, extent); }
    // MapTableTimeInfo::Serialize takes an interval of 0 as none and then leaves out the units
    // too, so units set without an interval do not reach its XML.
    STDMETHOD(put_TimeInterval)(double interval) override { return PutValue(time_.timeInterval, interval); }
    STDMETHOD(put_TimeIntervalUnits)(keloTimeUnits units) override { return PutValue(time_.timeIntervalUnits, units); }
    STDMETHOD(put_DisplayField)(BSTR field) override { return PutDirty(displayField_, field); }
    STDMETHOD(put_Description)(BSTR description) override { return PutDirty(description_, description); }
    STDMETHOD(put_SupportsStatistics)(VARIANT_BOOL supports) override { return PutDirty(supportsStatistics_, supports); }
    STDMETHOD(put_SupportsAdvancedQueries)(VARIANT_BOOL supports) override {
        return PutDirty(supportsAdvancedQueries_, supports);
    }
    // IMapTableInfoImpl
    STDMETHOD(put_HasAttachments)(VARIANT_BOOL has) override { return PutValue(hasAttachments_, has); }
    // No member holds a popup type: the value is dropped, and S_OK does not mean that it was kept.
    STDMETHOD(put_HTMLPopupType)(keloServerHTMLPopupType) override { return S_OK; }
    STDMETHOD(put_IDField)(BSTR field) override { return PutValue(idField_, field); }
    // Marks the table changed, while the attachment, ID field and domain setters beside it do not.
    STDMETHOD(put_HasSubtype)(VARIANT_BOOL has) override { return PutDirty(hasSubtype_, has); }
    // Sets the flag alone and leaves fields_ as it is, so the choice can be taken back later
    // without loss.
    STDMETHOD(put_DropFieldsDomain)(VARIANT_BOOL drop) override { return PutValue(dropFieldsDomain_, drop); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    // Serves loading and saving alike, so the order of its rows is the stream format.
    HRESULT PersistRows(StreamIO& io);
    // MapTableTimeInfoImpl
    MapTableTimeInfo& TimeInfo() { return time_; }

private:
    void ResetCommon();

    // -1 until an ID is put, which keeps 0 free as an ordinary ID.
    LONG id_ = -1;
    String name_;
    ComPtr<IFields> fields_;
    ComPtr<IRelateInfos> relateInfos_;
    VARIANT_BOOL hasSubtype_ = VARIANT_FALSE;
    MapTableTimeInfo time_;
    String idField_;
    String displayField_;
    String description_;
    VARIANT_BOOL hasAttachments_ = VARIANT_FALSE;
    // No getter is declared for this one; callers can set it but not ask for it here.
    VARIANT_BOOL dropFieldsDomain_ = VARIANT_FALSE;
    VARIANT_BOOL supportsStatistics_ = VARIANT_FALSE;
    VARIANT_BOOL supportsAdvancedQueries_ = VARIANT_FALSE;
};

}  // namespace grivex
