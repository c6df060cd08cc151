// Map layer information.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapLayerInfo);

}  // namespace grivex
