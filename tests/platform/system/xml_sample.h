// A value object for the XML reader and writer tests: it writes every kind
// of value IXMLSerializeData carries, each only when set, and reads back
// whatever of them its element holds (by Find). Several classes share it,
// differing in class identifier and XML type name; they are entered in the
// process's class table and in the XML type map for the whole test program.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "com_ref.h"
#include "platform/tessum.h"

KCOM_DEFINE_GUID(CLSID_XmlSample, "{66A8C522-EEAC-4C44-815A-43EBEFEDC5AB}");
KCOM_DEFINE_GUID(CLSID_XmlMapExtent, "{5AAE6F9F-BDD8-45BA-8C3F-E1B3372DE223}");
KCOM_DEFINE_GUID(CLSID_XmlMapArea, "{9459DAE0-B80E-437F-ADD9-4312BE33B43F}");
// Entered in the type map, created by the class table, but not serializable.
KCOM_DEFINE_GUID(CLSID_XmlPlain, "{AB180218-8ED2-4E0A-A051-A00F50C89A6B}");
// Entered in the type map only: no class object answers it.
KCOM_DEFINE_GUID(CLSID_XmlGhost, "{25923F31-C787-4B04-8D5F-DE8DF96335A6}");

// The document namespace of the tests; "MapExtent" and "MapArea" are entered
// in it, "Sample" and "Plain" in every namespace.
inline constexpr const char16_t* kTestNs = u"urn:test:doc";

class Sample final : public IXMLSerialize {
public:
    Sample(const CLSID& clsid, const char16_t* typeName) : clsid(clsid), typeName(typeName) {}
    // A new object of the class (one reference, held by the Ptr).
    static Ref<Sample> Make(const CLSID& clsid = CLSID_XmlSample, const char16_t* typeName = u"Sample");
    // The Sample behind an object read from a document, or null.
    static Sample* From(IUnknown* object);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE Serialize(IXMLSerializeData* data) override;
    HRESULT STDMETHODCALLTYPE Deserialize(IXMLSerializeData* data) override;

    CLSID clsid;
    std::u16string typeName;
    std::u16string typeNamespace;  // put when not empty (else the document's)

    // The values, each written when set, in this order.
    std::optional<std::u16string> text;
    bool textIsNull = false;  // written as a null BSTR
    std::optional<LONG> count;
    std::optional<SHORT> small;
    std::optional<double> ratio;
    std::optional<float> scale;
    std::optional<VARIANT_BOOL> flag;
    std::optional<DATE> when;
    std::optional<std::vector<BYTE>> data;
    bool dataIsNull = false;  // written as a null array
    std::optional<Variant> value;
    bool hasChild = false;
    Ref<IUnknown> child;  // null: written as a nil object

    // Reading the child: the fallback type passed to GetObject.
    std::u16string childNs = kTestNs;
    std::u16string childType = u"Sample";
    // What the reader's view told Deserialize.
    std::u16string seenTypeName, seenTypeNamespace, seenDocumentNamespace;
    // Fail after writing (or before reading) the values.
    HRESULT serializeResult = S_OK;
    HRESULT deserializeResult = S_OK;
    // Writes itself as its own child (a cycle the writer must stop).
    bool holdsItself = false;

private:
    ~Sample() = default;
    ULONG refs_ = 1;
};

// Another reference to a sample, as IUnknown.
inline Ref<IUnknown> AsUnknown(const Ref<Sample>& s) {
    s->AddRef();
    return Ref<IUnknown>(static_cast<IXMLSerialize*>(s.get()));
}
// Makes slot hold another reference to a sample.
inline void Hold(Ref<IUnknown>& slot, const Ref<Sample>& s) {
    s->AddRef();
    *&slot = static_cast<IXMLSerialize*>(s.get());
}

// Compares two samples value by value, children included.
void ExpectSameSample(const Sample& expected, const Sample& actual);
void ExpectSameVariant(const VARIANT& expected, const VARIANT& actual);

// A sample with every value kind set and a nested child.
Ref<Sample> FullSample();

// Text helpers.
std::string Utf8(const char16_t* text, size_t units);
inline std::string Utf8(BSTR text) { return Utf8(text, SysStringLen(text)); }
inline std::string Utf8(const std::u16string& text) { return Utf8(text.data(), text.size()); }
std::u16string Utf16(const std::string& text);

// Writes an object as a document in kTestNs (root named after its type).
std::string WriteText(IUnknown* object, const char16_t* rootName = nullptr, const char16_t* ns = kTestNs);
// A reader over a UTF-8 document, or the failure.
HRESULT Read(const std::string& xml, Ref<IXMLSerializeData>& reader);
