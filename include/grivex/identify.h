// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerIdentifyResult, "{6FA7FC12-C195-4F24-A0D6-7FC0CC84EB01}");
struct IMapServerIdentifyResult : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
