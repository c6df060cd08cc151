// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapFrameDescription, "{42CABFCE-786D-43AA-BFA1-BB1F26ACEB6B}");
struct IMapFrameDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
