// Public interfaces of the library (see include/grivex/grivex.h): the layer
// drawing descriptions and their factory. The marker, the factory interfaces
// and the layer effects are the object model's (platform/carto_drawing.h).
#pragma once
#include "platform/carto_drawing.h"
#include "platform/com.h"
#include "platform/system.h"
