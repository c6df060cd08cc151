// The invalid area of a display (InvalidArea): the part of a display that
// features ask to be drawn again. IInvalidArea (platform/data_workspace.h):
// slot 3 hands out the display, slot 4 sets it (by reference, null
// allowed), slot 5 adds a copy of a geometry (null: E_POINTER). A new area
// has no display and nothing added. IInvalidAreaLog (ours) reads back what
// was added, in order. Not persisted.
#pragma once

#include "platform/data_workspace.h"

KCOM_DEFINE_GUID(CLSID_InvalidArea, "{B1996962-02FF-4B52-B5F3-D27F86C23620}");

KCOM_INTERFACE_IID(IInvalidAreaLog, "{071B3DC7-9158-4A9B-8CAC-A94FB8A60987}");
struct IInvalidAreaLog : IUnknown {
    STDMETHOD(get_GeometryCount)(LONG* count) = 0;                  // 3
    STDMETHOD(get_Geometry)(LONG index, IGeometry** geometry) = 0;  // 4: the copy kept (E_INVALIDARG out of range)
    STDMETHOD(Clear)() = 0;                                         // 5
};
