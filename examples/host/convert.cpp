// grivex_host convert: turns a document of any class of the library between
// its XML form and its stream form (an object record) at a chosen document
// version, in either direction.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "host.h"
#include "platform/tessum.h"

namespace host {
namespace {

// Pairs a version's spelling on the command line with its value. ParseArguments searches by name
// and VersionName by value.
struct NamedVersion {
    const char* name;
    keloOndrelVersion version;
};
// "10" and "10.0" stand for the same value. VersionName takes the first match, so messages say
// "10"; swapping the two rows would change them.
constexpr NamedVersion kVersions[] = {
    {"9.0", keloOndrelVersion90}, {"9.2", keloOndrelVersion92}, {"9.3", keloOndrelVersion93},
    {"10", keloOndrelVersion10},  {"10.0", keloOndrelVersion10}, {"10.1", keloOndrelVersion101},
};

// Makes an empty memory stream that already carries the document version. The version is set
// before anything is saved or loaded, so the objects that use the stream find it there. On success
// the caller owns the stream.
HRESULT NewStream(keloOndrelVersion version, IObjectStream** stream) {
    HRESULT hr = CreateMemoryStream(nullptr, stream, TRUE);
    if (FAILED(hr)) return hr;
    Ref<IDocumentVersion> documentVersion;
    hr = (*stream)->QueryInterface(IID_IDocumentVersion, documentVersion.out());
    if (SUCCEEDED(hr)) hr = documentVersion->put_DocumentVersion(version);
    // The stream exists but has no version: it is released and the pointer cleared, so a caller's
    // holder does not release it a second time.
    if (FAILED(hr)) {
        (*stream)->Release();
        *stream = nullptr;
    }
    return hr;
}

// The command line after parsing. The default version is not reached from the command line,
// because ParseArguments insists on --version.
struct Arguments {
    bool toStream = false;
    bool strict = false;  // an element the object does not read is an error
    keloOndrelVersion version = keloOndrelVersion101;
    std::string type;
    std::string input, output;
};

// Always answers false, so that ParseArguments can print and fail in one return. RunConvert turns
// that false into exit code 2.
bool Usage(const char* problem) {
    std::fprintf(stderr, "convert: %s\n", problem);
    for (const Command& command : Commands())
        if (std::strcmp(command.name, "convert") == 0) std::fprintf(stderr, "usage: grivex_host %s\n", command.usage);
    return false;
}

// Options and files may come in any order. A repeated option overrides the one before it, while a
// third file name is an error.
bool ParseArguments(const std::vector<std::string>& args, Arguments* parsed) {
    bool haveTo = false, haveVersion = false;
    std::vector<std::string> files;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // For the arguments --to xml --version, i is 2 at the last one and 3 < 3 is false, so
        // "--version needs a value" is printed instead of reading past the end.
        bool hasValue = i + 1 < args.size();
        if (arg == "--to" || arg == "--version" || arg == "--type") {
            if (!hasValue) return Usage((arg + " needs a value").c_str());
            // Moves i on, so the loop does not see the value again. The value is taken whatever it
            // looks like: after --type, even "--strict" is a type name.
            const std::string& value = args[++i];
            if (arg == "--to") {
                if (value != "stream" && value != "xml") return Usage("--to takes stream or xml");
                parsed->toStream = value == "stream";
                haveTo = true;
            } else if (arg == "--version") {
                // Reset for each --version, so that an unknown second value is not hidden by a
                // good first one.
                haveVersion = false;
                for (const NamedVersion& v : kVersions)
                    if (value == v.name) {
                        parsed->version = v.version;
                        haveVersion = true;
                    }
                if (!haveVersion) return Usage(("unknown document version " + value).c_str());
            } else {
                parsed->type = value;
            }
        } else if (arg == "--strict") {
            // Matters only towards a stream, where the XML reader can report elements it did not
            // take.
            parsed->strict = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            // A lone "-" has size 1 and falls through to the file names, where ReadFile and
            // WriteFile take it as standard input or output.
            return Usage(("unknown option " + arg).c_str());
        } else {
            files.push_back(arg);
        }
    }
    if (!haveTo) return Usage("--to is missing");
    if (!haveVersion) return Usage("--version is missing");
    if (files.size() != 2) return Usage("give one input and one output file");
    parsed->input = files[0];
    parsed->output = files[1];
    return true;
}

// The class of the library with that name.
const GrivexClassEntry* FindClass(const std::u16string& name) {
    // The comparison is exact, including case. An empty name, as RecordedType gives for a document
    // without a type, is looked up like any other.
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES)
        if (name == entry.className) return &entry;
    return nullptr;
}

// The library's class of an object, for messages and checks.
const GrivexClassEntry* ClassOf(IUnknown* object) {
    // Null means either that the object does not tell its class or that its class is not in the
    // library's table; callers cannot tell the two apart.
    Ref<IPersist> persist;
    CLSID clsid = CLSID_NULL;
    if (FAILED(object->QueryInterface(IID_IPersist, persist.out())) || FAILED(persist->GetClassID(&clsid)))
        return nullptr;
    for (const GrivexClassEntry& entry : GRIVEX_CLASSES)
        if (*entry.clsid == clsid) return &entry;
    return nullptr;
}

const char* VersionName(keloOndrelVersion version) {
    for (const NamedVersion& v : kVersions)
        if (v.version == version) return v.name;
    return "?";
}

// Words for the codes that reading and loading give. Fail prints the number beside them, so the
// default can stay vague.
const char* DescribeFailure(HRESULT hr) {
    switch (hr) {
        case XML_E_MALFORMED: return "not a well-formed XML document";
        // The same code as REGDB_E_CLASSNOTREG: a type or class nobody knows.
        case XML_E_UNKNOWNTYPE: return "a type or class that is not known";
        case XML_E_BADVALUE: return "an element whose text is not of its kind";
        case XML_E_TOOLARGE: return "a document larger or deeper than the reader takes";
        case XML_E_NOTSERIALIZABLE: return "an object that has no XML form";
        case STG_E_READFAULT: return "the stream ends early (truncated)";
        case TS_E_STREAMCORRUPT: return "the stream contradicts itself (corrupt)";
        case HRESULT(0x80043066u): return "an XML word that the object does not know";
        case E_FAIL: return "the stream is newer than its class, or the object refused it";
        default: return "failed";
    }
}

// These reasons come from the reader by way of CollectUnread, and ConvertDocument prints them one
// line per element.
const char* DescribeUnread(LONG why) {
    switch (why) {
        case XML_UNREAD_DUPLICATE: return "an element of that name came before it and was read";
        case XML_UNREAD_NOT_TAKEN: return "its object is not of a kind the class holds there";
        default: return "the class reads no element of that name";
    }
}

// The same codes mean something else when writing: XML_E_BADVALUE is then a value that XML cannot
// carry, not a text that could not be parsed. Other codes share the wording of DescribeFailure.
const char* DescribeRefusal(HRESULT hr) {
    switch (hr) {
        case XML_E_BADVALUE: return "a value XML cannot carry (a character XML 1.0 does not allow, or out of range)";
        case XML_E_TOOLARGE: return "larger or deeper than a document may be";
        default: return DescribeFailure(hr);
    }
}

// Whether the object answers that it can be stored at the version, through
// either version interface (a class without one can be stored anywhere).
template <class Support> bool Refuses(IUnknown* object, keloOndrelVersion version) {
    // Only a clear VARIANT_FALSE counts as a refusal. A missing interface or a failing call
    // answers false here, and the conversion goes on.
    Ref<Support> support;
    if (FAILED(object->QueryInterface(KCOM_UUIDOF(Support), support.out()))) return false;
    VARIANT_BOOL supported = VARIANT_TRUE;
    return SUCCEEDED(support->IsSupportedAtVersion(version, &supported)) && supported == VARIANT_FALSE;
}

// Whether objects of a class have an XML form (the dimension shape, style
// and style collection are stored only in streams).
bool HasXmlForm(IUnknown* object) {
    // The query alone decides; the reference it returns is dropped at once.
    Ref<IXMLSerialize> serialize;
    return SUCCEEDED(object->QueryInterface(IID_IXMLSerialize, serialize.out()));
}
bool HasXmlForm(const GrivexClassEntry& entry) {
    Ref<IUnknown> object;
    // Whether a class supports the interface can only be asked of an instance, so one is made and
    // thrown away.
    if (FAILED(CoCreateInstance(*entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out())))
        return true;  // the reader reports what it cannot make
    return HasXmlForm(object.get());
}
int RefuseStreamOnly(const std::string& name) {
    // Answers the exit code 1, so ConvertDocument can return this call directly.
    std::fprintf(stderr, "convert: %s has no XML form: it is stored only in streams, so there is nothing to convert\n",
                 name.c_str());
    return 1;
}

// One refusal from either interface is enough. The text in what begins the message, so it carries
// the command's prefix as well as the class name.
bool SupportedAt(IUnknown* object, keloOndrelVersion version, const std::string& what) {
    if (!Refuses<IDocumentVersionSupport>(object, version) && !Refuses<IDocumentVersionSupportGEN>(object, version))
        return true;
    std::fprintf(stderr, "%s cannot be stored in a %s document\n", what.c_str(), VersionName(version));
    return false;
}

}  // namespace

bool Fail(HRESULT hr, const std::string& what) {
    // The counterpart of Check for conversions: true and silent on success, otherwise one line
    // with words and number. Being a bool, it chains with && as RoundTrip does.
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "%s: %s (0x%08X)\n", what.c_str(), DescribeFailure(hr), unsigned(hr));
    return false;
}

// Turns the bytes of a file into UTF-16: by its byte order if it starts with a UTF-16 mark,
// otherwise as UTF-8 with or without a mark. On failure *text is left alone and *problem says what
// is wrong and, where it applies, at which byte. Empty input decodes to an empty text, which is
// left to the XML reader.
bool DecodeDocument(const std::string& bytes, String* text, std::string* problem) {
    const auto* b = reinterpret_cast<const uint8_t*>(bytes.data());
    const size_t n = bytes.size();
    auto at = [](const char* what, size_t offset) { return std::string(what) + " at byte offset " + std::to_string(offset); };
    if (n >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF))) {
        const bool little = b[0] == 0xFF;
        // The mark takes two bytes and each unit two more, so an odd length cannot be whole.
        if (n % 2) {
            *problem = "a UTF-16 document (it starts with a byte order mark) that ends in half a character";
            return false;
        }
        // FF FE 41 00 has n = 4 and gives (4 - 2) / 2 = 1 unit, 0x0041. FE FF 00 41 gives the same
        // unit with the bytes taken in the other order.
        std::u16string units((n - 2) / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) {
            const uint8_t* u = b + 2 + 2 * i;
            units[i] = char16_t(little ? u[0] | u[1] << 8 : u[0] << 8 | u[1]);
            // The text is later handed on through c_str() without a length, so a NUL would cut the
            // document short unnoticed.
            if (!units[i]) {
                *problem = at("a UTF-16 document with a NUL character", 2 + 2 * i);
                return false;
            }
        }
        *text = String(std::move(units));  // a lone surrogate is the reader's to refuse
        return true;
    }
    // Skips the three bytes of a UTF-8 mark. The index is an int32_t because the ICU macro below
    // works with one.
    int32_t i = n >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF ? 3 : 0;
    // Must come before the loop, whose casts of n to int32_t would otherwise change the value.
    if (n > size_t(INT32_MAX)) {
        *problem = "a document too large to read";
        return false;
    }
    std::u16string units;
    // n units are enough: one to three bytes of UTF-8 give one unit, and four bytes give two.
    units.reserve(n);
    while (i < int32_t(n)) {
        // U8_NEXT moves i past what it read, so the start is kept for the message. Offsets count
        // from the start of the file, mark included.
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(b, i, int32_t(n), c);
        // U8_NEXT gives a negative value for any ill-formed sequence.
        if (c < 0) {
            *problem = at("ill-formed UTF-8", size_t(start));
            return false;
        }
        if (c == 0) {
            *problem = at("a NUL character", size_t(start));
            return false;
        }
        // Room for a surrogate pair: U+1F600 becomes D83D DE00 and k ends as 2, while U+0041
        // leaves k at 1. The macro does not check c, which holds because U8_NEXT has just accepted
        // it.
        char16_t pair[2];
        int32_t k = 0;
        U16_APPEND_UNSAFE(pair, k, c);
        units.append(pair, size_t(k));
    }
    *text = String(std::move(units));
    return true;
}

namespace {

// What of the document a reader has read was not read (see host.h).
void CollectUnread(IXMLSerializeData* reader, std::vector<Unread>* unread) {
    // A null list means that the caller does not want the report. Otherwise old entries are
    // cleared first, so a failing query leaves the list empty.
    if (!unread) return;
    unread->clear();
    LONG count = 0;
    if (FAILED(XmlReaderGetUnread(reader, &count))) return;
    for (LONG i = 0; i < count; ++i) {
        BString path;
        LONG why = 0;
        if (SUCCEEDED(XmlReaderGetUnreadElement(reader, i, &path, &why))) unread->push_back({Utf8(path.get()), why});
    }
}

}  // namespace

HRESULT ObjectFromXml(const String& xml, const char16_t* fallbackType, IUnknown** object,
                      std::vector<Unread>* unread) {
    // The reader picks the class from the type the document records, with fallbackType passed
    // along for a document that may lack one. The list of unread elements is filled only on
    // success.
    Ref<IXMLSerializeData> reader;
    HRESULT hr = XmlCreateReader(xml.c_str(), &reader);
    if (SUCCEEDED(hr))
        hr = XmlReaderReadObject(reader.get(), c_xml_ns_kelo, fallbackType, IID_IUnknown,
                                 reinterpret_cast<void**>(object));
    if (SUCCEEDED(hr)) CollectUnread(reader.get(), unread);
    return hr;
}

namespace {

// The type a document's root records (empty when it records none or the
// text is no document).
std::u16string RecordedType(const String& xml) {
    // Any failure gives an empty text without a message; a broken document is reported later, when
    // it is really read.
    Ref<IXMLSerializeData> reader;
    BString type;
    if (FAILED(XmlCreateReader(xml.c_str(), &reader)) || FAILED(reader->get_TypeName(&type)) || !type.get())
        return {};
    return type.get();
}

// The type under which a class writes itself, when it is not the class's
// name (a simple text-symbol description writes "SimpleTextSymbol"); empty
// otherwise.
std::u16string TypeWrittenBy(const GrivexClassEntry& entry) {
    // Finds the type by trial: writes a fresh instance as XML and reads back the type at its root.
    // This happens on every call, since nothing is remembered.
    Ref<IUnknown> object;
    if (FAILED(CoCreateInstance(*entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out())))
        return {};
    BString xml;
    if (FAILED(XmlWriteObject(object.get(), nullptr, c_xml_ns_kelo, &xml)) || !xml.get()) return {};
    std::u16string type = RecordedType(String(xml.get()));
    return type == entry.className ? std::u16string() : type;
}

}  // namespace

HRESULT ObjectOfClassFromXml(const String& xml, const GrivexClassEntry* wanted, IUnknown** object,
                             std::vector<Unread>* unread) {
    if (!wanted) return ObjectFromXml(xml, nullptr, object, unread);
    // A document of a class that writes itself under another type's name
    // records that type: the class wanted reads it itself.
    std::u16string written = TypeWrittenBy(*wanted);
    // The ordinary path, taken when the class writes its own name or the document records some
    // other type. Only a document that records exactly the borrowed name goes on below, where
    // choosing by type could make an object of the other class.
    if (written.empty() || RecordedType(xml) != written) return ObjectFromXml(xml, wanted->className, object, unread);
    // The object stays with this holder until it has been read. *object then gets a reference of
    // its own, because made gives up its reference on return.
    Ref<IUnknown> made;
    Ref<IXMLSerialize> serialize;
    Ref<IXMLSerializeData> reader;
    HRESULT hr = CoCreateInstance(*wanted->clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, made.out());
    if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IXMLSerialize, serialize.out());
    if (SUCCEEDED(hr)) hr = XmlCreateReader(xml.c_str(), &reader);
    if (SUCCEEDED(hr)) hr = serialize->Deserialize(reader.get());
    // Returns before *object is set, so a half-read object does not reach the caller.
    if (FAILED(hr)) return hr;
    CollectUnread(reader.get(), unread);
    *object = made.get();
    (*object)->AddRef();
    return S_OK;
}

// S_OK does not mean that the document is complete: elements the writer refused are only listed in
// refused. A caller that cares about loss must pass a list and look at it.
HRESULT XmlFromObject(IUnknown* object, keloOndrelVersion version, std::string* utf8, std::vector<Refused>* refused) {
    if (refused) refused->clear();
    // The version takes effect through the namespace the writer is created with.
    String ns = XmlNamespaceUtil::MapVersionToNamespace(version);
    Ref<IXMLSerialize> serialize;
    Ref<IXMLSerializeData> writer;
    BString xml;
    HRESULT hr = object->QueryInterface(IID_IXMLSerialize, serialize.out());
    // Whatever the query answered, the caller sees the one code that DescribeFailure words as
    // having no XML form.
    if (FAILED(hr)) return XML_E_NOTSERIALIZABLE;
    hr = XmlCreateWriter(ns.c_str(), &writer);
    if (SUCCEEDED(hr)) hr = serialize->Serialize(writer.get());
    if (SUCCEEDED(hr)) hr = XmlWriterGetText(writer.get(), nullptr, &xml);
    if (FAILED(hr)) return hr;
    *utf8 = String(xml.get() ? xml.get() : u"").ToUtf8();
    LONG count = 0;
    // Asked only after the text was fetched, when the object has finished writing and the list is
    // complete.
    if (refused && SUCCEEDED(XmlWriterGetRefusals(writer.get(), &count))) {
        for (LONG i = 0; i < count; ++i) {
            BString type, element;
            HRESULT reason = S_OK;
            if (SUCCEEDED(XmlWriterGetRefusal(writer.get(), i, &type, &element, &reason)))
                refused->push_back({Utf8(type.get()), Utf8(element.get()), reason});
        }
    }
    return S_OK;
}

HRESULT StreamFromObject(IUnknown* object, keloOndrelVersion version, std::vector<BYTE>* bytes) {
    Ref<IObjectStream> stream;
    HRESULT hr = NewStream(version, &stream);
    if (SUCCEEDED(hr)) hr = SaveObject(object, stream.get(), TRUE);
    const BYTE* data = nullptr;
    ULONG size = 0;
    if (SUCCEEDED(hr)) hr = stream->GetBuffer(&data, &size);
    // The bytes are copied because the buffer belongs to the stream, which goes when this function
    // returns.
    if (SUCCEEDED(hr)) bytes->assign(data, data + size);
    return hr;
}

// The object may be null although the call succeeds, since a stream can hold a null object record;
// both callers test for it. *wholeRecord is written only on success, so callers set it to false
// beforehand.
HRESULT ObjectFromStream(const std::vector<BYTE>& bytes, IUnknown** object, bool* wholeRecord) {
    Ref<IObjectStream> stream;
    HRESULT hr = NewStream(keloOndrelVersionCurrent, &stream);
    if (SUCCEEDED(hr) && !bytes.empty()) hr = stream->Write(bytes.data(), ULONG(bytes.size()), nullptr);
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    // Writing left the position at the end, so it goes back to the start, or the load would find
    // nothing.
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    if (SUCCEEDED(hr)) hr = LoadObject(object, IID_IUnknown, stream.get(), nullptr);
    ULARGE_INTEGER end;
    end.QuadPart = 0;
    // A move by zero reports where loading stopped. For a 100-byte input, stopping at 100 means
    // one whole record; stopping at 80 means that 20 bytes follow it.
    if (SUCCEEDED(hr) && SUCCEEDED(stream->Seek(zero, STREAM_SEEK_CUR, &end)))
        *wholeRecord = end.QuadPart == bytes.size();
    return hr;
}

// Does the conversion in memory and answers the exit code, having printed the reason when it is
// not 0. Reading comes first, then the checks of class and version that both directions share,
// then writing.
int ConvertDocument(const Conversion& c, const std::string& input, std::string* output, std::string* className) {
    const std::string& source = c.inputName;
    Ref<IUnknown> object;
    if (c.toStream) {
        String text;
        std::string problem;
        if (!DecodeDocument(input, &text, &problem)) {
            std::fprintf(stderr, "convert: cannot read the XML document %s: %s\n", source.c_str(), problem.c_str());
            return 1;
        }
        // A document naming a class that has no XML form (by --type or by
        // its recorded type) is no document of that class.
        const GrivexClassEntry* named = c.wanted ? c.wanted : FindClass(RecordedType(text));
        // Asked before reading, so that the user hears about the class instead of some error from
        // the XML reader.
        if (named && !HasXmlForm(*named)) return RefuseStreamOnly(Utf8(named->className));
        std::vector<Unread> unread;
        if (!Fail(ObjectOfClassFromXml(text, c.wanted, &object, &unread), "convert: cannot read the XML document " + source))
            return 1;
        // What the document holds and its object did not take would be
        // lost on the way: said, and with --strict refused.
        for (const Unread& u : unread)
            std::fprintf(stderr, "convert: %s: element %s was not read: %s\n", source.c_str(), u.path.c_str(),
                         DescribeUnread(u.why));
        // Tested after the loop, so every unread element is named before the refusal.
        if (c.strict && !unread.empty()) return 1;
    } else {
        bool whole = false;
        std::vector<BYTE> bytes(input.begin(), input.end());
        if (!Fail(ObjectFromStream(bytes, &object, &whole), "convert: cannot load the object record in " + source))
            return 1;
        // Must come before ClassOf, which calls the object.
        if (!object.get()) {
            std::fprintf(stderr, "convert: %s holds the null object record\n", source.c_str());
            return 1;
        }
        // Trailing bytes would be lost in the XML, so they are an error even without --strict.
        if (!whole) {
            std::fprintf(stderr, "convert: %s has bytes after its object record\n", source.c_str());
            return 1;
        }
    }
    // An object of a class outside the table gets the name "the object" in messages, and it fails
    // the check against a wanted class below.
    const GrivexClassEntry* found = ClassOf(object.get());
    std::string name = found ? Utf8(found->className) : std::string("the object");
    // Set before the remaining checks, so the caller may get a name even when the answer is 1.
    if (className) *className = name;
    if (c.wanted && found != c.wanted) {
        std::fprintf(stderr, "convert: %s holds a %s, not a %s\n", source.c_str(), name.c_str(),
                     Utf8(c.wanted->className).c_str());
        return 1;
    }

    // Only for stream input: the XML direction has already read the object through its XML form.
    if (!c.toStream && !HasXmlForm(object.get())) return RefuseStreamOnly(name);
    // A document of a version that cannot hold the class is refused in
    // either direction.
    if (!SupportedAt(object.get(), c.version, "convert: " + name)) return 1;
    if (c.toStream) {
        std::vector<BYTE> bytes;
        if (!Fail(StreamFromObject(object.get(), c.version, &bytes), "convert: cannot save " + name)) return 1;
        output->assign(bytes.begin(), bytes.end());
        return 0;
    }
    std::vector<Refused> refused;
    if (!Fail(XmlFromObject(object.get(), c.version, output, &refused), "convert: cannot write the XML of " + name))
        return 1;
    // An element the writer refused (an object may go on without it) is
    // data the document would lose: nothing is written.
    for (const Refused& r : refused)
        std::fprintf(stderr, "convert: the XML of %s cannot hold the element %s of %s: %s (0x%08X)\n", name.c_str(),
                     r.element.c_str(), r.type.empty() ? name.c_str() : r.type.c_str(), DescribeRefusal(r.reason),
                     unsigned(r.reason));
    // *output is already filled at this point. The exit code is what keeps the caller from writing
    // it.
    return refused.empty() ? 0 : 1;
}

// Exit code 2 stands for a wrong command line and 1 for a conversion that failed.
int RunConvert(grivex::Library&, const Options& options) {
    Arguments args;
    if (!ParseArguments(options.arguments, &args)) return 2;
    Conversion c;
    c.toStream = args.toStream;
    c.strict = args.strict;
    c.version = args.version;
    c.inputName = args.input;
    // The assignment inside the condition is meant: the lookup runs only when a type was given,
    // and a null result is the unknown type. Without --type, wanted keeps its initial value.
    if (!args.type.empty() && !(c.wanted = FindClass(String::FromUtf8(args.type).str()))) {
        std::fprintf(stderr, "convert: unknown type %s: the library has no such class\n", args.type.c_str());
        return 1;
    }
    std::string input;
    if (!ReadFile(args.input, &input)) {
        std::fprintf(stderr, "convert: cannot read %s: %s\n", args.input.c_str(), std::strerror(errno));
        return 1;
    }
    std::string output, name;
    // The output file is opened only after the whole conversion succeeded, so a failed run leaves
    // an existing file as it was.
    if (int code = ConvertDocument(c, input, &output, &name)) return code;
    if (!WriteFile(args.output, output.data(), output.size())) {
        std::fprintf(stderr, "convert: cannot write %s: %s\n", args.output.c_str(), std::strerror(errno));
        return 1;
    }
    std::printf("%s: %s written as %s at document version %s\n", args.output.c_str(), name.c_str(),
                args.toStream ? "a stream" : "XML", VersionName(args.version));
    return 0;
}

}  // namespace host
