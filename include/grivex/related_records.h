// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IRelatedRecordGroup, "{1DC5A833-C24E-4688-BAF5-DEA8FC54E6AF}");
struct IRelatedRecordGroup : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
