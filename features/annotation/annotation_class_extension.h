// The annotation feature-class extension.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(AnnotationFeatureClassExtension);

}  // namespace grivex
