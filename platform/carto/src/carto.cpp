// the suite's map-side object model: map servers, maps, layers, bookmarks, page layouts, renderers, exporters and legend sources: the library's classes register their class objects and XML types
// while it is loaded (see the value-object base of the stand-ins).
#include "platform/carto.h"
