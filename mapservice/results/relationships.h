// Relationships and rows of identify results.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(MapServerRelationship);
GRIVEX_PLACEHOLDER_CLASS(MapServerRow);

}  // namespace grivex
