// The class table: every class a host can create by class identifier, in
// the order in which registration visits them, with one factory each.
#pragma once

#include <cstddef>

#include "grivex/classes.h"
#include "platform/com.h"

namespace grivex {

enum ThreadingModel : DWORD {
    ThreadingApartment = 0,
    ThreadingFree = 1,
    ThreadingBoth = 2,
};

struct ObjectMapEntry {
    const CLSID* clsid;           // null marks the end of the table
    const WCHAR* className;       // also the class part of the ProgIDs
    IClassFactory* classFactory;  // owns one reference
    const CATID* categories[5];   // implemented component categories
    const CLSID* errorLookupClsid;
    DWORD threadingModel;
    DWORD isCategoryEntry;  // registers a category, never looked up
};

inline constexpr size_t kObjectMapSize = GRIVEX_CLASS_COUNT + 1;  // with the terminator
extern ObjectMapEntry ObjectMap[kObjectMapSize];

// Fills the table with a new factory per class; run once at load.
void BuildObjectMap();
// Releases every factory and clears every entry; run once at unload.
void DestroyObjectMap();

}  // namespace grivex
