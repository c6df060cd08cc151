// The storage of component objects (KcomObjectAlloc / KcomObjectFree), and
// of the runtime's short BSTRs (strings.cpp).
//
// Loading a document makes and frees tens of thousands of small objects at
// a time; from the general heap each costs a search of its bins, and
// freeing them all at once makes the heap consolidate and trim, so that the
// next load faults the same pages in again. Here a block of each size
// (multiples of 16 bytes up to kLargest) is taken from a free list of the
// calling thread and goes back to the list of the thread that frees it:
// no lock, no heap call. A thread whose list grows past its bound passes
// half of it to a shared depot (one lock per batch, not per block), and a
// thread that runs dry takes a batch back, so objects made on one thread and
// freed on another do not pile up. Blocks come from slabs that are kept for
// the process; what is kept holds no object and counts for no module lock.
//
// The state lives in this runtime, which is never unloaded before its
// components: a component library that is unloaded leaves nothing behind.
// Under AddressSanitizer every block is a plain heap block, so that leaks
// and uses after free are still reported.
#include <cstdlib>
#include <mutex>
#include <new>

#include "internal.h"

#if KCOM_OBJECT_POOL

namespace kcom {
namespace {

constexpr size_t kGranule = 16;
constexpr size_t kLargest = kLargestObjectBlock;
constexpr size_t kClasses = kLargest / kGranule;
constexpr uint32_t kUnpooled = 0xFFFFFFFFu;
constexpr uint32_t kTag = 0x6B6F626Au;  // "kobj"
constexpr size_t kSlabBytes = 64 * 1024;

// In front of every block; it keeps the caller's part as aligned as
// malloc's. A free block links to the next one through it.
struct alignas(16) Header {
    uint32_t cls;
    uint32_t tag;
    Header* next;
};
static_assert(sizeof(Header) == 16);

// The first free block of a batch in the depot also carries the batch's
// link and size, in its caller's part (at least 16 bytes).
struct BatchInfo {
    Header* nextBatch;
    size_t count;
};

constexpr size_t BlockBytes(size_t cls) { return sizeof(Header) + (cls + 1) * kGranule; }
// How many free blocks of a class a thread keeps before it passes half on:
// about a megabyte, at least 256.
constexpr size_t Bound(size_t cls) {
    size_t n = (1u << 20) / BlockBytes(cls);
    return n < 256 ? 256 : n;
}
// The same, looked up: every free compares its list with it.
struct Bounds {
    uint32_t of[kClasses];
    constexpr Bounds() : of() {
        for (size_t cls = 0; cls < kClasses; ++cls) of[cls] = uint32_t(Bound(cls));
    }
};
constexpr Bounds kBounds;

// A thread's free lists. Only the owning thread changes them; the counts
// are atomics only so that KcomObjectPoolState may read them.
struct Cache {
    Header* head[kClasses] = {};
    std::atomic<size_t> count[kClasses] = {};
    Cache* prev = nullptr;
    Cache* next = nullptr;
};

// The blocks no thread holds, the slabs (kept reachable, never freed) and
// the threads' lists, for the totals.
struct Depot {
    std::mutex lock;
    Header* batches[kClasses] = {};
    size_t kept[kClasses] = {};
    size_t carved = 0;
    void* slabs = nullptr;
    Cache* caches = nullptr;
    std::atomic<uint64_t> unpooledLive{0};
};

// Never destroyed: objects that static destructors free at exit, after this
// runtime's own, still find it.
Depot& TheDepot() {
    static Depot* depot = new Depot;
    return *depot;
}

[[gnu::tls_model("initial-exec")]] thread_local Cache* t_cache = nullptr;
[[gnu::tls_model("initial-exec")]] thread_local bool t_retired = false;

// Puts a chain of n blocks into the depot as one batch (lock held).
void DepositLocked(Depot& d, size_t cls, Header* head, size_t n) {
    auto* info = reinterpret_cast<BatchInfo*>(head + 1);
    info->nextBatch = d.batches[cls];
    info->count = n;
    d.batches[cls] = head;
    d.kept[cls] += n;
}

// Hands a thread's lists to the depot when the thread ends; later frees of
// that thread (from other thread-local destructors) go to the depot.
struct CacheOwner {
    bool armed = false;
    ~CacheOwner() {
        Cache* c = t_cache;
        t_cache = nullptr;
        t_retired = true;
        if (!c) return;
        Depot& d = TheDepot();
        std::lock_guard<std::mutex> hold(d.lock);
        for (size_t cls = 0; cls < kClasses; ++cls)
            if (c->head[cls]) DepositLocked(d, cls, c->head[cls], c->count[cls].load(std::memory_order_relaxed));
        (c->prev ? c->prev->next : d.caches) = c->next;
        if (c->next) c->next->prev = c->prev;
        delete c;
    }
};
thread_local CacheOwner t_owner;

Cache* NewCache() {
    if (t_retired) return nullptr;
    Cache* c = new (std::nothrow) Cache;
    if (!c) return nullptr;
    t_owner.armed = true;  // its destructor now runs when the thread ends
    Depot& d = TheDepot();
    {
        std::lock_guard<std::mutex> hold(d.lock);
        c->next = d.caches;
        if (d.caches) d.caches->prev = c;
        d.caches = c;
    }
    t_cache = c;
    return c;
}

// Cuts a new slab into blocks of a class: a chain of them, its length in n
// (lock held). Null when memory is exhausted.
Header* CarveLocked(Depot& d, size_t cls, size_t& n) {
    size_t bytes = BlockBytes(cls);
    auto* slab = static_cast<unsigned char*>(std::malloc(kSlabBytes));
    if (!slab) return nullptr;
    // The slab's first 16 bytes link the slabs, so that they stay reachable.
    *reinterpret_cast<void**>(slab) = d.slabs;
    d.slabs = slab;
    n = (kSlabBytes - 16) / bytes;
    Header* head = nullptr;
    for (size_t i = n; i-- > 0;) {
        auto* h = reinterpret_cast<Header*>(slab + 16 + i * bytes);
        h->cls = uint32_t(cls);
        h->tag = kTag;
        h->next = head;
        head = h;
    }
    d.carved += n;
    return head;
}

// A batch of free blocks of a class from the depot, or a new slab's.
Header* TakeBatch(size_t cls, size_t& n) {
    Depot& d = TheDepot();
    std::lock_guard<std::mutex> hold(d.lock);
    if (Header* head = d.batches[cls]) {
        auto* info = reinterpret_cast<BatchInfo*>(head + 1);
        n = info->count;
        d.batches[cls] = info->nextBatch;
        d.kept[cls] -= n;
        return head;
    }
    return CarveLocked(d, cls, n);
}

[[gnu::noinline]] void* Slow(size_t cls) {
    Cache* c = t_cache ? t_cache : NewCache();
    size_t n = 0;
    Header* head = TakeBatch(cls, n);
    if (!head) return nullptr;
    if (!c) {
        // A thread past its end: one block for it, the rest back.
        if (head->next) {
            Depot& d = TheDepot();
            std::lock_guard<std::mutex> hold(d.lock);
            DepositLocked(d, cls, head->next, n - 1);
        }
        return head + 1;
    }
    c->head[cls] = head->next;
    c->count[cls].store(n - 1, std::memory_order_relaxed);
    return head + 1;
}

// Passes the older half of a thread's list on to the depot.
[[gnu::noinline]] void Spill(Cache* c, size_t cls) {
    size_t keep = Bound(cls) / 2;
    size_t total = c->count[cls].load(std::memory_order_relaxed);
    Header* last = c->head[cls];
    for (size_t i = 1; i < keep; ++i) last = last->next;
    Header* moved = last->next;
    last->next = nullptr;
    c->count[cls].store(keep, std::memory_order_relaxed);
    Depot& d = TheDepot();
    std::lock_guard<std::mutex> hold(d.lock);
    DepositLocked(d, cls, moved, total - keep);
}

// Blocks past the largest size, and empty ones, which take the smallest.
[[gnu::noinline]] void* AllocOther(size_t bytes) {
    if (bytes == 0) return ObjectAlloc(1);
    auto* h = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
    if (!h) return nullptr;
    h->cls = kUnpooled;
    h->tag = kTag;
    TheDepot().unpooledLive.fetch_add(1, std::memory_order_relaxed);
    return h + 1;
}

// Frees a block past the largest size, or one on a thread with no lists of
// its own yet or any more.
[[gnu::noinline]] void FreeOther(Header* h) {
    if (h->cls == kUnpooled) {
        TheDepot().unpooledLive.fetch_sub(1, std::memory_order_relaxed);
        std::free(h);
        return;
    }
    size_t cls = h->cls;
    Cache* c = NewCache();
    if (!c) {
        Depot& d = TheDepot();
        h->next = nullptr;
        std::lock_guard<std::mutex> hold(d.lock);
        DepositLocked(d, cls, h, 1);
        return;
    }
    h->next = nullptr;
    c->head[cls] = h;
    c->count[cls].store(1, std::memory_order_relaxed);
}

}  // namespace

// The common case, a block of a kept size on a thread with lists, takes no
// call and touches no memory but the list and the block.
void* ObjectAlloc(size_t bytes) {
    // One comparison sends both empty and large blocks on (0 - 1 wraps).
    const size_t cls = (bytes - 1) / kGranule;
    if (cls >= kClasses) [[unlikely]]
        return AllocOther(bytes);
    Cache* c = t_cache;
    if (!c) [[unlikely]]
        return Slow(cls);
    Header* h = c->head[cls];
    if (!h) [[unlikely]]
        return Slow(cls);
    c->head[cls] = h->next;
    c->count[cls].store(c->count[cls].load(std::memory_order_relaxed) - 1, std::memory_order_relaxed);
    return h + 1;
}

void ObjectFree(void* block) {
    if (!block) return;
    Header* h = static_cast<Header*>(block) - 1;
    const size_t cls = h->cls;  // kUnpooled is past every class
    Cache* c = t_cache;
    if (cls >= kClasses || !c) [[unlikely]]
        return FreeOther(h);
    h->next = c->head[cls];
    c->head[cls] = h;
    const size_t n = c->count[cls].load(std::memory_order_relaxed) + 1;
    c->count[cls].store(n, std::memory_order_relaxed);
    if (n > kBounds.of[cls]) [[unlikely]]
        Spill(c, cls);
}

}  // namespace kcom

using namespace kcom;

void KcomObjectPoolState(KcomObjectPoolTotals* totals) {
    if (!totals) return;
    Depot& d = TheDepot();
    std::lock_guard<std::mutex> hold(d.lock);
    uint64_t kept = 0;
    for (size_t cls = 0; cls < kClasses; ++cls) {
        kept += d.kept[cls];
        for (Cache* c = d.caches; c; c = c->next) kept += c->count[cls].load(std::memory_order_relaxed);
    }
    totals->pooled = TRUE;
    totals->kept = kept;
    totals->live = d.carved - kept + d.unpooledLive.load(std::memory_order_relaxed);
}

#else  // plain heap blocks, for the sanitizers

namespace kcom {
namespace {
std::atomic<uint64_t> g_live{0};
}

void* ObjectAlloc(size_t bytes) {
    void* p = std::malloc(bytes ? bytes : 1);
    if (p) g_live.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void ObjectFree(void* block) {
    if (!block) return;
    g_live.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}
}  // namespace kcom

using namespace kcom;

void KcomObjectPoolState(KcomObjectPoolTotals* totals) {
    if (!totals) return;
    totals->pooled = FALSE;
    totals->kept = 0;
    totals->live = g_live.load(std::memory_order_relaxed);
}

#endif

// The exported names of the storage, whichever form it has here.
void* KcomObjectAlloc(SIZE_T bytes) { return kcom::ObjectAlloc(bytes); }

void KcomObjectFree(void* block) { kcom::ObjectFree(block); }
