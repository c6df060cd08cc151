// Data-source descriptions of tables, joins, queries and rasters.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(JoinTableSourceDescription);
GRIVEX_PLACEHOLDER_CLASS(MapTableSourceDescription);
GRIVEX_PLACEHOLDER_CLASS(QueryTableDataSourceDescription);
GRIVEX_PLACEHOLDER_CLASS(TableDataSourceDescription);
GRIVEX_PLACEHOLDER_CLASS(RasterDataSourceDescription);

}  // namespace grivex
