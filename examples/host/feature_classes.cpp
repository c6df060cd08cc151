// What the host's feature-class commands (annotate, dimension) share: an
// image fitted to the features drawn on it, and a class's custom-feature
// records written to a file.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host.h"
#include "platform/data.h"
#include "platform/tessum.h"

namespace host {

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

bool EnvelopeOf(IGeometry* geometry, double* x0, double* y0, double* x1, double* y1) {
    Ref<IEnvelope> e;
    return geometry && SUCCEEDED(geometry->get_Envelope(&e)) && e.get() && e->QueryCoords(x0, y0, x1, y1) == S_OK;
}

bool FittedImage(const char* command, double x0, double y0, double x1, double y1, ISpatialReference* reference,
                 LONG width, Ref<IDisplay>& display, LONG* height) {
    const std::string what = std::string(command) + ": display";
    const double w = std::max(x1 - x0, 1e-9) * 1.2, h = std::max(y1 - y0, 1e-9) * 1.2;
    *height = LONG(std::lround(std::clamp(double(width) * h / w, 20.0, 1600.0)));
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, perPixel = std::max(w / width, h / *height);
    Ref<IDisplaySurface> surface;
    Ref<IDisplayTransformation> t;
    Ref<IEnvelope> visible;
    return Make(CLSID_Display, display, what.c_str()) &&
           Check(display->QueryInterface(IID_IDisplaySurface, surface.out()), what.c_str()) &&
           Check(surface->CreateImage(width, *height, 96), what.c_str()) &&
           Check(display->get_DisplayTransformation(&t), what.c_str()) &&
           Make(CLSID_Envelope, visible, what.c_str()) &&
           Check(visible->PutCoords(cx - width / 2.0 * perPixel, cy - *height / 2.0 * perPixel,
                                    cx + width / 2.0 * perPixel, cy + *height / 2.0 * perPixel),
                 what.c_str()) &&
           Check(t->putref_SpatialReference(reference), what.c_str()) &&
           Check(t->put_Units(keloMeters), what.c_str()) && Check(t->put_VisibleBounds(visible.get()), what.c_str()) &&
           // The scale the image shows (metres a pixel at 96 dots an inch),
           // by which the classes size their symbols from the reference scale.
           Check(t->put_Scale(perPixel * 96 / 0.0254), what.c_str());
}

bool WriteRecords(const char* command, IFeatureWorkspace* workspace, IFeatureClass* featureClass,
                  const std::string& path, Ref<IStream>& stream, size_t* size) {
    IObjectStream* memory = nullptr;
    if (!Check(CreateMemoryStream(nullptr, &memory, TRUE), (std::string(command) + ": memory stream").c_str()))
        return false;
    memory->QueryInterface(IID_IStream, stream.out());
    memory->Release();
    if (!stream.get() || !Check(workspace->ExportCustomFeatures(featureClass, stream.get()),
                                (std::string(command) + ": the records cannot be written").c_str()))
        return false;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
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
