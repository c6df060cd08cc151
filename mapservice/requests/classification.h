// Classification definitions: class breaks and unique values.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(ClassBreaksDef);
GRIVEX_PLACEHOLDER_CLASS(UniqueValuesDef);

}  // namespace grivex
