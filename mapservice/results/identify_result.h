// The identify result.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapServerIdentifyResult);

}  // namespace grivex
