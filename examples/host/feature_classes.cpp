// What the host's feature-class commands (annotate, dimension) share: a
// failed call explained, a shape's envelope, and a class's custom-feature
// records written to a file.
#include <cstdio>

#include "host.h"
#include "platform/data.h"
#include "platform/tessum.h"

namespace host {

// Supports the feature-class commands with error reports, extents and record export. Explained
// prints a failed HRESULT, with the thread's error description when there is one; it must run
// before another call replaces that description, and GetErrorInfo clears it. EnvelopeOf reads a
// geometry's corners, and WriteRecords exports a class into a memory stream and copies that to a
// file.
bool Explained(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    IErrorInfo* info = nullptr;
    BString text;
    if (GetErrorInfo(0, &info) == S_OK && info) {
        info->GetDescription(&text);
        info->Release();
    }
    if (text.get() && text.Length())
        std::fprintf(stderr, "%s: %s (0x%08X)\n", what, Utf8(text.get()).c_str(), unsigned(hr));
    else
        std::fprintf(stderr, "%s: 0x%08X\n", what, unsigned(hr));
    return false;
}

// A null geometry, a failed call or an empty envelope gives false, and the corners are then not to
// be used.
bool EnvelopeOf(IGeometry* geometry, double* x0, double* y0, double* x1, double* y1) {
    Ref<IEnvelope> e;
    return geometry && SUCCEEDED(geometry->get_Envelope(&e)) && e.get() && e->QueryCoords(x0, y0, x1, y1) == S_OK;
}

bool WriteRecords(const char* command, IFeatureWorkspace* workspace, IFeatureClass* featureClass,
                  const std::string& path, Ref<IStream>& stream, size_t* size) {
    IObjectStream* memory = nullptr;
    if (!Check(CreateMemoryStream(nullptr, &memory, TRUE), (std::string(command) + ": memory stream").c_str()))
        return false;
    // stream takes its own reference before memory's is released, which keeps the stream alive for
    // the caller.
    memory->QueryInterface(IID_IStream, stream.out());
    memory->Release();
    if (!stream.get() || !Check(workspace->ExportCustomFeatures(featureClass, stream.get()),
                                (std::string(command) + ": the records cannot be written").c_str()))
        return false;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    // The position at the end is the size in bytes. The stream is rewound to be read, and once
    // more for the caller.
    stream->Seek(zero, STREAM_SEEK_END, &end);
    std::vector<BYTE> bytes(size_t(end.QuadPart));
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ULONG read = 0;
    if (!bytes.empty()) stream->Read(bytes.data(), ULONG(bytes.size()), &read);
    if (read != bytes.size() || !WriteFile(path, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "%s: cannot write %s\n", command, path.c_str());
        return false;
    }
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    *size = bytes.size();
    return true;
}

}  // namespace host
