/*
 * Gives the fuzz targets one library loaded for the whole process, lists of its classes to choose
 * from, and helpers that move bytes in and out of memory streams. The library is loaded on first
 * use and the class lists are built from it once, so later inputs share them unchanged. A target
 * turns input bytes into a class or a stream, releases what it made, and then checks that the
 * library could be unloaded. Whatever breaks an expectation ends the process through one function,
 * with a message.
 */
#include "fuzz_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <tuple>

namespace fuzz {
namespace {

bool SameGuid(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Identifiers in the order of their first word, then of their bytes.
struct GuidLess {
    // The first word is compared as a number because Pick searches by it; the bytes only settle
    // ties.
    bool operator()(const GUID& a, const GUID& b) const {
        if (a.Data1 != b.Data1) return a.Data1 < b.Data1;
        return std::memcmp(&a, &b, sizeof a) < 0;
    }
};

}  // namespace

[[noreturn]] void Finding(const std::string& message) {
    std::fprintf(stderr, "fuzz finding: %s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
}

grivex::Library& Library() {
    static grivex::Library* library = [] {
        // A registry of the process's own: the classes that read settings
        // write the missing ones back.
        std::string dir = (std::filesystem::temp_directory_path() / "grivex-fuzz-XXXXXX").string();
        if (!mkdtemp(dir.data())) Finding("no temporary directory");
        // The exit handler captures nothing and so needs a static string. It is constructed before
        // the handler is registered, which means it is destroyed only after the handler has run.
        static std::string registryDir = dir;
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(registryDir, ignored);
        });
        // The variable must be set before the registry is reset and the library loaded, so that
        // both meet the private file.
        setenv("KELO_REGISTRY_FILE", (dir + "/registry.txt").c_str(), 1);
        KregReset();
        auto* l = new grivex::Library;  // kept for the process's life
        std::string error;
        if (!l->Load(GRIVEX_LIBRARY_PATH, &error)) Finding("cannot load the library: " + error);
        CoInitialize(nullptr);
        return l;
    }();
    return *library;
}

const std::vector<Class>& Classes() {
    static const std::vector<Class> classes = [] {
        Library();
        std::vector<Class> all;
        std::set<GUID, GuidLess> seen;
        for (const GrivexClassEntry& entry : GRIVEX_CLASSES) {
            all.push_back({*entry.clsid, entry.className, false});
            seen.insert(*entry.clsid);
        }
        // The enumeration has no count to ask for and ends at the first index that does not answer
        // S_OK. A type whose class is already listed marks it as an XML class; another is added
        // once, even if several types share its identifier.
        for (LONG i = 0;; ++i) {
            BSTR ns = nullptr, name = nullptr;
            CLSID clsid;
            if (XmlEnumTypes(i, &ns, &name, &clsid) != S_OK) break;
            std::u16string type = name ? name : u"";
            SysFreeString(ns);
            SysFreeString(name);
            bool known = false;
            for (Class& c : all)
                if (SameGuid(c.clsid, clsid)) {
                    c.xml = known = true;
                    if (c.name.empty()) c.name = type;
                }
            if (!known && seen.insert(clsid).second) all.push_back({clsid, type, true});
        }
        return all;
    }();
    return classes;
}

namespace {

// The pointers refer to elements of the static list in Classes, which does not change once built,
// so they stay valid.
std::vector<const Class*> Sorted(bool xmlOnly) {
    std::vector<const Class*> list;
    for (const Class& c : Classes())
        if (c.xml || !xmlOnly) list.push_back(&c);
    std::sort(list.begin(), list.end(),
              [](const Class* a, const Class* b) { return GuidLess()(a->clsid, b->clsid); });
    return list;
}

}  // namespace

const std::vector<const Class*>& XmlClasses() {
    static const std::vector<const Class*> classes = Sorted(true);
    return classes;
}

const std::vector<const Class*>& AllClasses() {
    static const std::vector<const Class*> classes = Sorted(false);
    return classes;
}

// Needs a sorted list that is not empty. With first words 0x10, 0x50 and 0x90, selector 0x20 gives
// the second and 0x91 wraps round to the first. Choosing by value and not by index keeps most
// selectors on the same class when a class is added.
const Class& Pick(const std::vector<const Class*>& among, uint32_t selector) {
    for (const Class* c : among)
        if (uint32_t(c->clsid.Data1) >= selector) return *c;
    return *among.front();
}

// Call it only after every object made for the input is released, or the caller's own references
// count as a finding.
void ExpectUnloadable(const char* what) {
    if (Library().DllCanUnloadNow() != S_OK)
        Finding(std::string(what) + ": an object of the library is still alive after the input");
}

HRESULT StreamOf(const uint8_t* data, size_t size, keloOndrelVersion version, IObjectStream** stream) {
    *stream = nullptr;
    // The stream stays in a local until it is filled and rewound, so on failure the caller gets
    // null and has nothing to release.
    IObjectStream* s = nullptr;
    HRESULT hr = CreateMemoryStream(nullptr, &s, TRUE);
    if (FAILED(hr)) return hr;
    IDocumentVersion* dv = nullptr;
    if (SUCCEEDED(s->QueryInterface(IID_IDocumentVersion, reinterpret_cast<void**>(&dv))) && dv) {
        dv->put_DocumentVersion(version);
        dv->Release();
    }
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    if (size) hr = s->Write(data, ULONG(size), nullptr);
    if (SUCCEEDED(hr)) hr = s->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (FAILED(hr)) {
        s->Release();
        return hr;
    }
    *stream = s;
    return S_OK;
}

// Returns a copy, which stays usable after the stream is released; a failed call and an empty
// stream both give an empty string.
std::string BytesOf(IObjectStream* stream) {
    const BYTE* data = nullptr;
    ULONG size = 0;
    if (FAILED(stream->GetBuffer(&data, &size)) || !size) return {};
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzz
