// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapLayerInfo, "{CA469C38-C9E4-4DC3-9C32-86AEF3B33DF2}");
struct IMapLayerInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
