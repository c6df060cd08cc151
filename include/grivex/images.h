// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapImage, "{8A77BEA2-5541-4ADE-93BC-D5CBA56034C8}");
struct IMapImage : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IImageResult2, "{0030CCF7-47B5-45E1-8376-7E96ABFDE9AD}");
struct IImageResult2 : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
