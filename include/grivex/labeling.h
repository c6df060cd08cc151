// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(ILabelClassDescription, "{63882C74-6B36-497B-9E27-EFD67226E583}");
struct ILabelClassDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
