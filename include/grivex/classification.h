// Public interfaces of the library (see include/grivex/grivex.h): the
// classification definitions with which a dynamic-layer request asks the
// service for a class-based renderer. Both definitions begin with the four
// operations of IDataClassificationDef (the base symbol and colour ramp of
// the classes' symbols), so either is also reached as that interface.
//
// The putref operations refuse null with E_INVALIDARG; a value given again
// still marks the definition changed.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

struct ISymbol;
struct IColorRamp;
struct IStringArray;
// The layer library's classification enumerations (platform/wistane.h).
enum keloClassifyMethod : int32_t;
enum keloDataNormalization : int32_t;

KCOM_INTERFACE_IID(IDataClassificationDef, "{3D2D6292-0780-450D-BAE3-90BA2E016F11}");
struct IDataClassificationDef : IUnknown {
    STDMETHOD(get_BaseSymbol)(ISymbol** symbol) = 0;    // 3
    STDMETHOD(putref_BaseSymbol)(ISymbol* symbol) = 0;  // 4
    STDMETHOD(get_ColorRamp)(IColorRamp** ramp) = 0;    // 5
    STDMETHOD(putref_ColorRamp)(IColorRamp* ramp) = 0;  // 6
};

// A numeric field classified into BreakCount classes. The classification
// field cannot be empty (E_INVALIDARG); the normalization field can. The
// standard-deviation interval is kept for XML only and does not mark the
// definition changed.
KCOM_INTERFACE_IID(IClassBreaksDef, "{84603A2C-01D3-47CA-8457-4F0557ED5582}");
struct IClassBreaksDef : IDataClassificationDef {
    using KcomBase = IDataClassificationDef;
    STDMETHOD(get_ClassificationField)(BSTR* field) = 0;                   // 7
    STDMETHOD(put_ClassificationField)(BSTR field) = 0;                    // 8
    STDMETHOD(get_BreakCount)(LONG* count) = 0;                            // 9
    STDMETHOD(put_BreakCount)(LONG count) = 0;                             // 10
    STDMETHOD(get_ClassificationMethod)(keloClassifyMethod* method) = 0;   // 11
    STDMETHOD(put_ClassificationMethod)(keloClassifyMethod method) = 0;    // 12
    STDMETHOD(get_NormalizationField)(BSTR* field) = 0;                    // 13
    STDMETHOD(put_NormalizationField)(BSTR field) = 0;                     // 14
    STDMETHOD(get_NormalizationType)(keloDataNormalization* type) = 0;     // 15
    STDMETHOD(put_NormalizationType)(keloDataNormalization type) = 0;      // 16
    STDMETHOD(get_StandardDeviationInterval)(double* interval) = 0;        // 17
    STDMETHOD(put_StandardDeviationInterval)(double interval) = 0;         // 18
};

// One class per distinct combination of the values of the named fields.
// The field delimiter (new: ", ") is kept for XML only and does not mark
// the definition changed.
KCOM_INTERFACE_IID(IUniqueValuesDef, "{0B0C0EBF-D4B1-4C58-AD55-4679843701D3}");
struct IUniqueValuesDef : IDataClassificationDef {
    using KcomBase = IDataClassificationDef;
    STDMETHOD(get_Fields)(IStringArray** fields) = 0;    // 7
    STDMETHOD(putref_Fields)(IStringArray* fields) = 0;  // 8
    STDMETHOD(get_FieldDelimiter)(BSTR* delimiter) = 0;  // 9
    STDMETHOD(put_FieldDelimiter)(BSTR delimiter) = 0;   // 10
};
