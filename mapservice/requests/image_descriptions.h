// Image descriptions: the image, its display and its type.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(ImageDescription);
GRIVEX_PLACEHOLDER_CLASS(ImageDisplay);
GRIVEX_PLACEHOLDER_CLASS(ImageType);

}  // namespace grivex
