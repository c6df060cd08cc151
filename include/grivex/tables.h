// Public interfaces of the library (see include/grivex/grivex.h).
#pragma once
#include "platform/com.h"
#include "platform/system.h"

KCOM_INTERFACE_IID(IStandaloneTableDescription, "{70C23ACE-D2FA-4D3B-8847-9987454B01F0}");
struct IStandaloneTableDescription : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IStandaloneTableInfo, "{1095230C-75D1-459C-BD67-5C2C3F3B01B7}");
struct IStandaloneTableInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IRelateInfo, "{D44CFDBD-E724-4EF9-92AE-873C8ACD18C6}");
struct IRelateInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(ISubtypeInfo, "{82DF7153-956D-46C4-9A0A-27D175E21697}");
struct ISubtypeInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IFieldDomainInfo, "{004CF931-41EA-49A7-8865-98E03E2FC1DE}");
struct IFieldDomainInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};

KCOM_INTERFACE_IID(IMapTableSubtypeInfo, "{BD18550B-ADFB-4FD4-BA80-C26814B5F3FE}");
struct IMapTableSubtypeInfo : IUnknown {
    // Operations are declared here, in slot order, with the class that implements them.
};
