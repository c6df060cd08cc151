// grivex_host annotate: stores a text element document as the feature of a
// new annotation class in an in-memory feature database (its blob and shape
// printed), draws that feature with the class's own drawing into a PNG
// image and, with --records, writes the class's custom-feature records to
// a file and imports them into a second class.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "grivex/annotation.h"
#include "grivex/classes.h"
#include "host.h"
#include "platform/data.h"
#include "platform/display.h"
#include "platform/gdi.h"
#include "platform/system.h"
#include "platform/tessum.h"

namespace host {
namespace {

// Runs one text element through the life of an annotation feature and reports what comes out.
// RunAnnotate parses the arguments into this struct, reads the element, builds a workspace, a
// property set and a class, stores the element as a feature, and then looks at that feature: its
// blob, shape, drawing and, if asked, its records. Helpers return false after a failure, which
// RunAnnotate turns into exit code 1; argument and document errors bring their own code. The class
// must exist before the feature, and the feature must be stored before it is examined.
struct AnnotateArguments {
    SHORT version = 2;
    // Kept apart from the two numbers because 0.0 is itself a release that can be asked for.
    bool release = false;
    LONG major = 0, minor = 0;
    LONG symbolId = -1;
    double referenceScale = 1000;
    std::string records, input, output;
};

int AnnotateUsage(const std::string& problem) { return CommandUsage("annotate", problem); }

// A whole number from 0 to 2147483647, in decimal digits only.
bool Count(const std::string& text, LONG* value) {
    // At most ten digits means at most 9999999999, which fits a long long, so strtoll cannot
    // overflow and the range test after it decides: 2147483647 passes, 2147483648 does not.
    // Leading zeros use up the ten places too.
    if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
    const long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v > 2147483647) return false;
    *value = LONG(v);
    return true;
}

int ParseAnnotateArguments(const std::vector<std::string>& args, AnnotateArguments* parsed) {
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // An option listed here takes the next argument whatever it looks like, so a value
        // starting with a dash is not read as an option. A new option with a value needs both an
        // entry here and a branch below.
        const bool valued = arg == "--version" || arg == "--release" || arg == "--symbol-id" ||
                            arg == "--reference-scale" || arg == "--records";
        if (valued && i + 1 >= args.size()) return AnnotateUsage(arg + " needs a value");
        const std::string value = valued ? args[++i] : std::string();
        if (arg == "--version") {
            if (value != "0" && value != "2") return AnnotateUsage("the class version is 0 or 2");
            parsed->version = SHORT(value == "2" ? 2 : 0);
        } else if (arg == "--release") {
            // Split at the first dot: 10.2 gives 10 and 2, while 10.2.1 leaves "2.1" for the minor
            // number, which Count refuses, as it does the empty half of "10.".
            const size_t dot = value.find('.');
            if (dot == std::string::npos || !Count(value.substr(0, dot), &parsed->major) ||
                !Count(value.substr(dot + 1), &parsed->minor))
                return AnnotateUsage("a release is MAJOR.MINOR, two whole numbers");
            parsed->release = true;
        } else if (arg == "--symbol-id") {
            if (!Count(value, &parsed->symbolId)) return AnnotateUsage("a symbol id is a whole number from 0");
        } else if (arg == "--reference-scale") {
            double v = 0;
            // !(v > 0) refuses a NaN as well, which v <= 0 would let through.
            if (!Number(value, &v) || !(v > 0)) return AnnotateUsage("the reference scale is a number above 0");
            parsed->referenceScale = v;
        } else if (arg == "--records") {
            if (value.empty()) return AnnotateUsage("--records needs a file");
            parsed->records = value;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone dash is one character long and so counts as a file name; the check at the end
            // turns it down for the output but not for the input.
            return AnnotateUsage("unknown option " + arg);
        } else {
            files.push_back(arg);
        }
    }
    if (files.size() != 2) return AnnotateUsage("an input and an output file are needed");
    parsed->input = files[0];
    parsed->output = files[1];
    // What the command tells goes to standard output: its files are files.
    if (parsed->output == "-" || parsed->records == "-")
        return AnnotateUsage("OUTPUT.png and --records name files");
    return 0;
}

// The extension properties of a class of the version asked: one label class
// of the element's symbol with the reference scale in metres (what a version
// 0 class reads its symbols and scale from) and, from version 2 on, the
// reference scale and a symbol collection holding the symbol under its id.
bool ClassProperties(const AnnotateArguments& args, ITextSymbol* symbol, Ref<IPropertySet>& set) {
    Ref<IAnnotateLayerPropertiesCollection> labels;
    Ref<ILabelEngineLayerProperties> label;
    Ref<ILabelClassScaleProperties> labelScale;
    Ref<IAnnotateLayerProperties> item;
    Ref<IGraphicsLayerScale> scale;
    Ref<ISymbolCollection> symbols;
    Ref<ISymbol> asSymbol;
    // The chain stops at the first failure, and its order matters: an interface is queried only
    // once its object is made, and the label class is complete before it joins the collection.
    // std::max turns the -1 of a missing --symbol-id into 0, so the symbol is then filed under id
    // 0.
    if (!Make(CLSID_PropertySet, set, "annotate: property set") ||
        !Make(CLSID_AnnotateLayerPropertiesCollection, labels, "annotate: label classes") ||
        !Make(CLSID_LabelEngineLayerProperties, label, "annotate: label class") ||
        !Check(label->putref_Symbol(symbol), "annotate: label class") ||
        !Check(label->QueryInterface(IID_ILabelClassScaleProperties, labelScale.out()), "annotate: label class") ||
        !Check(labelScale->put_ReferenceScale(args.referenceScale), "annotate: label class") ||
        !Check(labelScale->put_Units(keloMeters), "annotate: label class") ||
        !Check(label->QueryInterface(IID_IAnnotateLayerProperties, item.out()), "annotate: label class") ||
        !Check(labels->Add(item.get()), "annotate: label classes") ||
        !Make(CLSID_GraphicsLayerScale, scale, "annotate: reference scale") ||
        !Check(scale->put_ReferenceScale(args.referenceScale), "annotate: reference scale") ||
        !Check(scale->put_Units(keloMeters), "annotate: reference scale") ||
        !Make(CLSID_SymbolCollectionClass, symbols, "annotate: symbol collection") ||
        !Check(symbol->QueryInterface(IID_ISymbol, asSymbol.out()), "annotate: symbol") ||
        !Check(symbols->putref_Symbol(std::max<LONG>(args.symbolId, 0), asSymbol.get()), "annotate: symbol collection"))
        return false;
    IPropertySet* s = set.get();
    // Unlike the chain above, these calls are all made, in the order listed, before a result is
    // looked at. For a version 0 class the last two entries are plain S_OK, so scale and
    // collection, though built, stay out of the set.
    const HRESULT hr[] = {
        s->SetProperty(BString(u"SourceFeatureClass"), Variant(u"")),
        s->SetProperty(BString(u"AnnoProperties"), ObjectValue(labels.get())),
        s->SetProperty(BString(u"Version"), Variant(args.version)),
        args.version < 2 ? S_OK : s->SetProperty(BString(u"ReferenceScale"), ObjectValue(scale.get())),
        args.version < 2 ? S_OK : s->SetProperty(BString(u"SymbolCollection"), ObjectValue(symbols.get())),
    };
    for (HRESULT h : hr)
        if (!Check(h, "annotate: property set")) return false;
    return true;
}

// A new class of the workspace: object id, shape, element and a few of the
// attribute fields the class keeps in step with the element.
bool NewClass(IFeatureWorkspace* workspace, const char16_t* name, IPropertySet* properties,
              ISpatialReference* reference, Ref<IFeatureClass>& featureClass) {
    Ref<IFieldsEdit> fields;
    Ref<IFields> asFields;
    // BlobOf finds its value by the name Element, so the two must agree. The extension and feature
    // ids passed at creation are what the later queries for IAnnotationClassExtension and
    // IAnnotationFeature rely on.
    return Make(CLSID_Fields, fields, "annotate: fields") && AddField(fields.get(), u"OBJECTID", keloFieldTypeOID, 0, "annotate: field") &&
           AddField(fields.get(), u"Shape", keloFieldTypeGeometry, 0, "annotate: field") &&
           AddField(fields.get(), u"Element", keloFieldTypeBlob, 0, "annotate: field") &&
           AddField(fields.get(), u"SymbolID", keloFieldTypeInteger, 0, "annotate: field") &&
           AddField(fields.get(), u"TextString", keloFieldTypeString, 255, "annotate: field") &&
           AddField(fields.get(), u"FontSize", keloFieldTypeDouble, 0, "annotate: field") &&
           Check(fields->QueryInterface(IID_IFields, asFields.out()), "annotate: fields") &&
           Explained(workspace->CreateFeatureClass(BString(name), asFields.get(), reference,
                                                   &CLSID_AnnotationFeatureClassExtension, properties,
                                                   &CLSID_AnnotationFeature, &featureClass),
                     "annotate: the class cannot be made");
}

// The element blob of a feature: its first two bytes and its size.
bool BlobOf(IFeature* feature, SHORT* header, ULONGLONG* size) {
    Ref<IFields> fields;
    LONG at = -1;
    Variant blob;
    Ref<IStream> stream;
    if (FAILED(feature->get_Fields(&fields)) || !fields.get() || FAILED(fields->FindField(BString(u"Element"), &at)) ||
        FAILED(feature->get_Value(at, &blob)) || blob.vt != VT_UNKNOWN || !blob.punkVal ||
        FAILED(blob.punkVal->QueryInterface(IID_IStream, stream.out())))
        return false;
    LARGE_INTEGER zero{};
    ULARGE_INTEGER end{};
    ULONG read = 0;
    *header = 0;
    // The position at the end is the size; the second seek goes back to the start, or the read
    // below would find nothing.
    if (FAILED(stream->Seek(zero, STREAM_SEEK_END, &end)) || FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr)))
        return false;
    *size = end.QuadPart;
    // A blob shorter than two bytes is not read and is no error: the header stays 0 and the size
    // tells the rest.
    return end.QuadPart < sizeof *header || SUCCEEDED(stream->Read(header, sizeof *header, &read));
}

// The feature drawn by its class on an image 400 pixels across fitted to
// its shape, with a tenth of room around.
bool DrawFeature(IAnnotationClassExtension* extension, IFeature* feature, ISpatialReference* reference,
                 const std::string& path) {
    Ref<IGeometry> shape;
    double x0, y0, x1, y1;
    if (!Check(feature->get_Shape(&shape), "annotate: shape") || !EnvelopeOf(shape.get(), &x0, &y0, &x1, &y1)) {
        std::fprintf(stderr, "annotate: the feature has no shape to draw\n");
        return false;
    }
    const LONG width = 400;
    // Filled in by FittedImageDisplay and then read by WriteDisplayImage; && runs the steps in
    // order, so it is set by the time the image is written.
    LONG height = 0;
    Ref<IDisplay> display;
    Ref<IAnnotationFeature> annotation;
    return FittedImageDisplay(x0, y0, x1, y1, width, 1600, reference, display, &height, "annotate: display") &&
           Check(feature->QueryInterface(IID_IAnnotationFeature, annotation.out()), "annotate: feature") &&
           Check(extension->Draw(annotation.get(), display.get(), nullptr),
                 "annotate: the class cannot draw the feature") &&
           WriteDisplayImage(display.get(), path, width, height, "annotate");
}

// The class's records written to a file and imported into a second class.
bool RoundTripRecords(IFeatureWorkspace* workspace, IFeatureClass* featureClass, IPropertySet* properties,
                      ISpatialReference* reference, const std::string& path) {
    Ref<IStream> stream;
    size_t size = 0;
    // WriteRecords fills the stream as well as the file; the import below takes the stream, and
    // the path is used again only for the printed line.
    if (!WriteRecords("annotate", workspace, featureClass, path, stream, &size)) return false;
    Ref<IFeatureClass> imported;
    // The second class gets the same property set object, hence the same version, scale and
    // symbols as the first.
    if (!NewClass(workspace, u"Imported", properties, reference, imported)) return false;
    if (!Explained(workspace->ImportCustomFeatures(imported.get(), stream.get()),
                   "annotate: the records cannot be imported"))
        return false;
    Ref<IFeature> feature;
    Ref<IAnnotationFeature> annotation;
    Ref<IElement> element;
    Ref<ITextElement> text;
    BString value;
    SHORT header = 0;
    ULONGLONG blobSize = 0;
    // The source class holds a single feature and this class was empty before the import, so the
    // feature is looked up under object id 1. Reading its text and blob back shows that the
    // element came through, not just that the import returned success.
    if (!Check(imported->GetFeature(1, &feature), "annotate: the imported feature") ||
        !Check(feature->QueryInterface(IID_IAnnotationFeature, annotation.out()), "annotate: the imported feature") ||
        !Check(annotation->get_Annotation(&element), "annotate: the imported element") || !element.get() ||
        !Check(element->QueryInterface(IID_ITextElement, text.out()), "annotate: the imported element") ||
        !Check(text->get_Text(&value), "annotate: the imported element") ||
        !BlobOf(feature.get(), &header, &blobSize))
        return false;
    std::printf("records: %s, %zu bytes; imported into a second class: \"%s\", blob %llu bytes\n", path.c_str(),
                size, Utf8(value.get()).c_str(), static_cast<unsigned long long>(blobSize));
    return true;
}

}  // namespace

int RunAnnotate(grivex::Library&, const Options& options) {
    AnnotateArguments args;
    if (int code = ParseAnnotateArguments(options.arguments, &args)) return code;
    Ref<IUnknown> object;
    if (int code = ReadObjectDocument("annotate", args.input, &object)) return code;
    Ref<IElement> element;
    Ref<ITextElement> text;
    Ref<ITextSymbol> symbol;
    if (FAILED(object->QueryInterface(IID_IElement, element.out())) ||
        FAILED(object->QueryInterface(IID_ITextElement, text.out())) || FAILED(text->get_Symbol(&symbol)) ||
        !symbol.get()) {
        std::fprintf(stderr, "annotate: %s holds no text element with a symbol\n", args.input.c_str());
        return 1;
    }
    // The element is tied to the id before it is stored, and ClassProperties files the same symbol
    // under the same id, so the two match. An id of 0 counts as given; only the default of -1
    // skips this.
    if (args.symbolId >= 0) {
        Ref<ISymbolCollectionElement> compact;
        Ref<ISymbol> asSymbol;
        if (!Check(object->QueryInterface(IID_ISymbolCollectionElement, compact.out()), "annotate: symbol id") ||
            !Check(symbol->QueryInterface(IID_ISymbol, asSymbol.out()), "annotate: symbol id") ||
            !Check(compact->SetSymbol(args.symbolId, asSymbol.get()), "annotate: symbol id"))
            return 1;
    }

    Ref<IFeatureWorkspace> workspace;
    Ref<ISpatialReference> reference;
    Ref<IPropertySet> properties;
    Ref<IFeatureClass> featureClass;
    if (!Make(CLSID_FeatureWorkspace, workspace, "annotate: workspace") || !MetresReference(reference, "annotate: spatial reference") ||
        !ClassProperties(args, symbol.get(), properties))
        return 1;
    // The release is put on the workspace ahead of NewClass, so the classes are created with it
    // already set.
    if (args.release) {
        Ref<IFeatureWorkspaceSetup> setup;
        if (!Check(workspace->QueryInterface(IID_IFeatureWorkspaceSetup, setup.out()), "annotate: workspace") ||
            !Check(setup->put_Release(args.major, args.minor), "annotate: workspace"))
            return 1;
    }
    if (!NewClass(workspace.get(), u"Annotation", properties.get(), reference.get(), featureClass)) return 1;

    Ref<IFeature> feature;
    Ref<IAnnotationFeature> annotation;
    // Attaching the element and storing the feature are separate steps, and either can be turned
    // down. What is printed and drawn below is read back from the feature and not from the
    // element, so it has to follow Store.
    if (!Check(featureClass->CreateFeature(&feature), "annotate: feature") ||
        !Check(feature->QueryInterface(IID_IAnnotationFeature, annotation.out()), "annotate: feature") ||
        !Explained(annotation->putref_Annotation(element.get()), "annotate: the class refuses the element") ||
        !Explained(feature->Store(), "annotate: the feature cannot be stored"))
        return 1;

    SHORT header = 0;
    ULONGLONG size = 0;
    if (!BlobOf(feature.get(), &header, &size)) {
        std::fprintf(stderr, "annotate: the feature holds no element blob\n");
        return 1;
    }
    // For version 0 the first two bytes are no header, so what BlobOf read into it is ignored.
    // Otherwise a header of 0 or less is reported as the compact form and 1 or more as an object
    // record.
    if (args.version > 0)
        std::printf("blob: header %d (%s), %llu bytes\n", int(header), header < 1 ? "compact form" : "object record",
                    static_cast<unsigned long long>(size));
    else
        std::printf("blob: no header (class version 0), %llu bytes\n", static_cast<unsigned long long>(size));
    Ref<IGeometry> shape;
    double x0, y0, x1, y1;
    if (!Check(feature->get_Shape(&shape), "annotate: shape") || !EnvelopeOf(shape.get(), &x0, &y0, &x1, &y1)) {
        std::fprintf(stderr, "annotate: the feature has no shape\n");
        return 1;
    }
    // Six significant digits are for reading only: 1234567.8 prints as 1.23457e+06. DrawFeature
    // takes the envelope from the shape again, unrounded.
    std::printf("shape envelope: %.6g %.6g %.6g %.6g\n", x0, y0, x1, y1);

    Ref<IClass> asClass;
    Ref<IUnknown> extensionObject;
    Ref<IAnnotationClassExtension> extension;
    // The extension is reached through the class and not created here, so the drawing is done by
    // the one that belongs to this class. The call can succeed and still hand back null, hence the
    // extra test.
    if (!Check(featureClass->QueryInterface(IID_IClass, asClass.out()), "annotate: class") ||
        !Check(asClass->get_Extension(&extensionObject), "annotate: class extension") || !extensionObject.get() ||
        !Check(extensionObject->QueryInterface(IID_IAnnotationClassExtension, extension.out()),
               "annotate: class extension"))
        return 1;
    // The image is written before the records, so a failed round trip still leaves it on disk.
    if (!DrawFeature(extension.get(), feature.get(), reference.get(), args.output)) return 1;
    if (!args.records.empty() &&
        !RoundTripRecords(workspace.get(), featureClass.get(), properties.get(), reference.get(), args.records))
        return 1;
    return 0;
}

}  // namespace host
