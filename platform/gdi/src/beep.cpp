/*
 * Records beeps in two independent atomics, so any thread may call without a lock; they are
 * updated one after the other.
 */
#include <atomic>

#include "platform/gdi.h"

namespace {
std::atomic<LONG> beeps{0};
std::atomic<UINT> lastBeep{0};
}  // namespace

KGDI_API BOOL MessageBeep(UINT type) {
    lastBeep = type;
    ++beeps;
    return TRUE;
}

KGDI_API LONG KgdiTestBeepCount() { return beeps; }
KGDI_API UINT KgdiTestLastBeep() { return lastBeep; }
KGDI_API void KgdiTestResetBeeps() {
    beeps = 0;
    lastBeep = 0;
}
