// Public interfaces of the library (see include/grivex/grivex.h): the
// information with which a map service describes one of its layers. Clients
// read it through IMapLayerInfo to IMapLayerInfo4 and the table interfaces
// of include/grivex/tables.h; the service fills it through
// IMapLayerInfoImpl and IMapTableInfoImpl.
//
// IMapLayerInfo2, 3 and 4 do not extend the interface before them: each
// puts its new operations first and then repeats all of the earlier ones
// (slot 3 of IMapLayerInfo2 is get_FieldAliases, of IMapLayerInfo4
// get_HasLiveData). One object answers every operation alike through each.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/tables.h"

struct IEnvelope;
struct ILongArray;
struct IStringArray;

// The twenty-one operations of IMapLayerInfo, in their order. The extent
// is handed out as a copy, the other objects themselves.
#define GRIVEX_MAP_LAYER_INFO_OPERATIONS                             \
    STDMETHOD(get_LayerID)(LONG* id) = 0;                            \
    STDMETHOD(get_Name)(BSTR* name) = 0;                             \
    STDMETHOD(get_Description)(BSTR* description) = 0;               \
    STDMETHOD(get_LayerType)(BSTR* type) = 0;                        \
    STDMETHOD(get_SourceDescription)(BSTR* description) = 0;         \
    STDMETHOD(get_HasLabels)(VARIANT_BOOL* hasLabels) = 0;           \
    STDMETHOD(get_CanSelect)(VARIANT_BOOL* canSelect) = 0;           \
    STDMETHOD(get_CanScaleSymbols)(VARIANT_BOOL* canScale) = 0;      \
    STDMETHOD(get_CanIdentify)(VARIANT_BOOL* canIdentify) = 0;       \
    STDMETHOD(get_CanFind)(VARIANT_BOOL* canFind) = 0;               \
    STDMETHOD(get_IsFeatureLayer)(VARIANT_BOOL* isFeatureLayer) = 0; \
    STDMETHOD(get_MinScale)(double* scale) = 0;                      \
    STDMETHOD(get_MaxScale)(double* scale) = 0;                      \
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;                   \
    STDMETHOD(get_HasHyperlinks)(VARIANT_BOOL* hasHyperlinks) = 0;   \
    STDMETHOD(get_HasAttributes)(VARIANT_BOOL* hasAttributes) = 0;   \
    STDMETHOD(get_Fields)(IFields** fields) = 0;                     \
    STDMETHOD(get_DisplayField)(BSTR* field) = 0;                    \
    STDMETHOD(get_IsComposite)(VARIANT_BOOL* isComposite) = 0;       \
    STDMETHOD(get_SubLayerIDs)(ILongArray** ids) = 0;                \
    STDMETHOD(get_ParentLayerID)(LONG* id) = 0;
// IMapLayerInfo2's two, then the twenty-one.
#define GRIVEX_MAP_LAYER_INFO2_OPERATIONS                 \
    STDMETHOD(get_FieldAliases)(IStringArray** aliases) = 0; \
    STDMETHOD(get_CopyrightText)(BSTR* text) = 0;         \
    GRIVEX_MAP_LAYER_INFO_OPERATIONS
// IMapLayerInfo3's one, then the twenty-three.
#define GRIVEX_MAP_LAYER_INFO3_OPERATIONS                                 \
    STDMETHOD(get_HasLayerDrawingDescription)(VARIANT_BOOL* has) = 0; \
    GRIVEX_MAP_LAYER_INFO2_OPERATIONS

KCOM_INTERFACE_IID(IMapLayerInfo, "{CA469C38-C9E4-4DC3-9C32-86AEF3B33DF2}");
struct IMapLayerInfo : IUnknown {
    GRIVEX_MAP_LAYER_INFO_OPERATIONS  // 3 to 23
};

KCOM_INTERFACE_IID(IMapLayerInfo2, "{1E51DE45-D298-45D1-8C11-C55A977B1493}");
struct IMapLayerInfo2 : IUnknown {
    GRIVEX_MAP_LAYER_INFO2_OPERATIONS  // 3 to 25
};

KCOM_INTERFACE_IID(IMapLayerInfo3, "{2072143F-8B50-49A6-957C-9FC55138459D}");
struct IMapLayerInfo3 : IUnknown {
    GRIVEX_MAP_LAYER_INFO3_OPERATIONS  // 3 to 26
};

KCOM_INTERFACE_IID(IMapLayerInfo4, "{1A140B8F-78B7-4C21-B5FB-5F22F3B56837}");
struct IMapLayerInfo4 : IUnknown {
    STDMETHOD(get_HasLiveData)(VARIANT_BOOL* hasLiveData) = 0;              // 3
    STDMETHOD(get_CanModifyDrawingDescription)(VARIANT_BOOL* canModify) = 0;  // 4
    GRIVEX_MAP_LAYER_INFO3_OPERATIONS                                        // 5 to 28
};

// How the service fills a layer's information. Nothing is checked; objects
// are kept by reference (null allowed). Only the drawing, statistics and
// live-data flags and the two extra numbers mark the object changed.
KCOM_INTERFACE_IID(IMapLayerInfoImpl, "{77A323C7-2807-4CE4-B58E-FD19D131C219}");
struct IMapLayerInfoImpl : IUnknown {
    STDMETHOD(put_LayerID)(LONG id) = 0;                                    // 3
    STDMETHOD(put_Name)(BSTR name) = 0;                                     // 4
    STDMETHOD(put_Description)(BSTR description) = 0;                       // 5
    STDMETHOD(put_LayerType)(BSTR type) = 0;                                // 6
    STDMETHOD(put_SourceDescription)(BSTR description) = 0;                 // 7
    STDMETHOD(put_HasLabels)(VARIANT_BOOL hasLabels) = 0;                   // 8
    STDMETHOD(put_CanSelect)(VARIANT_BOOL canSelect) = 0;                   // 9
    STDMETHOD(put_CanScaleSymbols)(VARIANT_BOOL canScale) = 0;              // 10
    STDMETHOD(put_CanIdentify)(VARIANT_BOOL canIdentify) = 0;               // 11
    STDMETHOD(put_CanFind)(VARIANT_BOOL canFind) = 0;                       // 12
    STDMETHOD(put_IsFeatureLayer)(VARIANT_BOOL isFeatureLayer) = 0;         // 13
    STDMETHOD(put_MinScale)(double scale) = 0;                              // 14
    STDMETHOD(put_MaxScale)(double scale) = 0;                              // 15
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;                        // 16
    STDMETHOD(put_HasHyperlinks)(VARIANT_BOOL hasHyperlinks) = 0;           // 17
    STDMETHOD(put_HasAttributes)(VARIANT_BOOL hasAttributes) = 0;           // 18
    STDMETHOD(putref_Fields)(IFields* fields) = 0;                          // 19
    STDMETHOD(put_DisplayField)(BSTR field) = 0;                            // 20
    STDMETHOD(put_IsComposite)(VARIANT_BOOL isComposite) = 0;               // 21
    STDMETHOD(putref_SubLayerIDs)(ILongArray* ids) = 0;                     // 22
    STDMETHOD(put_ParentLayerID)(LONG id) = 0;                              // 23
    STDMETHOD(putref_FieldAliases)(IStringArray* aliases) = 0;              // 24
    STDMETHOD(put_CopyrightText)(BSTR text) = 0;                            // 25
    STDMETHOD(get_RelateInfos)(IRelateInfos** relates) = 0;                 // 26
    STDMETHOD(putref_RelateInfos)(IRelateInfos* relates) = 0;               // 27
    STDMETHOD(put_SupportsTime)(VARIANT_BOOL supports) = 0;                 // 28
    STDMETHOD(put_StartTimeFieldName)(BSTR name) = 0;                       // 29
    STDMETHOD(put_EndTimeFieldName)(BSTR name) = 0;                         // 30
    STDMETHOD(put_TimeValueFormat)(BSTR format) = 0;                        // 31
    STDMETHOD(put_TrackIDFieldName)(BSTR name) = 0;                         // 32
    STDMETHOD(putref_TimeReference)(ITimeReference* reference) = 0;         // 33
    STDMETHOD(putref_FullTimeExtent)(ITimeExtent* extent) = 0;              // 34
    STDMETHOD(put_TimeInterval)(double interval) = 0;                       // 35
    STDMETHOD(put_TimeIntervalUnits)(keloTimeUnits units) = 0;              // 36
    STDMETHOD(put_HasLayerDrawingDescription)(VARIANT_BOOL has) = 0;        // 37
    STDMETHOD(put_CanModifyDrawingDescription)(VARIANT_BOOL canModify) = 0;  // 38
    STDMETHOD(put_SupportsStatistics)(VARIANT_BOOL supports) = 0;           // 39
    STDMETHOD(put_SupportsAdvancedQueries)(VARIANT_BOOL supports) = 0;      // 40
    STDMETHOD(put_HasLiveData)(VARIANT_BOOL hasLiveData) = 0;               // 41
    // Two numbers the service keeps with the layer (stored, persisted, not
    // in XML): new ones are the largest finite double and -1.
    STDMETHOD(get_ExtraDouble1)(double* value) = 0;                         // 42
    STDMETHOD(put_ExtraDouble1)(double value) = 0;                          // 43
    STDMETHOD(get_ExtraDouble2)(double* value) = 0;                         // 44
    STDMETHOD(put_ExtraDouble2)(double value) = 0;                          // 45
};

// Reads and sets a layer's display field.
KCOM_INTERFACE_IID(IDisplayFieldNameAdmin, "{47580D31-CFDB-4373-9AA7-A201D88B57D8}");
struct IDisplayFieldNameAdmin : IUnknown {
    STDMETHOD(get_DisplayField)(BSTR* field) = 0;  // 3
    STDMETHOD(put_DisplayField)(BSTR field) = 0;   // 4
};
