// The text element: a text drawn with a text symbol at a geometry, its
// symbol either its own or a symbol-table symbol with overrides.
#pragma once

#include <cmath>
#include <functional>
#include <limits>

#include "framework/clone.h"
#include "grivex/classes.h"
#include "grivex/elements.h"
#include "platform/pendrow.h"
#include "platform/wistane_elements.h"

namespace grivex {

// Bits of the override mask: one per symbol property an element can set
// apart from its symbol-table symbol, in this order.
enum OverrideBit : LONG {
    kOverrideXOffset = 0x1,
    kOverrideYOffset = 0x2,
    kOverrideHorizontalAlignment = 0x4,
    kOverrideVerticalAlignment = 0x8,
    kOverrideFlipAngle = 0x10,
    kOverrideOffsetPoint = 0x20,
    kOverrideSize = 0x40,
    kOverrideColor = 0x80,
    kOverrideSymbolObject = 0x100,
    kOverrideCharacterSpacing = 0x200,
    kOverrideCharacterWidth = 0x400,
    kOverrideWordSpacing = 0x800,
    kOverrideLeading = 0x1000,
    kOverrideBold = 0x2000,
    kOverrideItalic = 0x4000,
    kOverrideUnderline = 0x8000,
    kOverrideCallout = 0x10000,
    kOverrideFontName = 0x20000,
    // The two the element keeps from what it holds, never shown or masked.
    kOverrideInternal = kOverrideOffsetPoint | kOverrideSymbolObject,
    kOverrideFont = kOverrideBold | kOverrideItalic | kOverrideUnderline | kOverrideFontName,
};

// The override values of an element, as the override helper takes them.
struct OverrideValues {
    double xOffset = 0.0, yOffset = 0.0;
    LONG horizontalAlignment = 1, verticalAlignment = 2;
    double flipAngle = 0.0;
    ComPtr<IPoint> offsetPoint;
    double size = -1.0;
    ComPtr<IColor> color;
    ComPtr<ISymbolObject> symbolObject;
    double characterSpacing = 0.0, characterWidth = 100.0, wordSpacing = 100.0, leading = 0.0;
    VARIANT_BOOL bold = VARIANT_FALSE, italic = VARIANT_FALSE, underline = VARIANT_FALSE;
    ComPtr<IUnknown> callout;
    ::String fontName;
};

// An angle in degrees brought within [-360, 360] as repeated turns of 360
// would bring it (720 gives 360, 570 gives 210, -720 gives -360), by
// remainder, so that a huge angle costs nothing. Non-finite angles are the
// caller's to refuse.
double WithinOneTurn(double degrees);

// Whether a geometry's first segment is not straight (a geometry without
// segments is not curved).
bool IsCurvedPath(IUnknown* geometry);

// The number of lines of a text by its break character (-1: CR LF pairs).
LONG CountTextLines(const ::String& text, LONG breakCharacter);

// Test support: forgets the "DensifyAnnoBaseline" setting read so far, so
// that the next activation reads it again.
void TextElementTestForgetDensifySetting();

class TextElement
    : public TSClone<TextElement, IElementBaseImpl, IElement, ITextElement, IElementProperties, IElementProperties2,
                     IElementProperties3, IGraphicElement, IBoundsProperties, ISymbolCollectionElementBaseImpl,
                     ISymbolCollectionElement, IGroupSymbolElement, IPropertySupport, ITransform2D,
                     IElementEditVertices, IElementEditCallout, ITextElementAdmin, IXMLSerialize,
                     IMultiPartTextElement, IDynamicTextParserProperty, IDocumentVersionSupport>,
      public ElementProperties {
public:
    static constexpr const WCHAR* kClassName = u"TextElement";
    static constexpr const CLSID& kClsid = CLSID_TextElement;
    explicit TextElement(IUnknown* outer);
    ~TextElement() override;

    // The member operations the paragraph element's column and margin
    // setters use: guarded, marking bounds and feedback stale on a change.
    virtual HRESULT PutLongMember(LONG value, LONG* member);
    virtual HRESULT PutDoubleMember(double value, double* member);
    virtual HRESULT GetLongMember(LONG value, LONG* out);
    virtual HRESULT GetDoubleMember(double value, double* out);

    // IElementBaseImpl, IElement (geometry), ISymbolCollectionElement (text,
    // geometry)
    STDMETHOD(get_Geometry)(IGeometry** geometry) override;
    STDMETHOD(put_Geometry)(IGeometry* geometry) override;
    STDMETHOD(QueryBounds)(IDisplay* display, IEnvelope* bounds) override;
    STDMETHOD(QueryOutline)(IDisplay* display, IPolygon* outline) override;
    STDMETHOD(get_SelectionTracker)(ISelectionTracker** tracker) override;
    STDMETHOD(HitTest)(double x, double y, double tolerance, VARIANT_BOOL* hit) override;
    STDMETHOD(Draw)(IDisplay* display, ITrackCancel* cancel) override;
    STDMETHOD(Activate)(IDisplay* display) override;
    STDMETHOD(Deactivate)() override;
    STDMETHOD(get_Locked)(VARIANT_BOOL* locked) override;
    STDMETHOD(put_Locked)(VARIANT_BOOL locked) override;

    // ITextElement
    STDMETHOD(get_Symbol)(ITextSymbol** symbol) override;
    STDMETHOD(put_Symbol)(ITextSymbol* symbol) override;
    STDMETHOD(get_Text)(BSTR* text) override;
    STDMETHOD(put_Text)(BSTR text) override;
    STDMETHOD(get_ScaleText)(VARIANT_BOOL* scaleText) override;
    STDMETHOD(put_ScaleText)(VARIANT_BOOL scaleText) override;

    // IElementProperties, 2, 3
    STDMETHOD(get_Name)(BSTR* name) override { return ElementProperties::get_Name(name); }
    STDMETHOD(put_Name)(BSTR name) override { return ElementProperties::put_Name(name); }
    STDMETHOD(get_Type)(BSTR* type) override { return ElementProperties::get_Type(type); }
    STDMETHOD(put_Type)(BSTR type) override { return ElementProperties::put_Type(type); }
    STDMETHOD(get_AutoTransform)(VARIANT_BOOL* value) override { return ElementProperties::get_AutoTransform(value); }
    STDMETHOD(put_AutoTransform)(VARIANT_BOOL value) override { return ElementProperties::put_AutoTransform(value); }
    STDMETHOD(get_CustomProperty)(VARIANT* value) override { return ElementProperties::get_CustomProperty(value); }
    STDMETHOD(put_CustomProperty)(VARIANT value) override { return ElementProperties::put_CustomProperty(value); }
    STDMETHOD(get_ElementFlag)(VARIANT_BOOL* flag) override;
    STDMETHOD(get_ReferenceScale)(double* scale) override { return ElementProperties::get_ReferenceScale(scale); }
    STDMETHOD(put_ReferenceScale)(double scale) override;
    STDMETHOD(get_AnchorPoint)(LONG* anchor) override;
    STDMETHOD(put_AnchorPoint)(LONG anchor) override;
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) override;
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) override;

    // IBoundsProperties
    STDMETHOD(get_FixedAspectRatio)(VARIANT_BOOL* fixed) override;
    STDMETHOD(put_FixedAspectRatio)(VARIANT_BOOL fixed) override;
    STDMETHOD(get_FixedSize)(VARIANT_BOOL* fixed) override;

    // IGroupSymbolElement, ISymbolCollectionElement,
    // ISymbolCollectionElementBaseImpl
    STDMETHOD(get_SymbolID)(LONG* id) override;
    STDMETHOD(put_SymbolID)(LONG id) override;
    STDMETHOD(ApplySymbol)(LONG id, ISymbol* symbol) override;
    STDMETHOD(SaveCompact)(IStream* stream) override;
    STDMETHOD(LoadCompact)(IStream* stream, ISpatialReference* reference) override;
    STDMETHOD(LoadCompact)(IStream* stream, ISpatialReference* reference, ISymbolCollection* symbols) override;
    STDMETHOD(DrawCompact)(IStream* stream, ISymbolCollection* symbols, ISpatialReference* reference,
                           IDisplay* display) override;
    STDMETHOD(get_XOffset)(double* value) override;
    STDMETHOD(put_XOffset)(double value) override;
    STDMETHOD(get_YOffset)(double* value) override;
    STDMETHOD(put_YOffset)(double value) override;
    STDMETHOD(get_VerticalAlignment)(LONG* value) override;
    STDMETHOD(put_VerticalAlignment)(LONG value) override;
    STDMETHOD(get_HorizontalAlignment)(LONG* value) override;
    STDMETHOD(put_HorizontalAlignment)(LONG value) override;
    STDMETHOD(get_FlipAngle)(double* value) override;
    STDMETHOD(put_FlipAngle)(double value) override;
    STDMETHOD(get_OffsetPoint)(IPoint** point) override;
    STDMETHOD(putref_OffsetPoint)(IPoint* point) override;
    STDMETHOD(get_Size)(double* value) override;
    STDMETHOD(put_Size)(double value) override;
    STDMETHOD(get_Color)(IColor** color) override;
    STDMETHOD(putref_Color)(IColor* color) override;
    STDMETHOD(get_SymbolObject)(ISymbolObject** object) override;
    STDMETHOD(putref_SymbolObject)(ISymbolObject* object) override;
    STDMETHOD(SetSymbol)(LONG id, ISymbol* symbol) override;
    STDMETHOD(get_SharedSymbol)(ISymbol** symbol) override;
    STDMETHOD(get_CharacterSpacing)(double* value) override;
    STDMETHOD(put_CharacterSpacing)(double value) override;
    STDMETHOD(get_CharacterWidth)(double* value) override;
    STDMETHOD(put_CharacterWidth)(double value) override;
    STDMETHOD(get_WordSpacing)(double* value) override;
    STDMETHOD(put_WordSpacing)(double value) override;
    STDMETHOD(get_Leading)(double* value) override;
    STDMETHOD(put_Leading)(double value) override;
    STDMETHOD(get_Bold)(VARIANT_BOOL* value) override;
    STDMETHOD(put_Bold)(VARIANT_BOOL value) override;
    STDMETHOD(get_FontName)(BSTR* name) override;
    STDMETHOD(put_FontName)(BSTR name) override;
    STDMETHOD(get_Italic)(VARIANT_BOOL* value) override;
    STDMETHOD(put_Italic)(VARIANT_BOOL value) override;
    STDMETHOD(get_Underline)(VARIANT_BOOL* value) override;
    STDMETHOD(put_Underline)(VARIANT_BOOL value) override;
    STDMETHOD(get_Callout)(IUnknown** callout) override;
    STDMETHOD(putref_Callout)(IUnknown* callout) override;
    STDMETHOD(ApplyOverrides)(LONG mask) override;
    STDMETHOD(get_OverrideFlags)(LONG* flags) override;
    STDMETHOD(put_OverrideFlags2)(LONG flags) override;
    STDMETHOD(get_OverrideFlags2)(LONG* flags) override;

    // IPropertySupport: a text symbol applied to the element, or what its
    // symbol takes.
    STDMETHOD(Applies)(IUnknown* object, VARIANT_BOOL* applies) override;
    STDMETHOD(CanApply)(IUnknown* object, VARIANT_BOOL* can) override;
    STDMETHOD(get_Current)(IUnknown* kind, IUnknown** current) override;
    STDMETHOD(Apply)(IUnknown* object, IUnknown** previous) override;

    // ITransform2D
    STDMETHOD(Move)(double dx, double dy) override;
    STDMETHOD(MoveVector)(ILine* vector) override;
    STDMETHOD(Scale)(IPoint* origin, double sx, double sy) override;
    STDMETHOD(Rotate)(IPoint* origin, double angle) override;
    STDMETHOD(Transform)(LONG direction, ITransformation* transformation) override;

    // IElementEditVertices, IElementEditCallout
    STDMETHOD(get_MovingVerticesFeedback)(IEnvelopeTracker** feedback) override;
    STDMETHOD(get_AllowVertexEditing)(VARIANT_BOOL* allow) override;
    STDMETHOD(put_AllowVertexEditing)(VARIANT_BOOL allow) override;
    STDMETHOD(get_CalloutFeedback)(ICalloutFeedback** feedback) override;
    STDMETHOD(get_AllowCalloutEditing)(VARIANT_BOOL* allow) override;
    STDMETHOD(put_AllowCalloutEditing)(VARIANT_BOOL allow) override;

    // ITextElementAdmin
    STDMETHOD(get_SymbolReference)(ITextSymbol** symbol) override;
    STDMETHOD(UpdateTextPath)(double angle) override;
    STDMETHOD(put_AdminOverride)(VARIANT_BOOL value) override;
    STDMETHOD(get_AdminOverride)(VARIANT_BOOL* value) override;
    STDMETHOD(SimplifyTextPath)() override;

    // IXMLSerialize
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // IMultiPartTextElement: one part per word, in visual order.
    STDMETHOD(ConvertToMultiPart)(IUnknown* display) override;
    STDMETHOD(ConvertToSinglePart)() override;
    STDMETHOD(get_IsMultiPart)(VARIANT_BOOL* multiPart) override;
    STDMETHOD(get_PartCount)(LONG* count) override;
    STDMETHOD(QueryPart)(LONG index, IElement** part) override;
    STDMETHOD(ReplacePart)(LONG index, BSTR word, IGeometry* path) override;
    STDMETHOD(InsertPart)(LONG index, BSTR word, IGeometry* path) override;
    STDMETHOD(DeletePart)(LONG index) override;
    STDMETHOD(SyncPartsWithWords)(IUnknown* display) override;

    // IDynamicTextParserProperty
    STDMETHOD(get_DynamicTextParser)(IUnknown** parser) override;
    STDMETHOD(putref_DynamicTextParser)(IUnknown* parser) override;

    // IDocumentVersionSupport
    STDMETHOD(IsSupportedAtVersion)(keloOndrelVersion version, VARIANT_BOOL* supported) override;
    STDMETHOD(ConvertToSupportedObject)(keloOndrelVersion version, IUnknown** converted) override;

    // IPersistStream (interface and virtual base), IClone's assignment
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(IsDirty)() override;
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER* size) override;
    // IClone: an element that refers to a table symbol copies itself through
    // its compact form (its stream never keeps the reference).
    STDMETHOD(Clone)(IClone** copy) override;
    STDMETHOD(Assign)(IClone* source) override;
    STDMETHOD(IsEqual)(IClone* other, VARIANT_BOOL* equal) override;

    // Whether bounds computed on this display must be computed anew (also
    // records the display and its conversion factor).
    bool DisplayChanged(IDisplay* display);
    // The spatial reference of Display's transformation (borrowed), or null.
    ISpatialReference* GetDisplaySpatialReference();
    // Whether the symbol carries a callout object with a geometry.
    bool HasCalloutGeometry();
    // Whether an edit is blocked (not admin-overridden, and locked or not in
    // an editable workspace).
    bool IsEditBlocked();
    // The override values (what the drawing hands the override helper) and
    // the angle last given to the text.
    const OverrideValues& Overrides() const { return overrides_; }
    LONG OverrideMask() const { return overrideFlags_; }
    double TextAngle() const { return textAngle_; }
    IGeometry* Geometry() const { return geometry_.get(); }
    IDisplay* ActiveDisplay() const { return display_.get(); }

    // Drawing (text_element_draw.cpp). Creates the scratch geometries when
    // the scratch polyline does not exist yet.
    void EnsureScratchGeometries();
    // The geometry the text is drawn on (null when none results): a point
    // gives the symbol TextAngle; a polyline of one straight segment with
    // horizontal alignment 0, 1 or 2 becomes the anchor point at its start,
    // middle or end and gives the symbol the segment's angle; any other
    // geometry is itself.
    ComPtr<IGeometry> ComputeDrawGeometry(IGeometry* geometry, IUnknown* symbol);
    // Fills VertexLineSymbol: a line symbol of colour 255, width 1.
    void CreateVertexLineSymbol();

protected:
    // Internal operations, shared with the paragraph element.
    void StoreSymbol(ITextSymbol* symbol);
    void SetSymbolReference(ITextSymbol* symbol);
    void CaptureOverrideValues(LONG mask);
    bool RotateTextPath(double angle);
    void AlignAngleToBaseline(IPointCollection* curve);
    void ApplyOverrideValues(LONG mask);
    void RefreshFeedback();
    double GetPathTolerance();
    ::String DisplayText();
    void MarkStale() { boundsStale_ = feedbackStale_ = 1; }
    void MoveCalloutAnchor(double dx, double dy);
    void ReshapeCalloutAnchor(const std::function<void(ITransform2D*)>& change);
    void FixLegacyOffsets(IDisplay* display);
    LONG CountLines();
    HRESULT ComputeOutline(IDisplay* display, IPolygon* outline);
    // The compact form's override block: the mask, then the values of its
    // bits in bit order.
    HRESULT SaveOverrideBlock(IStream* stream);
    HRESULT LoadOverrideBlock(IStream* stream, SHORT version);
    // Multi-part text: the geometry is a multi-part text geometry and the
    // text path a multi-part one.
    bool HasMultiPartTextPath();
    bool IsMultiPart();
    HRESULT MultiPartGeometry(ComPtr<IGeometryCollection>& parts, LONG* count);
    // Whether the element refers to a symbol of a symbol table.
    bool RefersToTableSymbol() const { return sharedSymbol_ && symbolId_ != -1; }
    HRESULT CloneCompact(ISymbolCollectionElement* target);
    HRESULT AssignCompact(ISymbolCollectionElement* source);
    // Resets the element and reads the text element's XML elements;
    // symbolTakesText: the symbol read gets the text and gives the angle.
    HRESULT DeserializeText(IXMLSerializeData* data, bool symbolTakesText);
    // The override getters and setters of plain values, read from and
    // written into the symbol through the interface I of a property.
    template <class I, class T>
    HRESULT GetPlain(LONG bit, const T& held, T* out, HRESULT (STDMETHODCALLTYPE I::*get)(T*));
    template <class I, class T>
    HRESULT PutPlain(LONG bit, T& field, T value, HRESULT (STDMETHODCALLTYPE I::*get)(T*),
                     HRESULT (STDMETHODCALLTYPE I::*put)(T));
    using FontFlag = HRESULT (STDMETHODCALLTYPE IFont::*)(BOOL*);
    using FontFlagPut = HRESULT (STDMETHODCALLTYPE IFont::*)(BOOL);
    HRESULT GetFontFlag(LONG bit, VARIANT_BOOL held, VARIANT_BOOL* out, FontFlag get);
    HRESULT PutFontFlag(LONG bit, VARIANT_BOOL& field, VARIANT_BOOL value, FontFlag get, FontFlagPut put);
    void WriteFontOverrides(ITextSymbol* symbol, LONG mask);

    // The scratch geometries of drawing and of the compact form, made
    // together on first need and kept for the element's life.
    ComPtr<IGeometryCollection> scratchPolyline_;
    ComPtr<IGeometry> scratchPath_;
    ComPtr<ILineSegment> scratchLine_;
    ComPtr<IPoint> scratchFrom_, scratchTo_, scratchPoint_, anchorPoint_;

    ComPtr<IDisplay> display_;
    ComPtr<ITextSymbol> symbol_;
    ComPtr<ITextSymbol> sharedSymbol_;
    ComPtr<ISimpleLineSymbol> vertexLineSymbol_;
    ComPtr<IGeometry> geometry_;
    ::String text_;
    bool scaleText_ = true;
    bool allowVertexEditing_ = false;
    ComPtr<IEnvelopeTracker> vertexFeedback_;
    ComPtr<IEnvelopeTracker> selectionTracker_;
    ComPtr<ICalloutFeedback> calloutFeedback_;
    ComPtr<ISpatialReference> spatialReference_;
    ComPtr<IPolygon> outlinePolygon_;
    LONG locked_ = 0;
    LONG symbolId_ = -1;
    double textAngle_ = 0.0;
    ComPtr<IUnknown> dynamicTextParser_;
    LONG overrideFlags_ = 0;
    LONG overrideFlags2_ = kOverrideBold;
    OverrideValues overrides_;
    LONG boundsStale_ = 1;
    LONG feedbackStale_ = 1;
    ComPtr<IDisplay> boundsDisplay_;
    double boundsDisplayFactor_ = 0.0;
    WKSEnvelope cachedBounds_{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                              std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()};
    LONG legacyLineCountA_ = 1;
    LONG legacyLineCountB_ = 1;
    bool allowCalloutEditing_ = true;
    bool symbolObjectReplaced_ = false;
    VARIANT_BOOL adminOverride_ = VARIANT_FALSE;
    ComPtr<ISymbolCollection> cloneSymbolCollection_;
};

}  // namespace grivex
