// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(ILayerDescription, "{F763BDBE-8EF9-4DA8-9628-DBE8EE4EB6DE}");
struct ILayerDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
