// Public interfaces of the library (see include/grivex/grivex.h): the
// options of a map-service query: in which form it returns its result
// (IQueryResultOptions), which records related to features it is to return
// (IRelateDescription), and a query filter with a time condition
// (ITimeQueryFilter, which answers every interface of the query filter it
// adds the time to as its own).
//
// Getters answer E_POINTER for a null out-pointer; a text getter hands out a
// new BSTR, an object getter the held object with a reference added (or
// null). Setters store the value as given (null allowed) and answer S_OK,
// unless a comment says otherwise.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

struct IPropertySet;
struct IGeoTransformation;
struct ISpatialReference;
struct IGeometryResultOptions;
struct ITimeReference;
struct ITimeValue;

// No operation marks the options dirty.
KCOM_INTERFACE_IID(IQueryResultOptions, "{FF6AAC5F-1424-4DBA-A813-B6B795A716DD}");
struct IQueryResultOptions : IUnknown {
    STDMETHOD(get_Format)(keloQueryResultFormat* format) = 0;
    STDMETHOD(put_Format)(keloQueryResultFormat format) = 0;
    STDMETHOD(get_FormatProperties)(IPropertySet** properties) = 0;
    STDMETHOD(putref_FormatProperties)(IPropertySet* properties) = 0;
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) = 0;
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) = 0;
};

// The setter comes first for the output spatial reference, IncludeGeometry,
// the geometry result options and the output time reference (slots 9, 15,
// 17, 19). Only putref_GeometryResultOptions marks the description dirty;
// it refuses null with E_POINTER.
KCOM_INTERFACE_IID(IRelateDescription, "{BADFD2ED-2776-4B21-879A-B99B2EA582A6}");
struct IRelateDescription : IUnknown {
    STDMETHOD(get_RelationshipID)(LONG* id) = 0;                                         // 3
    STDMETHOD(put_RelationshipID)(LONG id) = 0;                                          // 4
    STDMETHOD(get_RelatedTableDefinitionExpression)(BSTR* expression) = 0;               // 5
    STDMETHOD(put_RelatedTableDefinitionExpression)(BSTR expression) = 0;                // 6
    STDMETHOD(get_RelatedTableFields)(BSTR* fields) = 0;                                 // 7
    STDMETHOD(put_RelatedTableFields)(BSTR fields) = 0;                                  // 8
    STDMETHOD(putref_OutputSpatialReference)(ISpatialReference* reference) = 0;          // 9
    STDMETHOD(get_OutputSpatialReference)(ISpatialReference** reference) = 0;            // 10
    STDMETHOD(get_GeoTransformation)(IGeoTransformation** transformation) = 0;           // 11
    STDMETHOD(putref_GeoTransformation)(IGeoTransformation* transformation) = 0;         // 12
    STDMETHOD(get_ResultFormat)(keloRelateResultFormat* format) = 0;                     // 13
    STDMETHOD(put_ResultFormat)(keloRelateResultFormat format) = 0;                      // 14
    STDMETHOD(put_IncludeGeometry)(VARIANT_BOOL include) = 0;                            // 15
    STDMETHOD(get_IncludeGeometry)(VARIANT_BOOL* include) = 0;                           // 16
    STDMETHOD(putref_GeometryResultOptions)(IGeometryResultOptions* options) = 0;        // 17
    STDMETHOD(get_GeometryResultOptions)(IGeometryResultOptions** options) = 0;          // 18
    STDMETHOD(putref_OutputTimeReference)(ITimeReference* reference) = 0;                // 19
    STDMETHOD(get_OutputTimeReference)(ITimeReference** reference) = 0;                  // 20
};

// The time condition of a time query filter; the relation is stored without
// a range check.
KCOM_INTERFACE_IID(ITimeQueryFilter, "{20E1C9A6-FF1E-489F-BB59-B03BED3A8660}");
struct ITimeQueryFilter : IUnknown {
    STDMETHOD(get_TimeValue)(ITimeValue** value) = 0;
    STDMETHOD(putref_TimeValue)(ITimeValue* value) = 0;
    STDMETHOD(get_OutputTimeReference)(ITimeReference** reference) = 0;
    STDMETHOD(putref_OutputTimeReference)(ITimeReference* reference) = 0;
    STDMETHOD(get_TimeRelation)(keloTimeRelation* relation) = 0;
    STDMETHOD(put_TimeRelation)(keloTimeRelation relation) = 0;
};
