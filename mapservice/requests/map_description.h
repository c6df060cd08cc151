// PLACEHOLDER written by the component spine until the map description is built; its owner replaces this file.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapDescription);

}  // namespace grivex
