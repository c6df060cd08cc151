// Calls an interface operation by its vtable slot, as a caller that knows
// only the slot numbers does, so a test sees which operation a slot holds
// (slot 3 is the first after IUnknown's three).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/com.h"

template <class... Args> HRESULT CallSlot(void* itf, size_t slot, Args... args) {
    using Operation = HRESULT(STDMETHODCALLTYPE*)(void*, Args...);
    void** table = *static_cast<void***>(itf);
    return reinterpret_cast<Operation>(table[slot])(itf, args...);
}

// The vtable slot of an interface operation, so that the slots the suite's
// callers use can be checked (Itanium ABI: a pointer to a virtual member
// holds 1 + its byte offset in the vtable).
template <class I, class M> size_t Slot(M I::*member) {
    struct Raw {
        uintptr_t ptr, adj;
    } raw;
    static_assert(sizeof(member) == sizeof(raw));
    std::memcpy(&raw, &member, sizeof raw);
    return (raw.ptr - 1) / sizeof(void*);
}
