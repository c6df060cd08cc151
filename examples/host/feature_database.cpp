// What the commands that build an in-memory feature database share
// (annotate, label): fields, a spatial reference in metres, property values,
// envelopes and an image display fitted to an extent.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host.h"
#include "platform/tessum.h"

namespace host {

// Sets up fields, a spatial reference in metres and object-valued properties, and fits an image
// display to an extent. FittedImageDisplay makes the display and chooses the image height; once
// the caller has drawn on it, WriteDisplayImage writes its pixels as PNG. The calls joined by &&
// run in order and stop at the first failure, which is reported under what.
bool AddField(IFieldsEdit* fields, const char16_t* name, keloFieldType type, LONG length, const char* what) {
    Ref<IFieldEdit> field;
    Ref<IField> asField;
    return Make(CLSID_Field, field, what) && Check(field->put_Name(BString(name)), what) &&
           Check(field->put_Type(type), what) && (length == 0 || Check(field->put_Length(length), what)) &&
           Check(field->QueryInterface(IID_IField, asField.out()), what) && Check(fields->AddField(asField.get()), what);
}

bool MetresReference(Ref<ISpatialReference>& reference, const char* what) {
    Ref<ISpatialReferenceSetup> setup;
    return Make(CLSID_SpatialReference, reference, what) &&
           Check(reference->put_WKT(BString(u"PROJCS[\"Annotation\",GEOGCS[\"GCS\",UNIT[\"Degree\","
                                               u"0.0174532925199433]],UNIT[\"Meter\",1.0]]")),
                 what) &&
           Check(reference->QueryInterface(IID_ISpatialReferenceSetup, setup.out()), what) &&
           Check(setup->put_Projected(VARIANT_TRUE), what);
}

Variant ObjectValue(IUnknown* object) {
    Variant v;
    v.vt = VT_UNKNOWN;
    v.punkVal = object;
    // The Variant's members are filled by hand, so the reference it holds has to be added here.
    object->AddRef();
    return v;
}

bool FittedImageDisplay(double x0, double y0, double x1, double y1, LONG width, LONG maxHeight,
                        ISpatialReference* reference, Ref<IDisplay>& display, LONG* height, const char* what) {
    // The extent grows to 1.2 times its size, a tenth on each side. The 1e-9 floor keeps a point
    // or a straight line from giving a zero side, which would make the height's division or the
    // units a pixel meaningless.
    const double w = std::max(x1 - x0, 1e-9) * 1.2, h = std::max(y1 - y0, 1e-9) * 1.2;
    *height = LONG(std::lround(std::clamp(double(width) * h / w, 20.0, double(maxHeight))));
    // The larger ratio makes both sides fit. For 100 by 100 units, width 600 and maxHeight 400, w
    // and h are 120, the height is cut from 600 to 400, and max(0.2, 0.3) gives 0.3 units a pixel.
    const double cx = (x0 + x1) / 2, cy = (y0 + y1) / 2, perPixel = std::max(w / width, h / *height);
    Ref<IDisplaySurface> surface;
    Ref<IDisplayTransformation> t;
    Ref<IEnvelope> visible;
    return Make(CLSID_Display, display, what) &&
           Check(display->QueryInterface(IID_IDisplaySurface, surface.out()), what) &&
           Check(surface->CreateImage(width, *height, 96), what) && Check(display->get_DisplayTransformation(&t), what) &&
           Make(CLSID_Envelope, visible, what) &&
           Check(visible->PutCoords(cx - width / 2.0 * perPixel, cy - *height / 2.0 * perPixel,
                                    cx + width / 2.0 * perPixel, cy + *height / 2.0 * perPixel),
                 what) &&
           Check(t->putref_SpatialReference(reference), what) && Check(t->put_Units(keloMeters), what) &&
           Check(t->put_VisibleBounds(visible.get()), what) &&
           // The scale the image shows (metres a pixel at 96 dots an inch),
           // by which annotation sizes its text from its reference scale.
           Check(t->put_Scale(perPixel * 96 / 0.0254), what);
}

bool WriteDisplayImage(IDisplay* display, const std::string& path, LONG width, LONG height, const char* command) {
    std::shared_ptr<kgdi::SurfaceContext> pixels = PixelsOf(display);
    if (!pixels || !WritePng(path, *pixels)) {
        std::fprintf(stderr, "%s: cannot write %s\n", command, path.c_str());
        return false;
    }
    // width and height are used for this message alone; the PNG takes its size from the pixels.
    std::printf("image: %s, %ldx%ld pixels\n", path.c_str(), long(width), long(height));
    return true;
}

}  // namespace host
