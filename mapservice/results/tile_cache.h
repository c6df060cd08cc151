// Tile-cache information: levels of detail, tile images, cache storage, control and description.
#pragma once

#include "framework/placeholder_class.h"

namespace grivex {

GRIVEX_PLACEHOLDER_CLASS(TileCacheInfo);
GRIVEX_PLACEHOLDER_CLASS(LODInfo);
GRIVEX_PLACEHOLDER_CLASS(TileImageInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheStorageInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheDatasetInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheControlInfo);
GRIVEX_PLACEHOLDER_CLASS(CacheDescriptionInfo);
GRIVEX_PLACEHOLDER_CLASS(LayerCacheInfo);

}  // namespace grivex
