// Stand-in for the suite's map library: table and row lookups in maps, scale conversion, the image exporter utility and result serializers.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(SALLOWE_BUILD)
#define SALLOWE_API __attribute__((visibility("default")))
#else
#define SALLOWE_API
#endif

#include "platform/carto.h"
#include "platform/data.h"

// The layers and standalone tables of a map that show a table (the same
// object as the layer's table, its feature class or the standalone table's
// table), in map order: layers first, then standalone tables. Hands out an
// array, empty when none shows it; E_POINTER for a null map, table or out.
SALLOWE_API HRESULT FindTableInMap(IBasicMap* map, ITable* table, IArray** found);

// The index of the field that names a row: the display field of the map
// element given (ExpressionHelper::GetDisplayField), else of the first
// element of the map that shows the row's table; without one, the row's
// first string field; -1 when there is none.
SALLOWE_API LONG FindRowName(IBasicMap* map, IRow* row, IUnknown* element);

// The group layers of a map that hold a layer, directly or through other
// group layers: outermost first (a layer of the map itself, then each group
// inside it, down to the layer's own parent). For a layer held in several
// places, the path to the first in map order; none for a layer at the map's
// top level or not in the map. Groups nested deeper than 64 are not looked
// into. The list is a plain array from CoTaskMemAlloc, each element with a
// reference added: the caller releases each and frees the array (null when
// the count is 0). E_POINTER for a null map, layer or out (count 0, null).
SALLOWE_API HRESULT CollectParents(IBasicMap* map, ILayer* layer, LONG* count, ICompositeLayer*** parents);
