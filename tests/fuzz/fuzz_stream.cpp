// The stream Load of every persistable class. Input: a 4-byte class
// selector, a byte (low bits: the document version; 0x08: the whole input
// is an object record, loaded with LoadObject), then the stream. What loads
// is saved again; nothing of the library may be left alive afterwards.
#include "fuzz_harness.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Class& c = Pick(AllClasses(), Take(data, size, 4));
    const uint32_t flags = Take(data, size, 1);
    const keloOndrelVersion version = kVersions[(flags & 7) % std::size(kVersions)];
    {
        Ref<IObjectStream> in;
        if (FAILED(StreamOf(data, size, version, &in))) return 0;
        Ref<IUnknown> object;
        if (flags & 8) {
            if (FAILED(LoadObject(&object, IID_IUnknown, in.get(), nullptr))) return 0;
        } else {
            Ref<IPersistStream> persist;
            if (FAILED(CoCreateInstance(c.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out())) ||
                FAILED(object->QueryInterface(IID_IPersistStream, persist.out())) || FAILED(persist->Load(in.get())))
                return 0;
        }
        Ref<IObjectStream> out;
        if (object && SUCCEEDED(StreamOf(nullptr, 0, version, &out))) SaveObject(object.get(), out.get(), TRUE);
    }
    ExpectUnloadable("stream");
    return 0;
}
