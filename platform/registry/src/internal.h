// Pieces shared by the sources of the registry stand-in; not exported.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/registry.h"

namespace kreg {

enum Root { kClassesRoot, kCurrentUser, kRootCount };

struct Value {
    std::u16string name;  // as first written
    DWORD type = REG_NONE;
    std::vector<BYTE> data;
};

// Sub-keys and values are keyed by their folded names, so lookups ignore
// case and enumeration follows the folded (upper-case) order, as Windows
// enumerates.
struct Key {
    std::u16string name;  // as first written
    std::map<std::u16string, Key> subKeys;
    std::map<std::u16string, Value> values;
};

struct Tree {
    Key roots[kRootCount];
    void Clear() {
        for (Key& root : roots) root = Key{};
    }
};

// Upper-case form of a name used for every comparison (simple case
// mapping, one UTF-16 unit at a time; surrogates stay as they are).
std::u16string Fold(std::u16string_view name);

// The text form of the registry file (see docs/FORMATS.md).
std::string Serialize(const Tree& tree);
// False when the text is not a registry file of the version we write; the
// tree is then empty.
bool Parse(std::string_view text, Tree* tree);

// The registry file. Callers hold Mutex() around every use of the store.
std::mutex& Mutex();
// Brings the cached tree up to date with the file (re-read when the file
// changed; readers take no lock) and points *tree at it. Any error is the one
// every call answers while the file stays as it is.
LONG Load(Tree** tree);
// Re-reads the file under the exclusive lock, lets change edit the tree
// (it sets *changed when it did), and when something changed replaces the
// file atomically. Answers change's result, or the error that stopped it.
// Waiting for the lock lets go of Mutex() for a while: change must not
// rely on handles looked up before it runs.
LONG ChangeImpl(LONG (*thunk)(void*, Tree&, bool*), void* context);
template <class F>
LONG Change(F&& change) {
    using Fn = std::remove_reference_t<F>;
    return ChangeImpl([](void* c, Tree& t, bool* changed) -> LONG { return (*static_cast<Fn*>(c))(t, changed); },
                      &change);
}
// The batch of the calling thread (see KregBeginBatch): while one is open,
// Load and Change work on its own copy of the tree.
LONG BeginBatch();
LONG CommitBatch();
LONG AbortBatch();
int BatchDepth();
// Forgets the resolved path and everything read, and ends the calling
// thread's batch without writing it.
void ResetStore();
// Why the last call of this thread failed because of the registry file
// (KREG_FAILURE_*), and the file.
DWORD LastFailure(std::string* path);

}  // namespace kreg
