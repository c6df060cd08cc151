// Public interfaces of the library (see include/grivex/grivex.h): the
// descriptions of a map's tables (the operations layer and standalone-table
// descriptions share) and the table information of a service.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/data_sources.h"

// The time units of the service helper library (platform/grivexlib.h).
enum keloTimeUnits : int32_t;

// What a request says of one table of a map: its id, the definition
// expression that filters its rows, and the id of its source.
KCOM_INTERFACE_IID(IMapTableDescription, "{DBA8935B-8FA9-49BD-80A7-061D5F0295AA}");
struct IMapTableDescription : IUnknown {
    STDMETHOD(get_ID)(LONG* id) = 0;
    STDMETHOD(put_ID)(LONG id) = 0;
    STDMETHOD(get_DefinitionExpression)(BSTR* expression) = 0;
    STDMETHOD(put_DefinitionExpression)(BSTR expression) = 0;
    STDMETHOD(get_SourceID)(BSTR* sourceId) = 0;
    STDMETHOD(put_SourceID)(BSTR sourceId) = 0;
};

// A table made on the fly: the data source it is drawn or queried from
// (null allowed).
KCOM_INTERFACE_IID(IDynamicMapTableDescription, "{475FD083-31BC-49F5-B3A4-E14AFC5B9DA8}");
struct IDynamicMapTableDescription : IUnknown {
    STDMETHOD(get_Source)(IMapServerSourceDescription** source) = 0;
    STDMETHOD(putref_Source)(IMapServerSourceDescription* source) = 0;
};

// The time filter of a table: whether the request's time applies to it,
// whether its data accumulate over time, and an offset of its times.
KCOM_INTERFACE_IID(IMapTableTimeDescription, "{7AE9366E-4894-43A6-96BA-3ABC58294058}");
struct IMapTableTimeDescription : IUnknown {
    STDMETHOD(get_UseTime)(VARIANT_BOOL* useTime) = 0;
    STDMETHOD(put_UseTime)(VARIANT_BOOL useTime) = 0;
    STDMETHOD(get_TimeDataCumulative)(VARIANT_BOOL* cumulative) = 0;
    STDMETHOD(put_TimeDataCumulative)(VARIANT_BOOL cumulative) = 0;
    STDMETHOD(get_TimeOffset)(double* offset) = 0;
    STDMETHOD(put_TimeOffset)(double offset) = 0;
    STDMETHOD(get_TimeOffsetUnits)(keloTimeUnits* units) = 0;
    STDMETHOD(put_TimeOffsetUnits)(keloTimeUnits units) = 0;
};

// A standalone table's description: the six operations of
// IMapTableDescription, in the same order (one table answers both).
KCOM_INTERFACE_IID(IStandaloneTableDescription, "{70C23ACE-D2FA-4D3B-8847-9987454B01F0}");
struct IStandaloneTableDescription : IMapTableDescription {
    using KcomBase = IMapTableDescription;
};

KCOM_INTERFACE_IID(IStandaloneTableInfo, "{1095230C-75D1-459C-BD67-5C2C3F3B01B7}");
struct IStandaloneTableInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IRelateInfo, "{D44CFDBD-E724-4EF9-92AE-873C8ACD18C6}");
struct IRelateInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(ISubtypeInfo, "{82DF7153-956D-46C4-9A0A-27D175E21697}");
struct ISubtypeInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IFieldDomainInfo, "{004CF931-41EA-49A7-8865-98E03E2FC1DE}");
struct IFieldDomainInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapTableSubtypeInfo, "{BD18550B-ADFB-4FD4-BA80-C26814B5F3FE}");
struct IMapTableSubtypeInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
