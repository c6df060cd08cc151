// Layer result options and the standalone-table description.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(LayerResultOptions);
GRIVEX_PLACEHOLDER_CLASS(StandaloneTableDescription);

}  // namespace grivex
