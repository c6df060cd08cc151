// The map area that fits a set of features.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(FeatureExtent);

}  // namespace grivex
