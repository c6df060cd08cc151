// Registry stand-in: the Reg* functions of the Windows registry over a
// per-user file (see docs/FORMATS.md). Keys are case-insensitive, values
// are typed, results are Windows error codes.
#pragma once

#include "platform/com.h"

#if defined(KREG_BUILD)
#define KREG_API extern "C" __attribute__((visibility("default")))
#else
#define KREG_API extern "C"
#endif

struct HKEY__;
typedef HKEY__* HKEY;
typedef HKEY* PHKEY;
typedef DWORD REGSAM;
typedef LONG LSTATUS;

#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)((LONG)0x80000000))
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)((LONG)0x80000001))

constexpr LONG ERROR_SUCCESS = 0;
constexpr LONG ERROR_INVALID_FUNCTION = 1;
constexpr LONG ERROR_FILE_NOT_FOUND = 2;
constexpr LONG ERROR_PATH_NOT_FOUND = 3;
constexpr LONG ERROR_ACCESS_DENIED = 5;
constexpr LONG ERROR_INVALID_HANDLE = 6;
constexpr LONG ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr LONG ERROR_OUTOFMEMORY = 14;
constexpr LONG ERROR_WRITE_FAULT = 29;
constexpr LONG ERROR_READ_FAULT = 30;
constexpr LONG ERROR_LOCK_VIOLATION = 33;
constexpr LONG ERROR_INVALID_PARAMETER = 87;
constexpr LONG ERROR_INSUFFICIENT_BUFFER = 122;
constexpr LONG ERROR_BAD_PATHNAME = 161;
constexpr LONG ERROR_MORE_DATA = 234;
constexpr LONG ERROR_NO_MORE_ITEMS = 259;
constexpr LONG ERROR_BADDB = 1009;
constexpr LONG ERROR_BADKEY = 1010;
constexpr LONG ERROR_CANTOPEN = 1011;
constexpr LONG ERROR_CANTREAD = 1012;
constexpr LONG ERROR_CANTWRITE = 1013;
constexpr LONG ERROR_REGISTRY_CORRUPT = 1015;
constexpr LONG ERROR_KEY_DELETED = 1018;

constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_MULTI_SZ = 7;
constexpr DWORD REG_QWORD = 11;

constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;

struct SECURITY_ATTRIBUTES;

// The registry lives in the file named by the environment variable
// KELO_REGISTRY_FILE, else $XDG_CONFIG_HOME/kelo/registry.txt, else
// $HOME/.config/kelo/registry.txt. KELO_REGISTRY_READONLY=1 makes every
// change answer ERROR_ACCESS_DENIED (as a registry without write access).
// A change waits at most KELO_REGISTRY_LOCK_TIMEOUT milliseconds (default
// 10000) for another writer, then answers ERROR_LOCK_VIOLATION; reads never
// wait.
KREG_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD reserved, LPWSTR cls, DWORD options, REGSAM sam,
                                 SECURITY_ATTRIBUTES* security, PHKEY result, DWORD* disposition);
KREG_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD options, REGSAM sam, PHKEY result);
KREG_API LSTATUS RegCloseKey(HKEY key);
KREG_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD reserved, DWORD type, const BYTE* data,
                                DWORD cbData);
KREG_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                  DWORD* cbData);
KREG_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved, LPWSTR cls,
                               DWORD* cchClass, FILETIME* lastWrite);
KREG_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey);
KREG_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName);

// Batches: the changes between KregBeginBatch and KregCommitBatch of one
// thread reach the file together, in one atomic replacement at the commit,
// and other processes (and other threads) see none of them before. The
// batch holds the writers' lock from its begin to its end; the thread's own
// reads see its changes. KregAbortBatch drops them and leaves the file as
// it was. Batches nest: an inner commit keeps its changes for the outer
// batch, an inner abort drops only its own. Begin fails (and no batch is
// open) when the file is corrupt or unreadable (ERROR_BADDB), another
// writer keeps the lock (ERROR_LOCK_VIOLATION) or there is no registry
// location (ERROR_CANTOPEN); where nothing may be written the batch opens
// and refuses each change with ERROR_ACCESS_DENIED. Commit or abort without
// a batch is ERROR_INVALID_FUNCTION; a commit that cannot write the file
// answers why, and the batch is over either way.
KREG_API LSTATUS KregBeginBatch();
KREG_API LSTATUS KregCommitBatch();
KREG_API LSTATUS KregAbortBatch();

// Why the last registry call of this thread that the file itself stopped
// failed (KregBeginBatch starts afresh with KREG_FAILURE_NONE), with the
// registry file's path copied into path (UTF-8, cut to size - 1 bytes and
// NUL-terminated; path may be null).
constexpr DWORD KREG_FAILURE_NONE = 0;
constexpr DWORD KREG_FAILURE_NOLOCATION = 1;  // no file named by the environment
constexpr DWORD KREG_FAILURE_CORRUPT = 2;     // not a registry file of the format
constexpr DWORD KREG_FAILURE_UNREADABLE = 3;  // a directory, no permission, a read error
constexpr DWORD KREG_FAILURE_UNWRITABLE = 4;  // read-only, no permission, no space
constexpr DWORD KREG_FAILURE_LOCKED = 5;      // another writer kept the lock too long
KREG_API DWORD KregGetLastFailure(char* path, DWORD size);

// Re-reads the file on the next call (tests switch KELO_REGISTRY_FILE);
// ends the calling thread's batch without writing it.
KREG_API void KregReset();

// Test support: called after a change (or a batch's commit) has been
// written to the temporary file beside the registry file (named by path)
// and flushed, before that file replaces the registry file; a test kills the process there to show
// that an interrupted change leaves the old file intact. Null removes it.
// Returns the hook that was set before.
typedef void (*KregWriteHook)(const char* path);
KREG_API KregWriteHook KregTestSetWriteHook(KregWriteHook hook);
