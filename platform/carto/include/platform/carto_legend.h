// The legend sources of the map-side object model (see platform/carto.h):
// the legend group a layer's renderer gives (a heading and its classes, in
// order) and the legend class (the symbol an entry is drawn with, its label
// and description). The legend of a map service renders them into swatch
// images. Neither is persisted.
//
// Slots are binding where the legend renderer names them: the group's 7
// (heading), 9 (class count) and 10 (class by index), the class's 3
// (symbol), 5 (label) and 7 (description).
#pragma once

#include "platform/com.h"
#include "platform/display.h"

KCOM_DEFINE_GUID(CLSID_LegendGroup, "{9C3A61F0-52B7-4E0D-8A4B-1F7E2D90C6A3}");
KCOM_DEFINE_GUID(CLSID_LegendClass, "{9C3A61F1-52B7-4E0D-8A4B-1F7E2D90C6A3}");

// Texts are copied (null: empty); the symbol is held by reference (null
// allowed) and handed out itself. A new class has no symbol and empty texts.
KCOM_INTERFACE_IID(ILegendClass, "{0F6E2C58-3B1A-4D97-B2E4-6A8C15D9F701}");
struct ILegendClass : IUnknown {
    STDMETHOD(get_Symbol)(ISymbol** symbol) = 0;            // 3
    STDMETHOD(putref_Symbol)(ISymbol* symbol) = 0;          // 4
    STDMETHOD(get_Label)(BSTR* label) = 0;                  // 5
    STDMETHOD(put_Label)(BSTR label) = 0;                   // 6
    STDMETHOD(get_Description)(BSTR* description) = 0;      // 7
    STDMETHOD(put_Description)(BSTR description) = 0;       // 8
};

// Classes are held by reference in order; get_Class outside [0, count) and
// a null class to add: E_INVALIDARG (null out). A new group has an empty
// heading and no classes.
KCOM_INTERFACE_IID(ILegendGroup, "{0F6E2C59-3B1A-4D97-B2E4-6A8C15D9F701}");
struct ILegendGroup : IUnknown {
    STDMETHOD(AddClass)(ILegendClass* legendClass) = 0;               // 3
    STDMETHOD(RemoveClass)(LONG index) = 0;                           // 4
    STDMETHOD(ClearClasses)() = 0;                                    // 5
    STDMETHOD(put_Heading)(BSTR heading) = 0;                         // 6
    STDMETHOD(get_Heading)(BSTR* heading) = 0;                        // 7
    STDMETHOD(InsertClass)(LONG index, ILegendClass* legendClass) = 0;  // 8: 0 to count
    STDMETHOD(get_ClassCount)(LONG* count) = 0;                       // 9
    STDMETHOD(get_Class)(LONG index, ILegendClass** legendClass) = 0;  // 10
};
