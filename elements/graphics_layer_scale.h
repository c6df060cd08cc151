// The graphics-layer reference scale.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(GraphicsLayerScale);

}  // namespace grivex
