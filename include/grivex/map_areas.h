// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerBookmark, "{D1E87C49-0BFB-41C3-A646-DB0A99BC3EB8}");
struct IMapServerBookmark : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

// The area of a map that a map description asks for. A map description only
// holds, persists and serializes it; its operations come with the map-area
// classes.
KCOM_INTERFACE_IID(IMapArea, "{0220F7A0-AE3D-4CD3-B990-349AFD102789}");
struct IMapArea : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
