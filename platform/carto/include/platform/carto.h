// Stand-in for the suite's map-side object model: map servers, maps, layers,
// bookmarks, page layouts, renderers, exporters and legend sources. Classes
// are created by class identifier through the component runtime; the
// library registers its class objects while it is loaded.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(KCARTO_BUILD)
#define KCARTO_API __attribute__((visibility("default")))
#else
#define KCARTO_API
#endif

#include "platform/carto_map.h"
// Layers, standalone tables, field display information, arrays, the map's
// contents, the server context and identified objects.
#include "platform/carto_layers.h"
// Extent and feature bookmarks.
#include "platform/carto_bookmarks.h"
// Renderers, layer effects, drawing descriptions and their helper factories.
#include "platform/carto_drawing.h"
// Page layouts, pages and map frames.
#include "platform/carto_page.h"
// Legend groups and classes of a layer's renderer.
#include "platform/carto_legend.h"
