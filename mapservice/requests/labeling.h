// Labeling descriptions: labeling, label classes and their placements.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(LabelingDescription);
GRIVEX_PLACEHOLDER_CLASS(LabelClassDescription);
GRIVEX_PLACEHOLDER_CLASS(PolygonLabelPlacementDescription);
GRIVEX_PLACEHOLDER_CLASS(LineLabelPlacementDescription);
GRIVEX_PLACEHOLDER_CLASS(PointLabelPlacementDescription);

}  // namespace grivex
