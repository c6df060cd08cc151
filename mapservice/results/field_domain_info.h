// Field domain information.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(FieldDomainInfo);

}  // namespace grivex
