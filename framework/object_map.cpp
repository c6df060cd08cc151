#include "framework/object_map.h"

#include "framework/all_classes.h"
#include "framework/class_factory.h"

namespace grivex {

ObjectMapEntry ObjectMap[kObjectMapSize];

void BuildObjectMap() {
    size_t i = 0;
#define GRIVEX_OBJECT_MAP_ENTRY(Name, text) \
    ObjectMap[i++] =                        \
        ObjectMapEntry{&CLSID_##Name, u"" #Name, new ClassFactory<Name>, {}, nullptr, ThreadingApartment, 0};
    GRIVEX_FOR_EACH_CLASS(GRIVEX_OBJECT_MAP_ENTRY)
#undef GRIVEX_OBJECT_MAP_ENTRY
    ObjectMap[i] = ObjectMapEntry{};
}

void DestroyObjectMap() {
    for (ObjectMapEntry& entry : ObjectMap) {
        // A host that still holds a factory keeps it; the table's reference
        // goes either way.
        if (entry.classFactory) entry.classFactory->Release();
        entry = ObjectMapEntry{};
    }
}

}  // namespace grivex
