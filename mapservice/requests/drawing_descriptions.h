// Layer drawing descriptions and their factory.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(FeatureLayerDrawingDescription);
GRIVEX_PLACEHOLDER_CLASS(RasterLayerDrawingDescription);
GRIVEX_PLACEHOLDER_CLASS(LayerDrawingDescriptionFactory);

}  // namespace grivex
