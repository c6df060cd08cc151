// Map areas: centre and scale, centre and size, extent, and the service bookmark.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(CenterAndScale);
GRIVEX_PLACEHOLDER_CLASS(CenterAndSize);
GRIVEX_PLACEHOLDER_CLASS(MapExtent);
GRIVEX_PLACEHOLDER_CLASS(MapServerBookmark);

}  // namespace grivex
