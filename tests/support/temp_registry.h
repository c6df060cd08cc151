// A registry of its own for one test: points KELO_REGISTRY_FILE at a new
// temporary file for its lifetime (restoring the variables afterwards),
// and reads what the registry holds.
#pragma once

#include <string>
#include <vector>

#include "platform/registry.h"

class TempRegistry {
public:
    TempRegistry();
    ~TempRegistry();
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const std::string& Path() const { return path_; }
    // The registry file's text, empty while nothing was written.
    std::string FileText() const;
    // Every change answers ERROR_ACCESS_DENIED while read-only.
    void SetReadOnly(bool readOnly);

private:
    std::string dir_;
    std::string path_;
    // What the variables were before, restored at the end.
    struct Saved {
        const char* name;
        bool had;
        std::string value;
    };
    std::vector<Saved> saved_;
};

// A value under HKEY_CLASSES_ROOT\key (null name: the default value).
struct RegValue {
    LONG status = ERROR_FILE_NOT_FOUND;
    DWORD type = REG_NONE;
    DWORD bytes = 0;      // the length the registry reports
    std::u16string text;  // REG_SZ data without its terminator
};
RegValue ReadClassesValue(const std::u16string& key, const char16_t* name = nullptr);
bool ClassesKeyExists(const std::u16string& key);
// The names of the sub-keys of HKEY_CLASSES_ROOT\key, in enumeration order.
std::vector<std::u16string> ClassesSubKeys(const std::u16string& key);
// Writes a REG_SZ value, creating the key (the test's own set-up).
LONG WriteClassesValue(const std::u16string& key, const char16_t* name, const std::u16string& text);
// Deletes HKEY_CLASSES_ROOT\key with everything below it.
LONG DeleteClassesTree(const std::u16string& key);
