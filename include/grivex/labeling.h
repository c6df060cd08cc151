// Public interfaces of the library (see include/grivex/grivex.h): the
// labeling description of a layer drawn on the fly, its label classes (which
// features, what text, in which text symbol, at which scales, placed where)
// and the label placements for points, lines and polygons.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

#include "grivex/enumerations.h"

struct ISymbol;
struct ILabelClassDescriptions;

// Marks a placement description (line, point or polygon).
KCOM_INTERFACE_IID(ILabelPlacementDescription, "{F5B9D652-BA0D-4E30-961F-C9B3D07478EC}");
struct ILabelPlacementDescription : IUnknown {};

KCOM_INTERFACE_IID(ILabelingDescription, "{AF0D718F-52B0-4916-AAD6-C88E43B3E1F1}");
struct ILabelingDescription : IUnknown {
    STDMETHOD(get_LabelClassDescriptions)(ILabelClassDescriptions** classes) = 0;
    STDMETHOD(putref_LabelClassDescriptions)(ILabelClassDescriptions* classes) = 0;
};

// The symbol is held as given; a description read from a stream or XML
// holds the text symbol it read and hands it out as its ISymbol.
KCOM_INTERFACE_IID(ILabelClassDescription, "{63882C74-6B36-497B-9E27-EFD67226E583}");
struct ILabelClassDescription : IUnknown {
    STDMETHOD(get_LabelPlacementDescription)(ILabelPlacementDescription** placement) = 0;   // 3
    STDMETHOD(putref_LabelPlacementDescription)(ILabelPlacementDescription* placement) = 0; // 4
    STDMETHOD(get_LabelExpression)(BSTR* expression) = 0;                                   // 5
    STDMETHOD(put_LabelExpression)(BSTR expression) = 0;                                    // 6
    STDMETHOD(get_UseCodedValue)(VARIANT_BOOL* use) = 0;                                    // 7
    STDMETHOD(put_UseCodedValue)(VARIANT_BOOL use) = 0;                                     // 8
    STDMETHOD(get_Symbol)(ISymbol** symbol) = 0;                                            // 9
    STDMETHOD(putref_Symbol)(ISymbol* symbol) = 0;                                          // 10
    STDMETHOD(get_MaximumScale)(double* scale) = 0;                                         // 11
    STDMETHOD(put_MaximumScale)(double scale) = 0;                                          // 12
    STDMETHOD(get_MinimumScale)(double* scale) = 0;                                         // 13
    STDMETHOD(put_MinimumScale)(double scale) = 0;                                          // 14
};

// Its own four operations first (slots 3 to 6), then those of
// ILabelClassDescription in their order (slots 7 to 18).
KCOM_INTERFACE_IID(ILabelClassDescription2, "{C9559563-104D-4895-9DBC-E3EF873C50E7}");
struct ILabelClassDescription2 : IUnknown {
    STDMETHOD(get_LabelExpressionType)(keloLabelExpressionType* type) = 0;                  // 3
    STDMETHOD(put_LabelExpressionType)(keloLabelExpressionType type) = 0;                   // 4
    STDMETHOD(get_WhereClause)(BSTR* where) = 0;                                            // 5
    STDMETHOD(put_WhereClause)(BSTR where) = 0;                                             // 6
    STDMETHOD(get_LabelPlacementDescription)(ILabelPlacementDescription** placement) = 0;   // 7
    STDMETHOD(putref_LabelPlacementDescription)(ILabelPlacementDescription* placement) = 0; // 8
    STDMETHOD(get_LabelExpression)(BSTR* expression) = 0;                                   // 9
    STDMETHOD(put_LabelExpression)(BSTR expression) = 0;                                    // 10
    STDMETHOD(get_UseCodedValue)(VARIANT_BOOL* use) = 0;                                    // 11
    STDMETHOD(put_UseCodedValue)(VARIANT_BOOL use) = 0;                                     // 12
    STDMETHOD(get_Symbol)(ISymbol** symbol) = 0;                                            // 13
    STDMETHOD(putref_Symbol)(ISymbol* symbol) = 0;                                          // 14
    STDMETHOD(get_MaximumScale)(double* scale) = 0;                                         // 15
    STDMETHOD(put_MaximumScale)(double scale) = 0;                                          // 16
    STDMETHOD(get_MinimumScale)(double* scale) = 0;                                         // 17
    STDMETHOD(put_MinimumScale)(double scale) = 0;                                          // 18
};

// The service's own name and index of a label class; neither is persisted
// nor serialized.
KCOM_INTERFACE_IID(ILabelClassDescriptionImpl, "{E2A7E7ED-0F73-4C44-8017-A665FB1F0D70}");
struct ILabelClassDescriptionImpl : IUnknown {
    STDMETHOD(get_InternalName)(BSTR* name) = 0;
    STDMETHOD(put_InternalName)(BSTR name) = 0;
    STDMETHOD(get_InternalIndex)(LONG* index) = 0;
    STDMETHOD(put_InternalIndex)(LONG index) = 0;
};

KCOM_INTERFACE_IID(ILineLabelPlacementDescription, "{8AB8C4FC-1B4C-48F8-A03A-DE1F7E85EA30}");
struct ILineLabelPlacementDescription : IUnknown {
    STDMETHOD(get_Type)(keloServerLinePlacementType* type) = 0;
    STDMETHOD(put_Type)(keloServerLinePlacementType type) = 0;
};

KCOM_INTERFACE_IID(IPointLabelPlacementDescription, "{194E3DB7-6494-4965-A8A6-FA68156885C7}");
struct IPointLabelPlacementDescription : IUnknown {
    STDMETHOD(get_Type)(keloServerPointLabelPlacementType* type) = 0;
    STDMETHOD(put_Type)(keloServerPointLabelPlacementType type) = 0;
};

KCOM_INTERFACE_IID(IPolygonLabelPlacementDescription, "{2DC28F2E-9B84-4816-A9FC-5F9D3BD76836}");
struct IPolygonLabelPlacementDescription : IUnknown {
    STDMETHOD(get_Type)(keloServerPolygonPlacementType* type) = 0;
    STDMETHOD(put_Type)(keloServerPolygonPlacementType type) = 0;
};

// The setter comes first. The flag is the service's own: neither persisted
// nor serialized.
KCOM_INTERFACE_IID(IPolygonLabelPlacementDescriptionImpl, "{237CA91A-B3AB-4B2D-A79B-EAB83FBC42DB}");
struct IPolygonLabelPlacementDescriptionImpl : IUnknown {
    STDMETHOD(put_InternalFlag)(VARIANT_BOOL flag) = 0;   // 3
    STDMETHOD(get_InternalFlag)(VARIANT_BOOL* flag) = 0;  // 4
};
