// The simple text-symbol description and the server symbol output options.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(SimpleTextSymbolDescription);
GRIVEX_PLACEHOLDER_CLASS(ServerSymbolOutputOptions);

}  // namespace grivex
