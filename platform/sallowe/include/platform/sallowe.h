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
