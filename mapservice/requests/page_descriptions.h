// Map-frame and page descriptions.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapFrameDescription);
GRIVEX_PLACEHOLDER_CLASS(PageDescription);

}  // namespace grivex
