// Stand-in for the suite's data-access object model: fields, domains, rows, tables, feature classes, relationship classes, cursors and selection sets.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(KDATA_BUILD)
#define KDATA_API __attribute__((visibility("default")))
#else
#define KDATA_API
#endif

// The query filter (its own header, so that the feature classes' searches
// and the filters' holders can take it alone).
#include "platform/query_filter.h"
