// The display stand-in's frame decorations: a border, a background and a
// shadow drawn around, inside and behind an area (a polygon, an envelope or
// a geometry bag of them), the tracker with which a host reshapes a
// polygon frame, and the margin of a symbol that lays its text out inside
// an area. Included by platform/display.h's users that need them.
//
// Slots are binding where the suite's callers name them: IBorder's and
// IBackground's 8 and 9, IShadow's 10 and 11, IFrameGap's 7 and 9. The
// other slots are ours; reserved slots answer E_NOTIMPL.
//
// Every decoration draws through the display it is given: IDisplay::SetSymbol
// with its symbol, then IDisplay::DrawPolyline (a border, its line symbol
// stroking the area grown by its gaps, corners mitred) or
// IDisplay::DrawPolygon (a background, its fill symbol filling the area grown
// by its gaps; a shadow, its fill symbol filling the area moved by its
// offsets). Gaps and offsets are points, turned into map units by the
// display transformation's ConvertDistance (a display without one takes
// them as they are); a gap of 0 or below grows nothing. A decoration without
// its symbol draws nothing (S_OK). GetOutline hands out a new polygon of
// what Draw paints: for a border the grown area widened by half the line
// width. E_POINTER for a null display, geometry or out pointer;
// E_INVALIDARG for a geometry that is no area.
//
// A new border has no line symbol, a new background and a new shadow no
// fill symbol; gaps and offsets are 0. Symbols go in and come out by
// reference. Each class answers IClone, IPersistStream and IXMLSerialize
// (docs/FORMATS.md).
#pragma once

#include "platform/display.h"

KCOM_DEFINE_GUID(CLSID_SymbolBorder, "{A5D0F017-62DD-11D2-87BE-0000F8751720}");
KCOM_DEFINE_GUID(CLSID_SymbolBackground, "{1BAA33E9-E13B-11D2-B868-00600802E603}");
KCOM_DEFINE_GUID(CLSID_SymbolShadow, "{5C0E7A14-2B9D-4F31-8A6E-93D15B7C20F4}");
// A polygon frame's selection tracker: an envelope tracker (IEnvelopeTracker)
// of its own class.
KCOM_DEFINE_GUID(CLSID_PolygonTracker, "{E6BDB107-4D35-11D0-98BE-00805F7CED21}");

KCOM_INTERFACE_IID(IBorder, "{E4240307-DD41-11D2-B868-00600802E603}");
struct IBorder : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7);
    STDMETHOD(GetOutline)(IDisplay* display, IGeometry* area, IPolygon** outline) = 0;  // 8
    STDMETHOD(Draw)(IDisplay* display, IGeometry* area) = 0;                             // 9
};

KCOM_INTERFACE_IID(IBackground, "{E4240309-DD41-11D2-B868-00600802E603}");
struct IBackground : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    KELO_RESERVED_SLOT(7);
    STDMETHOD(GetOutline)(IDisplay* display, IGeometry* area, IPolygon** outline) = 0;  // 8
    STDMETHOD(Draw)(IDisplay* display, IGeometry* area) = 0;                             // 9
};

// The shadow's offsets (points; x to the right, y upwards) and its outline
// and drawing.
KCOM_INTERFACE_IID(IShadow, "{A9258348-1753-4B99-820A-FCF74429ABC1}");
struct IShadow : IUnknown {
    STDMETHOD(get_HorizontalOffset)(double* points) = 0;  // 3
    STDMETHOD(put_HorizontalOffset)(double points) = 0;   // 4
    STDMETHOD(get_VerticalOffset)(double* points) = 0;    // 5
    STDMETHOD(put_VerticalOffset)(double points) = 0;     // 6
    KELO_RESERVED_SLOT(7); KELO_RESERVED_SLOT(8); KELO_RESERVED_SLOT(9);
    STDMETHOD(GetOutline)(IDisplay* display, IGeometry* area, IPolygon** outline) = 0;  // 10
    STDMETHOD(Draw)(IDisplay* display, IGeometry* area) = 0;                             // 11
};

// The border's line symbol (null: none).
KCOM_INTERFACE_IID(IFrameDecoration, "{E4240308-DD41-11D2-B868-00600802E603}");
struct IFrameDecoration : IUnknown {
    STDMETHOD(get_LineSymbol)(ILineSymbol** symbol) = 0;  // 3
    STDMETHOD(put_LineSymbol)(ILineSymbol* symbol) = 0;   // 4
};

// The fill symbol of a background or a shadow (null: none).
KCOM_INTERFACE_IID(ISymbolBackground, "{4FD8CBB7-E13B-11D2-B868-00600802E603}");
struct ISymbolBackground : IUnknown {
    STDMETHOD(get_FillSymbol)(IFillSymbol** symbol) = 0;  // 3
    STDMETHOD(put_FillSymbol)(IFillSymbol* symbol) = 0;   // 4
};

// The gaps of a border or a background between the area and what it draws
// (points; stored as given).
KCOM_INTERFACE_IID(IFrameGap, "{6A75A961-36FC-44A9-8BAF-30195DE20C58}");
struct IFrameGap : IUnknown {
    KELO_RESERVED_SLOT(3); KELO_RESERVED_SLOT(4); KELO_RESERVED_SLOT(5); KELO_RESERVED_SLOT(6);
    STDMETHOD(get_HorizontalGap)(double* points) = 0;  // 7
    STDMETHOD(put_HorizontalGap)(double points) = 0;   // 8
    STDMETHOD(get_VerticalGap)(double* points) = 0;    // 9
    STDMETHOD(put_VerticalGap)(double points) = 0;     // 10
};

// The inset (points) of a text laid out inside an area, and of the columns
// of a paragraph text element.
KCOM_INTERFACE_IID(IMarginProperties, "{086C95CB-4366-467F-B6A3-6F8A2B693F97}");
struct IMarginProperties : IUnknown {
    STDMETHOD(get_Margin)(double* margin) = 0;  // 3
    STDMETHOD(put_Margin)(double margin) = 0;   // 4
};

// A text symbol's text laid out inside an area (ours): an envelope, a
// polygon or a geometry bag of them, filled in order. Each area is inset by
// the symbol's margin; lines break at the text's line breaks and at white
// space (a word longer than the room between glyphs) and run from the top
// down, lines and leading apart, each placed by the horizontal alignment (0
// left, 1 centre, 2 right; 3, full, as left). A polygon clips: a line gets
// the room of the polygon across its height. What does not fit is not laid
// out. Units are the transformation's map units (y up), or without one the
// device context's pixels (y down). QueryFlow lays the symbol's text out
// and answers the number of lines; GetFlowLine gives a line's text and the
// start of its baseline. E_INVALIDARG for a geometry that is no area.
KCOM_INTERFACE_IID(ITextSymbolFlow, "{2C7A4E19-6B3D-4F08-9E51-7D0A8B3C6F24}");
struct ITextSymbolFlow : IUnknown {
    STDMETHOD(QueryFlow)(LONG hDC, ITransformation* transformation, IGeometry* area, LONG* lineCount) = 0;  // 3
    STDMETHOD(GetFlowLine)(LONG index, BSTR* text, double* x, double* y) = 0;                               // 4
};
