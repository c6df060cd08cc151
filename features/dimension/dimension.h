// Dimension feature classes: class extension, style, style collection, feature and shape.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(DimensionClassExtension);
GRIVEX_PLACEHOLDER_CLASS(DimensionStyle);
GRIVEX_PLACEHOLDER_CLASS(DimensionStyles);
GRIVEX_PLACEHOLDER_CLASS(DimensionFeature);
GRIVEX_PLACEHOLDER_CLASS(DimensionShape);

}  // namespace grivex
