// grivex_host words INPUT: a text element (an XML document or a stream's
// object record) split into one part per word on a display whose points
// are map units; each part's word and path ends are printed, in visual
// order.
#include <cstdio>

#include "grivex/elements.h"
#include "host.h"
#include "platform/display.h"
#include "platform/geometry.h"

namespace host {

// Prepares a display and splits the element in place. The chain stops at the first call that
// fails. PrintWords reads the parts back from the same element, so it has to come after this.
bool SplitIntoWords(ITextElement* element) {
    Ref<IDisplay> display;
    Ref<IDisplayTransformation> transformation;
    Ref<IEnvelope> bounds;
    Ref<IMultiPartTextElement> multi;
    // The frame is 1000 pixels for 1000 map units, one unit to a pixel. At the resolution of 72
    // set below, a pixel is 1/72 inch, which is one point, so a length of 12 points measures 12
    // map units.
    RECT frame{0, 0, 1000, 1000};
    return Check(CoCreateInstance(CLSID_Display, nullptr, CLSCTX_ALL, IID_IDisplay, display.out()),
                 "CoCreateInstance(Display)") &&
           Check(CoCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IID_IEnvelope, bounds.out()),
                 "CoCreateInstance(Envelope)") &&
           Check(display->get_DisplayTransformation(&transformation), "get_DisplayTransformation") &&
           transformation.get() && Check(bounds->PutCoords(0, 0, 1000, 1000), "PutCoords") &&
           Check(transformation->put_VisibleBounds(bounds.get()), "put_VisibleBounds") &&
           Check(transformation->put_DeviceFrame(&frame), "put_DeviceFrame") &&
           Check(transformation->put_Resolution(72), "put_Resolution") &&
           Check(element->QueryInterface(IID_IMultiPartTextElement, multi.out()),
                 "QueryInterface(IMultiPartTextElement)") &&
           Check(multi->ConvertToMultiPart(display.get()), "ConvertToMultiPart");
}

bool PrintWords(ITextElement* element) {
    Ref<IMultiPartTextElement> multi;
    LONG count = 0;
    if (!Check(element->QueryInterface(IID_IMultiPartTextElement, multi.out()), "QueryInterface") ||
        !Check(multi->get_PartCount(&count), "get_PartCount"))
        return false;
    for (LONG i = 0; i < count; ++i) {
        Ref<IElement> part;
        Ref<ITextElement> text;
        Ref<IGeometry> geometry;
        Ref<IPointCollection> points;
        BSTR word = nullptr;
        LONG n = 0;
        // All that can fail stands in one condition, so a single branch cleans up. The word may
        // not have been read yet by then, which is why it starts as null: SysFreeString accepts
        // null.
        if (!Check(multi->QueryPart(i, &part), "QueryPart") || !part.get() ||
            !Check(part->QueryInterface(IID_ITextElement, text.out()), "QueryInterface(ITextElement)") ||
            !Check(text->get_Text(&word), "get_Text") || !Check(part->get_Geometry(&geometry), "get_Geometry") ||
            !geometry.get() || !Check(geometry->QueryInterface(IID_IPointCollection, points.out()), "points") ||
            !Check(points->get_PointCount(&n), "get_PointCount") || n < 1) {
            SysFreeString(word);
            return false;
        }
        WKSPoint ends[2]{};
        // One point is read from each end of the path. The test for n < 1 above keeps n - 1 from
        // going negative, and with a single point both ends are the same.
        points->QueryWKSPoints(0, 1, &ends[0]);
        points->QueryWKSPoints(n - 1, 1, &ends[1]);
        std::printf("%ld\t%s\t(%g, %g) - (%g, %g)\n", long(i), Utf8(word).c_str(), ends[0].X, ends[0].Y, ends[1].X,
                    ends[1].Y);
        SysFreeString(word);
    }
    return true;
}

int RunWords(grivex::Library&, const Options& options) {
    if (options.arguments.size() != 1) {
        std::fprintf(stderr, "usage: grivex_host words INPUT\n");
        return 2;
    }
    std::string bytes;
    if (!ReadFile(options.arguments[0], &bytes)) {
        std::fprintf(stderr, "words: cannot read %s\n", options.arguments[0].c_str());
        return 1;
    }
    Ref<IUnknown> object;
    String xml;
    std::string problem;
    HRESULT hr = E_FAIL;
    // The content decides the form. A stream's record may happen to contain the byte of "<" too,
    // so the text must also decode as a document before it is read as XML; everything else, empty
    // input included, goes to the stream reader.
    if (!bytes.empty() && bytes.find('<') != std::string::npos && DecodeDocument(bytes, &xml, &problem)) {
        hr = ObjectFromXml(xml, u"TextElement", &object);
    } else {
        bool whole = false;
        hr = ObjectFromStream(std::vector<BYTE>(bytes.begin(), bytes.end()), &object, &whole);
    }
    Ref<ITextElement> element;
    if (!Fail(hr, "words: read the element") || !object.get() ||
        !Check(object->QueryInterface(IID_ITextElement, element.out()), "words: a text element"))
        return 1;
    return SplitIntoWords(element.get()) && PrintWords(element.get()) ? 0 : 1;
}

}  // namespace host
