// Stand-in for the Windows graphics and user-interface functions the
// library calls. A host here has no screen and no speaker: MessageBeep only
// records its calls, so that tests can tell a beep was sounded.
#pragma once

#include "platform/com.h"

#if defined(KGDI_BUILD)
#define KGDI_API __attribute__((visibility("default")))
#else
#define KGDI_API
#endif

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONASTERISK = 0x00000040;

// Records the beep's type (any thread) and answers TRUE.
KGDI_API BOOL MessageBeep(UINT type);

// Test support: how many beeps were recorded since the last reset, and the
// type of the last one (0 when none).
KGDI_API LONG KgdiTestBeepCount();
KGDI_API UINT KgdiTestLastBeep();
KGDI_API void KgdiTestResetBeeps();
