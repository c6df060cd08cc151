// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(ILayerDrawingDescription, "{C9E309F7-7B98-4836-BE20-D20F4868BAC4}");
struct ILayerDrawingDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
