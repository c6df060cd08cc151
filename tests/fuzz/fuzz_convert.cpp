// The host's convert, on a document's bytes as a user hands them over.
// Input: a byte (0x01: to a stream, else to XML; bits 1-3: the document
// version; 0x10: --strict), then the document. What converts is converted
// back; nothing of the library may be left alive afterwards.
#include <unistd.h>

#include "fuzz_harness.h"
#include "host.h"

using namespace fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Library();
    const uint32_t flags = Take(data, size, 1);
    host::Conversion c;
    c.toStream = flags & 1;
    c.version = kVersions[((flags >> 1) & 7) % std::size(kVersions)];
    c.strict = flags & 0x10;
    c.inputName = "input";
    std::string output, name;
    if (host::ConvertDocument(c, std::string(reinterpret_cast<const char*>(data), size), &output, &name) == 0) {
        host::Conversion back = c;
        back.toStream = !c.toStream;
        back.strict = false;
        std::string again;
        host::ConvertDocument(back, output, &again, &name);
    }
    ExpectUnloadable("convert");
    return 0;
}
