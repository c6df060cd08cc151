// PLACEHOLDER written by the component spine until the service information is built; its owner replaces this file.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapServerInfo);

}  // namespace grivex
