/*
 * Gives a test a private registry by pointing environment variables at a file in a fresh temporary
 * directory, and puts the variables back afterwards. KregReset follows each change of the
 * variables. The free functions read, list, write and delete under HKEY_CLASSES_ROOT through the
 * ordinary registry calls and know nothing of TempRegistry, so one must be alive before they are
 * used on test data.
 */
#include "temp_registry.h"

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

namespace {

// Closes its handle on scope exit, so the readers can return early at any step. Open it once per
// object, since a second Open overwrites the handle.
class Key {
public:
    ~Key() {
        if (key_) RegCloseKey(key_);
    }
    LONG Open(HKEY parent, const std::u16string& path, REGSAM sam = KEY_READ) {
        return RegOpenKeyExW(parent, path.c_str(), 0, sam, &key_);
    }
    HKEY key_ = nullptr;
};

}  // namespace

TempRegistry::TempRegistry() {
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/grivex-registry-XXXXXX";
    // mkdtemp replaces the X characters in place, so pattern holds the real directory name
    // afterwards.
    if (mkdtemp(pattern.data())) dir_ = pattern;
    // The registry starts empty: no file at all.
    path_ = dir_ + "/registry.txt";
    // The old values are taken before the variables change. The had flag separates an unset
    // variable from one set to empty text, which the destructor must restore differently.
    for (const char* name : {"KELO_REGISTRY_FILE", "KELO_REGISTRY_READONLY"}) {
        const char* value = getenv(name);
        saved_.push_back({name, value != nullptr, value ? value : ""});
    }
    setenv("KELO_REGISTRY_FILE", path_.c_str(), 1);
    unsetenv("KELO_REGISTRY_READONLY");
    KregReset();
}

TempRegistry::~TempRegistry() {
    // The registry file and what the registry keeps beside it.
    for (const char* suffix : {"", ".tmp", ".lock"}) unlink((path_ + suffix).c_str());
    // rmdir removes only an empty directory, so the files have to go first.
    if (!dir_.empty()) rmdir(dir_.c_str());
    for (const Saved& s : saved_) {
        if (s.had)
            setenv(s.name, s.value.c_str(), 1);
        else
            unsetenv(s.name);
    }
    KregReset();
}

std::string TempRegistry::FileText() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void TempRegistry::SetReadOnly(bool readOnly) {
    if (readOnly)
        setenv("KELO_REGISTRY_READONLY", "1", 1);
    else
        unsetenv("KELO_REGISTRY_READONLY");
    KregReset();
}

RegValue ReadClassesValue(const std::u16string& key, const char16_t* name) {
    RegValue value;
    Key k;
    value.status = k.Open(HKEY_CLASSES_ROOT, key);
    if (value.status != ERROR_SUCCESS) return value;
    DWORD bytes = 0;
    value.status = RegQueryValueExW(k.key_, name, nullptr, &value.type, nullptr, &bytes);
    if (value.status != ERROR_SUCCESS) return value;
    // The extra unit keeps the buffer non-empty even for a value of no bytes. For "ab" stored with
    // its terminator, bytes is 6, the buffer gets 4 units, the resize leaves 3, and dropping the
    // terminator leaves "ab".
    std::u16string data(bytes / 2 + 1, u'\0');
    value.bytes = bytes;
    value.status = RegQueryValueExW(k.key_, name, nullptr, &value.type, reinterpret_cast<BYTE*>(data.data()), &bytes);
    data.resize(bytes / 2);
    // Data stored without a terminator keeps its last character.
    if (!data.empty() && data.back() == u'\0') data.pop_back();
    value.text = data;
    return value;
}

bool ClassesKeyExists(const std::u16string& key) {
    return Key().Open(HKEY_CLASSES_ROOT, key) == ERROR_SUCCESS;
}

std::vector<std::u16string> ClassesSubKeys(const std::u16string& key) {
    std::vector<std::u16string> names;
    Key k;
    if (k.Open(HKEY_CLASSES_ROOT, key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        char16_t name[256];
        // The call takes the buffer size here and gives back the name's length, so it is set again
        // on each round.
        DWORD chars = 256;
        if (RegEnumKeyExW(k.key_, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, chars);
    }
    return names;
}

LONG WriteClassesValue(const std::u16string& key, const char16_t* name, const std::u16string& text) {
    HKEY k = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                              nullptr, &k, nullptr);
    if (rc != ERROR_SUCCESS) return rc;
    // The size is in bytes and includes the terminator: "ab" is written as (2 + 1) * 2 = 6.
    rc = RegSetValueExW(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                        DWORD((text.size() + 1) * sizeof(char16_t)));
    RegCloseKey(k);
    return rc;
}

LONG DeleteClassesTree(const std::u16string& key) {
    // RegDeleteKeyW refuses a key that still has sub-keys, so children go first. The names are
    // collected in full before any deletion, so the enumeration index cannot shift. The first
    // failure stops the work and leaves the remaining keys in place.
    for (const std::u16string& child : ClassesSubKeys(key)) {
        LONG rc = DeleteClassesTree(key + u"\\" + child);
        if (rc != ERROR_SUCCESS) return rc;
    }
    return RegDeleteKeyW(HKEY_CLASSES_ROOT, key.c_str());
}
