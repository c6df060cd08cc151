// StatisticDescription and StatisticsRequest: with them a caller asks a map
// service for summary statistics of a table (which statistic of which field,
// under which result name; ordered and grouped by which fields). Both exist
// from the 10.1 documents on; their texts travel as BSTR records.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/collections.h"
#include "grivex/statistics.h"

namespace grivex {

using StatisticsVersionSupport = DocumentVersionSupportImpl<IDocumentVersionSupportGEN, keloOndrelVersion101, false>;

class StatisticDescription
    : public ComClass<StatisticDescription, IStatisticDescription, IXMLSerialize,
                      XmlVersionSupportImpl<keloOndrelVersion101>, PersistStreamImpl<StatisticDescription>,
                      StatisticsVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"StatisticDescription";
    static constexpr const CLSID& kClsid = CLSID_StatisticDescription;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, -1, 0};
    static constexpr SHORT kNewestStreamVersion = 0;

    explicit StatisticDescription(IUnknown* outer) : ComClass(outer) {}

    // IStatisticDescription: every setter marks the description dirty.
    STDMETHOD(get_StatisticFieldName)(BSTR* name) override { return GetText(fieldName_, name); }
    STDMETHOD(put_StatisticFieldName)(BSTR name) override { return PutDirty(fieldName_, name); }
    STDMETHOD(get_StatisticType)(keloDataStatType* type) override { return GetValue(type_, type); }
    STDMETHOD(put_StatisticType)(keloDataStatType type) override { return PutDirty(type_, type); }
    STDMETHOD(get_ResultFieldName)(BSTR* name) override { return GetText(resultName_, name); }
    STDMETHOD(put_ResultFieldName)(BSTR name) override { return PutDirty(resultName_, name); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    String fieldName_;
    keloDataStatType type_ = keloDataStatTypeCount;
    String resultName_;
};

class StatisticsRequest
    : public ComClass<StatisticsRequest, IStatisticsRequest, IXMLSerialize, XmlVersionSupportImpl<keloOndrelVersion101>,
                      PersistStreamImpl<StatisticsRequest>, StatisticsVersionSupport> {
public:
    static constexpr const WCHAR* kClassName = u"StatisticsRequest";
    static constexpr const CLSID& kClsid = CLSID_StatisticsRequest;
    // Every document version takes the one layout.
    static constexpr SHORT kSaveVersions[] = {0};
    static constexpr SHORT kNewestStreamVersion = 0;

    explicit StatisticsRequest(IUnknown* outer);

    // IStatisticsRequest: no setter marks the request dirty.
    STDMETHOD(get_StatisticDescriptions)(IStatisticDescriptions** descriptions) override {
        return GetRef(descriptions_, descriptions);
    }
    STDMETHOD(putref_StatisticDescriptions)(IStatisticDescriptions* descriptions) override {
        if (!descriptions) return E_POINTER;
        return PutValue(descriptions_, descriptions);
    }
    STDMETHOD(get_OrderByFields)(BSTR* fields) override { return GetText(orderBy_, fields); }
    STDMETHOD(put_OrderByFields)(BSTR fields) override { return PutValue(orderBy_, fields); }
    STDMETHOD(get_GroupByFields)(BSTR* fields) override { return GetText(groupBy_, fields); }
    STDMETHOD(put_GroupByFields)(BSTR fields) override { return PutValue(groupBy_, fields); }

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

private:
    ComPtr<IStatisticDescriptions> descriptions_;
    String orderBy_;
    String groupBy_;
};

}  // namespace grivex
