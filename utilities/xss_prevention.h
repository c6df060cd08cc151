// The HTML whitelist sanitiser.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(XssPrevention);

}  // namespace grivex
