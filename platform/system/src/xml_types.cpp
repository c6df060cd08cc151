// The type map of the XML reader: (namespace, type name) -> class identifier.
// Type names are compared exactly, namespaces without regard to case (as
// namespaces are compared everywhere in the suite).
#include <algorithm>
#include <mutex>

#include "platform/tessum.h"
#include "xml_internal.h"

namespace ksys::xml {

namespace {

struct Entry {
    bool anyNamespace;  // entered with a null namespace: known in every namespace
    String ns;
    CLSID clsid;
};

struct TypeMap {
    std::mutex lock;
    std::unordered_map<std::u16string, std::vector<Entry>> types;
};

// Providers leave the map while they unload, which may be after this
// library's own file-scope objects are gone: the map is never destroyed.
TypeMap& Map() {
    static TypeMap* map = new TypeMap;
    return *map;
}

bool Matches(const Entry& e, bool anyNamespace, const char16_t* ns) {
    return e.anyNamespace == anyNamespace && (anyNamespace || e.ns.CompareNoCase(ns) == 0);
}

bool IsEmpty(const char16_t* text) { return !text || !*text; }

HRESULT Lookup(const char16_t* ns, const char16_t* typeName, CLSID* clsid) {
    TypeMap& map = Map();
    std::lock_guard<std::mutex> hold(map.lock);
    auto it = map.types.find(typeName);
    if (it == map.types.end()) return XML_E_UNKNOWNTYPE;
    const Entry* found = nullptr;
    for (const Entry& e : it->second) {
        if (!IsEmpty(ns) && Matches(e, false, ns)) {
            found = &e;
            break;
        }
        if (e.anyNamespace) found = &e;
    }
    if (!found) return XML_E_UNKNOWNTYPE;
    *clsid = found->clsid;
    return S_OK;
}

}  // namespace

HRESULT LookupType(const TypeRef& type, CLSID* clsid) {
    std::u16string ns, name;
    if (FAILED(ToUtf16(type.ns, &ns)) || FAILED(ToUtf16(type.name, &name)) || name.empty())
        return XML_E_UNKNOWNTYPE;
    return Lookup(ns.c_str(), name.c_str(), clsid);
}

}  // namespace ksys::xml

using namespace ksys::xml;

KSYS_API HRESULT XmlRegisterType(LPCOLESTR ns, LPCOLESTR typeName, REFCLSID clsid) {
    if (IsEmpty(typeName)) return E_INVALIDARG;
    bool any = IsEmpty(ns);
    TypeMap& map = Map();
    std::lock_guard<std::mutex> hold(map.lock);
    std::vector<Entry>& entries = map.types[typeName];
    for (Entry& e : entries) {
        if (Matches(e, any, ns)) {
            e.clsid = clsid;
            return S_OK;
        }
    }
    entries.push_back(Entry{any, any ? String() : String(ns), clsid});
    return S_OK;
}

KSYS_API HRESULT XmlUnregisterType(LPCOLESTR ns, LPCOLESTR typeName) {
    if (IsEmpty(typeName)) return E_INVALIDARG;
    bool any = IsEmpty(ns);
    TypeMap& map = Map();
    std::lock_guard<std::mutex> hold(map.lock);
    auto it = map.types.find(typeName);
    if (it == map.types.end()) return S_FALSE;
    std::vector<Entry>& entries = it->second;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (Matches(entries[i], any, ns)) {
            entries.erase(entries.begin() + long(i));
            if (entries.empty()) map.types.erase(it);
            return S_OK;
        }
    }
    return S_FALSE;
}

KSYS_API HRESULT XmlLookupType(LPCOLESTR ns, LPCOLESTR typeName, CLSID* clsid) {
    if (!clsid) return E_POINTER;
    if (IsEmpty(typeName)) return E_INVALIDARG;
    return Lookup(ns, typeName, clsid);
}

KSYS_API HRESULT XmlEnumTypes(LONG index, BSTR* ns, BSTR* typeName, CLSID* clsid) {
    if (!ns || !typeName || !clsid) return E_POINTER;
    *ns = *typeName = nullptr;
    *clsid = CLSID_NULL;
    if (index < 0) return E_INVALIDARG;
    try {
        // The entries in the order of their type names, then namespaces, so
        // that an index names the same entry while the map stays as it is.
        std::vector<std::pair<std::u16string, const Entry*>> all;
        TypeMap& map = Map();
        std::lock_guard<std::mutex> hold(map.lock);
        for (const auto& [name, entries] : map.types)
            for (const Entry& e : entries) all.emplace_back(name, &e);
        std::sort(all.begin(), all.end(), [](const auto& a, const auto& b) {
            if (a.first != b.first) return a.first < b.first;
            return a.second->ns.str() < b.second->ns.str();
        });
        if (size_t(index) >= all.size()) return S_FALSE;
        const auto& [name, e] = all[size_t(index)];
        BSTR n = SysAllocStringLen(name.data(), UINT(name.size()));
        BSTR u = e->anyNamespace ? nullptr : SysAllocStringLen(e->ns.c_str(), UINT(e->ns.Length()));
        if (!n || (!e->anyNamespace && !u)) {
            SysFreeString(n);
            SysFreeString(u);
            return E_OUTOFMEMORY;
        }
        *typeName = n;
        *ns = u;
        *clsid = e->clsid;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
