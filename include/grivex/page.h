// Public interfaces of the library (see include/grivex/grivex.h): the page
// and map-frame descriptions of a layout request. A page description gives
// the page's size, units and extent, its extra graphics and one map-frame
// description per map frame of the page layout; a map-frame description
// pairs a frame's extent on the page with the map description of its map.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

// The object model's types that the descriptions hold or hand out.
struct IEnvelope;
struct IGraphicElements;
struct IMapDescription;
struct IMapFrameDescriptions;
enum keloUnits : int32_t;

// get_Extent hands out a new copy of the extent held (null while none is);
// changing it changes neither the description nor another copy.
KCOM_INTERFACE_IID(IMapFrameDescription, "{42CABFCE-786D-43AA-BFA1-BB1F26ACEB6B}");
struct IMapFrameDescription : IUnknown {
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;
    STDMETHOD(get_MapDescription)(IMapDescription** description) = 0;
    STDMETHOD(putref_MapDescription)(IMapDescription* description) = 0;
};

// What the service sets: the frame's extent, kept as a copy of the geometry
// given (none when it cannot be copied).
KCOM_INTERFACE_IID(IMapFrameDescriptionImpl, "{5ACD8407-D327-4D9C-9536-F7C9A1B04C77}");
struct IMapFrameDescriptionImpl : IUnknown {
    STDMETHOD(putref_Extent)(IUnknown* geometry) = 0;
};

// The extent is copied in and out as in IMapFrameDescription. Height, width,
// units and the map frames are set only by IPageDescriptionImpl::Init, a
// stream or an XML document.
KCOM_INTERFACE_IID(IPageDescription, "{20DA6E47-DD79-4B33-ABC0-171C4BE6C615}");
struct IPageDescription : IUnknown {
    STDMETHOD(get_Height)(double* height) = 0;
    STDMETHOD(get_Width)(double* width) = 0;
    STDMETHOD(get_Units)(keloUnits* units) = 0;
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;
    STDMETHOD(get_CustomGraphics)(IGraphicElements** graphics) = 0;
    STDMETHOD(putref_CustomGraphics)(IGraphicElements* graphics) = 0;
    STDMETHOD(get_MapFrameDescriptions)(IMapFrameDescriptions** frames) = 0;
};

// Builds the description from a page layout (IPageLayout with its element
// container) and the map server (IMapServer) whose maps the frames show:
// one map-frame description per map frame, in the reverse order of the
// layout's elements, each with its map's default map description, then the
// page's size, units and extent (0, 0, width, height).
KCOM_INTERFACE_IID(IPageDescriptionImpl, "{4AAE5A5D-E466-42A6-81E8-EC1684212842}");
struct IPageDescriptionImpl : IUnknown {
    STDMETHOD(Init)(IUnknown* pageLayout, IUnknown* mapServer) = 0;
};
