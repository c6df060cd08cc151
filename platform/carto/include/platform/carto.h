// Stand-in for the suite's map-side object model: map servers, maps, layers, bookmarks, page layouts, renderers, exporters and legend sources.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(KCARTO_BUILD)
#define KCARTO_API __attribute__((visibility("default")))
#else
#define KCARTO_API
#endif
