// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerBookmark, "{D1E87C49-0BFB-41C3-A646-DB0A99BC3EB8}");
struct IMapServerBookmark : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
