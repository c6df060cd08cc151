// The JSON reader. Input: a byte (0x01: the text is handed over as UTF-16,
// else as UTF-8; the other bits choose a class), a 4-byte class selector,
// then the text. Every value of what parses is read, every item that names
// a type is made into its object, and the class chosen reads the text when
// it reads JSON (the collections); nothing of the library may be left alive
// afterwards.
#include "fuzz_harness.h"
#include "platform/json.h"

using namespace fuzz;

namespace {

void ReadAll(IJSONReader* reader, int depth) {
    LONG count = 0;
    if (FAILED(reader->get_Count(&count)) || depth > kJsonMaxDepth) return;
    for (LONG i = 0; i < count; ++i) {
        BSTR text = nullptr;
        if (SUCCEEDED(reader->ReadStringAt(i, &text))) SysFreeString(text);
        LONG n = 0;
        reader->ReadIntegerAt(i, &n);
        DOUBLE d = 0;
        reader->ReadDoubleAt(i, &d);
        VARIANT_BOOL b = VARIANT_FALSE;
        reader->ReadBooleanAt(i, &b);
        Ref<IUnknown> object;
        reader->ReadObject(i, &object, VARIANT_TRUE);
        Ref<IJSONReader> item;
        if (SUCCEEDED(reader->GetItemReader(i, &item)) && item) ReadAll(item.get(), depth + 1);
    }
    VARIANT_BOOL has = VARIANT_FALSE;
    reader->HasMember(BString(u"type"), &has);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const uint32_t flags = Take(data, size, 1);
    const Class& c = Pick(AllClasses(), Take(data, size, 4));
    {
        Ref<IJSONReader> reader;
        HRESULT hr;
        if (flags & 1) {
            String text = String::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
            hr = JsonCreateReader(text.c_str(), &reader);
        } else {
            hr = JsonCreateReaderUtf8(reinterpret_cast<const char*>(data), ULONG(size), &reader);
        }
        if (FAILED(hr) || !reader) return 0;
        ReadAll(reader.get(), 1);
        Ref<IUnknown> object;
        if (FAILED(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out()))) return 0;
        Ref<IJSONArraySerialize> array;
        Ref<IJSONSerialize> serializable;
        if (SUCCEEDED(object->QueryInterface(IID_IJSONArraySerialize, array.out())))
            array->DeserializeArray(reader.get());
        else if (SUCCEEDED(object->QueryInterface(IID_IJSONSerialize, serializable.out())))
            serializable->Deserialize(reader.get());
    }
    ExpectUnloadable("json");
    return 0;
}
