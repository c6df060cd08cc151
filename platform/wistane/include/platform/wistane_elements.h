// The layer library's element helpers: the element-properties base of
// graphic elements, the editable-workspace test, the text-symbol change
// test, the geometry conversions between an element's own and a display's
// spatial reference, snapping, the text-path helper, the font updater and
// display identity. Streams and rules: docs/FORMATS.md ("Element helpers").
#pragma once

#include "platform/display.h"
#include "platform/wistane.h"

// The anchor of an element's frame (stored as given).
enum keloAnchorPointEnum : int32_t {
    keloTopLeftCorner = 0,
    keloTopMidPoint = 1,
    keloTopRightCorner = 2,
    keloLeftMidPoint = 3,
    keloCenterPoint = 4,
    keloRightMidPoint = 5,
    keloBottomLeftCorner = 6,
    keloBottomMidPoint = 7,
    keloBottomRightCorner = 8,
};

// The six values every graphic element has: name and type (texts),
// auto-transform flag, custom property (a variant), reference scale and
// anchor point. A class derives from it and answers IElementProperties (2,
// 3) with these operations. A new one: empty name and type, auto-transform
// set, no custom property, reference scale 0, anchor keloTopLeftCorner,
// clean. A setter that changes a value makes it dirty; Load and a Save
// with the clear-dirty flag make it clean.
class WISTANE_API ElementProperties {
public:
    ElementProperties();
    ~ElementProperties();
    ElementProperties(const ElementProperties&) = delete;
    ElementProperties& operator=(const ElementProperties&) = delete;

    HRESULT get_Name(BSTR* name);
    HRESULT put_Name(BSTR name);
    HRESULT get_Type(BSTR* type);
    HRESULT put_Type(BSTR type);
    HRESULT get_AutoTransform(VARIANT_BOOL* autoTransform);
    HRESULT put_AutoTransform(VARIANT_BOOL autoTransform);
    HRESULT get_CustomProperty(VARIANT* value);
    HRESULT put_CustomProperty(VARIANT value);
    HRESULT get_ReferenceScale(double* scale);
    HRESULT put_ReferenceScale(double scale);
    HRESULT get_AnchorPoint(keloAnchorPointEnum* anchor);
    HRESULT put_AnchorPoint(keloAnchorPointEnum anchor);

    // The block: a 16-bit version 1, name and type (string records), the
    // auto-transform flag (16 bits), the reference scale (double), the
    // anchor (32 bits) and the custom property (a variant record). Load
    // refuses a newer version with E_FAIL and changes the values only when
    // the whole block was read.
    HRESULT Save(IStream* stream, BOOL clearDirty);
    HRESULT Load(IStream* stream);
    // The block of compact annotation, shaped by the annotation stream's own
    // version: name and type (string records), the auto-transform flag (16
    // bits) and the anchor (32 bits); at version -7 or below also the
    // reference scale (double) and the custom property (a variant record).
    // Import changes the values only when the whole block was read; a block
    // of an older version leaves the reference scale and custom property.
    HRESULT ExportToKELOAnno(SHORT version, IStream* stream);
    HRESULT ImportFromKELOAnno(SHORT version, IStream* stream);
    // S_OK when a value changed since the last clean point, else S_FALSE.
    HRESULT IsDirty() const;

    // Direct access for holders that copy and serialize the values.
    const String& Name() const;
    const String& Type() const;
    bool AutoTransform() const;
    double ReferenceScale() const;
    void SetValues(const String& name, const String& type, bool autoTransform, double referenceScale);
    void ClearDirty();

    struct Values;  // the values, kept in the library

private:
    Values* values_;
};

// Whether an element may be edited in the workspace that holds it. There
// are no workspaces here: true, unless a test has said otherwise.
WISTANE_API bool ElementInEditableWorkspace(IElement* element);
WISTANE_API void WistaneTestSetWorkspaceEditable(bool editable);

// Whether symbol differs from original only in properties a text element
// can override (text and angle are not compared); mask gets the override
// bits of those that differ (0x1 X offset ... 0x20000 font name, the bits
// of the text element's overrides).
struct WISTANE_API TextSymbolMutant {
    static bool IsMutant(ITextSymbol* original, ITextSymbol* symbol, LONG* mask);
};

// The geometry an element hands out on a display: always a new copy, in
// the display's spatial reference when there is one (a copy without a
// reference first takes the element's). display may be null.
WISTANE_API HRESULT FindOutputGeometry(IGeometry* native, IDisplay* display, ISpatialReference* elementReference,
                                       ISpatialReference* displayReference, IGeometry** output);
// The geometry an element keeps of one handed in: a new copy, in the
// element's spatial reference when it has one (a copy without a reference
// first takes the display's).
WISTANE_API HRESULT FindNativeGeometry(IGeometry* given, ISpatialReference* elementReference,
                                       ISpatialReference* displayReference, IGeometry** native);
// Snaps two distances to the grid of the element's spatial reference; the
// stand-in's references have none, so they stay as they are.
WISTANE_API void SnapToSpatialReference(IElement* element, double* x, double* y);

struct WISTANE_API TextPathHelper {
    // Replaces the arcs of a curve by straight segments in place (no
    // farther than tolerance from them; 0 or below: the default of
    // ICurveDensify); a curve without arcs and a point are left alone. A
    // multi-part text geometry becomes one path through all its parts in
    // order (a vertex repeated where one part ends and the next begins is
    // kept once).
    static HRESULT ConvertToSimplePathGeometry(IGeometry* geometry, double tolerance);
    // The symbol's text laid on the geometry, one path per word in visual
    // order (ITextWordPaths), in a new multi-part text geometry with the
    // geometry's spatial reference; no words: no bag (null, S_OK).
    static HRESULT ExtractWordGeometries(ITextSymbol* symbol, IGeometry* geometry, LONG hDC,
                                         ITransformation* transformation, IGeometry** bag);
    // Fits the parts of a multi-part text geometry to the words of the
    // symbol's text: part i keeps its start and direction and takes visual
    // word i's length (a part without a word stays as it is).
    static HRESULT SyncPathsWithWords(ITextSymbol* symbol, IGeometry* geometry, LONG hDC,
                                      ITransformation* transformation);
};

// Hands out a text symbol's font to be changed and gives it back. A symbol
// without a font gets a new font of its size. font stays valid while the
// object lives.
class WISTANE_API UpdateTextFont {
public:
    UpdateTextFont(ITextSymbol* symbol, IFontDisp** font);
    ~UpdateTextFont();
    UpdateTextFont(const UpdateTextFont&) = delete;
    UpdateTextFont& operator=(const UpdateTextFont&) = delete;
    HRESULT SetFont(IFontDisp* font);

private:
    ITextSymbol* symbol_;
    IFontDisp* font_;
};

// Whether two displays are one object.
WISTANE_API bool IsEqual(IDisplay* a, IDisplay* b);
