// SQL syntax information.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(SQLSyntaxInfo);

}  // namespace grivex
