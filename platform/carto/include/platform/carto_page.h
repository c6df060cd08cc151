// Page layouts of the map-side object model (see platform/carto.h): the
// layout with its page and its element container, and the map-frame element
// that shows a map on the page. None of them is persisted.
#pragma once

#include "platform/carto_map.h"
#include "platform/display.h"

KCOM_DEFINE_GUID(CLSID_PageLayout, "{EC887486-F658-4EAA-B419-A026BA84719C}");
KCOM_DEFINE_GUID(CLSID_Page, "{885DA817-9FF4-4452-9AA6-34D014591D46}");
KCOM_DEFINE_GUID(CLSID_MapFrame, "{2A5D260A-D3BE-407E-8EF6-2B5AE92E6904}");

// The printed page: its size and units. A new page is 8.5 by 11 inches.
// get_Bounds hands out a new envelope (0, 0, width, height).
KCOM_INTERFACE_IID(IPage, "{D2192BA3-BA9D-44C0-A0D1-06A48D78C5FC}");
struct IPage : IUnknown {
    STDMETHOD(QuerySize)(double* width, double* height) = 0;  // 3
    STDMETHOD(get_Units)(keloUnits* units) = 0;               // 4
    STDMETHOD(get_Bounds)(IEnvelope** bounds) = 0;            // 5
};
// A negative or not-a-number size is refused with E_INVALIDARG.
KCOM_INTERFACE_IID(IPageSetup, "{A9576A83-8BDD-474C-BB37-C0E4E940E201}");
struct IPageSetup : IUnknown {
    STDMETHOD(PutSize)(double width, double height) = 0;
    STDMETHOD(put_Units)(keloUnits units) = 0;
};

// A layout: its page (a new layout has a page of its own) and, through
// IPageLayoutElements, the elements on the page in the order they were
// added.
KCOM_INTERFACE_IID(IPageLayout, "{51174CB2-56BD-49D0-84F6-5AE7259B06CF}");
struct IPageLayout : IUnknown {
    STDMETHOD(get_Page)(IPage** page) = 0;  // 3: S_OK and null while it has none
};
// Next hands out the next element with a reference added (S_OK), or null
// and S_FALSE past the last; Reset starts again at the first.
KCOM_INTERFACE_IID(IPageLayoutElements, "{D09411D1-4BB4-11D1-B6CC-080009B996CC}");
struct IPageLayoutElements : IUnknown {
    STDMETHOD(Next)(IElement** element) = 0;  // 3
    STDMETHOD(Reset)() = 0;                   // 4
};
// Elements are held by reference (a null one is refused with E_POINTER);
// putref_Page replaces the page (null: none).
KCOM_INTERFACE_IID(IPageLayoutSetup, "{4DEFA1D4-3A1F-4A8E-B936-89BEC0467320}");
struct IPageLayoutSetup : IUnknown {
    STDMETHOD(AddElement)(IElement* element) = 0;
    STDMETHOD(putref_Page)(IPage* page) = 0;
};

// A map frame: an element (IElement, as the rectangle element of
// platform/display.h, but keeping a copy of any geometry it is given) that
// shows a map, held by reference (a new frame shows none).
KCOM_INTERFACE_IID(IMapFrameElement, "{9B00131B-9ED7-11D0-859E-0800091A2A72}");
struct IMapFrameElement : IUnknown {
    STDMETHOD(get_Map)(IMap** map) = 0;  // 3
};
KCOM_INTERFACE_IID(IMapFrameSetup, "{454906E6-AC04-4DED-80F2-4F2AF8CD7D4A}");
struct IMapFrameSetup : IUnknown {
    STDMETHOD(putref_Map)(IMap* map) = 0;  // null allowed
};
