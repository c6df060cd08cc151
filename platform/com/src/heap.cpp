// The process heap, task memory and the thread's last error.
#include <cstdlib>

#include "internal.h"

namespace kcom {
namespace {

// Each block carries its size in front of it, so HeapSize and HeapReAlloc
// work, and a tag that tells our blocks from foreign pointers. Sixteen bytes
// keep the caller's part as aligned as malloc's.
struct alignas(16) Header {
    size_t size;
    size_t tag;
};
constexpr size_t kTag = 0x6B636F6D68656170ull;  // "kcomheap"

std::atomic<LONG> g_failAfter{0};

Header* HeaderOf(const void* mem) {
    return const_cast<Header*>(static_cast<const Header*>(mem) - 1);
}

thread_local DWORD t_lastError = 0;
int g_processHeap;

}  // namespace

bool InjectFailure() {
    LONG n = g_failAfter.load();
    while (n > 0) {
        if (g_failAfter.compare_exchange_weak(n, n - 1)) return n == 1;
    }
    return false;
}

void* Alloc(size_t bytes, bool zero) {
    if (InjectFailure() || bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    void* raw = zero ? std::calloc(1, sizeof(Header) + bytes) : std::malloc(sizeof(Header) + bytes);
    if (!raw) return nullptr;
    auto* h = static_cast<Header*>(raw);
    h->size = bytes;
    h->tag = kTag;
    return h + 1;
}

void* Realloc(void* mem, size_t bytes, bool zero) {
    if (!mem) return Alloc(bytes, zero);
    if (!Owns(mem) || InjectFailure() || bytes > SIZE_MAX - sizeof(Header)) return nullptr;
    size_t old = HeaderOf(mem)->size;
    auto* h = static_cast<Header*>(std::realloc(HeaderOf(mem), sizeof(Header) + bytes));
    if (!h) return nullptr;
    h->size = bytes;
    if (zero && bytes > old) std::memset(reinterpret_cast<BYTE*>(h + 1) + old, 0, bytes - old);
    return h + 1;
}

void Free(void* mem) {
    if (!Owns(mem)) return;
    Header* h = HeaderOf(mem);
    h->tag = 0;
    std::free(h);
}

bool Owns(const void* mem) {
    return mem && HeaderOf(mem)->tag == kTag;
}

size_t BlockSize(const void* mem) {
    return HeaderOf(mem)->size;
}

}  // namespace kcom

using namespace kcom;

KCOM_API LONG KcomTestFailAllocationAfter(LONG n) {
    return g_failAfter.exchange(n < 0 ? 0 : n);
}

KCOM_API HANDLE GetProcessHeap() {
    return &g_processHeap;
}

KCOM_API void* HeapAlloc(HANDLE heap, DWORD flags, SIZE_T bytes) {
    if (heap != &g_processHeap) return nullptr;
    return Alloc(bytes, flags & HEAP_ZERO_MEMORY);
}

KCOM_API void* HeapReAlloc(HANDLE heap, DWORD flags, void* mem, SIZE_T bytes) {
    // Unlike realloc, a null block is not a new allocation.
    if (heap != &g_processHeap || !Owns(mem)) return nullptr;
    if (flags & HEAP_REALLOC_IN_PLACE_ONLY) {
        // Blocks shrink in place; growing one would have to move it.
        Header* h = static_cast<Header*>(mem) - 1;
        if (bytes > h->size) return nullptr;
        h->size = bytes;
        return mem;
    }
    return Realloc(mem, bytes, flags & HEAP_ZERO_MEMORY);
}

KCOM_API BOOL HeapFree(HANDLE heap, DWORD, void* mem) {
    if (heap != &g_processHeap) return FALSE;
    if (!mem) return TRUE;
    if (!Owns(mem)) return FALSE;
    Free(mem);
    return TRUE;
}

KCOM_API SIZE_T HeapSize(HANDLE heap, DWORD, const void* mem) {
    if (heap != &g_processHeap || !Owns(mem)) return static_cast<SIZE_T>(-1);
    return BlockSize(mem);
}

KCOM_API void* CoTaskMemAlloc(SIZE_T cb) {
    return Alloc(cb, false);
}

KCOM_API void* CoTaskMemRealloc(void* pv, SIZE_T cb) {
    if (pv && cb == 0) {
        Free(pv);
        return nullptr;
    }
    return Realloc(pv, cb, false);
}

KCOM_API void CoTaskMemFree(void* pv) {
    Free(pv);
}

KCOM_API DWORD GetLastError() {
    return t_lastError;
}

KCOM_API void SetLastError(DWORD error) {
    t_lastError = error;
}
