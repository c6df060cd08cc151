/*
 * Works out, in 64-bit arithmetic, the byte sizes of the blocks BaseArray takes when it grows,
 * resets or shrinks, and throws its two buffer errors.
 */
#include "framework/base_array.h"

#include <limits>

namespace grivex::detail {

namespace {
constexpr int64_t kMaxBlockBytes = std::numeric_limits<LONG>::max();

int64_t Checked(int64_t bytes) { return bytes > kMaxBlockBytes ? -1 : bytes; }
}  // namespace

int64_t BaseArrayGrowBytes(int64_t capacity, int64_t itemSize) {
    // Even capacity 0 yields one item here; a full block of 8 eight-byte items grows to (24 + 3) /
    // 2 = 13 items, 104 bytes.
    int64_t bytes = (3 * capacity + 3) / 2 * itemSize;
    return Checked(bytes < 64 ? 64 : bytes);
}

int64_t BaseArrayReserveBytes(int64_t n, int64_t itemSize) {
    int64_t used = n * itemSize;
    int64_t step = used <= 1024 ? 64 : 1024;
    return Checked((used + itemSize + step - 1) / step * step);
}

bool BaseArrayShouldShrink(int64_t count, int64_t capacity, int64_t itemSize) {
    return count + 1024 / itemSize < capacity && 3 * count / 2 < capacity;
}

// Thrown as plain character strings, as the suite's own array does.
void BaseArrayThrowNotOwned() { throw "You do not own the buffer!"; }
void BaseArrayThrowNoReserve() { throw "Reserved is less than elements"; }

}  // namespace grivex::detail
