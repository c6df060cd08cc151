// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerLegendClass, "{0AB95E54-7EBF-4DE8-81EB-F383F21CC9B0}");
struct IMapServerLegendClass : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapServerLegendGroup, "{57A9D75C-5EE5-4701-BC4C-57A71B0B4C97}");
struct IMapServerLegendGroup : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapServerLegendInfo, "{D29CDEEF-6467-4AA8-B435-0293579A2D79}");
struct IMapServerLegendInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
