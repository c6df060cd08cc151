// The dimension interfaces of the object model: the shape and the style of
// a dimension, a class's style collection with its enumerator, the
// dimension feature, and the dimension graphic that measures and draws a
// dimension from a shape and a style. Declarations only: the component
// library implements the shape, the style, the collection and the feature,
// and the dimension graphic calls them without depending on that library.
//
// Slots are binding (slot 3 is the first after IUnknown's three). The
// dimension graphic's slots that no caller names are Reserved.
#pragma once

#include "platform/display.h"

struct IFeature;
struct IDimensionStyle;
struct IEnumDimensionStyle;

// The geometry of one dimension: four points and two angles (radians).
KCOM_INTERFACE_IID(IDimensionShape, "{D07B504E-10AC-11D4-80D7-00C04F601565}");
struct IDimensionShape : IUnknown {
    STDMETHOD(putref_BeginDimensionPoint)(IPoint* point) = 0;  // 3
    STDMETHOD(get_BeginDimensionPoint)(IPoint** point) = 0;    // 4
    STDMETHOD(putref_EndDimensionPoint)(IPoint* point) = 0;    // 5
    STDMETHOD(get_EndDimensionPoint)(IPoint** point) = 0;      // 6
    STDMETHOD(get_DimensionLinePoint)(IPoint** point) = 0;     // 7
    STDMETHOD(putref_DimensionLinePoint)(IPoint* point) = 0;   // 8: null accepted
    STDMETHOD(get_TextPoint)(IPoint** point) = 0;              // 9
    STDMETHOD(putref_TextPoint)(IPoint* point) = 0;            // 10
    STDMETHOD(get_ExtensionLineAngle)(double* angle) = 0;      // 11
    STDMETHOD(put_ExtensionLineAngle)(double angle) = 0;       // 12
    STDMETHOD(get_TextAngle)(double* angle) = 0;               // 13
    STDMETHOD(put_TextAngle)(double angle) = 0;                // 14
};

// How a dimension is drawn and labelled: its id (given by the collection
// that stores it) and name.
KCOM_INTERFACE_IID(IDimensionStyle, "{AA54768E-EA46-11D3-80D3-00C04F601565}");
struct IDimensionStyle : IUnknown {
    STDMETHOD(get_ID)(LONG* id) = 0;       // 3
    STDMETHOD(put_Name)(BSTR name) = 0;    // 4
    STDMETHOD(get_Name)(BSTR* name) = 0;   // 5
};

KCOM_INTERFACE_IID(IDimensionStyleImpl, "{8098668A-F963-11D3-80D3-00C04F601565}");
struct IDimensionStyleImpl : IUnknown {
    STDMETHOD(put_ID)(LONG id) = 0;  // 3
};

// The style's symbols and display values: put on the odd slot, get on the
// even one. A symbol put keeps a copy of the symbol given; a symbol get
// hands out the symbol held.
KCOM_INTERFACE_IID(IDimensionStyleDisplay, "{D7E38A34-F92A-11D3-80D3-00C04F601565}");
struct IDimensionStyleDisplay : IUnknown {
    STDMETHOD(put_DimensionLineSymbol)(ILineSymbol* symbol) = 0;     // 3
    STDMETHOD(get_DimensionLineSymbol)(ILineSymbol** symbol) = 0;    // 4
    STDMETHOD(put_ExtensionLineSymbol)(ILineSymbol* symbol) = 0;     // 5
    STDMETHOD(get_ExtensionLineSymbol)(ILineSymbol** symbol) = 0;    // 6
    STDMETHOD(put_BeginMarkerSymbol)(IMarkerSymbol* symbol) = 0;     // 7
    STDMETHOD(get_BeginMarkerSymbol)(IMarkerSymbol** symbol) = 0;    // 8
    STDMETHOD(put_EndMarkerSymbol)(IMarkerSymbol* symbol) = 0;       // 9
    STDMETHOD(get_EndMarkerSymbol)(IMarkerSymbol** symbol) = 0;      // 10
    STDMETHOD(put_DisplayLength1)(double length) = 0;                // 11
    STDMETHOD(get_DisplayLength1)(double* length) = 0;               // 12
    STDMETHOD(put_DisplayLength2)(double length) = 0;                // 13
    STDMETHOD(get_DisplayLength2)(double* length) = 0;               // 14
    STDMETHOD(put_DimensionLineDisplay)(LONG display) = 0;           // 15
    STDMETHOD(get_DimensionLineDisplay)(LONG* display) = 0;          // 16
    STDMETHOD(put_ExtensionLineDisplay)(LONG display) = 0;           // 17
    STDMETHOD(get_ExtensionLineDisplay)(LONG* display) = 0;          // 18
    STDMETHOD(put_MarkerDisplay)(LONG display) = 0;                  // 19
    STDMETHOD(get_MarkerDisplay)(LONG* display) = 0;                 // 20
    STDMETHOD(put_DisplayOption)(LONG option) = 0;                   // 21
    STDMETHOD(get_DisplayOption)(LONG* option) = 0;                  // 22
    STDMETHOD(put_DisplayLength3)(double length) = 0;                // 23
    STDMETHOD(get_DisplayLength3)(double* length) = 0;               // 24
    STDMETHOD(put_DisplayFlag)(VARIANT_BOOL flag) = 0;               // 25
    STDMETHOD(get_DisplayFlag)(VARIANT_BOOL* flag) = 0;              // 26
    STDMETHOD(put_DisplayValue)(double value) = 0;                   // 27
    STDMETHOD(get_DisplayValue)(double* value) = 0;                  // 28
};

// The style's text symbol and text options.
KCOM_INTERFACE_IID(IDimensionStyleText, "{F9316364-F92A-11D3-80D3-00C04F601565}");
struct IDimensionStyleText : IUnknown {
    STDMETHOD(put_TextSymbol)(ITextSymbol* symbol) = 0;              // 3
    STDMETHOD(get_TextSymbol)(ITextSymbol** symbol) = 0;             // 4
    STDMETHOD(put_TextFlag1)(VARIANT_BOOL flag) = 0;                 // 5
    STDMETHOD(get_TextFlag1)(VARIANT_BOOL* flag) = 0;                // 6
    STDMETHOD(put_TextOption1)(LONG option) = 0;                     // 7
    STDMETHOD(get_TextOption1)(LONG* option) = 0;                    // 8
    STDMETHOD(put_TextFlag2)(VARIANT_BOOL flag) = 0;                 // 9
    STDMETHOD(get_TextFlag2)(VARIANT_BOOL* flag) = 0;                // 10
    STDMETHOD(put_TextOption2)(LONG option) = 0;                     // 11: 0 to 9
    STDMETHOD(get_TextOption2)(LONG* option) = 0;                    // 12
    STDMETHOD(put_TextOption3)(LONG option) = 0;                     // 13
    STDMETHOD(get_TextOption3)(LONG* option) = 0;                    // 14
    STDMETHOD(put_TextString1)(BSTR text) = 0;                       // 15
    STDMETHOD(get_TextString1)(BSTR* text) = 0;                      // 16
    STDMETHOD(put_ExpressionParserName)(BSTR name) = 0;              // 17
    STDMETHOD(get_ExpressionParserName)(BSTR* name) = 0;             // 18
    STDMETHOD(put_TextFlag3)(VARIANT_BOOL flag) = 0;                 // 19
    STDMETHOD(get_TextFlag3)(VARIANT_BOOL* flag) = 0;                // 20
    STDMETHOD(put_TextString2)(BSTR text) = 0;                       // 21
    STDMETHOD(get_TextString2)(BSTR* text) = 0;                      // 22
    STDMETHOD(put_TextString3)(BSTR text) = 0;                       // 23
    STDMETHOD(get_TextString3)(BSTR* text) = 0;                      // 24
    STDMETHOD(put_TextOption4)(LONG option) = 0;                     // 25
    STDMETHOD(get_TextOption4)(LONG* option) = 0;                    // 26
    STDMETHOD(put_TextFlag4)(VARIANT_BOOL flag) = 0;                 // 27
    STDMETHOD(get_TextFlag4)(VARIANT_BOOL* flag) = 0;                // 28
};

// The styles of one dimension class, by id and by name. GetStyle and
// FindStyle hand out copies; the enumerator hands out the stored styles.
KCOM_INTERFACE_IID(IDimensionStyles, "{81875328-DE54-11D3-80CE-00C04F601565}");
struct IDimensionStyles : IUnknown {
    STDMETHOD(AddStyle)(IDimensionStyle* style) = 0;                       // 3
    STDMETHOD(GetStyle)(LONG id, IDimensionStyle** style) = 0;             // 4
    STDMETHOD(FindStyle)(BSTR name, IDimensionStyle** style) = 0;          // 5
    STDMETHOD(get_Styles)(IEnumDimensionStyle** styles) = 0;               // 6
    STDMETHOD(get_DefaultStyleID)(LONG* id) = 0;                           // 7
    STDMETHOD(put_DefaultStyleID)(LONG id) = 0;                            // 8
    STDMETHOD(DeleteStyle)(LONG id) = 0;                                   // 9
    STDMETHOD(RenameStyle)(LONG id, BSTR name) = 0;                        // 10
};

// The stored style itself (no copy); null and S_OK for an unknown id.
KCOM_INTERFACE_IID(IDimensionStylesImpl, "{EC12AE46-F95B-11D3-80D3-00C04F601565}");
struct IDimensionStylesImpl : IUnknown {
    STDMETHOD(GetStyleReference)(LONG id, IDimensionStyle** style) = 0;    // 3
};

KCOM_INTERFACE_IID(IEnumDimensionStyle, "{C75D45E4-DA88-11D3-80CE-00C04F601565}");
struct IEnumDimensionStyle : IUnknown {
    STDMETHOD(Reset)() = 0;                                                // 3
    STDMETHOD(Next)(IDimensionStyle** style) = 0;                          // 4: S_FALSE at the end
};

// A dimension feature's own values. Getters of a NULL field answer S_FALSE
// (the style id -1); the display getters fall back to the style's value.
KCOM_INTERFACE_IID(IDimensionFeature, "{5C305710-DA7F-11D3-80CE-00C04F601565}");
struct IDimensionFeature : IUnknown {
    STDMETHOD(putref_DimensionShape)(IDimensionShape* shape) = 0;          // 3
    STDMETHOD(get_DimensionShape)(IDimensionShape** shape) = 0;            // 4
    STDMETHOD(get_StyleID)(LONG* id) = 0;                                  // 5
    STDMETHOD(put_StyleID)(LONG id) = 0;                                   // 6
    STDMETHOD(get_DimensionLength)(double* length) = 0;                    // 7
    STDMETHOD(get_CustomLength)(double* length) = 0;                       // 8
    STDMETHOD(put_CustomLength)(double length) = 0;                        // 9
    STDMETHOD(get_UseCustomLength)(VARIANT_BOOL* use) = 0;                 // 10
    STDMETHOD(put_UseCustomLength)(VARIANT_BOOL use) = 0;                  // 11
    STDMETHOD(put_DimensionLineDisplay)(LONG display) = 0;                 // 12
    STDMETHOD(get_DimensionLineDisplay)(LONG* display) = 0;                // 13
    STDMETHOD(put_ExtensionLineDisplay)(LONG display) = 0;                 // 14
    STDMETHOD(get_ExtensionLineDisplay)(LONG* display) = 0;                // 15
    STDMETHOD(put_MarkerDisplay)(LONG display) = 0;                        // 16
    STDMETHOD(get_MarkerDisplay)(LONG* display) = 0;                       // 17
    STDMETHOD(get_DimensionType)(LONG* type) = 0;                          // 18
    STDMETHOD(put_DimensionType)(LONG type) = 0;                           // 19
};

// The object model's dimension graphic (DimensionGraphic): computes and
// draws all dimension geometry from a shape and a style. Device contexts
// are 32-bit handles. Slot 15 prepares slots 7, 9 and 14; what it prepares
// stands until the next slot 15, a new shape, style or length (then slots
// 7, 9 and 14 answer E_FAIL until it runs again). What the graphic measures
// and draws is in docs/FORMATS.md ("Dimension graphic"). Slots 8 and 18
// answer E_NOTIMPL.
KCOM_DEFINE_GUID(CLSID_DimensionGraphic, "{5FE02662-FB61-11D3-80D3-00C04F601565}");
KCOM_INTERFACE_IID(IDimensionGraphic, "{7126D088-FB61-11D3-80D3-00C04F601565}");
struct IDimensionGraphic : IUnknown {
    STDMETHOD(putref_DimensionShape)(IDimensionShape* shape) = 0;                          // 3
    STDMETHOD(get_DimensionShape)(IDimensionShape** shape) = 0;                            // 4
    STDMETHOD(get_Style)(IDimensionStyle** style) = 0;                                     // 5
    STDMETHOD(putref_Style)(IDimensionStyle* style) = 0;                                   // 6
    STDMETHOD(Draw)(LONG hDC, ITransformation* transformation) = 0;                        // 7
    KELO_RESERVED_SLOT(8);
    STDMETHOD(get_Length)(double* length) = 0;                                             // 9
    STDMETHOD(get_CustomLength)(double* length) = 0;                                       // 10
    STDMETHOD(put_CustomLength)(double length) = 0;                                        // 11
    STDMETHOD(get_UseCustomLength)(VARIANT_BOOL* use) = 0;                                 // 12
    STDMETHOD(put_UseCustomLength)(VARIANT_BOOL use) = 0;                                  // 13
    STDMETHOD(QueryOutline)(LONG hDC, ITransformation* transformation, IGeometry** outline) = 0;  // 14
    STDMETHOD(Prepare)(LONG hDC, ITransformation* transformation, IFeature* feature) = 0;  // 15
    STDMETHOD(get_ReferenceScaleUnits)(LONG* units) = 0;                                   // 16
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) = 0;                                    // 17
    KELO_RESERVED_SLOT(18);
    STDMETHOD(get_ReferenceScaleTransformation)(ITransformation** transformation) = 0;     // 19
    STDMETHOD(putref_ReferenceScaleTransformation)(ITransformation* transformation) = 0;   // 20
};

// Ours: what dimension graphics are asked, for tests and the host, and
// failures to give slots 6 and 15. Every DimensionGraphicLog object speaks
// for the one log of the process. While enabled (a new process: disabled),
// each call of a graphic's slots 3 to 20 is kept in order: the graphic's
// number (1, 2, ... in order of creation), the slot and what it was given:
// slot 3 the shape and 15 the feature (VT_UNKNOWN, by reference; VT_EMPTY
// for none), 6 a clone of the style (VT_UNKNOWN; VT_EMPTY for none), 11 the
// length (VT_R8), 13 the switch (VT_BOOL), 17 the units (VT_I4), 20 the
// transformation (VT_UNKNOWN, by reference); the other slots VT_EMPTY.
// GetCall: an index outside the log E_INVALIDARG. FailSlot makes slot 6 or
// 15 of every graphic answer hr without doing anything (S_OK: work as usual)
// until Clear; another slot E_INVALIDARG. Clear lets go of the calls kept and
// of the failures; disabling keeps them.
KCOM_DEFINE_GUID(CLSID_DimensionGraphicLog, "{8AB2EE17-29D0-41DF-B09C-91C87DE80A61}");
KCOM_INTERFACE_IID(IDimensionGraphicLog, "{5283CEC0-E59A-47C5-BB9D-6426F8204BD5}");
struct IDimensionGraphicLog : IUnknown {
    STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) = 0;                           // 3
    STDMETHOD(get_CallCount)(LONG* count) = 0;                                  // 4
    STDMETHOD(GetCall)(LONG index, LONG* graphic, LONG* slot, VARIANT* value) = 0;  // 5
    STDMETHOD(Clear)() = 0;                                                     // 6
    STDMETHOD(FailSlot)(LONG slot, HRESULT hr) = 0;                             // 7
};
