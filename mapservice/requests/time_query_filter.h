// The time query filter.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(TimeQueryFilter);

}  // namespace grivex
