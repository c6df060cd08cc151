// Public interfaces of the library (see include/grivex/grivex.h): the map
// service information, with which a map service describes itself. Clients
// read it through IMapServerInfo to IMapServerInfo4 and the two time
// interfaces; the service fills it through IMapServerInfoImpl.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/collections.h"
#include "grivex/map_description.h"

// The object model's types that the information holds or hands out.
struct IEnvelope;
struct IColor;
struct IFillSymbol;
struct ITimeExtent;
enum keloUnits : int32_t;
enum keloTimeUnits : int32_t;

KCOM_INTERFACE_IID(IMapServerInfo, "{47DD2772-2F22-44DF-919B-0D16D8672626}");
struct IMapServerInfo : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(get_Description)(BSTR* description) = 0;
    // The envelopes are handed out as copies; a null out-pointer is E_FAIL
    // here, not E_POINTER.
    STDMETHOD(get_FullExtent)(IEnvelope** extent) = 0;
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;
    STDMETHOD(get_MapLayerInfos)(IMapLayerInfos** infos) = 0;
    // The colour of the background symbol (null without a symbol).
    STDMETHOD(get_BackgroundColor)(IColor** color) = 0;
    STDMETHOD(get_Bookmarks)(IMapServerBookmarks** bookmarks) = 0;
    STDMETHOD(get_DefaultMapDescription)(IMapDescription** description) = 0;
    STDMETHOD(get_Units)(keloUnits* units) = 0;
};

KCOM_INTERFACE_IID(IMapServerInfo2, "{9211306C-970E-420A-B1A6-B79BF4B49676}");
struct IMapServerInfo2 : IMapServerInfo {
    using KcomBase = IMapServerInfo;
    // A copy of the background symbol, not the symbol held.
    STDMETHOD(get_BackgroundSymbol)(IFillSymbol** symbol) = 0;
    STDMETHOD(get_CopyrightText)(BSTR* text) = 0;
};

KCOM_INTERFACE_IID(IMapServerInfo3, "{012A4036-5C4D-4677-BB19-ED4E3DED3D75}");
struct IMapServerInfo3 : IMapServerInfo2 {
    using KcomBase = IMapServerInfo2;
    STDMETHOD(get_StandaloneTableInfos)(IStandaloneTableInfos** infos) = 0;
    STDMETHOD(get_StandaloneTableDescriptions)(IStandaloneTableDescriptions** descriptions) = 0;
};

KCOM_INTERFACE_IID(IMapServerInfo4, "{C1A99E4D-3441-4D75-808D-E8F24DCBCBB5}");
struct IMapServerInfo4 : IMapServerInfo3 {
    using KcomBase = IMapServerInfo3;
    STDMETHOD(get_SupportsDynamicLayers)(VARIANT_BOOL* supports) = 0;
    STDMETHOD(get_MinScale)(double* scale) = 0;
    STDMETHOD(get_MaxScale)(double* scale) = 0;
};

// How the service fills the information. The setters check nothing beyond
// what is noted; objects are kept by reference unless noted.
KCOM_INTERFACE_IID(IMapServerInfoImpl, "{B0F77456-A23F-4B05-99BA-84573AB7E8A2}");
struct IMapServerInfoImpl : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(get_Description)(BSTR* description) = 0;
    STDMETHOD(put_Description)(BSTR description) = 0;
    STDMETHOD(get_FullExtent)(IEnvelope** extent) = 0;
    STDMETHOD(putref_FullExtent)(IEnvelope* extent) = 0;
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;
    STDMETHOD(get_MapLayerInfos)(IMapLayerInfos** infos) = 0;
    STDMETHOD(putref_MapLayerInfos)(IMapLayerInfos* infos) = 0;
    STDMETHOD(get_BackgroundColor)(IColor** color) = 0;
    // Sets the colour of the background symbol, creating a solid fill
    // symbol without outline when none is held; null changes nothing.
    STDMETHOD(put_BackgroundColor)(IColor* color) = 0;
    STDMETHOD(get_Bookmarks)(IMapServerBookmarks** bookmarks) = 0;
    STDMETHOD(putref_Bookmarks)(IMapServerBookmarks* bookmarks) = 0;
    STDMETHOD(get_DefaultMapDescription)(IMapDescription** description) = 0;
    // Also takes the description's spatial reference as the service's own.
    STDMETHOD(putref_DefaultMapDescription)(IMapDescription* description) = 0;
    STDMETHOD(get_Units)(keloUnits* units) = 0;
    STDMETHOD(put_Units)(keloUnits units) = 0;
    STDMETHOD(get_BackgroundSymbol)(IFillSymbol** symbol) = 0;
    // Null changes nothing.
    STDMETHOD(putref_BackgroundSymbol)(IFillSymbol* symbol) = 0;
    STDMETHOD(get_CopyrightText)(BSTR* text) = 0;
    STDMETHOD(put_CopyrightText)(BSTR text) = 0;
    STDMETHOD(get_StandaloneTableInfos)(IStandaloneTableInfos** infos) = 0;
    STDMETHOD(putref_StandaloneTableInfos)(IStandaloneTableInfos* infos) = 0;
    STDMETHOD(get_StandaloneTableDescriptions)(IStandaloneTableDescriptions** descriptions) = 0;
    STDMETHOD(putref_StandaloneTableDescriptions)(IStandaloneTableDescriptions* descriptions) = 0;
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) = 0;
    STDMETHOD(put_DefaultTimeStepInterval)(double interval) = 0;
    STDMETHOD(put_DefaultTimeStepIntervalUnits)(keloTimeUnits units) = 0;
    STDMETHOD(put_DefaultTimeWindow)(double window) = 0;
    // Stored and persisted for the service; it has no XML element.
    STDMETHOD(put_ServiceFlag)(VARIANT_BOOL flag) = 0;
    STDMETHOD(get_ServiceFlag)(VARIANT_BOOL* flag) = 0;
    STDMETHOD(put_SupportsDynamicLayers)(VARIANT_BOOL supports) = 0;
    STDMETHOD(put_HasLiveData)(VARIANT_BOOL hasLiveData) = 0;
    STDMETHOD(put_MinScale)(double scale) = 0;
    STDMETHOD(put_MaxScale)(double scale) = 0;
};

KCOM_INTERFACE_IID(IMapServerTimeInfo, "{BF21CBA1-C295-48AE-B3D5-E275701BCE96}");
struct IMapServerTimeInfo : IUnknown {
    STDMETHOD(get_FullTimeExtent)(ITimeExtent** extent) = 0;
    STDMETHOD(get_DefaultTimeStepInterval)(double* interval) = 0;
    STDMETHOD(get_DefaultTimeStepIntervalUnits)(keloTimeUnits* units) = 0;
    STDMETHOD(get_DefaultTimeWindow)(double* window) = 0;
};

// Not an extension of IMapServerTimeInfo: get_HasLiveData comes first.
KCOM_INTERFACE_IID(IMapServerTimeInfo2, "{EF4D782C-E696-4916-A8FE-72BA5652CACC}");
struct IMapServerTimeInfo2 : IUnknown {
    STDMETHOD(get_HasLiveData)(VARIANT_BOOL* hasLiveData) = 0;
    STDMETHOD(get_FullTimeExtent)(ITimeExtent** extent) = 0;
    STDMETHOD(get_DefaultTimeStepInterval)(double* interval) = 0;
    STDMETHOD(get_DefaultTimeStepIntervalUnits)(keloTimeUnits* units) = 0;
    STDMETHOD(get_DefaultTimeWindow)(double* window) = 0;
};
