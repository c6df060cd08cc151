// Public interfaces of the library (see include/grivex/grivex.h): the
// statistic description (one summary statistic of a table's field) and the
// statistics request that holds a collection of them with the order-by and
// group-by field lists.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

struct IStatisticDescriptions;

KCOM_INTERFACE_IID(IStatisticDescription, "{126232DF-C5FA-486B-8424-7EFD1262B2B1}");
struct IStatisticDescription : IUnknown {
    STDMETHOD(get_StatisticFieldName)(BSTR* name) = 0;
    STDMETHOD(put_StatisticFieldName)(BSTR name) = 0;
    // Stored as given, without a range check.
    STDMETHOD(get_StatisticType)(keloDataStatType* type) = 0;
    STDMETHOD(put_StatisticType)(keloDataStatType type) = 0;
    STDMETHOD(get_ResultFieldName)(BSTR* name) = 0;
    STDMETHOD(put_ResultFieldName)(BSTR name) = 0;
};

KCOM_INTERFACE_IID(IStatisticsRequest, "{E43D2F45-4A4C-4F90-BABF-F5084386B48A}");
struct IStatisticsRequest : IUnknown {
    // The held collection (null when none is held).
    STDMETHOD(get_StatisticDescriptions)(IStatisticDescriptions** descriptions) = 0;
    // A null collection is refused with E_POINTER.
    STDMETHOD(putref_StatisticDescriptions)(IStatisticDescriptions* descriptions) = 0;
    STDMETHOD(get_OrderByFields)(BSTR* fields) = 0;
    STDMETHOD(put_OrderByFields)(BSTR fields) = 0;
    STDMETHOD(get_GroupByFields)(BSTR* fields) = 0;
    STDMETHOD(put_GroupByFields)(BSTR fields) = 0;
};
