// Stand-in for the suite's map library: table and row lookups in maps, scale conversion, the image exporter utility and result serializers.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(SALLOWE_BUILD)
#define SALLOWE_API __attribute__((visibility("default")))
#else
#define SALLOWE_API
#endif
