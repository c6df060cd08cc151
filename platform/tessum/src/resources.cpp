// Localized resource modules and their string tables.
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include <iterator>

#include "internal.h"

namespace {

struct Tables {
    std::mutex lock;
    std::map<HMODULE, const TsStringTableEntry*> byModule;
};

Tables& RegisteredTables() {
    static Tables tables;
    return tables;
}

const TsStringTableEntry* FindTable(HMODULE module) {
    {
        Tables& t = RegisteredTables();
        std::lock_guard<std::mutex> hold(t.lock);
        auto it = t.byModule.find(module);
        if (it != t.byModule.end()) return it->second;
    }
    void* sym = GetProcAddress(module, "kelo_string_table");
    // The symbol lookup also searches the module's dependencies: only a
    // table inside the module itself is its table.
    if (!sym || KcomModuleFromAddress(sym) != module) return nullptr;
    return static_cast<const TsStringTableEntry*>(sym);
}

}  // namespace

void TsRegisterStringTable(HMODULE module, const TsStringTableEntry* table) {
    if (!module) return;
    Tables& t = RegisteredTables();
    std::lock_guard<std::mutex> hold(t.lock);
    if (table)
        t.byModule[module] = table;
    else
        t.byModule.erase(module);
}

void TsUnregisterStringTable(HMODULE module) { TsRegisterStringTable(module, nullptr); }

String String::LoadStringW(UINT id, HMODULE module) {
    if (!module) return String();
    for (const TsStringTableEntry* e = FindTable(module); e && e->text; ++e)
        if (e->id == id) return String(e->text);
    return String();
}

// KELO_LANGUAGE holds the user's language as a decimal LCID; anything else
// (it ends up in a file path, so only digits pass) means US English.
LCID KELOLocale::GetUserLanguage() {
    constexpr LCID kDefault = 1033;
    const char* v = std::getenv("KELO_LANGUAGE");
    if (!v || !*v) return kDefault;
    uint64_t n = 0;
    for (const char* p = v; *p; ++p) {
        if (*p < '0' || *p > '9' || p - v >= 10) return kDefault;
        n = n * 10 + uint64_t(*p - '0');
    }
    return n == 0 || n > 0xFFFFFFFFu ? kDefault : LCID(n);
}

LANGID KELOLocale::GetLangID() { return LANGID(GetUserLanguage() & 0x3FF); }

// The resources of <dir>/<name>.so live in <dir>/<lcid>/<name>.res.so.
HMODULE KELOLocale::LoadLocalizedRes(HMODULE module) {
    if (!module) return nullptr;
    WCHAR buf[4096];
    DWORD n = GetModuleFileNameW(module, buf, DWORD(std::size(buf)));
    if (n == 0 || n >= std::size(buf)) return nullptr;
    std::string path = String(buf, n).ToUtf8();
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (base.size() > 3 && base.compare(base.size() - 3, 3, ".so") == 0) base.resize(base.size() - 3);
    std::string res = dir + "/" + std::to_string(GetUserLanguage()) + "/" + base + ".res.so";
    struct stat st;
    if (stat(res.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return nullptr;
    return LoadLibraryW(String::FromUtf8(res).c_str());
}
