// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(ILODInfo, "{757C37ED-EEC5-48A6-B48C-C8600CE8037E}");
struct ILODInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(ILayerCacheInfo, "{2B26EB3E-0422-43DF-8CE9-CD90317C2605}");
struct ILayerCacheInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
