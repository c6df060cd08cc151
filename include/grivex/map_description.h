// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapDescription, "{4A81AFFE-0883-4062-8536-85AB858A10A5}");
struct IMapDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
