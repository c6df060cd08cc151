// A host built against an installed tree only: it loads the library named
// on its command line, makes a map description through the library's class
// object, names it and prints its XML, then checks that the library can be
// unloaded.
#include <cstdio>
#include <string>

#include "grivex/classes.h"
#include "grivex/library.h"
#include "grivex/map_description.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: installed_host LIBRARY\n");
        return 2;
    }
    grivex::Library library;
    std::string error;
    if (!library.Load(argv[1], &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", argv[1], error.c_str());
        return 1;
    }
    CoInitialize(nullptr);
    int status = 1;
    {
        IClassFactory* factory = nullptr;
        IMapDescription* map = nullptr;
        BSTR xml = nullptr;
        BSTR name = SysAllocString(u"installed");
        if (SUCCEEDED(library.DllGetClassObject(CLSID_MapDescription, IID_IClassFactory,
                                                reinterpret_cast<void**>(&factory))) &&
            SUCCEEDED(factory->CreateInstance(nullptr, IID_IMapDescription, reinterpret_cast<void**>(&map))) &&
            SUCCEEDED(map->put_Name(name)) && SUCCEEDED(XmlWriteObject(map, nullptr, c_xml_ns_kelo, &xml))) {
            std::printf("%s\n", String(xml).ToUtf8().c_str());
            status = 0;
        }
        SysFreeString(xml);
        SysFreeString(name);
        if (map) map->Release();
        if (factory) factory->Release();
    }
    if (library.DllCanUnloadNow() != S_OK) {
        std::fprintf(stderr, "objects of the library are still alive\n");
        status = 1;
    }
    CoUninitialize();
    return status;
}
