// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IStatisticDescription, "{126232DF-C5FA-486B-8424-7EFD1262B2B1}");
struct IStatisticDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
