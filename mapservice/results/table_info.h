// Table metadata: standalone tables, relates and subtypes.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(StandaloneTableInfo);
GRIVEX_PLACEHOLDER_CLASS(RelateInfo);
GRIVEX_PLACEHOLDER_CLASS(SubtypeInfo);
GRIVEX_PLACEHOLDER_CLASS(MapTableSubtypeInfo);

}  // namespace grivex
