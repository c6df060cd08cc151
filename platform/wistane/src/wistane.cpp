// the suite's layer library: element properties, subtype, expression and text-path helpers, field-domain removal, symbol XML helpers and classification words: the library's classes register their class objects and XML types
// while it is loaded (see the value-object base of the stand-ins).
#include "platform/wistane.h"
