// Public interfaces of the library (see include/grivex/grivex.h): the kinds
// of data source a dynamic layer or table description is given.
#pragma once
#include "platform/com.h"
#include "platform/system.h"

// Marker: a data-source description of a map service (no operations of its
// own). Layer and table descriptions hold their source as this.
KCOM_INTERFACE_IID(IMapServerSourceDescription, "{336DA0FE-ACCA-4471-88F7-E9261BC342E1}");
struct IMapServerSourceDescription : IUnknown {};

// The data-source interface that descriptions of older releases stored; a
// stream of those releases is read back through it and the object kept
// when it is also an IMapServerSourceDescription.
KCOM_INTERFACE_IID(IDataSourceDescription, "{EA59D2BD-8682-42EE-8EBE-3D428DCFEC5A}");
struct IDataSourceDescription : IUnknown {};
