/*
 * Puts every new and delete form defined here on malloc and free. The new forms share one
 * function, which counts down per thread and throws at zero, so a test can fail its own
 * allocations without disturbing other threads.
 */
#include "failing_new.h"

#include <cstdlib>
#include <new>

namespace grivex::test {
namespace {
thread_local long countdown = 0;
thread_local bool failed = false;

// A count of 1 fails the very next allocation. At 0 the countdown stays off, so one arming causes
// one failure.
void* Allocate(std::size_t size) {
    if (countdown > 0 && --countdown == 0) {
        failed = true;
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would look like exhausted memory.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
}  // namespace

void FailAllocationAfter(long n) {
    countdown = n;
    failed = false;
}
bool AllocationFailed() { return failed; }

}  // namespace grivex::test

void* operator new(std::size_t size) { return grivex::test::Allocate(size); }
void* operator new[](std::size_t size) { return grivex::test::Allocate(size); }
// An exception leaving a noexcept function would end the program.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return grivex::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return grivex::test::Allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
