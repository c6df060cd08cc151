// Stand-in for the suite's labeling machinery, as far as annotation classes
// reach it: the label-class collection (AnnotateLayerPropertiesCollection),
// the label class (LabelEngineLayerProperties: where clause, class name,
// text symbol and symbol id, label expression and its parser, reference
// scale and its units, placement field), two expression parsers, the
// default overposter properties, the standard label engine and a
// label-properties converter. The value classes are created by class
// identifier through the component runtime, persist through
// IPersistStream and copy through IClone (a copy of a collection holds
// copies of its label classes); none has an XML form. Streams are
// described in docs/FORMATS.md.
#pragma once

#include "platform/display.h"

struct IFeature;
struct IStringArray;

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
// The suite's standard label engine, which the default overposter
// properties name together with the label class's class. The label
// properties of an older engine, which the converter turns into label
// classes.
KCOM_DEFINE_GUID(CLSID_StandardLabelEngine, "{8A367F44-00DE-4BA9-9CC2-82C1AAB254E5}");
KCOM_DEFINE_GUID(CLSID_StandardLabelEngineProperties, "{DCA8524E-61F2-4D1A-A37E-14AB481D9CA5}");
KCOM_DEFINE_GUID(CLSID_LabelPropertiesConverter, "{5B1E7A40-3C2D-4E8F-9A61-7D0C2B4E8F13}");
KCOM_DEFINE_GUID(CATID_LabelPropertiesConverters, "{6ED8B756-1BAA-12D3-9FB3-00C04F6BB7A6}");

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

// The field whose change makes a label class's labels be placed anew
// (empty: none; copied in and out).
KCOM_INTERFACE_IID(ILabelPlacementField, "{695993CE-6BEB-4D52-8B3E-A93B51DE965B}");
struct ILabelPlacementField : IUnknown {
    STDMETHOD(get_FieldName)(BSTR* name) = 0;  // 3
    STDMETHOD(put_FieldName)(BSTR name) = 0;   // 4
};
// What a label engine is given to place a label class's labels: the label
// class answers it itself.
KCOM_INTERFACE_IID(ILabelPlacementProperties, "{01004142-0D1C-11D2-A26F-080009B6F22B}");
struct ILabelPlacementProperties : IUnknown {};

// Both expression parsers read [FIELD] names: ListFields gives a new list
// of the names in order, repeats kept (a [ without its ] is plain text);
// Evaluate replaces each by the text of the row's value (null: the empty
// text) and hands out the result; a name the row's fields lack: E_FAIL
// and null. flags: 0. E_POINTER for a null out or row.
KCOM_INTERFACE_IID(IExpressionParser, "{C2B6E1D4-7A35-4F08-9E21-3D5A8B0C6F47}");
struct IExpressionParser : IUnknown {
    STDMETHOD(ListFields)(LONG flags, BSTR expression, IStringArray** names) = 0;  // 3
    STDMETHOD(Evaluate)(IUnknown* row, BSTR expression, BSTR* text) = 0;           // 4
};

// The label engine (a marker: the engine's work is its feature placement).
KCOM_INTERFACE_IID(ILabelEngine, "{858EB8E3-C2A5-11D2-9F30-00C04F6BC6A5}");
struct ILabelEngine : IUnknown {};
// PlaceLabel: placement is the label class (as ILabelEngineLayerProperties;
// E_INVALIDARG otherwise), source the feature labelled. The text is the
// label class's expression evaluated on the source (its parser's, a plain
// one without); its failure is answered. An empty text, or a source
// without shape, places nothing: S_OK, both outs null. Otherwise a new
// text element (the suite's TextElement) with the label class's symbol and
// the text, at the point, the midpoint of a curve or the centre of the
// envelope of another shape, activated and measured on the display; its
// bounds inside the display's visible bounds: placed, else unplaced (the
// other out null). reference and flags are not used.
KCOM_INTERFACE_IID(ILabelFeaturePlacement, "{2CF9D4EB-53A9-45AA-A7F7-5A89239CFD5A}");
struct ILabelFeaturePlacement : IUnknown {
    STDMETHOD(PlaceLabel)(IOverposterProperties* overposter, IUnknown* placement, IFeature* source, IDisplay* display,
                          ISpatialReference* reference, LONG flags, IElement** placed,
                          IElement** unplaced) = 0;  // 3
};

// Turns label properties of one kind into another. The stand-in's
// converter turns CLSID_StandardLabelEngineProperties into
// CLSID_LabelEngineLayerProperties only: CanConvert answers true for that
// pair; Convert hands out a new collection holding a copy of each label
// class of the one given (E_INVALIDARG for another pair, E_POINTER for a
// null collection or out); geometry type and transformation are not used.
KCOM_INTERFACE_IID(ILabelPropertiesConverter, "{3A92DE4F-C31A-11D2-9F34-76BC4E6AC621}");
struct ILabelPropertiesConverter : IUnknown {
    STDMETHOD(CanConvert)(const GUID* from, const GUID* to, VARIANT_BOOL* can) = 0;  // 3
    STDMETHOD(Convert)(LONG geometryType, IUnknown* transformation, const GUID* from,
                       IAnnotateLayerPropertiesCollection* properties, const GUID* to,
                       IAnnotateLayerPropertiesCollection** converted) = 0;  // 4
};

// Enters the converter in CATID_LabelPropertiesConverters (in the
// registry the component runtime uses), as installing the labeling
// library does; KlabelUnregisterConverters takes it out again.
extern "C" KLABEL_API HRESULT KlabelRegisterConverters();
extern "C" KLABEL_API HRESULT KlabelUnregisterConverters();
