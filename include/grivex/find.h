// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerFindResult, "{6EC9D9F9-5E0F-4067-9783-07B162C3B868}");
struct IMapServerFindResult : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapServerHyperlink, "{3A50D9DE-2BEF-44DB-9E83-D32853EEEBAE}");
struct IMapServerHyperlink : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
