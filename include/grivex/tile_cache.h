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

struct IEnvelope;

// The dataset of a tile cache, described by its extent (held by reference,
// handed out itself; null allowed).
KCOM_INTERFACE_IID(ICacheDatasetInfo, "{6D3DB88A-6D14-458A-A7CB-045ABBED6D6D}");
struct ICacheDatasetInfo : IUnknown {
    STDMETHOD(get_Extent)(IEnvelope** extent) = 0;    // 3
    STDMETHOD(putref_Extent)(IEnvelope* extent) = 0;  // 4
};
