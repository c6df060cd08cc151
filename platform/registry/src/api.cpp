// The Reg* functions over the registry file. A handle names its key by root
// and path and is checked on every use, so a key removed by another handle
// or another process answers ERROR_KEY_DELETED instead of stale data.
#include <algorithm>
#include <new>
#include <unordered_set>

#include "internal.h"

using kreg::Key;
using kreg::Tree;

// Checks arguments and access rights, turns sub-key strings into folded paths, and walks those
// paths through the tree the store hands out. Reads go from OnHandle through LoadKey to the tree;
// edits go through ChangeKey or kreg::Change, whose callback works on the tree as it is once the
// writers' lock is held. The set of open handles and their deleted marks are shared by all threads
// and touched only under the mutex that Locked takes. A change may let go of that mutex while it
// waits, so a handle pointer from before it must be looked up again afterwards.
struct HKEY__ {
    kreg::Root root;
    std::vector<std::u16string> path;  // folded names from the root
    REGSAM access;
    // Stays set even when a key of the same path is created again, so the old handle does not come
    // to life on the new key.
    bool deleted;  // removed through a handle of this process
};

namespace {

using Names = std::vector<std::u16string>;

constexpr size_t kMaxKeyName = 255;
constexpr REGSAM kGenericRead = 0x80000000, kGenericWrite = 0x40000000, kGenericAll = 0x10000000,
                 kMaximumAllowed = 0x02000000;

// The predefined keys are never opened or closed: they stand for their root.
HKEY__ rootKeys[kreg::kRootCount] = {{kreg::kClassesRoot, {}, KEY_ALL_ACCESS, false},
                                     {kreg::kCurrentUser, {}, KEY_ALL_ACCESS, false}};

bool IsRoot(HKEY key) {
    return key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER;
}

// Allocated on first use and never destroyed, so calls made while the process exits still find a
// valid set.
std::unordered_set<HKEY>& LiveHandles() {
    static auto* live = new std::unordered_set<HKEY>;
    return *live;
}

// The key behind a handle, or null for anything that is not a live handle
// (a closed one is never dereferenced).
HKEY__* Lookup(HKEY key) {
    if (key == HKEY_CLASSES_ROOT) return &rootKeys[kreg::kClassesRoot];
    if (key == HKEY_CURRENT_USER) return &rootKeys[kreg::kCurrentUser];
    return LiveHandles().count(key) ? key : nullptr;
}

// Turns generic rights into the specific bits the calls test: 0x80000000 becomes 0x80020019, which
// includes KEY_QUERY_VALUE and KEY_ENUMERATE_SUB_KEYS.
REGSAM Grant(REGSAM sam) {
    if (sam & (kGenericAll | kMaximumAllowed)) return KEY_ALL_ACCESS;
    if (sam & kGenericRead) sam |= KEY_READ;
    if (sam & kGenericWrite) sam |= KEY_WRITE;
    return sam;
}

// Splits a sub-key path at its backslashes into names and their folded
// forms. Null or empty is the key itself.
LONG SplitPath(LPCWSTR subKey, Names* names, Names* folded) {
    names->clear();
    folded->clear();
    if (!subKey || !*subKey) return ERROR_SUCCESS;
    std::u16string_view rest(subKey);
    for (;;) {
        size_t end = rest.find(u'\\');
        std::u16string_view name = rest.substr(0, end);
        // Catches a leading, doubled or trailing backslash: for "A\" the first pass takes "A" and
        // leaves an empty rest, which fails here on the second. The output lists then hold a
        // partial path, so callers must stop on an error.
        if (name.empty()) return ERROR_BAD_PATHNAME;
        if (name.size() > kMaxKeyName) return ERROR_INVALID_PARAMETER;
        names->emplace_back(name);
        folded->push_back(kreg::Fold(name));
        if (end == std::u16string_view::npos) return ERROR_SUCCESS;
        rest.remove_prefix(end + 1);
    }
}

// Follows the first count names down from key; null when one is missing, key itself when count is
// 0. A count below the full length lets RegDeleteKeyW stop at the parent.
Key* Walk(Key* key, const Names& folded, size_t count) {
    for (size_t i = 0; key && i < count; ++i) {
        auto it = key->subKeys.find(folded[i]);
        key = it == key->subKeys.end() ? nullptr : &it->second;
    }
    return key;
}
Key* Walk(Key* key, const Names& folded) {
    return Walk(key, folded, folded.size());
}

Key* KeyOf(Tree& tree, const HKEY__* h) {
    return h->deleted ? nullptr : Walk(&tree.roots[h->root], h->path);
}

// Makes a handle for folded, a path relative to parent. It does not check that the key exists;
// callers have done so.
LONG NewHandle(HKEY parentKey, const HKEY__* parent, const Names& folded, REGSAM sam, PHKEY result) {
    // A root opened with an empty path is answered with the predefined handle itself, so nothing
    // is allocated and closing it has no effect.
    if (folded.empty() && IsRoot(parentKey)) {
        *result = parentKey;
        return ERROR_SUCCESS;
    }
    auto* h = new HKEY__{parent->root, parent->path, Grant(sam), false};
    // Either insertion can run out of memory. Until the handle is in the live set nobody else can
    // free it, so it is deleted here before Locked turns the exception into an error code.
    try {
        h->path.insert(h->path.end(), folded.begin(), folded.end());
        LiveHandles().insert(h);
    } catch (...) {
        delete h;
        throw;
    }
    *result = h;
    return ERROR_SUCCESS;
}

// A null name and an empty one both mean the key's default value, stored under the empty string.
std::u16string ValueName(LPCWSTR name) {
    return name ? std::u16string(name) : std::u16string();
}

// Runs one call under the registry's lock. Allocation failures are the only
// exceptions the containers underneath throw.
template <class F>
LONG Locked(F&& body) noexcept {
    try {
        // The mutex is not recursive: a body must not call an exported function that goes through
        // Locked again.
        std::lock_guard<std::mutex> guard(kreg::Mutex());
        return body();
    } catch (...) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// Runs one call on a live handle (ERROR_INVALID_HANDLE for anything else).
template <class F>
LONG OnHandle(HKEY key, F&& body) noexcept {
    return Locked([&]() -> LONG {
        HKEY__* h = Lookup(key);
        return h ? body(h) : ERROR_INVALID_HANDLE;
    });
}

// The handle's key in the file as it is now.
LONG LoadKey(const HKEY__* h, Key** key) {
    // The key found points into the store's tree, so use it only within the current call and not
    // across a change, which may rebuild the tree.
    Tree* tree;
    if (LONG r = kreg::Load(&tree)) return r;
    *key = KeyOf(*tree, h);
    return *key ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// Changes the handle's key in the file as it is under the exclusive lock.
// The handle is looked up again once the lock is held: another thread may
// have closed it while this one waited.
template <class F>
LONG ChangeKey(HKEY key, F&& change) {
    return kreg::Change([&](Tree& t, bool* changed) -> LONG {
        const HKEY__* h = Lookup(key);
        if (!h) return ERROR_INVALID_HANDLE;
        Key* k = KeyOf(t, h);
        return k ? change(*k, changed) : ERROR_KEY_DELETED;
    });
}

}  // namespace

KREG_API LSTATUS RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD, LPWSTR, DWORD, REGSAM sam, SECURITY_ATTRIBUTES*,
                                 PHKEY result, DWORD* disposition) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (!subKey || !result) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        Names names, folded;
        if (LONG r = SplitPath(subKey, &names, &folded)) return r;
        Key* parent;
        if (LONG r = LoadKey(h, &parent)) return r;
        bool created = false;
        // An existing path is opened without the writers' lock and without the right to create.
        // Only a missing one goes on to ChangeKey, where the walk starts over because another
        // writer may have made some or all of it meanwhile.
        if (!Walk(parent, folded)) {
            if (!(h->access & KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
            LONG r = ChangeKey(key, [&](Key& parentNow, bool* changed) -> LONG {
                Key* k = &parentNow;
                for (size_t i = 0; i < folded.size(); ++i) {
                    auto [it, inserted] = k->subKeys.try_emplace(folded[i]);
                    if (inserted) it->second.name = names[i];
                    // Ends up telling about the last name only, which is enough: below a new key
                    // everything is new. With A present, A\B\C gives false, true, true. If another
                    // writer made the whole path first, it stays false, nothing is written and the
                    // key counts as opened.
                    created = inserted;
                    k = &it->second;
                }
                *changed = created;
                return ERROR_SUCCESS;
            });
            if (r) return r;
            // The wait for the lock may have let another thread close the parent handle, leaving h
            // dangling. The new key stays in the file even when this fails.
            if (!(h = Lookup(key))) return ERROR_INVALID_HANDLE;
        }
        if (LONG r = NewHandle(key, h, folded, sam, result)) return r;
        if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
        return ERROR_SUCCESS;
    });
}

KREG_API LSTATUS RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD, REGSAM sam, PHKEY result) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (!result) return ERROR_INVALID_PARAMETER;
        *result = nullptr;
        Names names, folded;
        if (LONG r = SplitPath(subKey, &names, &folded)) return r;
        Key* parent;
        if (LONG r = LoadKey(h, &parent)) return r;
        // A missing sub-key is told apart from a missing parent, which LoadKey has already
        // answered with ERROR_KEY_DELETED.
        if (!Walk(parent, folded)) return ERROR_FILE_NOT_FOUND;
        return NewHandle(key, h, folded, sam, result);
    });
}

KREG_API LSTATUS RegCloseKey(HKEY key) {
    if (IsRoot(key)) return ERROR_SUCCESS;
    return Locked([&]() -> LONG {
        // Only the pointer's value is compared, so a handle closed before is refused here and
        // never reaches the delete.
        if (!LiveHandles().erase(key)) return ERROR_INVALID_HANDLE;
        delete key;
        return ERROR_SUCCESS;
    });
}

KREG_API LSTATUS RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        // Null data is accepted with a length of 0 and stores an empty value. Only the two integer
        // types have a fixed size; other data is stored as given, with no check for a terminating
        // NUL in strings.
        if ((!data && cbData) || (type == REG_DWORD && cbData != 4) || (type == REG_QWORD && cbData != 8))
            return ERROR_INVALID_PARAMETER;
        if (!(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        std::u16string name = ValueName(valueName);
        std::u16string folded = kreg::Fold(name);
        return ChangeKey(key, [&](Key& k, bool* changed) -> LONG {
            // Overwriting a value keeps the spelling of its first name and replaces type and data.
            // It counts as a change even when the new data equals the old.
            auto [it, inserted] = k.values.try_emplace(folded);
            if (inserted) it->second.name = name;
            it->second.type = type;
            it->second.data.assign(data, data + cbData);
            *changed = true;
            return ERROR_SUCCESS;
        });
    });
}

KREG_API LSTATUS RegQueryValueExW(HKEY key, LPCWSTR valueName, DWORD* reserved, DWORD* type, BYTE* data,
                                  DWORD* cbData) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (reserved || (data && !cbData)) return ERROR_INVALID_PARAMETER;
        if (!(h->access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
        Key* k;
        if (LONG r = LoadKey(h, &k)) return r;
        auto it = k->values.find(kreg::Fold(ValueName(valueName)));
        if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
        const kreg::Value& value = it->second;
        DWORD size = DWORD(value.data.size());
        if (type) *type = value.type;
        // Without a buffer the call succeeds and reports type and size, so a caller can ask for
        // the size first. With one too small, say 4 bytes for a 10-byte value, *cbData becomes 10
        // and nothing is copied.
        if (data) {
            if (*cbData < size) {
                *cbData = size;
                return ERROR_MORE_DATA;
            }
            std::copy(value.data.begin(), value.data.end(), data);
        }
        if (cbData) *cbData = size;
        return ERROR_SUCCESS;
    });
}

KREG_API LSTATUS RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, DWORD* cchName, DWORD* reserved, LPWSTR cls,
                               DWORD* cchClass, FILETIME* lastWrite) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (reserved || !name || !cchName || (cls && !cchClass)) return ERROR_INVALID_PARAMETER;
        if (!(h->access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
        Key* k;
        if (LONG r = LoadKey(h, &k)) return r;
        // The index is a position in folded order at this moment. Deleting a key moves the later
        // ones down, so a loop that deletes as it counts up would skip some.
        if (index >= k->subKeys.size()) return ERROR_NO_MORE_ITEMS;
        const std::u16string& found = std::next(k->subKeys.begin(), index)->second.name;
        // Sizes count characters; the buffer must also hold the NUL. A size
        // too small is left as it was, the buffer untouched.
        if (found.size() >= *cchName || (cls && *cchClass == 0)) return ERROR_MORE_DATA;
        std::copy(found.begin(), found.end(), name);
        // A name of 4 characters needs *cchName to be at least 5 on entry and comes back as 4.
        name[found.size()] = u'\0';
        *cchName = DWORD(found.size());
        // Keys keep no class and no time of last change.
        if (cls) cls[0] = u'\0';
        if (cchClass) *cchClass = 0;
        if (lastWrite) *lastWrite = FILETIME{};
        return ERROR_SUCCESS;
    });
}

KREG_API LSTATUS RegDeleteKeyW(HKEY key, LPCWSTR subKey) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (!subKey) return ERROR_INVALID_PARAMETER;
        Names names, folded;
        if (LONG r = SplitPath(subKey, &names, &folded)) return r;
        // The path is taken from the root because an empty subKey deletes the handle's own key,
        // whose parent lies above the handle.
        Names full = h->path;
        full.insert(full.end(), folded.begin(), folded.end());
        if (full.empty()) return ERROR_ACCESS_DENIED;  // a root itself
        // Copied, like full, because h may be freed by another thread while the change waits for
        // the lock.
        const kreg::Root root = h->root;
        LONG r = kreg::Change([&](Tree& t, bool* changed) -> LONG {
            const HKEY__* now = Lookup(key);
            if (!now) return ERROR_INVALID_HANDLE;
            // Without this test, a handle whose own key is gone would answer ERROR_FILE_NOT_FOUND,
            // as if only the sub-key were missing.
            if (!KeyOf(t, now)) return ERROR_KEY_DELETED;
            Key* parent = Walk(&t.roots[root], full, full.size() - 1);
            if (!parent) return ERROR_FILE_NOT_FOUND;
            auto it = parent->subKeys.find(full.back());
            if (it == parent->subKeys.end()) return ERROR_FILE_NOT_FOUND;
            // Only a key without sub-keys can be deleted; its values go with it.
            if (!it->second.subKeys.empty()) return ERROR_ACCESS_DENIED;
            parent->subKeys.erase(it);
            *changed = true;
            return ERROR_SUCCESS;
        });
        if (r) return r;
        // Marks handles of all threads, the one passed in included if it names this key. Comparing
        // whole paths is enough, since the key had no sub-keys.
        for (HKEY open : LiveHandles())
            if (open->root == root && open->path == full) open->deleted = true;
        return ERROR_SUCCESS;
    });
}

KREG_API LSTATUS RegDeleteValueW(HKEY key, LPCWSTR valueName) {
    return OnHandle(key, [&](HKEY__* h) -> LONG {
        if (!(h->access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
        std::u16string folded = kreg::Fold(ValueName(valueName));
        return ChangeKey(key, [&](Key& k, bool* changed) -> LONG {
            // Returning before *changed is set means that a missing value causes no write.
            if (!k.values.erase(folded)) return ERROR_FILE_NOT_FOUND;
            *changed = true;
            return ERROR_SUCCESS;
        });
    });
}

// Open handles stay live and are resolved by path in whatever file is read next.
KREG_API void KregReset() {
    Locked([] {
        kreg::ResetStore();
        return ERROR_SUCCESS;
    });
}

// The mutex is held for this call only, not until the batch ends, so other threads can go on
// reading.
KREG_API LSTATUS KregBeginBatch() {
    return Locked([] { return kreg::BeginBatch(); });
}

KREG_API LSTATUS KregCommitBatch() {
    return Locked([] { return kreg::CommitBatch(); });
}

KREG_API LSTATUS KregAbortBatch() {
    return Locked([] { return kreg::AbortBatch(); });
}

KREG_API DWORD KregGetLastFailure(char* path, DWORD size) {
    std::string file;
    DWORD reason = kreg::LastFailure(&file);
    if (path && size > 0) {
        // A size of 8 leaves room for 7 bytes and the NUL. The test for size 0 above keeps the
        // subtraction from wrapping around. The cut counts bytes and can split a UTF-8 character.
        size_t n = std::min(file.size(), size_t(size) - 1);
        std::copy(file.begin(), file.begin() + n, path);
        path[n] = '\0';
    }
    return reason;
}
