// grivex_host demo: registers the library, creates every class by ProgID
// through the component runtime and lists what each object says it is.
#include <cstdio>
#include <iterator>

#include "host.h"

namespace host {
namespace {

// Releases every object it holds when it goes.
class Objects {
public:
    ~Objects() { ReleaseAll(); }
    void Add(IUnknown* object) { objects_.push_back(object); }
    void ReleaseAll() {
        for (IUnknown* object : objects_) object->Release();
        objects_.clear();
    }

private:
    std::vector<IUnknown*> objects_;
};

// Creates one class by its ProgID and prints its row; false on any failure
// or when the object does not report what it was created as.
bool CreateAndList(size_t position, const GrivexClassEntry& row, Objects* objects) {
    std::u16string progId = std::u16string(GRIVEX_PROGID_PREFIX) + u"." + row.className;
    std::string what = Utf8(progId.c_str());

    CLSID clsid = CLSID_NULL;
    if (!Check(CLSIDFromProgID(progId.c_str(), &clsid), (what + ": CLSIDFromProgID").c_str())) return false;
    IUnknown* object = nullptr;
    if (!Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
               (what + ": CoCreateInstance").c_str()))
        return false;
    objects->Add(object);

    IClassID* identity = nullptr;
    if (!Check(object->QueryInterface(IID_IClassID, reinterpret_cast<void**>(&identity)),
               (what + ": QueryInterface(IClassID)").c_str()))
        return false;
    CLSID reported = CLSID_NULL;
    BSTR reportedProgId = nullptr;
    bool ok = Check(identity->get_CLSID(&reported), (what + ": get_CLSID").c_str()) &&
              Check(identity->get_ProgID(&reportedProgId), (what + ": get_ProgID").c_str());
    identity->Release();
    if (!ok) return false;

    // The class name is the middle part of the ProgID the object reports.
    std::u16string text = reportedProgId;
    SysFreeString(reportedProgId);
    size_t first = text.find(u'.');
    size_t last = text.rfind(u'.');
    std::u16string className = first == last ? text : text.substr(first + 1, last - first - 1);

    std::printf("%3zu  %-34s %s  %s\n", position, Utf8(className.c_str()).c_str(), GuidText(reported).c_str(),
                Utf8(text.c_str()).c_str());
    if (reported != *row.clsid || clsid != *row.clsid || text != progId + GRIVEX_PROGID_VERSION_SUFFIX ||
        className != row.className) {
        std::fprintf(stderr, "%s: the object reports %s %s\n", what.c_str(), GuidText(reported).c_str(),
                     Utf8(text.c_str()).c_str());
        return false;
    }
    return true;
}

}  // namespace

int RunDemo(grivex::Library& library, const Options& options) {
    if (!Check(library.keloDllRegisterServer(), "keloDllRegisterServer")) return 1;
    std::printf("Registered %s\n\n", options.libraryPath.c_str());
    std::printf("%3s  %-34s %-38s  %s\n", "#", "Class", "Class identifier", "ProgID");

    bool ok = true;
    size_t created = 0;
    {
        Objects objects;
        for (size_t i = 0; i < std::size(GRIVEX_CLASSES); ++i) {
            if (CreateAndList(i, GRIVEX_CLASSES[i], &objects))
                ++created;
            else
                ok = false;
        }
        if (library.DllCanUnloadNow() != S_FALSE) {
            std::fprintf(stderr, "DllCanUnloadNow answers S_OK while objects are alive\n");
            ok = false;
        }
        objects.ReleaseAll();
    }
    if (library.DllCanUnloadNow() != S_OK) {
        std::fprintf(stderr, "DllCanUnloadNow does not answer S_OK after every object was released\n");
        ok = false;
    }
    std::printf("\n%zu of %zu classes created and released%s\n", created, std::size(GRIVEX_CLASSES),
                ok ? "; the library can be unloaded." : ", with failures.");

    if (options.unregister && RunUnregister(library, options) != 0) ok = false;
    return ok ? 0 : 1;
}

int RunUnregister(grivex::Library& library, const Options& options) {
    if (!Check(library.keloDllUnregisterServer(), "keloDllUnregisterServer")) return 1;
    std::printf("Unregistered %s\n", options.libraryPath.c_str());
    return 0;
}

}  // namespace host
