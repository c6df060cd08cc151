// The paragraph text element.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(ParagraphTextElement);

}  // namespace grivex
