// Stand-in for the suite's labeling machinery, as far as annotation classes
// reach it: the label-class collection (AnnotateLayerPropertiesCollection),
// the label class (LabelEngineLayerProperties: where clause, class name,
// text symbol and symbol id, label expression and its parser, reference
// scale and its units), two expression parsers and the default overposter
// properties. Every class is created by class identifier through the
// component runtime, persists through IPersistStream and copies through
// IClone (a copy of a collection holds copies of its label classes); none
// has an XML form. Streams are described in docs/FORMATS.md.
#pragma once

#include "platform/display.h"

#if defined(KLABEL_BUILD)
#define KLABEL_API __attribute__((visibility("default")))
#else
#define KLABEL_API
#endif

KCOM_DEFINE_GUID(CLSID_AnnotateLayerPropertiesCollection, "{1D5849F3-0D33-11D2-A26F-080009B6F22B}");
KCOM_DEFINE_GUID(CLSID_LabelEngineLayerProperties, "{1F1F014A-5AFF-4DE2-9EBD-5EA23FE3E688}");
// The script parser of label expressions (annotation classes whose label
// classes use it are stored at their version 3), and a plain one.
KCOM_DEFINE_GUID(CLSID_ScriptExpressionParser, "{BB6721A2-D81A-45E3-7FEF-884DB2B2A905}");
KCOM_DEFINE_GUID(CLSID_PlainExpressionParser, "{FB1C507A-F6FE-4699-B7FB-5661FFC14926}");
KCOM_DEFINE_GUID(CLSID_DefaultOverposterProperties, "{E0C73D56-6C88-498C-B77C-78606E688C97}");
// What the default overposter properties name (the suite's standard label
// engine and its properties).
KCOM_DEFINE_GUID(CLSID_StandardLabelEngine, "{8A367F44-00DE-4BA9-9CC2-82C1AAB254E5}");
KCOM_DEFINE_GUID(CLSID_StandardLabelEngineProperties, "{DCA8524E-61F2-4D1A-A37E-14AB481D9CA5}");

// A label class as a collection hands it out: which features it labels (a
// where clause; empty: all) and its name. Texts are copied; null is empty.
KCOM_INTERFACE_IID(IAnnotateLayerProperties, "{552E9C45-110F-47D2-928C-FD24C5F4ED6D}");
struct IAnnotateLayerProperties : IUnknown {
    STDMETHOD(get_WhereClause)(BSTR* clause) = 0;  // 3
    STDMETHOD(put_WhereClause)(BSTR clause) = 0;   // 4
    STDMETHOD(get_Class)(BSTR* name) = 0;          // 5
    STDMETHOD(put_Class)(BSTR name) = 0;           // 6
};

// The label classes of a layer or an annotation class, in order. Add keeps
// the label class itself (null: E_POINTER) and gives it the next annotation
// class id (one more than the highest held, 0 for the first). QueryItem of
// an index outside [0, count): E_INVALIDARG with nulls; the two further outs
// (placed and unplaced elements) are always null, each may be null.
KCOM_INTERFACE_IID(IAnnotateLayerPropertiesCollection, "{1D5849F2-0D33-11D2-A26F-080009B6F22B}");
struct IAnnotateLayerPropertiesCollection : IUnknown {
    STDMETHOD(Add)(IAnnotateLayerProperties* item) = 0;  // 3
    STDMETHOD(get_Count)(LONG* count) = 0;              // 4
    STDMETHOD(QueryItem)(LONG index, IAnnotateLayerProperties** item, IUnknown** placed,
                         IUnknown** unplaced) = 0;      // 5
    STDMETHOD(Clear)() = 0;                             // 6
};
// The same list by annotation class id. QueryItem gives the label class and
// its id (E_INVALIDARG out of range); get_Properties the label class of an
// id (null and S_FALSE when no label class has it); put_ClassID renumbers
// the label class at an index.
KCOM_INTERFACE_IID(IAnnotateLayerPropertiesCollection2, "{2B35E113-9F11-43D5-914F-5C7055DB37BC}");
struct IAnnotateLayerPropertiesCollection2 : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                                                 // 3
    STDMETHOD(QueryItem)(LONG index, IAnnotateLayerProperties** item, LONG* classId) = 0;  // 4
    STDMETHOD(get_Properties)(LONG classId, IAnnotateLayerProperties** item) = 0;          // 5
    STDMETHOD(put_ClassID)(LONG index, LONG classId) = 0;                                  // 6
};

// The label engine's side of a label class: its text symbol (held by
// reference; null allowed), the id of that symbol in a symbol table (-1:
// none), the label expression and the parser that reads it (held by
// reference; null: none).
KCOM_INTERFACE_IID(ILabelEngineLayerProperties, "{01004143-0D1C-11D2-A26F-080009B6F22B}");
struct ILabelEngineLayerProperties : IUnknown {
    STDMETHOD(get_Symbol)(ITextSymbol** symbol) = 0;                // 3
    STDMETHOD(putref_Symbol)(ITextSymbol* symbol) = 0;              // 4
    STDMETHOD(get_SymbolID)(LONG* id) = 0;                          // 5
    STDMETHOD(put_SymbolID)(LONG id) = 0;                           // 6
    STDMETHOD(get_Expression)(BSTR* expression) = 0;                // 7
    STDMETHOD(put_Expression)(BSTR expression) = 0;                 // 8
    STDMETHOD(get_ExpressionParser)(IUnknown** parser) = 0;         // 9
    STDMETHOD(putref_ExpressionParser)(IUnknown* parser) = 0;       // 10
};

// The scale at which a label class's symbols have their size, and its units
// (a new label class: 0 and 0).
KCOM_INTERFACE_IID(ILabelClassScaleProperties, "{3EB7EF02-DD8B-11D2-9F47-00C04F6BC6A5}");
struct ILabelClassScaleProperties : IUnknown {
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;  // 3
    STDMETHOD(put_ReferenceScale)(double scale) = 0;   // 4
    STDMETHOD(get_Units)(LONG* units) = 0;             // 5
    STDMETHOD(put_Units)(LONG units) = 0;              // 6
};

// The placement engine labels are placed with, and its properties, by class
// identifier (the default: the standard engine and its properties).
KCOM_INTERFACE_IID(IOverposterProperties, "{E265C5B5-4513-4BB9-B280-27B03AAE5957}");
struct IOverposterProperties : IUnknown {
    STDMETHOD(get_EngineClassID)(GUID* clsid) = 0;      // 3
    STDMETHOD(get_PropertiesClassID)(GUID* clsid) = 0;  // 4
};
