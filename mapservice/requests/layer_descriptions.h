// Layer and group-layer descriptions.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(LayerDescription);
GRIVEX_PLACEHOLDER_CLASS(GroupLayerDescription);

}  // namespace grivex
