// Writes the seed inputs of the fuzz targets, as the library itself writes
// its documents: for every class, its default object's stream (at every
// document version, and as an object record) and XML (in every version's
// namespace), its JSON where it has one, and the same for a few filled
// objects; each with the selector bytes its target reads first. Run at
// build time: grivex_fuzz_seeds DIRECTORY.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "fuzz_harness.h"
#include "grivex/collections.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/json.h"

using namespace fuzz;
namespace fs = std::filesystem;

namespace {

fs::path root;
// Counts calls of Put: a name written twice under one target counts twice, though the later bytes
// replace the earlier.
size_t written = 0;

void Put(const char* target, const std::string& name, const std::string& bytes) {
    fs::path dir = root / target;
    fs::create_directories(dir);
    std::ofstream out(dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
    ++written;
}

// The inverse of Take, lowest byte first: Le(0x1234, 4) gives 34 12 00 00. Bytes past the eighth
// are zero, because shifting a 64-bit value by 64 or more is undefined.
std::string Le(uint64_t v, size_t bytes) {
    std::string s;
    for (size_t i = 0; i < bytes; ++i) s += char(i < 8 ? (v >> (8 * i)) & 0xFF : 0);
    return s;
}

std::string Utf8(const std::u16string& text) { return String(text.c_str()).ToUtf8(); }

// The seeds of one object, under a name.
void SeedsOf(IUnknown* object, const Class& c, const std::string& name) {
    const std::string selector = Le(SelectorOf(c), 4);
    // k is both the index into kVersions and the version byte of the input. The stream and XML
    // targets reduce that byte modulo the five versions, so 0 to 4 come back unchanged. An object
    // that cannot be saved at a version gets no seed there.
    for (size_t k = 0; k < std::size(kVersions); ++k) {
        const std::string v = std::to_string(k);
        Ref<IPersistStream> persist;
        Ref<IObjectStream> stream;
        if (SUCCEEDED(object->QueryInterface(IID_IPersistStream, persist.out())) &&
            SUCCEEDED(StreamOf(nullptr, 0, kVersions[k], &stream)) && SUCCEEDED(persist->Save(stream.get(), FALSE)))
            Put("stream", name + "-" + v, selector + char(k) + BytesOf(stream.get()));
        Ref<IObjectStream> record;
        if (SUCCEEDED(StreamOf(nullptr, 0, kVersions[k], &record)) && SUCCEEDED(SaveObject(object, record.get(), FALSE))) {
            // Written for the last version only, k = 4: the byte 4 | 8 = 12 gives the stream
            // target version 12 & 7 = 4 and the record flag 8.
            if (k + 1 == std::size(kVersions)) Put("stream", name + "-record", selector + char(k | 8) + BytesOf(record.get()));
            // No selector here: bit 0 tells the form, clear for a record and set for XML, and the
            // version index sits above it, so k = 3 gives 6 here and 7 for XML.
            Put("convert", name + "-" + v + ".bin", char(k << 1) + BytesOf(record.get()));
        }
        if (c.xml) {
            BString xml;
            String ns = XmlNamespaceUtil::MapVersionToNamespace(kVersions[k]);
            if (SUCCEEDED(XmlWriteObject(object, nullptr, ns.c_str(), &xml)) && xml.get()) {
                std::string text = String(xml.get()).ToUtf8();
                Put("xml", name + "-" + v, selector + char(k) + text);
                Put("convert", name + "-" + v + ".xml", char(1 | (k << 1)) + text);
            }
        }
    }
    Ref<IJSONWriter> writer;
    Ref<IJSONArraySerialize> array;
    Ref<IJSONSerialize> serializable;
    if (FAILED(JsonCreateWriter(&writer))) return;
    // Stays a failure when the object has neither JSON interface, so no seed is written. The array
    // form is asked for first, as fuzz_json.cpp does, so an object with both is written in the
    // form it will be read in.
    HRESULT hr = E_NOINTERFACE;
    if (SUCCEEDED(object->QueryInterface(IID_IJSONArraySerialize, array.out())))
        hr = writer->WriteArray(nullptr, array.get());
    else if (SUCCEEDED(object->QueryInterface(IID_IJSONSerialize, serializable.out())))
        hr = writer->WriteObject(nullptr, serializable.get());
    BString json;
    // The flag byte comes before the selector here, unlike in the stream and XML seeds; zero means
    // UTF-8 text.
    if (SUCCEEDED(hr) && SUCCEEDED(writer->GetText(&json)) && json.get())
        Put("json", name, std::string(1, '\0') + selector + String(json.get()).ToUtf8());
}

// A failed creation shows only as an empty Ref, so callers must test it before use.
template <class I> Ref<I> New(REFCLSID clsid) {
    Ref<I> object;
    CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), object.out());
    return object;
}

const Class* ClassWith(REFCLSID clsid) {
    for (const Class* c : AllClasses())
        if (std::memcmp(&c->clsid, &clsid, sizeof clsid) == 0) return c;
    return nullptr;
}

// A map description holding what most of its elements take.
void FilledMap() {
    Ref<IMapDescription> map = New<IMapDescription>(CLSID_MapDescription);
    Ref<IGraphicElements> graphics = New<IGraphicElements>(CLSID_GraphicElements);
    Ref<ISpatialReference> reference = New<ISpatialReference>(CLSID_SpatialReference);
    if (!map || !graphics || !reference) return;
    for (int i = 0; i < 3; ++i) {
        Ref<IElement> element = New<IElement>(CLSID_RectangleElement);
        Ref<IEnvelope> envelope = New<IEnvelope>(CLSID_Envelope);
        Ref<IGeometry> geometry;
        if (!element || !envelope || FAILED(envelope->QueryInterface(IID_IGeometry, geometry.out()))) return;
        envelope->PutCoords(i, -1.5, i + 2.25, 3e10);
        element->put_Geometry(geometry.get());
        graphics->Add(element.get());
    }
    // Holds characters that XML must escape and one outside ASCII.
    map->put_Name(BString(u"A <map> & \u00e9"));
    map->put_Rotation(-33.5);
    reference->put_FactoryCode(4326);
    map->putref_SpatialReference(reference.get());
    map->putref_CustomGraphics(graphics.get());
    // A name of its own keeps these seeds beside those of the class's default object.
    if (const Class* c = ClassWith(CLSID_MapDescription)) SeedsOf(map.get(), *c, "FilledMapDescription");
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: grivex_fuzz_seeds DIRECTORY\n");
        return 2;
    }
    root = argv[1];
    // Deletes whatever the directory held, so the argument must name one kept for seeds alone.
    fs::remove_all(root);
    {
        for (const Class* c : AllClasses()) {
            Ref<IUnknown> object;
            if (FAILED(CoCreateInstance(c->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out()))) continue;
            SeedsOf(object.get(), *c, Utf8(c->name));
        }
        FilledMap();
        // Texts of the reader's own kinds, for the JSON target.
        const char* texts[] = {
            "[1, -2.5e3, \"a\\u00e9\\ud83d\\ude00\", true, false, null, {\"x\": [{}]}]",
            "{\"type\": \"MapDescription\", \"Name\": \"m\"}",
            "[{\"type\": \"Envelope\"}, {\"type\": \"NoSuchType\"}, {\"k\": {\"type\": 3}}]",
        };
        // Le(0, 5) is the flag byte 0 and a zero selector, which Pick resolves to the first class
        // in identifier order.
        for (size_t i = 0; i < std::size(texts); ++i) Put("json", "text-" + std::to_string(i), Le(0, 5) + texts[i]);
    }
    // Aborts if an object is still alive; the references taken above have been released by this
    // point.
    ExpectUnloadable("seeds");
    std::printf("%zu seeds written to %s\n", written, root.string().c_str());
    return 0;
}
