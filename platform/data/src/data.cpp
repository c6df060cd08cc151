// the suite's data-access object model: fields, domains, rows, tables, feature classes, relationship classes, cursors and selection sets: the library's classes register their class objects and XML types
// while it is loaded (see the value-object base of the stand-ins).
#include "platform/data.h"
