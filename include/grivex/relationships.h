// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IMapServerRow, "{B60464E3-755A-4B84-A4D7-7ECC9232D26A}");
struct IMapServerRow : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapServerRelationship, "{74F78603-A0A0-4078-B653-17D733FE95FD}");
struct IMapServerRelationship : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
