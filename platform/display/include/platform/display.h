// Stand-in for the object model's display side: colours, fill symbols, the
// display with its display transformation, a map view, the envelope
// transformation, a rectangle graphic element and the graphic-element
// collection, and the map-descriptor interfaces a map service implements
// (interfaces only). Classes are created by class identifier through the
// component runtime; the library registers its class objects when it loads.
//
// Value classes (RgbColor, SolidFillSymbol, LineSymbol, TextSymbol,
// TextBackground, StdFont, RectangleElement, GraphicElements) persist
// through IPersistStream and copy through IClone; all but the font also
// read and write XML through IXMLSerialize. Their streams and XML forms are
// described in docs/FORMATS.md. Streams begin with a 16-bit version 1 (a
// higher one is refused with E_FAIL); Load and Deserialize change the object
// only when the whole stream or element was read.
//
// Slots are binding where the suite's callers name them: IRgbColor's slot 3
// sets the RGB value; ISymbol's slots 3 to 6; ILineSymbol's and
// IFillSymbol's 3 to 6; ITextSymbol's 8, 13, 14 and 15; ITextSymbolFormatting's
// 44, 45 and 49; IBackgroundSymbolSource2's 11 and 15; ILineSymbolSettings'
// 7 and 8; IMarkerSymbolSettings' 3; ILineDecorationElements' 7 and 8;
// IArrowMarkerSymbol's 12 and 13; IDisplay's 3, 16, 22,
// 24 and 25; IDisplayTransformation's 11, 13, 17, 21, 25 and 40. Reserved
// slots answer E_NOTIMPL.
#pragma once

#include "platform/gdi.h"
#include "platform/geometry.h"
#include "platform/ocidl.h"


// What a symbol is drawn and measured through: the display
// transformation, as the coordinate transformation between map and device.
using ITransformation = ICoordinateTransformation;
struct ITrackCancel;
struct IDisplay;
struct IDisplayTransformation;
struct IElement;

KCOM_DEFINE_GUID(CLSID_RgbColor, "{7EE9C496-D123-11D0-8383-080009B996CC}");
KCOM_DEFINE_GUID(CLSID_SolidFillSymbol, "{7914E603-C892-11D0-8BB6-080009EE4E41}");
KCOM_DEFINE_GUID(CLSID_LineSymbol, "{7914E5F9-C892-11D0-8BB6-080009EE4E41}");
KCOM_DEFINE_GUID(CLSID_TextSymbol, "{B65A3E74-2993-11D1-9A43-0080C7EC5C96}");
KCOM_DEFINE_GUID(CLSID_TextBackground, "{3F0C5B7E-9A41-4D6B-8E2F-71C4A9D05B13}");
KCOM_DEFINE_GUID(CLSID_StdFont, "{0BE35203-8F91-11CE-9DE3-00AA004BB851}");
KCOM_DEFINE_GUID(CLSID_DisplayTransformation, "{E6BDB101-4D35-11D0-98BE-00805F7CED21}");
// The display transformation's class under the identifier by which drawing
// code makes one for a device (the same class).
KCOM_DEFINE_GUID(CLSID_DeviceTransformation, "{EB16E596-B4F7-11D0-865F-0000F8751720}");
KCOM_DEFINE_GUID(CLSID_Display, "{F9FF1085-BD01-44C0-A5FA-B9566C5AD764}");
KCOM_DEFINE_GUID(CLSID_MapView, "{12A61AF0-1F11-4FD3-AAFC-CC0781C79F79}");
KCOM_DEFINE_GUID(CLSID_EnvelopeTransformation, "{6FA1A8D6-D264-11D2-9F29-00C04F6BDD7F}");
KCOM_DEFINE_GUID(CLSID_RectangleElement, "{16315795-DE02-47FB-9309-B177DC40EDF0}");
KCOM_DEFINE_GUID(CLSID_GraphicElements, "{62866DD5-EEBA-414B-A7E9-A570EAA77170}");

// ---------------------------------------------------------------- colours
// The RGB value is 0x00BBGGRR; a value above 0xFFFFFF is refused with
// E_INVALIDARG. A new colour is black (0), transparency 255 (opaque), the
// flag set and the no-colour flag clear. Slots 13 and 14 put and get the
// same no-colour flag as 10 and 9 (the suite's callers name it the null
// flag).
KCOM_INTERFACE_IID(IColor, "{20CD40B0-8F3D-11D0-8590-0800091A2A72}");
struct IColor : IUnknown {
    STDMETHOD(put_RGB)(LONG rgb) = 0;                    // 3
    STDMETHOD(get_RGB)(LONG* rgb) = 0;                   // 4
    STDMETHOD(get_Transparency)(BYTE* value) = 0;        // 5
    STDMETHOD(put_Transparency)(BYTE value) = 0;         // 6
    STDMETHOD(get_Flag)(VARIANT_BOOL* flag) = 0;         // 7
    STDMETHOD(put_Flag)(VARIANT_BOOL flag) = 0;          // 8
    STDMETHOD(get_NoColor)(VARIANT_BOOL* noColor) = 0;   // 9
    STDMETHOD(put_NoColor)(VARIANT_BOOL noColor) = 0;    // 10
    KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12);
    STDMETHOD(put_NullColor)(VARIANT_BOOL none) = 0;     // 13
    STDMETHOD(get_NullColor)(VARIANT_BOOL* none) = 0;    // 14
};

// The three components, 0 to 255 each (others: E_INVALIDARG).
KCOM_INTERFACE_IID(IRgbColor, "{20CD40B1-8F3D-11D0-8590-0800091A2A72}");
struct IRgbColor : IColor {
    using KcomBase = IColor;
    STDMETHOD(get_Red)(LONG* v) = 0;
    STDMETHOD(put_Red)(LONG v) = 0;
    STDMETHOD(get_Green)(LONG* v) = 0;
    STDMETHOD(put_Green)(LONG v) = 0;
    STDMETHOD(get_Blue)(LONG* v) = 0;
    STDMETHOD(put_Blue)(LONG v) = 0;
};

// ---------------------------------------------------------------- symbols
// A line symbol keeps a copy of the colour it is given and hands out copies,
// as a fill symbol does. A new line symbol is black and 1 point wide; a
// width is stored as given (-1 included). It strokes each path (a ring all
// round) its width wide (nothing for a width not above 0), flat at the
// ends and mitred at the joins; its boundary is a rectangle that wide
// about each straight segment.
KCOM_INTERFACE_IID(ILineSymbol, "{E6BDAA7D-4D35-11D0-98BE-00805F7CED21}");
struct ILineSymbol : IUnknown {
    STDMETHOD(get_Color)(IColor** color) = 0;  // 3
    STDMETHOD(put_Color)(IColor* color) = 0;   // 4
    STDMETHOD(get_Width)(double* width) = 0;   // 5
    STDMETHOD(put_Width)(double width) = 0;    // 6
};

// A marker symbol: its size (points), its colour (in and out as a copy, as
// for the line symbol), its angle (degrees, anticlockwise) and its offsets
// (points). All are stored as given.
KCOM_INTERFACE_IID(IMarkerSymbol, "{9CD4C0E1-CA69-40E0-BBA1-4625F1EA45F1}");
struct IMarkerSymbol : IUnknown {
    STDMETHOD(get_Size)(double* size) = 0;      // 3
    STDMETHOD(put_Size)(double size) = 0;       // 4
    STDMETHOD(get_Color)(IColor** color) = 0;   // 5
    STDMETHOD(put_Color)(IColor* color) = 0;    // 6
    STDMETHOD(get_Angle)(double* degrees) = 0;  // 7
    STDMETHOD(put_Angle)(double degrees) = 0;   // 8
    STDMETHOD(get_XOffset)(double* offset) = 0; // 9
    STDMETHOD(put_XOffset)(double offset) = 0;  // 10
    STDMETHOD(get_YOffset)(double* offset) = 0; // 11
    STDMETHOD(put_YOffset)(double offset) = 0;  // 12
};

// The arrow marker (ArrowMarkerSymbol): a filled triangle whose tip is at
// the marker's place (moved by the offsets, as the simple marker's centre
// is) and points along the marker's angle (degrees, anticlockwise from the
// x axis). Its length runs back from the tip along the angle, its width
// across the base (points; stored as given; the size is kept but does not
// shape it). Its boundary is that triangle; nothing for a length or width
// not above 0. A new arrow marker is black, size 6, length 6, width 4,
// angle 0, offsets 0.
KCOM_DEFINE_GUID(CLSID_ArrowMarkerSymbol, "{88539431-E06E-11D1-B277-0000F878229E}");
KCOM_INTERFACE_IID(IArrowMarkerSymbol, "{533D88F7-0A1A-11D2-B27F-0000F878229E}");
struct IArrowMarkerSymbol : IUnknown {
    STDMETHOD(get_Length)(double* length) = 0;  // 3
    STDMETHOD(put_Length)(double length) = 0;   // 4
    STDMETHOD(get_Width)(double* width) = 0;    // 5
    STDMETHOD(put_Width)(double width) = 0;     // 6
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    KELO_RESERVED_SLOT(11);
    // The arrow as a marker symbol, for callers that change a marker and
    // give it back: get hands out a new arrow marker of the same values;
    // put takes a marker's colour, size, angle and offsets, and its length
    // and width when it is an arrow marker (null: E_POINTER).
    STDMETHOD(get_MarkerSymbol)(IMarkerSymbol** marker) = 0;  // 12
    STDMETHOD(put_MarkerSymbol)(IMarkerSymbol* marker) = 0;   // 13
};

// What a line symbol carries besides its stroke: at most one item, its
// decoration (markers placed along the line, kept, copied and stored with
// the line; the stand-in does not paint them). Count (7) is 1 while the line
// holds a decoration, else 0; Item (8) hands out the decoration itself at
// index 0 (another index: E_INVALIDARG). putref_Decoration (ours) holds an
// object that answers IMarkerSymbolSettings, by reference (null removes it;
// another object: E_NOINTERFACE, nothing changed). A line holding a
// decoration saves version 2 of its stream, the decoration's object record
// after its fields, and writes it as the element "Decoration" of its XML.
KCOM_INTERFACE_IID(ILineSymbolSettings, "{7914E5DE-C892-11D0-8BB6-080009EE4E41}");
struct ILineSymbolSettings : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    STDMETHOD(get_Count)(LONG* count) = 0;                     // 7
    STDMETHOD(get_Item)(LONG index, IUnknown** item) = 0;      // 8
    STDMETHOD(putref_Decoration)(IUnknown* decoration) = 0;    // 9
};

// A line's decoration (LineDecoration, ours): its markers, in order, held
// by reference and handed out themselves. Elements (3) hands out the
// decoration itself as its collection of markers: AddElement (3) appends a
// marker (null: E_POINTER), get_Element (7) hands one out by index from 0
// (outside the list: E_INVALIDARG), get_ElementCount (8) counts them.
// Persisted (version 1, a count and one object record per marker), written
// as XML ("LineDecoration", one "Element" per marker) and copied (IClone: a
// copy holds copies of the markers).
KCOM_DEFINE_GUID(CLSID_LineDecoration, "{D680D741-BD44-4A3B-BCC1-5D5A47F9C158}");
struct ILineDecorationElements;
KCOM_INTERFACE_IID(IMarkerSymbolSettings, "{B04BC357-C36E-11D0-BFA1-0080C7E24280}");
struct IMarkerSymbolSettings : IUnknown {
    STDMETHOD(get_Elements)(ILineDecorationElements** elements) = 0;  // 3
};
KCOM_INTERFACE_IID(ILineDecorationElements, "{E213E39B-6732-4F62-AF2A-D3FCE33EE436}");
struct ILineDecorationElements : IUnknown {
    STDMETHOD(AddElement)(IMarkerSymbol* marker) = 0;                 // 3
    KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    STDMETHOD(get_Element)(LONG index, IMarkerSymbol** marker) = 0;   // 7
    STDMETHOD(get_ElementCount)(LONG* count) = 0;                     // 8
};

// Drawing on a device context of the graphics device stand-in. SetupDC
// takes the context (E_INVALIDARG for a handle that is no device context;
// E_FAIL while set up already) and the transformation, null or the
// display transformation; ResetDC lets go (S_OK also when not set up). Draw
// paints the geometry (E_POINTER for none, E_FAIL while not set up);
// QueryBoundary puts into the polygon the outline of what Draw paints.
// Without a transformation the geometry's coordinates are device pixels
// and points convert at the context's resolution; with one, coordinates go
// to the device through it and points become map units through its
// ConvertDistance, and the boundary is in map units.
//
// The line, solid fill, simple and arrow marker symbols paint (see each); a
// text symbol paints its text glyph for glyph where its boundary places it
// (see ITextSymbol).
KCOM_INTERFACE_IID(ISymbol, "{F3435802-5779-11D0-98BF-00805F7CED21}");
struct ISymbol : IUnknown {
    STDMETHOD(SetupDC)(LONG hDC, ITransformation* transformation) = 0;  // 3
    STDMETHOD(ResetDC)() = 0;                                           // 4
    STDMETHOD(Draw)(IGeometry* geometry) = 0;                           // 5
    STDMETHOD(QueryBoundary)(LONG hDC, ITransformation* transformation, IGeometry* geometry,
                             IPolygon* boundary) = 0;  // 6
};

// A fill symbol keeps a copy of the colour it is given (IClone) and hands
// out copies, so a colour changed afterwards does not change the symbol.
// The outline is kept by reference. A new solid fill symbol has neither.
// It fills the area of a polygon or an envelope with its colour (none: no
// fill), then draws its outline along the rings as its line symbol would;
// its boundary is the rings and the outline's boundary.
KCOM_INTERFACE_IID(IFillSymbol, "{E6BDAA7E-4D35-11D0-98BE-00805F7CED21}");
struct IFillSymbol : IUnknown {
    STDMETHOD(get_Color)(IColor** color) = 0;
    STDMETHOD(put_Color)(IColor* color) = 0;
    STDMETHOD(get_Outline)(ILineSymbol** outline) = 0;
    STDMETHOD(put_Outline)(ILineSymbol* outline) = 0;
};
// A fill that paints a plain colour: the solid fill symbol answers it with
// its IFillSymbol table (the same operations in the same slots).
KCOM_INTERFACE_IID(IFillSymbolColor, "{A9360292-5828-11D0-98BF-00805F7CED21}");
struct IFillSymbolColor : IUnknown {
    STDMETHOD(get_Color)(IColor** color) = 0;           // 3
    STDMETHOD(put_Color)(IColor* color) = 0;            // 4
    STDMETHOD(get_Outline)(ILineSymbol** outline) = 0;  // 5
    STDMETHOD(put_Outline)(ILineSymbol* outline) = 0;   // 6
};

// The simple marker (SimpleMarkerSymbol): a disc or a square drawn at a
// point (an envelope: its centre; a curve: the point halfway along it), of
// its size in points (a disc's diameter, a square's side), its colour and
// its offsets in points, x to the right and y upwards; the angle is stored
// as given, and the square is drawn upright. A new simple marker is a black circle of
// 8 points without offsets, angle 0. Style: 0 circle, 1 square (others are
// refused with E_INVALIDARG). The boundary is that disc (as a polygon of 64
// vertices on the circle) or square. Persisted and written as XML
// ("SimpleMarkerSymbol").
KCOM_DEFINE_GUID(CLSID_SimpleMarkerSymbol, "{7A2D1E40-3B5F-4C68-9E01-5D4B7C2A8F93}");
KCOM_INTERFACE_IID(ISimpleMarkerSymbol, "{7A2D1E42-3B5F-4C68-9E01-5D4B7C2A8F93}");
struct ISimpleMarkerSymbol : IMarkerSymbol {
    using KcomBase = IMarkerSymbol;
    STDMETHOD(get_Style)(LONG* style) = 0;          // 13
    STDMETHOD(put_Style)(LONG style) = 0;           // 14
};

// How a symbol's colours are painted: transparency in per cent (0 opaque to
// 100 invisible: blended over what lies below), brightness and contrast in
// per cent (-100 to 100) applied to the red, green and blue of each colour.
// Values beyond those ranges act as the range's end. A new DisplayEffects
// has 0, 0, 0. Neither persisted nor copied with a symbol.
KCOM_DEFINE_GUID(CLSID_DisplayEffects, "{7A2D1E44-3B5F-4C68-9E01-5D4B7C2A8F93}");
KCOM_INTERFACE_IID(IDisplayEffects, "{7A2D1E45-3B5F-4C68-9E01-5D4B7C2A8F93}");
struct IDisplayEffects : IUnknown {
    STDMETHOD(get_Transparency)(SHORT* value) = 0;  // 3
    STDMETHOD(put_Transparency)(SHORT value) = 0;   // 4
    STDMETHOD(get_Brightness)(SHORT* value) = 0;    // 5
    STDMETHOD(put_Brightness)(SHORT value) = 0;     // 6
    STDMETHOD(get_Contrast)(SHORT* value) = 0;      // 7
    STDMETHOD(put_Contrast)(SHORT value) = 0;       // 8
};

// ---------------------------------------------------------------- patches
// The shapes that legends draw line and fill symbols in. A patch has a
// name, a flag that keeps its shape's proportions when it is fitted, and
// optionally a shape of its own (a geometry kept as a copy; null: the
// default shape). A new patch has an empty name, keeps proportions and has
// no shape of its own. The line patch's default shape is a line across the
// middle of the bounds, left to right; the area patch's the bounds'
// rectangle.
//
// QueryGeometry (slot 8) hands out a new geometry: the patch's shape fitted
// into the bounds (a polyline for a line patch, a polygon for an area
// patch). A shape of its own is scaled from its envelope onto the bounds
// (with the proportions kept, scaled by the smaller factor and centred); a
// shape whose envelope has no width or height is moved to the bounds'
// centre. E_POINTER for a null out; E_INVALIDARG (null out) for null or
// empty bounds.
KCOM_DEFINE_GUID(CLSID_LinePatch, "{4E0BB5A1-6C1D-4B39-9F2E-8A7D03C6E512}");
KCOM_DEFINE_GUID(CLSID_AreaPatch, "{4E0BB5A2-6C1D-4B39-9F2E-8A7D03C6E512}");
KCOM_INTERFACE_IID(IPatch, "{BEB4EDB5-E3B4-11D2-B868-00600802E603}");
struct IPatch : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;                                          // 3
    STDMETHOD(put_Name)(BSTR name) = 0;                                           // 4
    STDMETHOD(get_PreserveAspectRatio)(VARIANT_BOOL* preserve) = 0;               // 5
    STDMETHOD(put_PreserveAspectRatio)(VARIANT_BOOL preserve) = 0;                // 6
    STDMETHOD(get_Geometry)(IGeometry** shape) = 0;                               // 7: a copy
    STDMETHOD(QueryGeometry)(IEnvelope* bounds, IGeometry** fitted) = 0;          // 8
    STDMETHOD(put_Geometry)(IGeometry* shape) = 0;                                // 9: copied
};
// What a patch is: the identity of the line and the area patch.
KCOM_INTERFACE_IID(ILinePatch, "{BEB4EDB7-E3B4-11D2-B868-00600802E603}");
struct ILinePatch : IUnknown {};
KCOM_INTERFACE_IID(IAreaPatch, "{BEB4EDB6-E3B4-11D2-B868-00600802E603}");
struct IAreaPatch : IUnknown {};

// ---------------------------------------------------------------- text symbols
// Horizontal alignments: 0 left, 1 centre, 2 right, 3 full; vertical: 0
// top, 1 centre, 2 baseline, 3 bottom.
enum keloMaskStyle : int32_t { keloMSNone = 0, keloMSHalo = 1 };

// The object a text symbol draws its text along (the text elements' text
// path); no operation of it is called here.
KCOM_INTERFACE_IID(ISymbolObject, "{B65A3E75-2993-11D1-9A43-0080C7EC5C96}");
struct ISymbolObject : IUnknown {};
// What a text path answers besides (a marker).
KCOM_INTERFACE_IID(ITextPath, "{3E0B2E61-27F4-11D3-9F9C-00C04F6BC6A5}");
struct ITextPath : IUnknown {};
// TextPath answers ISymbolObject and ITextPath; OverrideObjectDefault, the
// object that stands for "no override of the text path", only
// ISymbolObject. Both persist as a version word alone and write XML of no
// elements ("TextPath", "OverrideObjectDefault").
KCOM_DEFINE_GUID(CLSID_TextPath, "{B65A3E76-2993-11D1-9A43-0080C7EC5C96}");
KCOM_DEFINE_GUID(CLSID_OverrideObjectDefault, "{E0554440-25CF-11D3-9F97-00C04F6BC6A5}");
// The text path of a text split into one part per word: a text symbol
// given it lays visual word i on part i of a multi-part text geometry.
// MultiPartTextPath answers ISymbolObject and IMultiPartTextPath, never
// ITextPath; it persists as a version word alone and writes XML of no
// elements ("MultiPartTextPath").
KCOM_INTERFACE_IID(IMultiPartTextPath, "{2690CDCE-96A4-49DA-BD07-3F4ED61EFECE}");
struct IMultiPartTextPath : IUnknown {};
KCOM_DEFINE_GUID(CLSID_MultiPartTextPath, "{1EB7FE01-8D14-479D-A38F-30AB01B412E4}");
// White space of text, whatever the host's locale: the C.UTF-8 table of
// iswspace (U+0009-000D, 0020, 1680, 2000-2006, 2008-200A, 2028, 2029,
// 205F, 3000). The words of multi-part text are the runs of other units.
inline bool IsTextWhiteSpace(char16_t u) {
    return (u >= 0x09 && u <= 0x0D) || u == 0x20 || u == 0x1680 || (u >= 0x2000 && u <= 0x2006) ||
           (u >= 0x2008 && u <= 0x200A) || u == 0x2028 || u == 0x2029 || u == 0x205F || u == 0x3000;
}
// Ours: the words of a text symbol's text laid on a geometry as the
// symbol lays it (its size, font, alignments, offsets and angle), one path
// per word in visual order, appended to parts: two points on the word's
// baseline, from the start of its first glyph to the end of its last (on a
// path: the points of the path at those distances). The paths answer
// IPathPart and take the geometry's spatial reference. A text without
// words adds nothing.
KCOM_INTERFACE_IID(ITextWordPaths, "{3B3E0EFF-6B41-4AB2-A329-7234D3DA10BD}");
struct ITextWordPaths : IUnknown {
    STDMETHOD(QueryWordPaths)(LONG hDC, ITransformation* transformation, IGeometry* geometry,
                              IGeometryCollection* parts) = 0;  // 3
};
// What a text's callout answers (a marker): TextBackground.
KCOM_INTERFACE_IID(ICallout, "{8FEB6611-2A0D-11D1-9A44-0080C7EC5C96}");
struct ICallout : IUnknown {};

// A dynamic-text parser: replaces the tags of a text by their values. A tag
// is <dyn name="NAME"/> (the name between double quotes, any blanks between
// the parts); its value is what SetValue gave that name, empty for a name
// never given. ParseText answers E_INVALIDARG for a "<dyn" that does not
// end in a well-formed tag, and a text without tags as it is.
KCOM_INTERFACE_IID(IDynamicTextParser, "{5D3A9E61-0B7C-4F28-93E4-6A1C8D2F7B40}");
struct IDynamicTextParser : IUnknown {
    STDMETHOD(SetValue)(BSTR name, BSTR value) = 0;       // 3
    STDMETHOD(ParseText)(BSTR text, BSTR* parsed) = 0;    // 4
};
KCOM_DEFINE_GUID(CLSID_DynamicTextParser, "{0F6B2C84-7E19-4D5A-B3C0-2E8A91D46F57}");

// A text symbol. A new TextSymbol is black, 10 points, centred on the
// baseline (horizontal 1, vertical 2), at angle 0, left to right, with no
// text and no font. Colours go in and out as copies. The font is held as its
// values: get_Font hands out a new font (StdFont) of those values sized as
// the symbol, null when the symbol has none; put_Font takes the values of a
// font that answers IFont (its size becomes the symbol's size) and null
// removes the font; another object is refused with E_NOINTERFACE. Alignments
// are stored as given.
//
// Measuring goes through the text layout library (platform/text.h) with
// the symbol's font, size, spacings, leading, kerning, direction and break
// character: GetTextSize gives, in points, the widest line and the lines'
// height (lines × line height + leadings between them), whatever the device
// context and transformation. As an ISymbol, SetupDC takes a device context
// (of the graphics device stand-in: E_INVALIDARG for any other handle) and
// the transformation, E_FAIL while it is already set up; ResetDC lets go
// (S_OK also when not set up). Draw (E_FAIL while not set up, E_POINTER for
// no geometry) paints the text's glyphs from the layout it measures with, in
// its colour (its transparency the paint's opacity) and unhinted, without
// antialiasing, each where the boundary places its cell; an underlined
// font adds a bar at the face's underline position and thickness under
// each glyph's cell. A context without pixels takes the drawing and shows
// nothing; an empty geometry draws nothing. With the direction flag set,
// text at an angle strictly between 90 and 270 degrees is turned by 180
// degrees about the centre of its cells.
// QueryBoundary puts the text's boundary for a geometry into a polygon (see
// docs/FORMATS.md: one ring per line or glyph cell and per ink box that
// leaves it, turned by the angle).
KCOM_INTERFACE_IID(ITextSymbol, "{A80B5E91-7F9C-11D0-9410-080009EEBECB}");
struct ITextSymbol : IUnknown {
    STDMETHOD(get_Font)(IFontDisp** font) = 0;                           // 3
    STDMETHOD(put_Font)(IFontDisp* font) = 0;                            // 4
    STDMETHOD(get_Size)(double* size) = 0;                               // 5
    STDMETHOD(put_Size)(double size) = 0;                                // 6
    STDMETHOD(get_Color)(IColor** color) = 0;                            // 7
    STDMETHOD(put_Color)(IColor* color) = 0;                             // 8
    STDMETHOD(get_HorizontalAlignment)(LONG* alignment) = 0;             // 9
    STDMETHOD(put_HorizontalAlignment)(LONG alignment) = 0;              // 10
    STDMETHOD(get_VerticalAlignment)(LONG* alignment) = 0;               // 11
    STDMETHOD(put_VerticalAlignment)(LONG alignment) = 0;                // 12
    STDMETHOD(get_Angle)(double* degrees) = 0;                           // 13
    STDMETHOD(put_Angle)(double degrees) = 0;                            // 14
    STDMETHOD(get_RightToLeft)(VARIANT_BOOL* rightToLeft) = 0;           // 15
    STDMETHOD(put_RightToLeft)(VARIANT_BOOL rightToLeft) = 0;            // 16
    STDMETHOD(get_Text)(BSTR* text) = 0;                                 // 17
    STDMETHOD(put_Text)(BSTR text) = 0;                                  // 18
    STDMETHOD(GetTextSize)(LONG hDC, ITransformation* transformation, BSTR text, double* width,
                           double* height) = 0;                          // 19
};

// ITextSymbol's operations first, then the offsets (points), the text path
// (held by reference; null allowed) and the character that breaks lines (0:
// none).
KCOM_INTERFACE_IID(ISimpleTextSymbol, "{A80B5E8C-7F9C-11D0-9410-080009EEBECB}");
struct ISimpleTextSymbol : ITextSymbol {
    using KcomBase = ITextSymbol;
    STDMETHOD(get_XOffset)(double* offset) = 0;                          // 20
    STDMETHOD(put_XOffset)(double offset) = 0;                           // 21
    STDMETHOD(get_YOffset)(double* offset) = 0;                          // 22
    STDMETHOD(put_YOffset)(double offset) = 0;                           // 23
    STDMETHOD(get_TextPath)(ISymbolObject** path) = 0;                   // 24
    STDMETHOD(putref_TextPath)(ISymbolObject* path) = 0;                 // 25
    STDMETHOD(get_BreakCharacter)(LONG* character) = 0;                  // 26
    STDMETHOD(put_BreakCharacter)(LONG character) = 0;                   // 27
};

// How the characters are set. A new symbol: spacing 0, width 100 (per
// cent), word spacing 100 (per cent), kerning on, leading 0, flip angle 0,
// no background and no fill symbol. The background (the text elements call
// it the symbol's callout) and the fill symbol are held by reference.
KCOM_INTERFACE_IID(ITextSymbolFormatting, "{B65A3E72-2993-11D1-9A43-0080C7EC5C96}");
struct ITextSymbolFormatting : IUnknown {
    STDMETHOD(get_CharacterSpacing)(double* spacing) = 0;                // 3
    STDMETHOD(put_CharacterSpacing)(double spacing) = 0;                 // 4
    STDMETHOD(get_CharacterWidth)(double* width) = 0;                    // 5
    STDMETHOD(put_CharacterWidth)(double width) = 0;                     // 6
    STDMETHOD(get_WordSpacing)(double* spacing) = 0;                     // 7
    STDMETHOD(put_WordSpacing)(double spacing) = 0;                      // 8
    STDMETHOD(get_Kerning)(VARIANT_BOOL* kerning) = 0;                   // 9
    STDMETHOD(put_Kerning)(VARIANT_BOOL kerning) = 0;                    // 10
    STDMETHOD(get_Leading)(double* leading) = 0;                         // 11
    STDMETHOD(put_Leading)(double leading) = 0;                          // 12
    STDMETHOD(get_FlipAngle)(double* degrees) = 0;                       // 13
    STDMETHOD(put_FlipAngle)(double degrees) = 0;                        // 14
    KELO_RESERVED_SLOT(15); KELO_RESERVED_SLOT(16); KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18);
    KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20); KELO_RESERVED_SLOT(21); KELO_RESERVED_SLOT(22);
    KELO_RESERVED_SLOT(23); KELO_RESERVED_SLOT(24); KELO_RESERVED_SLOT(25); KELO_RESERVED_SLOT(26);
    KELO_RESERVED_SLOT(27); KELO_RESERVED_SLOT(28); KELO_RESERVED_SLOT(29); KELO_RESERVED_SLOT(30);
    KELO_RESERVED_SLOT(31); KELO_RESERVED_SLOT(32); KELO_RESERVED_SLOT(33); KELO_RESERVED_SLOT(34);
    KELO_RESERVED_SLOT(35); KELO_RESERVED_SLOT(36); KELO_RESERVED_SLOT(37); KELO_RESERVED_SLOT(38);
    KELO_RESERVED_SLOT(39); KELO_RESERVED_SLOT(40); KELO_RESERVED_SLOT(41); KELO_RESERVED_SLOT(42);
    KELO_RESERVED_SLOT(43);
    STDMETHOD(get_Background)(IUnknown** background) = 0;               // 44
    STDMETHOD(putref_Background)(IUnknown* background) = 0;             // 45
    // Slots 44 and 45 under the text elements' name: the callout.
    HRESULT get_Callout(IUnknown** callout) { return get_Background(callout); }
    HRESULT put_Callout(IUnknown* callout) { return putref_Background(callout); }
    KELO_RESERVED_SLOT(46); KELO_RESERVED_SLOT(47);
    STDMETHOD(get_FillSymbol)(IFillSymbol** symbol) = 0;                // 48
    STDMETHOD(putref_FillSymbol)(IFillSymbol* symbol) = 0;              // 49
};

// The mask drawn around the text. A new symbol has no mask (style
// keloMSNone), size 2 points, no mask symbol (held by reference).
KCOM_INTERFACE_IID(IMask, "{6A7EF984-6924-11D2-980D-0080C7E04196}");
struct IMask : IUnknown {
    STDMETHOD(get_MaskStyle)(keloMaskStyle* style) = 0;                 // 3
    STDMETHOD(put_MaskStyle)(keloMaskStyle style) = 0;                  // 4
    STDMETHOD(get_MaskSize)(double* size) = 0;                          // 5
    STDMETHOD(put_MaskSize)(double size) = 0;                           // 6
    STDMETHOD(get_MaskSymbol)(IFillSymbol** symbol) = 0;                // 7
    STDMETHOD(putref_MaskSymbol)(IFillSymbol* symbol) = 0;              // 8
};

// A text's background (TextBackground): the fill symbol behind the text
// and, through the second interface, the symbol of its leader line; both
// held by reference (null allowed) and handed out themselves. A new
// background holds neither. As a callout it also answers
// ITextPathGeometry: the geometry its leader points at (the anchor).
KCOM_INTERFACE_IID(IBackgroundSymbolSource, "{C8D09ED0-4FBB-11D1-9A72-0080C7EC5C96}");
struct IBackgroundSymbolSource : IUnknown {
    STDMETHOD(get_Symbol)(IFillSymbol** symbol) = 0;                    // 3
    STDMETHOD(put_Symbol)(IFillSymbol* symbol) = 0;                     // 4
};
KCOM_INTERFACE_IID(IBackgroundSymbolSource2, "{C8D09ED1-4FBB-11D1-9A72-0080C7EC5C96}");
struct IBackgroundSymbolSource2 : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10);
    STDMETHOD(get_Symbol)(IFillSymbol** symbol) = 0;                    // 11
    STDMETHOD(put_Symbol)(IFillSymbol* symbol) = 0;                     // 12
    KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    STDMETHOD(get_LeaderSymbol)(ILineSymbol** symbol) = 0;              // 15
    STDMETHOD(put_LeaderSymbol)(ILineSymbol* symbol) = 0;               // 16
};

// The anchor of a callout: a geometry (a point) held by reference, null
// allowed, handed out itself.
KCOM_INTERFACE_IID(ITextPathGeometry, "{6A7EF980-6924-11D2-980D-0080C7E04196}");
struct ITextPathGeometry : IUnknown {
    STDMETHOD(get_Geometry)(IGeometry** geometry) = 0;   // 3
    STDMETHOD(putref_Geometry)(IGeometry* geometry) = 0;  // 4
};

// Whether a text symbol's boundary is made of its glyphs' cells (set) or of
// its lines' cells (clear, a new symbol's). Not persisted.
KCOM_INTERFACE_IID(ITextSymbolBoundaryMode, "{84A1F5C2-D0A1-4E45-842B-149E857E8A9C}");
struct ITextSymbolBoundaryMode : IUnknown {
    STDMETHOD(get_Enabled)(VARIANT_BOOL* enabled) = 0;  // 3
    STDMETHOD(put_Enabled)(VARIANT_BOOL enabled) = 0;   // 4
};

// The text symbol's direction flag: set, text whose angle lies strictly
// between 90 and 270 degrees is drawn turned by 180 degrees about the centre
// of its block, so that it reads upright where it was measured. A new
// symbol has it clear. Not persisted; a clone carries it.
KCOM_INTERFACE_IID(ITextDirectionFlag, "{1FA841F8-A2CB-433D-88AC-10A945852320}");
struct ITextDirectionFlag : IUnknown {
    STDMETHOD(get_Flag)(VARIANT_BOOL* flag) = 0;  // 3
    STDMETHOD(put_Flag)(VARIANT_BOOL flag) = 0;   // 4
};

// A line symbol's style (0 solid, the new symbol's; stored as given).
KCOM_INTERFACE_IID(ISimpleLineSymbol, "{A9360291-5828-11D0-98BF-00805F7CED21}");
struct ISimpleLineSymbol : ILineSymbol {
    using KcomBase = ILineSymbol;
    STDMETHOD(get_Style)(LONG* style) = 0;  // 7
    STDMETHOD(put_Style)(LONG style) = 0;   // 8
};

// ---------------------------------------------------------------- display
// The transformation between a map's coordinates and a device. The stand-in
// stores what it is given and hands it back: envelopes as copies, the device
// frame by value. get_Transformation answers the transformation handed to
// putref_Transformation, or the object itself while none is.
// A new transformation has resolution 96, units keloUnknownUnits, scale
// ratio 0, reference scale 0, rotation 0, an empty device frame and no
// bounds. A resolution of 0 or below is refused with E_INVALIDARG (nothing
// changed). The class also answers this interface under the identifier
// {E6BDB000-4D35-11D0-98BE-00805F7CED21} (one table), and
// ICoordinateTransformation (ITransformation): forward from map to device
// coordinates, reverse back, unrounded.
//
// Map and device: the visible bounds (the bounds while none are set) fill
// the device frame, y upwards on the map and downwards on the device; the
// rotation is not applied. ConvertDistance turns points into map units:
// points / 72 × resolution × visible width / frame width, times reference
// scale / scale ratio when both are above 0. TransformCoords (options: 1
// positions, 2 sizes, 4 device to map, 8 map to device; device points are
// whole pixels, rounded half away from zero) converts count points. Both
// answer E_FAIL without bounds or with a frame or bounds of no width or
// height.
//
// get_FittedBounds hands out a new envelope: the area the device frame
// shows around the centre of the bounds, in the bounds' spatial reference.
// With a scale ratio above 0 its width is the frame's width in inches
// (pixels / resolution) times the scale, converted from inches into the
// transformation's units (its height likewise); without one it is the
// bounds widened in one direction to the frame's aspect. A rotation (in
// degrees) makes it the envelope of that rectangle turned about the centre.
// E_FAIL and null when no bounds are held, the bounds are empty (or, without
// a scale, of zero width and height), the frame has no width or height, or a
// scale is to be applied without known units.
KCOM_INTERFACE_IID(IDisplayTransformation, "{E6BDB002-4D35-11D0-98BE-00805F7CED21}");
struct IDisplayTransformation : IUnknown {
    STDMETHOD(get_SpatialReference)(ISpatialReference** reference) = 0;  // 3
    STDMETHOD(putref_SpatialReference)(ISpatialReference* reference) = 0;  // 4
    STDMETHOD(get_Transformation)(IDisplayTransformation** transformation) = 0;  // 5
    STDMETHOD(putref_Transformation)(IDisplayTransformation* transformation) = 0;  // 6
    STDMETHOD(TransformCoords)(WKSPoint* mapPoints, POINT* devicePoints, LONG count, LONG options) = 0;  // 7
    KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9);
    STDMETHOD(get_Bounds)(IEnvelope** bounds) = 0;                 // 10
    STDMETHOD(put_Bounds)(IEnvelope* bounds) = 0;                  // 11
    STDMETHOD(get_VisibleBounds)(IEnvelope** bounds) = 0;          // 12
    STDMETHOD(put_VisibleBounds)(IEnvelope* bounds) = 0;           // 13
    STDMETHOD(get_FittedBounds)(IEnvelope** bounds) = 0;           // 14
    KELO_RESERVED_SLOT(15);
    STDMETHOD(get_DeviceFrame)(RECT* frame) = 0;                   // 16
    STDMETHOD(put_DeviceFrame)(RECT* frame) = 0;                   // 17
    STDMETHOD(get_ScaleRatio)(double* ratio) = 0;                  // 18
    STDMETHOD(put_ScaleRatio)(double ratio) = 0;                   // 19
    STDMETHOD(get_Resolution)(double* dpi) = 0;                    // 20
    STDMETHOD(put_Resolution)(double dpi) = 0;                     // 21
    STDMETHOD(get_Rotation)(double* degrees) = 0;                  // 22
    STDMETHOD(put_Rotation)(double degrees) = 0;                   // 23
    KELO_RESERVED_SLOT(24);
    STDMETHOD(get_Units)(keloUnits* units) = 0;                    // 25
    STDMETHOD(put_Units)(keloUnits units) = 0;                     // 26
    KELO_RESERVED_SLOT(27);
    STDMETHOD(put_Scale)(double scale) = 0;                        // 28: the scale ratio (18, 19)
    STDMETHOD(get_ReferenceScale)(double* scale) = 0;              // 29
    STDMETHOD(put_ReferenceScale)(double scale) = 0;               // 30
    STDMETHOD(putref_MapSpatialReference)(ISpatialReference* reference) = 0;  // 31: the reference (3, 4)
    KELO_RESERVED_SLOT(32); KELO_RESERVED_SLOT(33);
    STDMETHOD(put_SuspendUpdate)(VARIANT_BOOL suspend) = 0;        // 34
    KELO_RESERVED_SLOT(35); KELO_RESERVED_SLOT(36); KELO_RESERVED_SLOT(37); KELO_RESERVED_SLOT(38);
    KELO_RESERVED_SLOT(39);
    STDMETHOD(ConvertDistance)(double distance, double* converted) = 0;  // 40
};
// The identifier under which the suite's other callers ask for it.
KCOM_DEFINE_GUID(IID_IDisplayTransformationSuite, "{E6BDB000-4D35-11D0-98BE-00805F7CED21}");
// TransformCoords options.
constexpr LONG keloTransformPosition = 1, keloTransformSize = 2, keloTransformToMap = 4, keloTransformToDevice = 8;

// A drawing surface. The stand-in's display owns one display transformation
// from its creation. SetSymbol holds the symbol (null allowed);
// DrawPoint, DrawPolyline, DrawPolygon and DrawText record each call (see
// IDisplayRecord; a null geometry is E_POINTER) and, while the display has a
// device context (IDisplaySurface), draw it there with the symbol held:
// SetupDC on the context and the display transformation, Draw, ResetDC.
// DrawText lends a text symbol the text for the call; DrawPoint draws points
// and multipoints; DrawPolyline draws
// curves (polylines, paths, rings, segments) and strokes the rings of areas
// (polygons, envelopes) all round, DrawPolygon only areas (polygons, rings,
// envelopes); what a call cannot draw, or a call without a
// symbol, draws nothing. The results of the symbol's drawing are not
// answered. get_hDC answers the context, 0 without one.
KCOM_INTERFACE_IID(IDisplay, "{A05245F0-4905-4022-AD75-FCF6C94B330D}");
struct IDisplay : IUnknown {
    STDMETHOD(get_DisplayTransformation)(IDisplayTransformation** transformation) = 0;  // 3
    KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6); KELO_RESERVED_SLOT(7);
    KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10); KELO_RESERVED_SLOT(11);
    KELO_RESERVED_SLOT(12); KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14); KELO_RESERVED_SLOT(15);
    STDMETHOD(get_hDC)(LONG* hDC) = 0;  // 16
    KELO_RESERVED_SLOT(17); KELO_RESERVED_SLOT(18); KELO_RESERVED_SLOT(19); KELO_RESERVED_SLOT(20);
    STDMETHOD(DrawPoint)(IGeometry* geometry) = 0;              // 21
    STDMETHOD(DrawPolyline)(IGeometry* geometry) = 0;           // 22
    STDMETHOD(DrawPolygon)(IGeometry* geometry) = 0;            // 23
    STDMETHOD(DrawText)(IGeometry* geometry, BSTR text) = 0;     // 24
    STDMETHOD(SetSymbol)(ISymbol* symbol) = 0;                   // 25
};

// Where a display draws (CLSID_Display). DrawInto takes a memory or surface
// context of the graphics device stand-in (0: none; another handle is
// E_INVALIDARG), held by handle and not ended by the display; CreateImage
// makes a white surface context of its own of width × height pixels (1 to
// 16384 each) at dpi (rounded to whole dots per inch, at least 1; else
// E_INVALIDARG), ended with the display or
// when it draws elsewhere (E_OUTOFMEMORY when none can be made). Both set
// the display transformation's device frame to (0, 0, width, height) and its
// resolution to the context's.
KCOM_INTERFACE_IID(IDisplaySurface, "{D4901132-D192-4DD5-9DF3-0FBBF60D57BE}");
struct IDisplaySurface : IUnknown {
    STDMETHOD(DrawInto)(LONG hDC) = 0;                                // 3
    STDMETHOD(CreateImage)(LONG width, LONG height, double dpi) = 0;  // 4
};

// What a recording display was asked to draw, in order: per draw call its
// kind (the IDisplay slot: 21 point, 22 polyline, 23 polygon, 24 text), a copy of the
// geometry, the text (DrawText only) and a copy of the symbol set at the
// call (null when none was set). The display and the display transformation
// answer it (the transformation, as IDisplay, only records).
KCOM_INTERFACE_IID(IDisplayRecord, "{42186788-4C73-4595-AF35-53AD50D42B6B}");
struct IDisplayRecord : IUnknown {
    STDMETHOD(get_CallCount)(LONG* count) = 0;                                                   // 3
    STDMETHOD(GetCall)(LONG index, LONG* kind, IGeometry** geometry, BSTR* text, ISymbol** symbol) = 0;  // 4
    STDMETHOD(ClearCalls)() = 0;                                                                 // 5
};

// A map's view: the stand-in's view owns one display from its creation.
KCOM_INTERFACE_IID(IMapView, "{DD94D76B-836D-11D0-87EC-080009EC732A}");
struct IMapView : IUnknown {
    STDMETHOD(get_Display)(IDisplay** display) = 0;
};

// A transformation defined by two envelopes: forward maps from's (XMin,
// YMin) to to's (XMin, YMin) and from's (XMax, YMax) to to's (XMax, YMax),
// linearly in x and y; reverse is its inverse. The class also answers
// ICoordinateTransformation. DefineFromEnvelopes copies the coordinates: a
// null or empty envelope, or one of zero width or height, is refused with
// E_INVALIDARG and leaves the transformation as it was.
KCOM_INTERFACE_IID(IEnvelopeTransformation, "{D12F81B4-D263-11D2-9F29-00C04F6BDD7F}");
struct IEnvelopeTransformation : IUnknown {
    STDMETHOD(DefineFromEnvelopes)(IEnvelope* from, IEnvelope* to) = 0;
};

// ---------------------------------------------------------------- trackers
// A selection tracker or an editing feedback: it keeps what it is given and
// hands it back (the geometry by reference, null allowed). Slot 6 hands out
// the area it covers on a display: a copy of its geometry (null and S_FALSE
// without one; the display given is not read). A new one holds no geometry
// and both options clear.
KCOM_INTERFACE_IID(IEnvelopeTracker, "{E6BDB00C-4D35-11D0-98BE-00805F7CED21}");
struct IEnvelopeTracker : IUnknown {
    STDMETHOD(get_Geometry)(IGeometry** geometry) = 0;  // 3
    STDMETHOD(put_Geometry)(IGeometry* geometry) = 0;   // 4
    KELO_RESERVED_SLOT(5);
    STDMETHOD(QueryDisplayGeometry)(IDisplay* display, IGeometry** geometry) = 0;  // 6
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8);
    KELO_RESERVED_SLOT(9); KELO_RESERVED_SLOT(10); KELO_RESERVED_SLOT(11); KELO_RESERVED_SLOT(12);
    KELO_RESERVED_SLOT(13); KELO_RESERVED_SLOT(14);
    STDMETHOD(get_FirstOption)(VARIANT_BOOL* value) = 0;   // 15
    STDMETHOD(put_FirstOption)(VARIANT_BOOL value) = 0;    // 16
    STDMETHOD(get_SecondOption)(VARIANT_BOOL* value) = 0;  // 17
    STDMETHOD(put_SecondOption)(VARIANT_BOOL value) = 0;   // 18
};
// What an element hands out as its selection tracker.
using ISelectionTracker = IEnvelopeTracker;

// The feedback of a callout: besides the tracker's geometry (the text's
// outline) the symbol and the text's own geometry, both by reference.
KCOM_INTERFACE_IID(ICalloutFeedback, "{A761D652-065F-11D4-826F-0080C79F0371}");
struct ICalloutFeedback : IEnvelopeTracker {
    using KcomBase = IEnvelopeTracker;
    STDMETHOD(putref_Symbol)(ISymbol* symbol) = 0;             // 19
    STDMETHOD(get_Symbol)(ISymbol** symbol) = 0;               // 20
    STDMETHOD(put_TextGeometry)(IGeometry* geometry) = 0;      // 21
    STDMETHOD(get_TextGeometry)(IGeometry** geometry) = 0;     // 22
};

KCOM_DEFINE_GUID(CLSID_EnvelopeTracker, "{8D1827B1-F336-11D0-83A5-080009B996CC}");
KCOM_DEFINE_GUID(CLSID_VertexFeedback, "{8AB7FBE3-D871-11D0-8389-080009B996CC}");
KCOM_DEFINE_GUID(CLSID_CalloutFeedback, "{A761D651-065F-11D4-826F-0080C79F0371}");

// ---------------------------------------------------------------- elements
// A graphic element. The rectangle element keeps a copy of the geometry it
// is given (an envelope; another geometry is refused with E_INVALIDARG) and
// hands out the copy it holds. QueryBounds fills the envelope given with the
// geometry's coordinates (an empty one without geometry). Activate and
// Deactivate do nothing; QueryOutline, get_SelectionTracker, HitTest and
// Draw answer E_NOTIMPL.
KCOM_INTERFACE_IID(IElement, "{9B001319-9ED7-11D0-859E-0800091A2A72}");
struct IElement : IUnknown {
    STDMETHOD(get_Geometry)(IGeometry** geometry) = 0;
    STDMETHOD(put_Geometry)(IGeometry* geometry) = 0;
    STDMETHOD(QueryBounds)(IDisplay* display, IEnvelope* bounds) = 0;
    STDMETHOD(QueryOutline)(IDisplay* display, IPolygon* outline) = 0;
    STDMETHOD(get_SelectionTracker)(ISelectionTracker** tracker) = 0;
    STDMETHOD(HitTest)(double x, double y, double tolerance, VARIANT_BOOL* hit) = 0;
    STDMETHOD(Draw)(IDisplay* display, ITrackCancel* cancel) = 0;
    STDMETHOD(Activate)(IDisplay* display) = 0;
    STDMETHOD(Deactivate)() = 0;
    STDMETHOD(get_Locked)(VARIANT_BOOL* locked) = 0;
    STDMETHOD(put_Locked)(VARIANT_BOOL locked) = 0;
};

// Name and type texts (copied; null is the empty text) and the
// auto-transform flag (a new rectangle element has it set). The custom
// property is not supported by the stand-in (E_NOTIMPL).
KCOM_INTERFACE_IID(IElementProperties, "{86F32B61-7667-11D2-A2D3-080009B6F22B}");
struct IElementProperties : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;
    STDMETHOD(put_Name)(BSTR name) = 0;
    STDMETHOD(get_Type)(BSTR* type) = 0;
    STDMETHOD(put_Type)(BSTR type) = 0;
    STDMETHOD(get_AutoTransform)(VARIANT_BOOL* autoTransform) = 0;
    STDMETHOD(put_AutoTransform)(VARIANT_BOOL autoTransform) = 0;
    STDMETHOD(get_CustomProperty)(VARIANT* value) = 0;
    STDMETHOD(put_CustomProperty)(VARIANT value) = 0;
};
// The rectangle element also answers ITransform2D (geometry.h): its
// operations transform the held envelope (nothing to do without one).

// Whether an object can take a property object (a symbol, a colour) and
// taking it. Implemented by elements and layers, and by the painting
// symbols here: they take a colour (IColor: it becomes the symbol's colour,
// the fill's for a fill symbol) and display effects (IDisplayEffects: how
// the symbol's colours are painted from then on). Applies and CanApply tell
// whether an object is one of those; get_Current hands out a copy of the
// symbol's colour, or new display effects of the symbol's; Apply takes the
// object's value and hands out the one it replaces the same way (old may
// be null). E_POINTER for null arguments; an object of another kind:
// E_INVALIDARG.
KCOM_INTERFACE_IID(IPropertySupport, "{8A11AD55-2F4F-11D3-9FA0-00C04F6BC6A5}");
struct IPropertySupport : IUnknown {
    STDMETHOD(Applies)(IUnknown* unk, VARIANT_BOOL* applies) = 0;                 // 3
    STDMETHOD(CanApply)(IUnknown* unk, VARIANT_BOOL* canApply) = 0;               // 4
    STDMETHOD(get_Current)(IUnknown* unk, IUnknown** currentObject) = 0;          // 5
    STDMETHOD(Apply)(IUnknown* newObject, IUnknown** oldObject) = 0;              // 6
};

// An ordered collection of elements, held by reference. Indexes run from 0;
// outside [0, count) E_INVALIDARG (Insert takes 0 to count). A null element
// is refused with E_INVALIDARG. Reading XML keeps only the children that
// are elements.
KCOM_INTERFACE_IID(IGraphicElements, "{35F37B7C-F2D0-485D-B0C5-AD260EF67132}");
struct IGraphicElements : IUnknown {
    STDMETHOD(get_Count)(LONG* count) = 0;                    // 3
    STDMETHOD(get_Element)(LONG index, IElement** element) = 0;  // 4
    STDMETHOD(Remove)(LONG index) = 0;                        // 5
    STDMETHOD(RemoveAll)() = 0;                               // 6
    STDMETHOD(Add)(IElement* element) = 0;                    // 7
    STDMETHOD(Insert)(LONG index, IElement* element) = 0;     // 8
};

// ---------------------------------------------------------------- map descriptors
// Objects of a map service that, given a view, produce graphic elements of
// a size in points. Implemented by the service (and by test fakes).
struct IMapDescriptorElementEnum;

KCOM_INTERFACE_IID(IMapDescriptor, "{BC17F3CF-083C-46D4-8FFC-6A6DEEE630F0}");
struct IMapDescriptor : IUnknown {
    STDMETHOD(get_Name)(BSTR* name) = 0;        // 3
    STDMETHOD(SetView)(IUnknown* view) = 0;     // 4
};

KCOM_INTERFACE_IID(IMapDescriptorSize, "{4D582692-C52A-4287-9FCF-D6286C4775AF}");
struct IMapDescriptorSize : IUnknown {
    STDMETHOD(GetSize)(double* width, double* height) = 0;  // points
};

// display: the display object the elements are built for; frame: where
// they go, in the display's page units.
KCOM_INTERFACE_IID(IMapDescriptorElements, "{969CDE4A-82D4-11D2-87DD-0000F8751720}");
struct IMapDescriptorElements : IUnknown {
    STDMETHOD(GetElements)(IUnknown* display, IEnvelope* frame, IMapDescriptorElementEnum** elements) = 0;
};

// Next hands out the next element with a reference added (S_OK), or null
// and S_FALSE past the last; Reset starts again at the first.
KCOM_INTERFACE_IID(IMapDescriptorElementEnum, "{171B5E1A-5E01-4A54-8C8B-E7BE9584A224}");
struct IMapDescriptorElementEnum : IUnknown {
    STDMETHOD(Next)(IElement** element) = 0;
    STDMETHOD(Reset)() = 0;
};
