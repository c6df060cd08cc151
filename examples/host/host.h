// The example host: loads the component library the way a host of the suite
// does and drives it through its exports and the component runtime.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "grivex/elements.h"
#include "grivex/library.h"
#include "platform/data.h"
#include "platform/display.h"
#include "platform/gdi.h"

namespace host {

struct Options {
    std::string libraryPath;             // --library, else $GRIVEX_LIBRARY, else the built library
    bool unregister = false;             // --unregister: remove the registration when done
    std::vector<std::string> arguments;  // what follows the subcommand
};

// A subcommand: runs with the library loaded and the component runtime
// initialised; answers the process's exit code.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(grivex::Library& library, const Options& options);
};

// Every subcommand, in the order the usage text lists them.
const std::vector<Command>& Commands();
// "COMMAND: problem" and the command's usage line on stderr; answers the
// exit code of a bad command line (1).
int CommandUsage(const char* command, const std::string& problem);
// A whole finite number in text (strtod's form, nothing after it).
bool Number(const std::string& text, double* value);

int RunDemo(grivex::Library& library, const Options& options);
int RunUnregister(grivex::Library& library, const Options& options);
int RunConvert(grivex::Library& library, const Options& options);
int RunSanitize(grivex::Library& library, const Options& options);
// The demo's part: a few fragments checked, cleaned and repaired.
bool ShowSanitizer();
int RunExpression(grivex::Library& library, const Options& options);
int RunDraw(grivex::Library& library, const Options& options);
// Draws an element into a white image of width × height pixels at dpi, its
// bounds centred (draw.cpp); the display drawn on, or false with the
// problem on stderr. Given words, a text element is first split into one
// part per word on that display and *words is its part count.
bool DrawElementImage(IElement* element, long width, long height, double dpi, IDisplay** drawn,
                      LONG* words = nullptr);
// The pixels of the image a display drew into (null when it has none).
std::shared_ptr<kgdi::SurfaceContext> PixelsOf(IDisplay* display);
// The object of a document file (draw.cpp; "-": standard input): XML when
// its text starts with '<', else an object record; 0, else 1 with the
// problem on stderr, each message headed by the command's name.
int ReadObjectDocument(const std::string& command, const std::string& path, IUnknown** object);
// An image written as an RGB PNG file at its resolution ("-": standard output).
bool WritePng(const std::string& path, const kgdi::SurfaceContext& pixels);
int RunAnnotate(grivex::Library& library, const Options& options);
int RunDimension(grivex::Library& library, const Options& options);
int RunWords(grivex::Library& library, const Options& options);
int RunLabel(grivex::Library& library, const Options& options);
// Splits a text element into one part per word on a display whose points
// are map units, and prints each part's word and path ends in visual order.
bool SplitIntoWords(ITextElement* element);
bool PrintWords(ITextElement* element);
// The demo's part: a few expressions evaluated over one row.
bool ShowExpressions(grivex::Library& library);
// The demo's part: a legend of three classes rendered into PNG swatches.
bool ShowLegendSwatches();

// Document conversion (convert.cpp). An XML document is read into a new
// object of the class its root records (fallbackType when it records none);
// XML is written in the namespace of a document version; a stream is one
// object record written for a document version. wholeRecord tells whether
// the record took every byte.
// A document's elements its object did not read (XmlReaderGetUnread) and
// the adds a writer refused (XmlWriterGetRefusal): what a conversion would
// lose.
struct Unread {
    std::string path;
    LONG why;  // XML_UNREAD_*
};
struct Refused {
    std::string type, element;
    HRESULT reason;
};
// The text of a document file: UTF-8 (a byte order mark is dropped), or
// UTF-16 when it starts with a byte order mark. Ill-formed text, or a NUL
// (which XML cannot hold), is false with what is wrong in problem, its byte
// offset named.
bool DecodeDocument(const std::string& bytes, String* text, std::string* problem);
HRESULT ObjectFromXml(const String& xml, const char16_t* fallbackType, IUnknown** object,
                      std::vector<Unread>* unread = nullptr);
// The same for a class asked for by name (null: any): a class that writes
// itself under another type's name reads a document recording that type.
HRESULT ObjectOfClassFromXml(const String& xml, const GrivexClassEntry* wanted, IUnknown** object,
                             std::vector<Unread>* unread = nullptr);
HRESULT XmlFromObject(IUnknown* object, keloOndrelVersion version, std::string* utf8,
                      std::vector<Refused>* refused = nullptr);
HRESULT StreamFromObject(IUnknown* object, keloOndrelVersion version, std::vector<BYTE>* bytes);
HRESULT ObjectFromStream(const std::vector<BYTE>& bytes, IUnknown** object, bool* wholeRecord);
// Reports a failed conversion step on stderr with what the code means, and
// answers whether hr is a success.
bool Fail(HRESULT hr, const std::string& what);
// convert's work on a document's bytes, without its files: 0 and the bytes
// to write (and the class's name), else the exit code, the reasons told on
// stderr.
struct Conversion {
    bool toStream = false;
    bool strict = false;
    keloOndrelVersion version = keloOndrelVersion101;
    const GrivexClassEntry* wanted = nullptr;  // --type, when given
    std::string inputName;                     // for the messages
};
int ConvertDocument(const Conversion& c, const std::string& input, std::string* output, std::string* className);

// Owns one interface reference.
template <class T> class Ref {
public:
    Ref() = default;
    ~Ref() {
        if (p_) p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    // Movable, so that lists can hold references.
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    T** operator&() { return &p_; }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    void** out() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

// Whole files, as bytes; "-" is standard input or output.
bool ReadFile(const std::string& path, std::string* bytes);
bool WriteFile(const std::string& path, const void* data, size_t size);

// Reports a failed call on stderr ("what: 0x80004005") and answers whether
// hr is a success.
bool Check(HRESULT hr, const char* what);
// As Check, for registration and unregistration: when the registry file
// itself stopped the call, the message names the file and why.
bool CheckRegistry(HRESULT hr, const char* what);
std::string Utf8(const char16_t* text);
std::string GuidText(const GUID& guid);

// What the feature-class commands share (feature_classes.cpp): an object
// made by class identifier (the failure on stderr), a failure the library
// explained through the thread's error information, a geometry's envelope
// (false when it has none), a white image `width` pixels across fitted with
// a tenth of room around an area, at the scale it shows, and a class's
// custom-feature records written to a file (the stream handed back at its
// start, for an import).
template <class I> bool Make(REFCLSID clsid, Ref<I>& out, const char* what) {
    return Check(TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out()), what);
}
bool Explained(HRESULT hr, const char* what);
bool EnvelopeOf(IGeometry* geometry, double* x0, double* y0, double* x1, double* y1);
bool WriteRecords(const char* command, IFeatureWorkspace* workspace, IFeatureClass* featureClass,
                  const std::string& path, Ref<IStream>& stream, size_t* size);
// ---------------------------------------------------------------- feature databases
// What the commands that build an in-memory feature database share
// (feature_database.cpp). Each reports a failed call on stderr under what.
// Make, Explained and EnvelopeOf above serve them too.
// A field of a name and type (a length when not 0) added to fields.
bool AddField(IFieldsEdit* fields, const char16_t* name, keloFieldType type, LONG length, const char* what);
// A projected spatial reference in metres.
bool MetresReference(Ref<ISpatialReference>& reference, const char* what);
// An object as a property value (a reference added).
Variant ObjectValue(IUnknown* object);
// A display drawing into a white image width pixels across (its height
// following the extent's, 20 to maxHeight) that shows the extent with a
// tenth of room around, in metres of reference, at 96 dots an inch.
bool FittedImageDisplay(double x0, double y0, double x1, double y1, LONG width, LONG maxHeight,
                        ISpatialReference* reference, Ref<IDisplay>& display, LONG* height, const char* what);
// The display's image written as PNG, and "image: PATH, WxH pixels" said.
bool WriteDisplayImage(IDisplay* display, const std::string& path, LONG width, LONG height, const char* command);

}  // namespace host
