// Stand-in for the suite's layer library: element properties, subtype, expression and text-path helpers, field-domain removal, symbol XML helpers and classification words.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(WISTANE_BUILD)
#define WISTANE_API __attribute__((visibility("default")))
#else
#define WISTANE_API
#endif
