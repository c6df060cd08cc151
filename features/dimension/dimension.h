// Dimension feature classes: class extension, style, style collection, feature and shape.
#pragma once

#include "features/dimension/dimension_class_extension.h"
#include "features/dimension/dimension_feature.h"
#include "features/dimension/dimension_shape.h"
#include "features/dimension/dimension_style.h"
#include "features/dimension/dimension_styles.h"
