// Modules: a module handle is the base address of a loaded image; the
// libraries themselves are loaded with dlopen.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace kcom {
namespace {

constexpr DWORD kErrorModNotFound = 126;
constexpr DWORD kErrorProcNotFound = 127;

// Libraries loaded through LoadLibraryW: base -> dlopen handle, with one
// dlopen reference per LoadLibraryW not yet freed.
struct Loaded {
    void* base;
    void* handle;
    ULONG count;
};
struct LoadedTable {
    std::mutex mutex;
    std::vector<Loaded> entries;
};
LoadedTable& Table() {
    static LoadedTable* table = new LoadedTable;  // outlives every library's finalisers
    return *table;
}

struct Image {
    bool found = false;
    bool main = false;  // the program itself
    std::string name;
};

// The loaded image whose first byte is at base.
Image FindImage(const void* base) {
    struct Search {
        const void* base;
        Image image;
    } search{base, {}};
    auto visit = [](dl_phdr_info* info, size_t, void* data) -> int {
        auto* s = static_cast<Search*>(data);
        for (int i = 0; i < info->dlpi_phnum; ++i) {
            const ElfW(Phdr)& ph = info->dlpi_phdr[i];
            if (ph.p_type != PT_LOAD || ph.p_offset != 0) continue;
            uintptr_t start = (info->dlpi_addr + ph.p_vaddr) & ~uintptr_t(sysconf(_SC_PAGESIZE) - 1);
            if (reinterpret_cast<const void*>(start) != s->base) return 0;
            s->image.found = true;
            s->image.name = info->dlpi_name ? info->dlpi_name : "";
            s->image.main = s->image.name.empty();
            return 1;
        }
        return 0;
    };
    dl_iterate_phdr(visit, &search);
    return search.image;
}

// The absolute file path of an image (null base: the program).
bool ImagePath(const void* base, std::string& path, bool& main) {
    Image image;
    if (base) {
        image = FindImage(base);
        if (!image.found) return false;
    } else {
        image.main = true;
    }
    main = image.main;
    char buffer[PATH_MAX];
    if (image.main) {
        ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        if (n <= 0) return false;
        path.assign(buffer, size_t(n));
    } else if (image.name[0] == '/' || !realpath(image.name.c_str(), buffer)) {
        path = image.name;
    } else {
        path = buffer;
    }
    return true;
}

void* BaseOf(void* handle) {
    link_map* map = nullptr;
    Dl_info info;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || !map || !dladdr(map->l_ld, &info)) return nullptr;
    return info.dli_fbase;
}

// A symbol that the image at base itself defines (not one of the
// libraries it depends on), as the platform's export lookup answers.
void* OwnSymbol(void* handle, const void* base, const char* name) {
    void* symbol = dlsym(handle, name);
    Dl_info info;
    if (!symbol || !dladdr(symbol, &info) || info.dli_fbase != base) return nullptr;
    return symbol;
}

}  // namespace
}  // namespace kcom

using namespace kcom;

KCOM_API HMODULE KcomModuleFromAddress(const void* address) {
    Dl_info info;
    if (!address || !dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

KCOM_API DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD chars) {
    std::string path;
    bool main = false;
    if (!ImagePath(module, path, main)) {
        SetLastError(kErrorModNotFound);
        return 0;
    }
    std::u16string text = ToUtf16(path);
    if (!buffer || chars == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (text.size() >= chars) {
        // Cut to the buffer, still terminated, and say so.
        std::memcpy(buffer, text.data(), (chars - 1) * sizeof(WCHAR));
        buffer[chars - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return chars;
    }
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    return DWORD(text.size());
}

KCOM_API HMODULE LoadLibraryW(LPCWSTR path) {
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* handle = dlopen(ToUtf8(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    void* base = handle ? BaseOf(handle) : nullptr;
    if (!base) {
        if (handle) dlclose(handle);
        SetLastError(kErrorModNotFound);
        return nullptr;
    }
    LoadedTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    for (Loaded& e : t.entries) {
        if (e.base == base) {
            ++e.count;
            return base;
        }
    }
    t.entries.push_back({base, handle, 1});
    return base;
}

KCOM_API BOOL FreeLibrary(HMODULE module) {
    LoadedTable& t = Table();
    void* handle = nullptr;
    {
        std::lock_guard<std::mutex> lock(t.mutex);
        for (auto it = t.entries.begin(); it != t.entries.end(); ++it) {
            if (it->base == module) {
                handle = it->handle;
                if (--it->count == 0) t.entries.erase(it);
                break;
            }
        }
    }
    if (!handle) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    dlclose(handle);  // outside the lock: it runs the library's finalisers
    return TRUE;
}

KCOM_API void* GetProcAddress(HMODULE module, const char* name) {
    // Lookups by ordinal (a small integer in place of the name) do not exist here.
    if (!name || reinterpret_cast<uintptr_t>(name) < 0x10000) {
        SetLastError(kErrorProcNotFound);
        return nullptr;
    }
    void* symbol = nullptr;
    bool known = false;
    {
        LoadedTable& t = Table();
        std::lock_guard<std::mutex> lock(t.mutex);
        for (const Loaded& e : t.entries) {
            if (e.base == module) {
                known = true;
                symbol = OwnSymbol(e.handle, module, name);
                break;
            }
        }
    }
    if (!known) {
        // A library loaded otherwise (or the program): borrow a handle
        // without loading anything.
        std::string path;
        bool main = false;
        if (!module || !ImagePath(module, path, main)) {
            SetLastError(kErrorModNotFound);
            return nullptr;
        }
        void* handle = dlopen(main ? nullptr : path.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (handle) {
            symbol = OwnSymbol(handle, module, name);
            dlclose(handle);
        }
    }
    if (!symbol) SetLastError(kErrorProcNotFound);
    return symbol;
}

KCOM_API BOOL DisableThreadLibraryCalls(HMODULE) {
    return TRUE;
}
