// Legend information, groups, classes and patches.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapServerLegendInfo);
GRIVEX_PLACEHOLDER_CLASS(MapServerLegendGroup);
GRIVEX_PLACEHOLDER_CLASS(MapServerLegendClass);
GRIVEX_PLACEHOLDER_CLASS(MapServerLegendPatch);

}  // namespace grivex
