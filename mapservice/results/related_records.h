// Related-record sets and groups.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(RelatedRecordSet);
GRIVEX_PLACEHOLDER_CLASS(RelatedRecordGroup);

}  // namespace grivex
