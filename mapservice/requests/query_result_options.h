// Query result options and the relate description.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(QueryResultOptions);
GRIVEX_PLACEHOLDER_CLASS(RelateDescription);

}  // namespace grivex
