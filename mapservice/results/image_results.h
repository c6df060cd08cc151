// Image results: layout, map and plain images.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(LayoutImage);
GRIVEX_PLACEHOLDER_CLASS(MapImage);
GRIVEX_PLACEHOLDER_CLASS(ImageResult);

}  // namespace grivex
