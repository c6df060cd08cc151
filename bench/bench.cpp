// grivex_bench: the speed of the paths users wait on, each against a floor
// that does the least the same work needs: XML against libxml2's own parse
// and save of the same text, streams against a memcpy of the same bytes,
// registration against two plain registry changes (the two file
// replacements it cannot do without), the HTML sanitiser against the npm
// sanitiser sanitize-html on the XSS corpus. One line per figure: ours, the
// floor, and their ratio, the median of interleaved samples (the npm
// sanitiser's median is taken by node itself).
//
// It asserts nothing; `make bench` builds it in Release and runs it.
#include <fcntl.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "grivex/collections.h"
#include "grivex/utilities.h"
#include "grivex/library.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/tessum.h"

namespace {

using Clock = std::chrono::steady_clock;

// Owns one interface reference.
template <class T> class Ref {
public:
    Ref() = default;
    // Takes over a reference the caller already holds; there is no AddRef here, so the caller must
    // not release it as well.
    explicit Ref(T* p) : p_(p) {}
    ~Ref() {
        if (p_) p_->Release();
    }
    // Empties the source, so the reference is released once. With no assignment of either kind, a
    // Ref keeps its object until it is destroyed.
    Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Hands out the slot itself for out-parameters and releases nothing first, so use it on an
    // empty Ref; a held pointer would be overwritten and its reference lost. The same holds for
    // out().
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// Ends the process with status 1, so code after a check can rely on success. Callers pass E_FAIL
// where the failed call gives no HRESULT of its own.
[[noreturn]] void Die(const char* what, HRESULT hr) {
    std::fprintf(stderr, "grivex_bench: %s failed: 0x%08X\n", what, unsigned(hr));
    std::exit(1);
}
// Success codes other than S_OK pass too, as FAILED looks at the sign of the value.
void Check(HRESULT hr, const char* what) {
    if (FAILED(hr)) Die(what, hr);
}

template <class I> Ref<I> New(REFCLSID clsid) {
    Ref<I> object;
    Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), object.out()), "CoCreateInstance");
    return object;
}

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Takes its own copy because it sorts, which leaves the caller's samples in measured order. The
// list must not be empty. {3, 1, 2} gives v[1] = 2; {1, 2, 3, 10} gives (v[1] + v[2]) / 2 = 2.5.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Only the figures whose name holds this text (--only TEXT), when given.
std::string only;

// Runs ours and the floor in turns until enough time has gone into them
// (at least 5 rounds, at most 41), and prints the line.
void Figure(const std::string& what, const std::function<void()>& ours, const std::function<void()>& floor,
            const char* floorName) {
    // Skips the runs of a figure that is not wanted, though callers have built its objects and
    // texts by then.
    if (!only.empty() && what.find(only) == std::string::npos) return;
    std::vector<double> a, b, ratio;
    ours();  // warm: first use of every class, caches, page faults
    floor();
    auto start = Clock::now();
    // Rounds of 0.5 s stop at the minimum of 5, after 2.5 s; rounds of 0.1 s stop after about 15,
    // when 1.5 s have passed; rounds of 10 ms reach 41 first. The warm-up runs are outside this
    // time.
    while (a.size() < 5 || (a.size() < 41 && Seconds(Clock::now() - start) < 1.5)) {
        auto t0 = Clock::now();
        ours();
        auto t1 = Clock::now();
        floor();
        auto t2 = Clock::now();
        a.push_back(Seconds(t1 - t0));
        b.push_back(Seconds(t2 - t1));
        // The ratio is taken within a round, where both sides ran under much the same load. The
        // printed ratio is the median of these, so it can differ from the quotient of the two
        // printed medians. A floor too short for the clock counts as 0 instead of dividing by
        // zero.
        ratio.push_back(b.back() > 0 ? a.back() / b.back() : 0);
    }
    std::printf("%-44s ours %10.3f ms   floor %10.3f ms (%s)   ratio %6.2f\n", what.c_str(), Median(a) * 1e3,
                Median(b) * 1e3, floorName, Median(ratio));
    // Shows each line as it is done, also when the output goes to a pipe or file.
    std::fflush(stdout);
}

// ---------------------------------------------------------------- objects
std::u16string Numbered(const char16_t* prefix, int i) {
    // Digits are ASCII, so widening them char by char is a correct conversion: prefix u"Map " with
    // 7 gives u"Map 7".
    std::string digits = std::to_string(i);
    return prefix + std::u16string(digits.begin(), digits.end());
}

// A map description with n custom graphics: rectangle elements, each with
// a name and an envelope.
Ref<IMapDescription> MapWithGraphics(int n, const char16_t* name = u"Bench map") {
    Ref<IMapDescription> map = New<IMapDescription>(CLSID_MapDescription);
    BString mapName(name);
    Check(map->put_Name(mapName), "put_Name");
    Check(map->put_Rotation(12.5), "put_Rotation");
    Ref<IGraphicElements> graphics = New<IGraphicElements>(CLSID_GraphicElements);
    for (int i = 0; i < n; ++i) {
        Ref<IElement> element = New<IElement>(CLSID_RectangleElement);
        Ref<IEnvelope> envelope = New<IEnvelope>(CLSID_Envelope);
        // The coordinates vary with i, so the elements do not all hold the same numbers: i = 4
        // gives (4, -2, 14.25, 5).
        Check(envelope->PutCoords(i, -i * 0.5, i + 10.25, i * 0.5 + 3), "PutCoords");
        // put_Geometry takes the general interface, so the envelope is queried for it. The Refs
        // made in this loop drop their references at the end of each turn.
        Ref<IGeometry> geometry;
        Check(envelope->QueryInterface(IID_IGeometry, geometry.out()), "QueryInterface(IGeometry)");
        Check(element->put_Geometry(geometry.get()), "put_Geometry");
        Ref<IElementProperties> properties;
        Check(element->QueryInterface(IID_IElementProperties, properties.out()), "IElementProperties");
        BString text(Numbered(u"Graphic ", i).c_str());
        Check(properties->put_Name(text), "put_Name");
        Check(graphics->Add(element.get()), "Add");
    }
    Check(map->putref_CustomGraphics(graphics.get()), "putref_CustomGraphics");
    return map;
}

// A collection of n map descriptions, each with a few graphics.
Ref<IMapDescriptions> MapCollection(int n) {
    Ref<IMapDescriptions> maps = New<IMapDescriptions>(CLSID_MapDescriptions);
    for (int i = 0; i < n; ++i) {
        // Two graphics per map, so a collection of 10000 maps holds 20000 elements.
        Ref<IMapDescription> map = MapWithGraphics(2, Numbered(u"Map ", i).c_str());
        Check(maps->Add(map.get()), "Add");
    }
    return maps;
}

// ---------------------------------------------------------------- XML
std::u16string Namespace101() { return XmlNamespaceUtil::MapVersionToNamespace(keloOndrelVersion101).str(); }

// The caller owns the returned string and frees it with SysFreeString.
BSTR WriteXml(IUnknown* object) {
    BSTR xml = nullptr;
    Check(XmlWriteObject(object, nullptr, Namespace101().c_str(), &xml), "XmlWriteObject");
    return xml;
}

// The object is released at once, so a timed read includes the cost of taking the result down
// again.
void ReadXml(BSTR xml) {
    IUnknown* object = nullptr;
    Check(XmlReadObject(xml, c_xml_ns_kelo, nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)),
          "XmlReadObject");
    object->Release();
}

// libxml2 on its own: parse the text into a tree, and save the tree.
xmlDocPtr LibxmlParse(const std::string& utf8) {
    // XML_PARSE_NONET keeps the parser off the network. The length goes in as an int, so the text
    // must stay below 2 GiB.
    xmlDocPtr doc = xmlReadMemory(utf8.data(), int(utf8.size()), nullptr, nullptr, XML_PARSE_NONET);
    if (!doc) Die("xmlReadMemory", E_FAIL);
    return doc;
}
void LibxmlSave(xmlDocPtr doc) {
    xmlChar* text = nullptr;
    int size = 0;
    // The call returns nothing; a failure shows as a text pointer that is still null.
    xmlDocDumpMemory(doc, &text, &size);
    if (!text) Die("xmlDocDumpMemory", E_FAIL);
    xmlFree(text);
}

// Prepares the text and the tree once, outside the timings, and then prints the write, read and
// round-trip figures from them. The object is borrowed and must outlive the call.
void XmlFigures(const std::string& what, IUnknown* object) {
    BSTR xml = WriteXml(object);
    // libxml2 parses bytes while the BSTR holds UTF-16. Converting here keeps that cost out of the
    // floor.
    std::string utf8 = String(xml).ToUtf8();
    xmlDocPtr parsed = LibxmlParse(utf8);
    char size[64];
    std::snprintf(size, sizeof size, " (%zu KiB)", utf8.size() / 1024);
    // Saves a tree parsed beforehand, so this floor holds no parsing. Our side includes freeing
    // the string, as LibxmlSave frees its own.
    Figure("xml write " + what + size, [&] { SysFreeString(WriteXml(object)); }, [&] { LibxmlSave(parsed); },
           "xmlDocDumpMemory");
    // The floor frees its tree because ReadXml releases its object: both sides pay for building
    // and for taking down.
    Figure("xml read " + what, [&] { ReadXml(xml); }, [&] { xmlFreeDoc(LibxmlParse(utf8)); }, "xmlReadMemory");
    Figure(
        "xml round trip " + what,
        [&] {
            BSTR text = WriteXml(object);
            ReadXml(text);
            SysFreeString(text);
        },
        [&] {
            xmlDocPtr doc = LibxmlParse(utf8);
            LibxmlSave(doc);
            xmlFreeDoc(doc);
        },
        "parse + save");
    // The tree and the string go last, as the lambdas above use them by reference.
    xmlFreeDoc(parsed);
    SysFreeString(xml);
}

// A document within every bound of the reader that makes libxml2 work
// hardest: 256 declarations in scope, each element with 256 attributes
// named through the outermost of them. Its cost doubles with its size.
void BoundedWorstCase() {
    for (int elements : {500, 1000, 2000}) {
        std::string text = "<r";
        // p0 is declared first, and the attributes below all use that prefix.
        for (int i = 0; i < 256; ++i) text += " xmlns:p" + std::to_string(i) + "=\"urn:" + std::to_string(i) + "\"";
        text += ">";
        for (int e = 0; e < elements; ++e) {
            text += "<e";
            // The numbers keep the names distinct, since an element may not repeat an attribute.
            // One element takes 2710 bytes, so 500 of them with the declarations come to 1328 KiB.
            for (int i = 0; i < 256; ++i) text += " p0:a" + std::to_string(i) + "=\"\"";
            text += "/>";
        }
        text += "</r>";
        String wide = String::FromUtf8(text);
        char what[96];
        std::snprintf(what, sizeof what, "xml read, bounded worst case (%zu KiB)", text.size() / 1024);
        Figure(
            what,
            [&] {
                // Measures the making of a reader alone; no object is read from it.
                IXMLSerializeData* reader = nullptr;
                Check(XmlCreateReader(wide.c_str(), &reader), "XmlCreateReader");
                reader->Release();
            },
            [&] { xmlFreeDoc(LibxmlParse(text)); }, "xmlReadMemory");
    }
}

// ---------------------------------------------------------------- streams
void StreamFigures(const std::string& what, IUnknown* object) {
    // Filled by the first saveLoad, then source and target of the memcpy floor.
    std::vector<BYTE> copy, from;
    auto saveLoad = [&] {
        Ref<IObjectStream> stream;
        Check(CreateMemoryStream(nullptr, &stream, TRUE), "CreateMemoryStream");
        Check(SaveObject(object, stream.get(), FALSE), "SaveObject");
        LARGE_INTEGER zero;
        zero.QuadPart = 0;
        // Saving leaves the position behind the last byte written, so loading needs the stream
        // wound back to its start.
        Check(stream->Seek(zero, STREAM_SEEK_SET, nullptr), "Seek");
        IUnknown* loaded = nullptr;
        Check(LoadObject(&loaded, IID_IUnknown, stream.get(), nullptr), "LoadObject");
        loaded->Release();
        // Done in the first, untimed run only, so that later runs do not pay for the copy. The
        // bytes are copied because the stream is released when the lambda ends.
        if (from.empty()) {
            const BYTE* data = nullptr;
            ULONG bytes = 0;
            Check(stream->GetBuffer(&data, &bytes), "GetBuffer");
            from.assign(data, data + bytes);
            copy.resize(bytes);
        }
    };
    // Must come before Figure: the label and the memcpy need the size this run finds out.
    saveLoad();
    char size[64];
    std::snprintf(size, sizeof size, " (%zu KiB)", from.size() / 1024);
    Figure("stream save + load " + what + size, saveLoad,
           [&] {
               std::memcpy(copy.data(), from.data(), from.size());
               // Tells the compiler that the copied bytes may be read, so that it cannot drop the
               // memcpy as having no effect.
               asm volatile("" ::"r"(copy.data()) : "memory");
           },
           "memcpy");
}

// ---------------------------------------------------------------- registration
void RegistryFigures(grivex::Library& library, const std::string& dir) {
    // Registering and unregistering form one sample, so the next round registers anew.
    auto registerBoth = [&] {
        Check(library.keloDllRegisterServer(), "keloDllRegisterServer");
        Check(library.keloDllUnregisterServer(), "keloDllUnregisterServer");
    };
    auto twoChanges = [] {
        DWORD v = 1;
        for (int i = 0; i < 2; ++i)
            if (RegSetValueExW(HKEY_CURRENT_USER, u"BenchFloor", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v),
                               sizeof v) != ERROR_SUCCESS)
                Die("RegSetValueExW", E_FAIL);
    };
    // The same work with an empty registry and with 10000 keys of others shows how the cost
    // depends on what else is stored.
    for (int keys : {0, 10000}) {
        std::string file = dir + "/registry-" + std::to_string(keys) + ".txt";
        // Each count has its own file, so the two figures do not share their keys. The path is set
        // before KregReset, in the same order as in main.
        setenv("KELO_REGISTRY_FILE", file.c_str(), 1);
        KregReset();
        if (keys) {
            // The filler keys are made in one batch, before Figure starts its clock.
            if (KregBeginBatch() != ERROR_SUCCESS) Die("KregBeginBatch", E_FAIL);
            for (int i = 0; i < keys; ++i) {
                std::string path = "Software\\Bench\\Key" + std::to_string(i);
                std::u16string wide(path.begin(), path.end());
                HKEY key = nullptr;
                if (RegCreateKeyExW(HKEY_CURRENT_USER, wide.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                                    nullptr) != ERROR_SUCCESS)
                    Die("RegCreateKeyExW", E_FAIL);
                DWORD v = DWORD(i);
                RegSetValueExW(key, u"Value", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
                RegCloseKey(key);
            }
            if (KregCommitBatch() != ERROR_SUCCESS) Die("KregCommitBatch", E_FAIL);
        }
        Figure("register + unregister, " + std::to_string(keys) + " other keys", registerBoth, twoChanges,
               "two changes");
    }
}

// ---------------------------------------------------------------- sanitiser
// Our Sanitize over every vector of the XSS corpus against the npm
// sanitiser sanitize-html with the same whitelist (bench/sanitize, pinned by
// its lock file), which node runs and times itself: one line, the ratio
// ours / theirs.
void SanitizeFigure() {
    const std::string what = "sanitize the XSS corpus";
    // Repeats the test from Figure, as this figure does its own sampling and printing.
    if (!only.empty() && what.find(only) == std::string::npos) return;
    const std::string corpus = std::string(GRIVEX_SHARED_DIR) + "/corpus/xss/vectors.json";
    FILE* f = std::fopen(corpus.c_str(), "rb");
    // A missing corpus costs this one line, not the whole run.
    if (!f) {
        std::printf("%-44s (no corpus at %s)\n", what.c_str(), corpus.c_str());
        return;
    }
    std::string json;
    char buffer[65536];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) json.append(buffer, n);
    std::fclose(f);
    rapidjson::Document document;
    // The corpus is expected to be an array of objects, each with a string under "payload".
    document.Parse(json.c_str());
    std::vector<BString> payloads;
    // The length is passed along so that a payload with a NUL character in it is not cut short.
    // The conversion happens here, before any timing.
    for (const auto& v : document.GetArray())
        payloads.emplace_back(String::FromUtf8(std::string(v["payload"].GetString(), v["payload"].GetStringLength())));

    Ref<IXssPrevention> x = New<IXssPrevention>(CLSID_XssPrevention);
    auto pass = [&] {
        for (const BString& p : payloads) {
            BSTR out = nullptr;
            Check(x->Sanitize(p, VARIANT_FALSE, &out), "Sanitize");
            SysFreeString(out);
        }
    };
    std::vector<double> a;
    pass();
    auto start = Clock::now();
    // The same stopping rule as in Figure, but with no floor between the samples, since node times
    // its own passes.
    while (a.size() < 5 || (a.size() < 41 && Seconds(Clock::now() - start) < 1.5)) {
        auto t0 = Clock::now();
        pass();
        a.push_back(Seconds(Clock::now() - t0));
    }
    double ours = Median(a) * 1e3;

    // The quotes keep paths with spaces whole. Error output joins the normal output, so that a
    // failed start can be shown in the printed line.
    std::string command = std::string("'") + GRIVEX_NODE + "' '" + GRIVEX_BENCH_SANITIZE + "' '" + corpus + "' 2>&1";
    std::string printed;
    // An empty node path starts no process; printed then stays empty and the line below says "no
    // node".
    if (FILE* pipe = std::strlen(GRIVEX_NODE) ? popen(command.c_str(), "r") : nullptr) {
        for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) printed.append(buffer, n);
        pclose(pipe);
    }
    rapidjson::Document theirs;
    theirs.Parse(printed.c_str());
    // The output has to be one JSON object with "ms" in it. Anything else, such as an error
    // message, fails here and its first line is printed as the reason.
    if (theirs.HasParseError() || !theirs.IsObject() || !theirs.HasMember("ms")) {
        std::printf("%-44s ours %10.3f ms   (sanitize-html did not run: %s)\n", what.c_str(), ours,
                    printed.empty() ? "no node" : printed.substr(0, printed.find('\n')).c_str());
        return;
    }
    double npm = theirs["ms"].GetDouble();
    // A ratio of two medians, as the samples are not paired: 12 ms against 48 ms prints 0.25, and
    // below 1 means ours is faster.
    std::printf("%-44s ours %10.3f ms   floor %10.3f ms (sanitize-html)   ratio %6.2f\n", what.c_str(), ours, npm,
                npm > 0 ? ours / npm : 0.0);
    std::fflush(stdout);
}

// The first number in the file is the one-minute average. -1 means it could not be read, which a
// real load cannot be.
double LoadAverage() {
    double load = -1;
    if (FILE* f = std::fopen("/proc/loadavg", "r")) {
        if (std::fscanf(f, "%lf", &load) != 1) load = -1;
        std::fclose(f);
    }
    return load;
}

}  // namespace

int main(int argc, char** argv) {
    const char* path = GRIVEX_LIBRARY_PATH;
    for (int i = 1; i < argc; ++i) {
        // An option at the very end has no value after it, so it falls through to the usage
        // message.
        if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc)
            only = argv[++i];
        else if (std::strcmp(argv[i], "--library") == 0 && i + 1 < argc)
            path = argv[++i];
        else {
            std::fprintf(stderr, "usage: grivex_bench [--library PATH] [--only TEXT]\n");
            return 2;
        }
    }
    std::string dir = (std::filesystem::temp_directory_path() / "grivex-bench-XXXXXX").string();
    // mkdtemp replaces the six X in place, so dir holds the real name from here on.
    if (!mkdtemp(dir.data())) Die("mkdtemp", E_FAIL);
    // Points the registry at the new directory before the library is loaded and before anything is
    // registered.
    setenv("KELO_REGISTRY_FILE", (dir + "/registry.txt").c_str(), 1);
    KregReset();
    // Sets up libxml2's global state here, so no figure pays for it.
    xmlInitParser();

    grivex::Library library;
    std::string error;
    if (!library.Load(path, &error)) {
        std::fprintf(stderr, "grivex_bench: cannot load %s: %s\n", path, error.c_str());
        return 1;
    }
    Check(CoInitialize(nullptr), "CoInitialize");
    std::printf("grivex_bench: %s\nload average at start %.2f on %ld processors\n\n", path, LoadAverage(),
                sysconf(_SC_NPROCESSORS_ONLN));
    {
        // Each map lives for one turn of the loop, so its references are gone before the next size
        // is built and well before CoUninitialize.
        for (int n : {100, 1000, 10000}) {
            Ref<IMapDescription> map = MapWithGraphics(n);
            std::string what = "map, " + std::to_string(n) + " graphics";
            XmlFigures(what, map.get());
            StreamFigures(what, map.get());
        }
        for (int n : {100, 1000, 10000}) {
            Ref<IMapDescriptions> maps = MapCollection(n);
            XmlFigures(std::to_string(n) + " maps", maps.get());
        }
        BoundedWorstCase();
        RegistryFigures(library, dir);
        SanitizeFigure();
    }
    // A load much above the one printed at the start suggests that other work disturbed the
    // figures.
    std::printf("\nload average at end %.2f\n", LoadAverage());
    CoUninitialize();
    // Takes the registry files of all the figures along with the directory.
    std::filesystem::remove_all(dir);
    return 0;
}
