// the suite's map library: table and row lookups in maps, scale conversion, the image exporter utility and result serializers: the library's classes register their class objects and XML types
// while it is loaded (see the value-object base of the stand-ins).
#include "platform/sallowe.h"
