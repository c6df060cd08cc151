// The text elements' interfaces and the graphics-layer scale's. Slots are
// binding: callers of the suite name them (IGroupSymbolElement 3-26,
// ISymbolCollectionElement 3-52; IElementProperties2 and 3 repeat the
// operations of the interfaces before them).
#pragma once

#include "platform/display.h"
#include "platform/frame_decorations.h"
#include "platform/symbol_collection.h"

// The element's geometry as the element itself keeps it.
KCOM_INTERFACE_IID(IElementBaseImpl, "{BFFF0D0D-775B-4866-B45F-FCB64194D690}");
// Slots 0 to 2 belong to IUnknown, so the first operation sits in slot 3. A class that also
// implements ISymbolCollectionElement serves both with one pair of functions, because get_Geometry
// and put_Geometry have the same signatures there, in slots 51 and 52.
struct IElementBaseImpl : IUnknown {
    STDMETHOD(get_Geometry)(IGeometry** geometry) = 0;  // 3
    STDMETHOD(put_Geometry)(IGeometry* geometry) = 0;   // 4
};

KCOM_INTERFACE_IID(ITextElement, "{204034D2-F6EA-11D0-83AD-080009B996CC}");
// Callers reach these operations by position in the table, so reordering, removing or inserting
// one would make code built against the old order call the wrong function. A new operation needs a
// new interface with its own identifier.
struct ITextElement : IUnknown {
    // Since a copy comes back, changing it leaves the element as it was; the caller has to hand
    // the changed symbol to put_Symbol. ITextElementAdmin's get_SymbolReference is the way to the
    // symbol itself.
    STDMETHOD(get_Symbol)(ITextSymbol** symbol) = 0;           // 3: a copy
    STDMETHOD(put_Symbol)(ITextSymbol* symbol) = 0;            // 4
    // By the COM rule for out strings the caller owns the returned BSTR and releases it with
    // SysFreeString; the BSTR given to put_Text stays the caller's.
    STDMETHOD(get_Text)(BSTR* text) = 0;                       // 5
    STDMETHOD(put_Text)(BSTR text) = 0;                        // 6
    STDMETHOD(get_ScaleText)(VARIANT_BOOL* scaleText) = 0;     // 7
    // VARIANT_BOOL is a 16-bit value whose true is -1 (VARIANT_TRUE), so pass that constant and
    // not a C++ true, which would arrive as 1.
    STDMETHOD(put_ScaleText)(VARIANT_BOOL scaleText) = 0;      // 8
};

KCOM_INTERFACE_IID(IElementProperties2, "{7D019A0D-F450-48FE-8A78-A2F0CB8EF3A4}");
// Derives from IElementProperties, whose operations fill slots 3 to 10, so a pointer to this
// interface also works as the older one without a QueryInterface. An operation added to the base
// would push everything here down: get_ElementFlag would move from slot 11 to 12.
struct IElementProperties2 : IElementProperties {
    using KcomBase = IElementProperties;
    // Has no matching put, so the reference scale's getter follows directly in slot 12.
    STDMETHOD(get_ElementFlag)(VARIANT_BOOL* flag) = 0;        // 11
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;          // 12
    STDMETHOD(put_ReferenceScale)(double scale) = 0;           // 13
};

KCOM_INTERFACE_IID(IElementProperties3, "{7D019A0E-F450-48FE-8A78-A2F0CB8EF3A4}");
// Extends the chain by four slots: 3 to 10 come from IElementProperties, 11 to 13 from
// IElementProperties2, and 14 to 17 are its own. The three interfaces have different identifiers,
// so an object has to answer each of them in QueryInterface for older callers to find it.
struct IElementProperties3 : IElementProperties2 {
    using KcomBase = IElementProperties2;
    STDMETHOD(get_AnchorPoint)(LONG* anchor) = 0;                          // 14
    STDMETHOD(put_AnchorPoint)(LONG anchor) = 0;                           // 15
    // The same pair of signatures is declared by IGraphicElement in slots 3 and 4. One
    // implementation can serve both, but a pointer to one interface must not be cast to the other,
    // as the slots differ.
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;    // 16
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 17
};

KCOM_INTERFACE_IID(IGraphicElement, "{C5C980F9-145E-11D3-9F88-00C04F6BC6A5}");
// Stands on IUnknown and not on the IElementProperties chain, so a caller holding one of those
// interfaces gets to this one through QueryInterface.
struct IGraphicElement : IUnknown {
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;    // 3
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 4
};

KCOM_INTERFACE_IID(IBoundsProperties, "{7AD72C5D-EB8A-11D3-9314-00600802E603}");
struct IBoundsProperties : IUnknown {
    STDMETHOD(get_FixedAspectRatio)(VARIANT_BOOL* fixed) = 0;  // 3
    STDMETHOD(put_FixedAspectRatio)(VARIANT_BOOL fixed) = 0;   // 4
    // Read-only through this interface, unlike the aspect ratio, which has both a getter and a
    // setter.
    STDMETHOD(get_FixedSize)(VARIANT_BOOL* fixed) = 0;         // 5
};

// The paragraph text element's frame decorations: getters hand out copies
// (null when none is held), putrefs hold copies (null: none).
KCOM_INTERFACE_IID(IFrameProperties, "{D1B1B855-5885-4D7F-A444-A02E3E1078C3}");
// Because copies pass in both directions, editing a border after giving it to putref_Border, or
// after getting it from get_Border, does not alter the frame. To change a decoration, get it, edit
// it and put it back. A getter can succeed with null, so test the pointer before using it.
struct IFrameProperties : IUnknown {
    STDMETHOD(get_Border)(IBorder** border) = 0;              // 3
    STDMETHOD(putref_Border)(IBorder* border) = 0;            // 4
    STDMETHOD(get_Background)(IBackground** background) = 0;  // 5
    STDMETHOD(putref_Background)(IBackground* background) = 0;  // 6
    STDMETHOD(get_Shadow)(IShadow** shadow) = 0;              // 7
    STDMETHOD(putref_Shadow)(IShadow* shadow) = 0;            // 8
};

// The paragraph text element's columns: their number and the gap between
// two of them (points).
KCOM_INTERFACE_IID(IColumnProperties, "{7DD7A8DB-ECD2-49BB-8F60-52021A00E460}");
// The gap lies between neighbouring columns, so n columns have n - 1 gaps: three columns with a
// gap of 12 give up 24 points of the width to gaps.
struct IColumnProperties : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;   // 3
    STDMETHOD(put_Count)(LONG count) = 0;    // 4
    STDMETHOD(get_Gap)(double* gap) = 0;     // 5
    STDMETHOD(put_Gap)(double gap) = 0;      // 6
};

// What a paragraph text element answers besides (a marker).
KCOM_INTERFACE_IID(IParagraphTextElement, "{0FE52A7D-0C5A-464A-8325-3F9C7697486D}");
// Adds nothing to IUnknown's three slots; the answer to QueryInterface is itself the information.
// A successful query still adds a reference, which the asker has to release even if it only wanted
// to know the kind of element.
struct IParagraphTextElement : IUnknown {};

KCOM_INTERFACE_IID(IElementEditVertices, "{86F32B62-7667-11D2-A2D3-080009B6F22B}");
// The feedback object can only be fetched here, while the permission to edit can be read and set.
// IElementEditCallout has the same layout for callouts, but its slot 3 hands out a different
// interface type.
struct IElementEditVertices : IUnknown {
    STDMETHOD(get_MovingVerticesFeedback)(IEnvelopeTracker** feedback) = 0;  // 3
    STDMETHOD(get_AllowVertexEditing)(VARIANT_BOOL* allow) = 0;              // 4
    STDMETHOD(put_AllowVertexEditing)(VARIANT_BOOL allow) = 0;               // 5
};

KCOM_INTERFACE_IID(IElementEditCallout, "{B6C88D50-E8B6-11D4-8408-0080C79F0371}");
struct IElementEditCallout : IUnknown {
    STDMETHOD(get_CalloutFeedback)(ICalloutFeedback** feedback) = 0;  // 3
    STDMETHOD(get_AllowCalloutEditing)(VARIANT_BOOL* allow) = 0;      // 4
    STDMETHOD(put_AllowCalloutEditing)(VARIANT_BOOL allow) = 0;       // 5
};

KCOM_INTERFACE_IID(ITextElementAdmin, "{8ED543A5-B866-4ACD-A3AE-7793AB93C6A8}");
struct ITextElementAdmin : IUnknown {
    // Changes made through this pointer reach the element's own symbol without a put_Symbol call,
    // in contrast to ITextElement's get_Symbol. The caller still releases the reference it
    // receives.
    STDMETHOD(get_SymbolReference)(ITextSymbol** symbol) = 0;  // 3: the symbol itself
    STDMETHOD(UpdateTextPath)(double angle) = 0;               // 4
    // The put comes before the get in this pair, against the getter-first order of the other pairs
    // around it. Swapping them to match would exchange slots 5 and 6, and a caller's read would
    // then run the setter with a pointer as its value.
    STDMETHOD(put_AdminOverride)(VARIANT_BOOL value) = 0;      // 5
    STDMETHOD(get_AdminOverride)(VARIANT_BOOL* value) = 0;     // 6
    STDMETHOD(SimplifyTextPath)() = 0;                         // 7
};

KCOM_INTERFACE_IID(IMultiPartTextElement, "{B0DB3A18-85C0-4C1B-97D2-A9501552ECAF}");
// Parts are addressed by a LONG index, with get_PartCount giving their number. ReplacePart and
// InsertPart take a word together with its path geometry, so text and placement of a part are
// supplied in one call.
struct IMultiPartTextElement : IUnknown {
    // The display is typed as plain IUnknown, here and in SyncPartsWithWords, so the compiler
    // accepts any COM object; an implementation has to query it for the display interface it
    // needs.
    STDMETHOD(ConvertToMultiPart)(IUnknown* display) = 0;                         // 3
    STDMETHOD(ConvertToSinglePart)() = 0;                                         // 4
    STDMETHOD(get_IsMultiPart)(VARIANT_BOOL* multiPart) = 0;                      // 5
    STDMETHOD(get_PartCount)(LONG* count) = 0;                                    // 6
    STDMETHOD(QueryPart)(LONG index, IElement** part) = 0;                        // 7
    STDMETHOD(ReplacePart)(LONG index, BSTR word, IGeometry* path) = 0;           // 8
    STDMETHOD(InsertPart)(LONG index, BSTR word, IGeometry* path) = 0;            // 9
    STDMETHOD(DeletePart)(LONG index) = 0;                                        // 10
    STDMETHOD(SyncPartsWithWords)(IUnknown* display) = 0;                         // 11
};

KCOM_INTERFACE_IID(IDynamicTextParserProperty, "{FA244F63-7E94-415A-A863-B84C94A9C098}");
// The parser travels as IUnknown in both directions, so whoever fetches it must query for a more
// specific interface before calling it.
struct IDynamicTextParserProperty : IUnknown {
    STDMETHOD(get_DynamicTextParser)(IUnknown** parser) = 0;   // 3
    STDMETHOD(putref_DynamicTextParser)(IUnknown* parser) = 0;  // 4
};

KCOM_INTERFACE_IID(ISymbolCollectionElementBaseImpl, "{7058069B-3E27-4D33-A526-F6979680419E}");
// These two signatures recur in slots 19 and 20 of both symbol-element interfaces. A class
// deriving from this interface and from one of those needs just one body for each, which then
// fills both tables.
struct ISymbolCollectionElementBaseImpl : IUnknown {
    STDMETHOD(get_OffsetPoint)(IPoint** point) = 0;    // 3
    STDMETHOD(putref_OffsetPoint)(IPoint* point) = 0;  // 4
};

// Slots 9 to 26 of both symbol-element interfaces: the overrides each has,
// in one order (getter first).
#define GRIVEX_SYMBOL_OVERRIDE_SLOTS                                     \
    STDMETHOD(get_XOffset)(double* offset) = 0;              /* 9 */     \
    STDMETHOD(put_XOffset)(double offset) = 0;               /* 10 */    \
    STDMETHOD(get_YOffset)(double* offset) = 0;              /* 11 */    \
    STDMETHOD(put_YOffset)(double offset) = 0;               /* 12 */    \
    STDMETHOD(get_VerticalAlignment)(LONG* alignment) = 0;   /* 13 */    \
    STDMETHOD(put_VerticalAlignment)(LONG alignment) = 0;    /* 14 */    \
    STDMETHOD(get_HorizontalAlignment)(LONG* alignment) = 0; /* 15 */    \
    STDMETHOD(put_HorizontalAlignment)(LONG alignment) = 0;  /* 16 */    \
    STDMETHOD(get_FlipAngle)(double* angle) = 0;             /* 17 */    \
    STDMETHOD(put_FlipAngle)(double angle) = 0;              /* 18 */    \
    STDMETHOD(get_OffsetPoint)(IPoint** point) = 0;          /* 19 */    \
    STDMETHOD(putref_OffsetPoint)(IPoint* point) = 0;        /* 20 */    \
    STDMETHOD(get_Size)(double* size) = 0;                   /* 21 */    \
    STDMETHOD(put_Size)(double size) = 0;                    /* 22 */    \
    STDMETHOD(get_Color)(IColor** color) = 0;                /* 23 */    \
    STDMETHOD(putref_Color)(IColor* color) = 0;              /* 24 */    \
    STDMETHOD(get_SymbolObject)(ISymbolObject** object) = 0; /* 25 */    \
    STDMETHOD(putref_SymbolObject)(ISymbolObject* object) = 0; /* 26 */

// A text element's reference to a symbol of a symbol table and its
// overrides.
KCOM_INTERFACE_IID(IGroupSymbolElement, "{9E65C825-858C-11D3-9FC6-00C04F6BC6A5}");
// Six operations of its own take slots 3 to 8 and the shared macro adds eighteen, which ends the
// table at 3 + 6 + 18 - 1 = 26.
struct IGroupSymbolElement : IUnknown {
    STDMETHOD(get_SymbolID)(LONG* id) = 0;                                                   // 3
    STDMETHOD(put_SymbolID)(LONG id) = 0;                                                    // 4
    STDMETHOD(ApplySymbol)(LONG id, ISymbol* symbol) = 0;                                    // 5
    STDMETHOD(SaveCompact)(IStream* stream) = 0;                                             // 6
    // Takes no symbol table, whereas ISymbolCollectionElement's LoadCompact has one as a third
    // parameter. A class implementing both interfaces therefore needs two overloads, while one
    // SaveCompact and one DrawCompact serve both.
    STDMETHOD(LoadCompact)(IStream* stream, ISpatialReference* reference) = 0;               // 7
    STDMETHOD(DrawCompact)(IStream* stream, ISymbolCollection* symbols, ISpatialReference* reference,
                           IDisplay* display) = 0;                                           // 8
    // The macro must stay directly after exactly six operations, since the slot numbers in it
    // start at 9. A change to its list alters both interfaces that expand it, and in
    // ISymbolCollectionElement also moves everything from slot 27 on.
    GRIVEX_SYMBOL_OVERRIDE_SLOTS
};

KCOM_INTERFACE_IID(ISymbolCollectionElement, "{9AEC8465-B8C8-4099-95A8-49815539A8A7}");
struct ISymbolCollectionElement : IUnknown {
    STDMETHOD(get_SymbolID)(LONG* id) = 0;                                                   // 3
    // The identifier has no put of its own here; it is passed together with the symbol. Slot 4 of
    // IGroupSymbolElement is put_SymbolID, with one parameter, so the two interfaces agree in
    // layout only from slot 8 to slot 26.
    STDMETHOD(SetSymbol)(LONG id, ISymbol* symbol) = 0;                                      // 4
    STDMETHOD(get_SharedSymbol)(ISymbol** symbol) = 0;                                       // 5
    STDMETHOD(SaveCompact)(IStream* stream) = 0;                                             // 6
    STDMETHOD(LoadCompact)(IStream* stream, ISpatialReference* reference, ISymbolCollection* symbols) = 0;  // 7
    STDMETHOD(DrawCompact)(IStream* stream, ISymbolCollection* symbols, ISpatialReference* reference,
                           IDisplay* display) = 0;                                           // 8
    GRIVEX_SYMBOL_OVERRIDE_SLOTS
    STDMETHOD(get_CharacterSpacing)(double* spacing) = 0;                                    // 27
    STDMETHOD(put_CharacterSpacing)(double spacing) = 0;                                     // 28
    STDMETHOD(get_CharacterWidth)(double* width) = 0;                                        // 29
    STDMETHOD(put_CharacterWidth)(double width) = 0;                                         // 30
    STDMETHOD(get_WordSpacing)(double* spacing) = 0;                                         // 31
    STDMETHOD(put_WordSpacing)(double spacing) = 0;                                          // 32
    STDMETHOD(get_Leading)(double* leading) = 0;                                             // 33
    STDMETHOD(put_Leading)(double leading) = 0;                                              // 34
    STDMETHOD(get_Bold)(VARIANT_BOOL* bold) = 0;                                             // 35
    STDMETHOD(put_Bold)(VARIANT_BOOL bold) = 0;                                              // 36
    STDMETHOD(get_FontName)(BSTR* name) = 0;                                                 // 37
    STDMETHOD(put_FontName)(BSTR name) = 0;                                                  // 38
    STDMETHOD(get_Italic)(VARIANT_BOOL* italic) = 0;                                         // 39
    STDMETHOD(put_Italic)(VARIANT_BOOL italic) = 0;                                          // 40
    STDMETHOD(get_Underline)(VARIANT_BOOL* underline) = 0;                                   // 41
    STDMETHOD(put_Underline)(VARIANT_BOOL underline) = 0;                                    // 42
    STDMETHOD(get_Callout)(IUnknown** callout) = 0;                                          // 43
    STDMETHOD(putref_Callout)(IUnknown* callout) = 0;                                        // 44
    STDMETHOD(ApplyOverrides)(LONG mask) = 0;                                                // 45
    // Reads flags that have no put under the same name; only the OverrideFlags2 pair can be both
    // written and read.
    STDMETHOD(get_OverrideFlags)(LONG* flags) = 0;                                           // 46
    // Setter before getter again, so slot 47 writes and slot 48 reads; keep this order.
    STDMETHOD(put_OverrideFlags2)(LONG flags) = 0;                                           // 47
    STDMETHOD(get_OverrideFlags2)(LONG* flags) = 0;                                          // 48
    // Slots 49 to 52 repeat signatures of ITextElement and IElementBaseImpl, letting a caller that
    // holds only this interface reach text and geometry without another query.
    STDMETHOD(get_Text)(BSTR* text) = 0;                                                     // 49
    STDMETHOD(put_Text)(BSTR text) = 0;                                                      // 50
    STDMETHOD(get_Geometry)(IGeometry** geometry) = 0;                                       // 51
    STDMETHOD(put_Geometry)(IGeometry* geometry) = 0;                                        // 52
};

// The reference scale of a graphics layer and its units.
KCOM_INTERFACE_IID(IGraphicsLayerScale, "{85C3DAC5-6578-11D3-9FBA-00C04F6BC6A5}");
// The scale pair has the signatures of slots 12 and 13 of IElementProperties2, here in slots 3 and
// 4. The units are a plain LONG, so the compiler does not check that a value is a valid unit.
struct IGraphicsLayerScale : IUnknown {
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;  // 3
    STDMETHOD(put_ReferenceScale)(double scale) = 0;   // 4
    STDMETHOD(get_Units)(LONG* units) = 0;             // 5
    STDMETHOD(put_Units)(LONG units) = 0;              // 6
};
