// Statistic descriptions and the statistics request.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(StatisticDescription);
GRIVEX_PLACEHOLDER_CLASS(StatisticsRequest);

}  // namespace grivex
