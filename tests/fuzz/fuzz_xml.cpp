// The XML Deserialize of every class with an XML form. Input: a 4-byte
// selector of the class an untyped root is read as, a byte choosing the
// document version written, then the document (UTF-8). What reads is
// written, read and written again: the two texts must be the same, and
// nothing of the library may be left alive afterwards.
#include "fuzz_harness.h"

using namespace fuzz;

namespace {

HRESULT Read(const String& xml, const std::u16string& fallback, Ref<IUnknown>& object) {
    return XmlReadObject(xml.c_str(), c_xml_ns_kelo, fallback.c_str(), IID_IUnknown, object.out());
}

// Reads a text back into a new object of the class of the one that wrote
// it: a type name may stand for more than one class (a class may write
// itself under another's name), and the stability asked is the class's own.
HRESULT ReadBack(const String& xml, IUnknown* writer, const std::u16string& fallback, Ref<IUnknown>& object) {
    Ref<IPersist> persist;
    CLSID clsid;
    if (FAILED(writer->QueryInterface(IID_IPersist, persist.out())) || FAILED(persist->GetClassID(&clsid)))
        return Read(xml, fallback, object);
    Ref<IXMLSerialize> serialize;
    Ref<IXMLSerializeData> reader;
    HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out());
    if (SUCCEEDED(hr)) hr = object->QueryInterface(IID_IXMLSerialize, serialize.out());
    if (SUCCEEDED(hr)) hr = XmlCreateReader(xml.c_str(), &reader);
    if (SUCCEEDED(hr)) hr = serialize->Deserialize(reader.get());
    return hr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Class& c = Pick(XmlClasses(), Take(data, size, 4));
    const keloOndrelVersion version = kVersions[Take(data, size, 1) % std::size(kVersions)];
    const String ns = XmlNamespaceUtil::MapVersionToNamespace(version);
    {
        Ref<IUnknown> object;
        if (FAILED(Read(String::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size)), c.name, object)))
            return 0;
        BString first;
        if (FAILED(XmlWriteObject(object.get(), nullptr, ns.c_str(), &first))) return 0;
        Ref<IUnknown> again;
        HRESULT hr = ReadBack(String(first.get()), object.get(), c.name, again);
        if (FAILED(hr)) {
            char code[16];
            std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
            Finding("what was written does not read back (" + std::string(code) + "):\n" + String(first.get()).ToUtf8());
        }
        BString second;
        hr = XmlWriteObject(again.get(), nullptr, ns.c_str(), &second);
        if (FAILED(hr) || String(second.get() ? second.get() : u"") != String(first.get()))
            Finding("written, read and written again it changes:\n" + String(first.get()).ToUtf8() + "\n----\n" +
                    String(second.get() ? second.get() : u"").ToUtf8());
    }
    ExpectUnloadable("xml");
    return 0;
}
