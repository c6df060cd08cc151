// The annotation feature.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(AnnotationFeature);

}  // namespace grivex
