// What the map-side sources share.
#pragma once

#include "platform/carto.h"
#include "value_object.h"

namespace ksys {

// The layer or standalone table of a map by id: its layers are 0 to n-1 in
// order, its standalone tables follow (n, n+1, ...). E_INVALIDARG for an id
// the map does not have.
HRESULT KcartoLayerOfMap(IBasicMap* map, LONG layerID, IUnknown** layer);

}  // namespace ksys
