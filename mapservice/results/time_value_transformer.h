// The time-value transformer.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(TimeValueTransformer);

}  // namespace grivex
