// Calls an interface operation by its vtable slot, as a caller that knows
// only the slot numbers does, so a test sees which operation a slot holds
// (slot 3 is the first after IUnknown's three).
#pragma once

#include <cstddef>

#include "platform/com.h"

template <class... Args> HRESULT CallSlot(void* itf, size_t slot, Args... args) {
    using Operation = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
    void** table = *static_cast<void***>(itf);
    return reinterpret_cast<Operation>(table[slot])(itf, args...);
}
