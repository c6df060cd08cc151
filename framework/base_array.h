// BaseArray: the core library's growable array, compiled into this library.
// Arrays of this type are handed by reference to functions of the suite's map
// and feature-database libraries, which read and write the fields directly,
// so the field layout (heap, data, count, capacity, ownsBuffer) is fixed.
//
// Items are moved and copied bitwise; T is an interface pointer, a 32-bit
// integer, a pair of them or a connection entry. The array never adds or
// drops references to the pointers it holds, except in ReleaseAll.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>

#include "platform/com.h"

namespace grivex {

namespace detail {
// Block sizes in bytes, computed in 64 bits; -1 when the block would not fit
// the 32-bit sizes the suite's callers use.
// The block a full array grows to: (3 × capacity + 3) / 2 items, never below
// 64 bytes.
int64_t BaseArrayGrowBytes(int64_t capacity, int64_t itemSize);
// The block for n items and one more, in 64-byte steps up to 1 KB and in
// 1 KB steps above (Reset and the shrink after Remove).
int64_t BaseArrayReserveBytes(int64_t n, int64_t itemSize);
// Whether Remove gives back an owned block: more than 1 KB of items idle and
// more than half as much again as in use.
bool BaseArrayShouldShrink(int64_t count, int64_t capacity, int64_t itemSize);
[[noreturn]] void BaseArrayThrowNotOwned();
[[noreturn]] void BaseArrayThrowNoReserve();
}  // namespace detail

template <class T> class BaseArray {
    static_assert(std::is_trivially_copyable_v<T>, "items are moved bitwise");

public:
    static constexpr LONG kItemSize = static_cast<LONG>(sizeof(T));
    static constexpr LONG kFirstBlockBytes = 64;

    // An empty array owning a 64-byte block; throws std::bad_alloc when the
    // heap refuses it.
    BaseArray() : heap(GetProcessHeap()), data(nullptr), count(0), capacity(0), ownsBuffer(true) {
        data = static_cast<T*>(HeapAlloc(heap, 0, kFirstBlockBytes));
        if (!data) throw std::bad_alloc();
        capacity = kFirstBlockBytes / kItemSize;
    }

    // A block of exactly the other's capacity with its items copied bitwise;
    // no reference is added to interface pointers.
    BaseArray(const BaseArray& other)
        : heap(GetProcessHeap()), data(nullptr), count(other.count), capacity(other.capacity), ownsBuffer(true) {
        if (capacity == 0) return;
        data = static_cast<T*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(capacity) * sizeof(T)));
        if (!data) {
            count = 0;
            capacity = 0;
            throw std::bad_alloc();
        }
        if (count > 0) std::memcpy(static_cast<void*>(data), other.data, static_cast<size_t>(count) * sizeof(T));
    }
    BaseArray& operator=(const BaseArray&) = delete;

    ~BaseArray() {
        if (ownsBuffer && data) HeapFree(heap, 0, data);
    }

    // Puts item before position index; a negative index appends. False when
    // the heap refuses a larger block or index lies past the end; the items
    // are then unchanged. Growing a full block the array does not own throws
    // "You do not own the buffer!".
    bool Insert(const T& item, LONG index = -1) {
        if (index < 0) index = count;
        if (index > count) return false;
        if (count == 0) return Assign(item);
        if (capacity > count) {
            std::memmove(static_cast<void*>(data + index + 1), data + index,
                         static_cast<size_t>(count - index) * sizeof(T));
            data[index] = item;
        } else {
            if (!ownsBuffer) detail::BaseArrayThrowNotOwned();
            int64_t bytes = detail::BaseArrayGrowBytes(capacity, kItemSize);
            if (bytes < 0) return false;
            T* block = static_cast<T*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(bytes)));
            if (!block) return false;
            if (data) {
                std::memcpy(static_cast<void*>(block), data, static_cast<size_t>(index) * sizeof(T));
                std::memcpy(static_cast<void*>(block + index + 1), data + index,
                            static_cast<size_t>(count - index) * sizeof(T));
                HeapFree(heap, 0, data);
            }
            block[index] = item;
            data = block;
            capacity = static_cast<LONG>(bytes / kItemSize);
        }
        ++count;
        return true;
    }

    // Makes the array hold exactly item (the first item of an empty array).
    bool Assign(const T& item) {
        count = 0;
        if (capacity < 1) {
            if (!ownsBuffer) detail::BaseArrayThrowNoReserve();
            if (data) HeapFree(heap, 0, data);
            data = static_cast<T*>(HeapAlloc(heap, 0, kFirstBlockBytes));
            if (!data) {
                capacity = 0;
                return false;
            }
            capacity = kFirstBlockBytes / kItemSize;
        }
        data[0] = item;
        count = 1;
        return true;
    }

    // Empties the array and gives it an owned block with room for n items and
    // one more. False, leaving it empty and without a block, when the heap
    // refuses the block or n is negative or too large.
    bool Reset(LONG n) {
        count = 0;
        if (ownsBuffer && data) HeapFree(heap, 0, data);
        data = nullptr;
        capacity = 0;
        int64_t bytes = n < 0 ? -1 : detail::BaseArrayReserveBytes(n, kItemSize);
        if (bytes < 0) return false;
        data = static_cast<T*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(bytes)));
        if (!data) return false;
        ownsBuffer = true;
        capacity = static_cast<LONG>(bytes / kItemSize);
        return true;
    }

    // Removes n items from index on; a negative index means the last item,
    // and a run reaching past the end (an index at or past count included)
    // is moved back so that the last n items go. False, with nothing
    // removed, only for a negative n or more than count items. An owned block that stands mostly
    // empty is replaced by a smaller one; when the heap refuses that, the
    // removal stands, the old block is kept and the answer is false.
    bool Remove(LONG n, LONG index) {
        if (n < 0 || n > count) return false;
        if (n == 0) return true;
        if (index < 0) index = count - 1;
        if (int64_t{index} + n > count) index = count - n;
        std::memmove(static_cast<void*>(data + index), data + index + n,
                     static_cast<size_t>(count - index - n) * sizeof(T));
        count -= n;
        if (!ownsBuffer) return true;
        if (!detail::BaseArrayShouldShrink(count, capacity, kItemSize)) return true;
        int64_t bytes = detail::BaseArrayReserveBytes(count, kItemSize);
        T* block = static_cast<T*>(HeapAlloc(heap, 0, static_cast<SIZE_T>(bytes)));
        if (!block) return false;
        if (count > 0) std::memcpy(static_cast<void*>(block), data, static_cast<size_t>(count) * sizeof(T));
        HeapFree(heap, 0, data);
        data = block;
        capacity = static_cast<LONG>(bytes / kItemSize);
        return true;
    }

    // Releases every non-null item and leaves the array empty without a
    // block; the next Insert takes a fresh 64-byte block.
    void ReleaseAll()
        requires std::is_pointer_v<T>
    {
        for (LONG i = 0; i < count; ++i)
            if (data[i]) data[i]->Release();
        Clear();
    }

    // Empties the array and gives back its block (freed when owned, else
    // left to its owner); the next Insert takes a fresh 64-byte block. An
    // array without a block is left as it is.
    void Clear() {
        if (!data) return;
        if (ownsBuffer) HeapFree(heap, 0, data);
        data = nullptr;
        capacity = 0;
        count = 0;
        ownsBuffer = true;
    }

    // The suite's callers read count and the items through data directly.
    HANDLE heap;
    T* data;
    LONG count;
    LONG capacity;
    bool ownsBuffer;
};

// The layout the suite's libraries rely on.
static_assert(sizeof(void*) == 8, "the suite's layout is the 64-bit one");
static_assert(offsetof(BaseArray<void*>, heap) == 0);
static_assert(offsetof(BaseArray<void*>, data) == 8);
static_assert(offsetof(BaseArray<void*>, count) == 16);
static_assert(offsetof(BaseArray<void*>, capacity) == 20);
static_assert(offsetof(BaseArray<void*>, ownsBuffer) == 24);
static_assert(sizeof(BaseArray<void*>) == 32);

}  // namespace grivex
