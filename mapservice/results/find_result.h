// The find result and the hyperlink.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapServerFindResult);
GRIVEX_PLACEHOLDER_CLASS(MapServerHyperlink);

}  // namespace grivex
