// The numeric field expression.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(Expression);

}  // namespace grivex
