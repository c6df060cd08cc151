// The JSON writer and reader stand-ins, on RapidJSON. Texts are kept as
// UTF-8 inside; BSTRs are converted at the edge, and both directions refuse
// text that is not valid in its encoding rather than pass it on.
#include "platform/json.h"

#include <cmath>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/encodings.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "json_stack.h"

#include "com_object.h"
#include "platform/tessum.h"

namespace {

using Utf8 = rapidjson::UTF8<char>;
using Utf16 = rapidjson::UTF16<char16_t>;
// Every RapidJSON object here takes its stack of ksys::json::StackAllocator
// (json_stack.h).
using ksys::json::StackAllocator;
// Writes and reads JSON through COM objects, converting between UTF-16 at the interface and UTF-8
// inside. The writer appends to a buffer, tracks the open containers in a stack, and releases its
// text once a single top-level value is complete. Reading parses the whole text into one shared
// document first; readers are then light cursors on an array or object in it and keep it alive
// together. A reader can also create an object through the type map and let it deserialize itself
// from a nested reader.
template <class Encoding> using StringBufferOf = rapidjson::GenericStringBuffer<Encoding, StackAllocator>;
using StringBuffer = StringBufferOf<Utf8>;

// ---------------------------------------------------------------- text
// A bounded input stream over code units, as RapidJSON's transcoder reads.
template <class C> struct UnitStream {
    // RapidJSON's encodings look for the character type under this name.
    typedef C Ch;
    const C* p;
    const C* end;
    // Past the end this yields 0, which is neither a UTF-8 continuation byte nor a low surrogate,
    // so a sequence cut off by the end is rejected without reading beyond it.
    C Peek() const { return p < end ? *p : C(0); }
    C Take() { return p < end ? *p++ : C(0); }
    // Transcoding does not use the position, so a constant will do.
    size_t Tell() const { return 0; }
};

// The loop runs on the unit count and not up to a terminator, so embedded NULs are converted like
// other characters. On failure out holds the part converted so far and should be dropped.
template <class From, class To, class C>
bool Transcode(const C* text, size_t units, StringBufferOf<To>* out) {
    UnitStream<C> in{text, text + units};
    while (in.p < in.end)
        if (!rapidjson::Transcoder<From, To>::Transcode(in, *out)) return false;
    return true;
}

// UTF-16 (a BSTR, embedded NULs allowed) to UTF-8; false for an unpaired
// surrogate.
bool ToUtf8(BSTR text, std::string* out) {
    StringBuffer buffer;
    // A null BSTR has length 0 and gives an empty string, so callers that must tell null from
    // empty check beforehand. *out is set only on success.
    if (!Transcode<Utf16, Utf8>(text, SysStringLen(text), &buffer)) return false;
    out->assign(buffer.GetString(), buffer.GetSize());
    return true;
}

HRESULT ToBstr(const char* text, size_t bytes, BSTR* out) {
    *out = nullptr;
    // GetSize counts bytes while SysAllocStringLen wants UTF-16 units, hence the division: the two
    // UTF-8 bytes of U+00E9 become one unit, for which GetSize gives 2 and the length is 1.
    StringBufferOf<Utf16> buffer;
    if (!Transcode<Utf8, Utf16>(text, bytes, &buffer)) return JSON_E_MALFORMED;
    *out = SysAllocStringLen(buffer.GetString(), UINT(buffer.GetSize() / sizeof(char16_t)));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// ---------------------------------------------------------------- writer
class Writer final : public ksys::ComObject<Writer, IJSONWriter> {
public:
    HRESULT STDMETHODCALLTYPE StartObject(BSTR name) override { return Open(name, kObject); }
    HRESULT STDMETHODCALLTYPE EndObject() override { return Close(kObject); }
    HRESULT STDMETHODCALLTYPE StartArray(BSTR name) override { return Open(name, kArray); }
    HRESULT STDMETHODCALLTYPE EndArray() override { return Close(kArray); }

    // The value is converted before the name is placed, so bad text is refused with nothing
    // written. A null value is written as an empty string, not as null.
    HRESULT STDMETHODCALLTYPE WriteString(BSTR name, BSTR value) override {
        std::string text;
        if (!ToUtf8(value, &text)) return E_INVALIDARG;
        return Scalar(name, [&] { json_.String(text.data(), rapidjson::SizeType(text.size())); });
    }
    HRESULT STDMETHODCALLTYPE WriteInteger(BSTR name, LONG value) override {
        return Scalar(name, [&] { json_.Int(value); });
    }
    HRESULT STDMETHODCALLTYPE WriteDouble(BSTR name, DOUBLE value) override {
        if (!std::isfinite(value)) return E_INVALIDARG;  // JSON has no word for it
        return Scalar(name, [&] { json_.Double(value); });
    }
    HRESULT STDMETHODCALLTYPE WriteBoolean(BSTR name, VARIANT_BOOL value) override {
        // Any non-zero value counts as true, not just VARIANT_TRUE.
        return Scalar(name, [&] { json_.Bool(value != VARIANT_FALSE); });
    }
    HRESULT STDMETHODCALLTYPE WriteNull(BSTR name) override {
        return Scalar(name, [&] { json_.Null(); });
    }

    // The object writes its members back into this writer, between the start and end that Nested
    // writes. Its Serialize must therefore not open or close the surrounding object itself.
    HRESULT STDMETHODCALLTYPE WriteObject(BSTR name, IJSONSerialize* object) override {
        if (!object) return E_POINTER;
        return Nested(name, kObject, [&] { return object->Serialize(this); });
    }
    HRESULT STDMETHODCALLTYPE WriteArray(BSTR name, IJSONArraySerialize* array) override {
        if (!array) return E_POINTER;
        return Nested(name, kArray, [&] { return array->SerializeArray(this); });
    }

    // Available once the top-level value is closed. It does not consume the text, so it may be
    // called again, and each successful call returns a new BSTR for the caller to free.
    HRESULT STDMETHODCALLTYPE GetText(BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        if (spoiled_ || !complete_) return JSON_E_STATE;
        return ToBstr(buffer_.GetString(), buffer_.GetSize(), text);
    }

private:
    enum Kind { kObject, kArray };

    // Checks that a value may go here and turns its name into a key; writes
    // nothing. Inside an object a name is required, elsewhere none is taken.
    HRESULT Place(BSTR name, std::string* key) const {
        // A text holds one top-level value; once that is complete nothing more may follow.
        if (spoiled_ || complete_) return JSON_E_STATE;
        bool inObject = !open_.empty() && open_.back() == kObject;
        // The test is for a null pointer, not for length: an empty but non-null BSTR is a valid
        // key inside an object and an error in an array or at the top.
        if (inObject != (name != nullptr)) return E_INVALIDARG;
        if (name && !ToUtf8(name, key)) return E_INVALIDARG;
        return S_OK;
    }
    void Key(BSTR name, const std::string& key) {
        if (name) json_.Key(key.data(), rapidjson::SizeType(key.size()));
    }

    // All checks come before the first output, so a refused call leaves the text as it was and the
    // caller may go on writing.
    template <class Emit> HRESULT Scalar(BSTR name, Emit emit) {
        std::string key;
        HRESULT hr = Place(name, &key);
        if (FAILED(hr)) return hr;
        Key(name, key);
        emit();
        // A bare scalar is a complete text of its own: WriteInteger with no name and 5 gives the
        // text 5.
        if (open_.empty()) complete_ = true;
        return S_OK;
    }

    HRESULT Open(BSTR name, Kind kind) {
        std::string key;
        HRESULT hr = Place(name, &key);
        if (FAILED(hr)) return hr;
        // Tested before the key is written, since a key without a value would leave the text
        // broken. At most kJsonMaxDepth containers can be open at once.
        if (open_.size() >= size_t(kJsonMaxDepth)) return JSON_E_TOODEEP;
        open_.push_back(kind);
        Key(name, key);
        if (kind == kObject)
            json_.StartObject();
        else
            json_.StartArray();
        return S_OK;
    }

    // The kind must match the innermost open container; ending an array while an object is
    // innermost is refused and changes nothing.
    HRESULT Close(Kind kind) {
        if (spoiled_ || open_.empty() || open_.back() != kind) return JSON_E_STATE;
        open_.pop_back();
        if (kind == kObject)
            json_.EndObject();
        else
            json_.EndArray();
        // Closing the outermost container finishes the text.
        if (open_.empty()) complete_ = true;
        return S_OK;
    }

    // Opens a container, lets the content write itself, closes it. Content
    // that fails, or that leaves other containers open or closes ours, has
    // left half a value behind: the writer then takes no more calls.
    template <class Content> HRESULT Nested(BSTR name, Kind kind, Content content) {
        HRESULT hr = Open(name, kind);
        // Open writes nothing when it fails, so the writer stays usable here.
        if (FAILED(hr)) return hr;
        // Taken after Open, so it includes our own container. If it is 2 and the content forgets
        // one end call, the size is 3 afterwards and the call fails.
        size_t depth = open_.size();
        hr = content();
        if (SUCCEEDED(hr) && (spoiled_ || open_.size() != depth)) hr = JSON_E_STATE;
        if (FAILED(hr)) {
            spoiled_ = true;
            return hr;
        }
        // Checks the kind once more before the end is written.
        return Close(kind);
    }

    // Has to be declared before json_, which is constructed on it.
    StringBuffer buffer_;
    rapidjson::Writer<StringBuffer, Utf8, Utf8, StackAllocator> json_{buffer_};
    // The open containers, innermost last; empty both before the top-level value and after it.
    std::vector<Kind> open_;
    // Set when the top-level value ends and not cleared again, so a writer serves for one text.
    bool complete_ = false;
    // Set by Nested and not cleared again; from then on writing, closing and GetText return
    // JSON_E_STATE.
    bool spoiled_ = false;
};

// ---------------------------------------------------------------- parsing
using Document = rapidjson::GenericDocument<Utf8, rapidjson::MemoryPoolAllocator<>, StackAllocator>;
using Value = rapidjson::Value;

// Hands the parser's events on to the document, refusing nesting past the
// bound. The parse itself is iterative, so a deep text never deepens our
// stack; the bound keeps whatever walks the document later shallow too.
class DepthLimit {
public:
    // Keeps a reference, so the document must outlive the handler; in Parse both last for the
    // whole parse.
    explicit DepthLimit(Document& doc) : doc_(doc) {}
    // Lets Parse tell a refusal for depth from a syntax error, as the parser reports both as a
    // failed parse.
    bool tooDeep() const { return tooDeep_; }

    bool Null() { return doc_.Null(); }
    bool Bool(bool b) { return doc_.Bool(b); }
    bool Int(int i) { return doc_.Int(i); }
    bool Uint(unsigned u) { return doc_.Uint(u); }
    bool Int64(int64_t i) { return doc_.Int64(i); }
    bool Uint64(uint64_t u) { return doc_.Uint64(u); }
    bool Double(double d) { return doc_.Double(d); }
    bool RawNumber(const char* s, rapidjson::SizeType n, bool copy) { return doc_.RawNumber(s, n, copy); }
    // Checked before the document takes the string, so text that ToBstr could not convert later
    // stops the parse now.
    bool String(const char* s, rapidjson::SizeType n, bool copy) { return Valid(s, n) && doc_.String(s, n, copy); }
    bool Key(const char* s, rapidjson::SizeType n, bool copy) { return Valid(s, n) && doc_.Key(s, n, copy); }
    bool StartObject() { return Enter() && doc_.StartObject(); }
    bool EndObject(rapidjson::SizeType n) {
        // Balances the step made in Enter, so depth_ counts nesting and not containers: a long
        // array of small objects stays at depth 2.
        --depth_;
        return doc_.EndObject(n);
    }
    bool StartArray() { return Enter() && doc_.StartArray(); }
    bool EndArray(rapidjson::SizeType n) {
        --depth_;
        return doc_.EndArray(n);
    }

private:
    // The parser validates the bytes of a text, but an escape may still
    // spell an unpaired surrogate ("\udc00"): such a string is refused too.
    static bool Valid(const char* s, rapidjson::SizeType n) {
        // Walks the decoded bytes by length, so a string containing an escaped NUL is checked to
        // its end.
        UnitStream<char> in{s, s + n};
        unsigned codepoint = 0;
        while (in.p < in.end)
            if (!Utf8::Decode(in, &codepoint)) return false;
        return true;
    }
    bool Enter() {
        // A container at depth kJsonMaxDepth still passes and the next one inside it does not. The
        // false result makes the parser stop at once.
        if (++depth_ > kJsonMaxDepth) tooDeep_ = true;
        return !tooDeep_;
    }
    Document& doc_;
    LONG depth_ = 0;
    bool tooDeep_ = false;
};

// Without a flag to stop after the first value, anything but white space behind the top-level
// value is an error.
constexpr unsigned kParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag;

HRESULT Parse(const char* text, size_t bytes, Document* doc) {
    HRESULT hr = S_OK;
    // Populate calls this to fill the document's stack. It must return false after a failed parse,
    // because on true Populate takes one finished value from the stack, and an aborted parse has
    // not left exactly that.
    auto generate = [&](Document& target) {
        // Bounded by the byte count, so the text needs no terminator.
        rapidjson::MemoryStream in(text, bytes);
        DepthLimit handler(target);
        rapidjson::GenericReader<Utf8, Utf8, StackAllocator> reader;
        rapidjson::ParseResult result = reader.Parse<kParseFlags>(in, handler);
        // Comes first, because a refusal for depth also shows up as a parse error and would
        // otherwise be reported as malformed text.
        if (handler.tooDeep())
            hr = JSON_E_TOODEEP;
        else if (result.IsError() || in.Tell() != bytes)  // a NUL inside ends the parse early
            hr = JSON_E_MALFORMED;
        return SUCCEEDED(hr);
    };
    doc->Populate(generate);
    return hr;
}

// ---------------------------------------------------------------- reader
// One parsed document, kept alive by every reader standing in it.
struct SharedDocument {
    // Readers point straight at values inside it, so it must not be changed or reparsed after the
    // first reader is made.
    Document doc;
};

// No conversion from other types: a number or a boolean is a type mismatch here, not text.
HRESULT GetValue(const Value& v, BSTR* out) {
    if (!v.IsString()) return DISP_E_TYPEMISMATCH;
    return ToBstr(v.GetString(), v.GetStringLength(), out);
}
HRESULT GetValue(const Value& v, LONG* out) {
    if (v.IsInt()) {
        *out = v.GetInt();
        return S_OK;
    }
    // A whole number written with a fraction or an exponent ("3.0", "1e2")
    // is still a whole number.
    if (!v.IsNumber()) return DISP_E_TYPEMISMATCH;
    double d = v.GetDouble();
    // Wholeness is tested before range: 3.5 is a type mismatch, 3e9 is whole but too large and
    // gives an overflow, and 1e2 passes as 100.
    if (std::trunc(d) != d) return DISP_E_TYPEMISMATCH;
    // Both limits are exact as doubles, so the cast after this test is within the range of a LONG.
    if (d < -2147483648.0 || d > 2147483647.0) return DISP_E_OVERFLOW;
    *out = LONG(d);
    return S_OK;
}
HRESULT GetValue(const Value& v, DOUBLE* out) {
    // Integers count as numbers too, so 3 reads as 3.0.
    if (!v.IsNumber()) return DISP_E_TYPEMISMATCH;
    *out = v.GetDouble();
    return S_OK;
}
HRESULT GetValue(const Value& v, VARIANT_BOOL* out) {
    // The numbers 0 and 1 are not taken as booleans.
    if (!v.IsBool()) return DISP_E_TYPEMISMATCH;
    *out = v.GetBool() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// For plain values a failed read leaves the caller's variable alone, so a default set beforehand
// survives.
template <class T> void ClearOut(T*) {}
// Chosen over the template for strings: the caller may free the result after a failure, so it must
// not keep an old or uninitialised pointer.
void ClearOut(BSTR* out) { *out = nullptr; }

class Reader final : public ksys::ComObject<Reader, IJSONReader> {
public:
    // The value at must lie inside doc, whose shared ownership keeps the pointer valid.
    Reader(std::shared_ptr<SharedDocument> doc, const Value* at) : doc_(std::move(doc)), at_(at) {}

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = LONG(Size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE HasMember(BSTR name, VARIANT_BOOL* has) override {
        if (!has) return E_POINTER;
        const Value* v = nullptr;
        HRESULT hr = Member(name, &v);
        // A missing member is an answer here, not an error: v stays null and *has becomes false.
        // The same happens when the reader stands on an array.
        if (FAILED(hr) && hr != JSON_E_NOMEMBER) return hr;
        *has = v ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    // The type of the out pointer selects the GetValue overload, and with it the conversions
    // allowed.
    HRESULT STDMETHODCALLTYPE ReadString(BSTR name, BSTR* value) override { return ByName(name, value); }
    HRESULT STDMETHODCALLTYPE ReadInteger(BSTR name, LONG* value) override { return ByName(name, value); }
    HRESULT STDMETHODCALLTYPE ReadDouble(BSTR name, DOUBLE* value) override { return ByName(name, value); }
    HRESULT STDMETHODCALLTYPE ReadBoolean(BSTR name, VARIANT_BOOL* value) override { return ByName(name, value); }
    // An index works on an object as well and then picks the value of the member at that position.
    HRESULT STDMETHODCALLTYPE ReadStringAt(LONG index, BSTR* value) override { return ByIndex(index, value); }
    HRESULT STDMETHODCALLTYPE ReadIntegerAt(LONG index, LONG* value) override { return ByIndex(index, value); }
    HRESULT STDMETHODCALLTYPE ReadDoubleAt(LONG index, DOUBLE* value) override { return ByIndex(index, value); }
    HRESULT STDMETHODCALLTYPE ReadBooleanAt(LONG index, VARIANT_BOOL* value) override {
        return ByIndex(index, value);
    }

    // The new reader shares the document, so it stays usable after this one is released. Scalars
    // are refused, because a reader must stand on a container.
    HRESULT STDMETHODCALLTYPE GetMemberReader(BSTR name, IJSONReader** reader) override {
        if (!reader) return E_POINTER;
        *reader = nullptr;
        const Value* v = nullptr;
        HRESULT hr = Member(name, &v);
        if (FAILED(hr)) return hr;
        if (!v->IsObject() && !v->IsArray()) return DISP_E_TYPEMISMATCH;
        return MakeReader(v, reader);
    }

    // The item names its own class in a "type" member. That member is not removed, so the object's
    // Deserialize sees it among the others.
    HRESULT STDMETHODCALLTYPE ReadObject(LONG index, IUnknown** object, VARIANT_BOOL deserialize) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        const Value* item = nullptr;
        HRESULT hr = Item(index, &item);
        // A JSON null gives S_OK with a null object, so callers must check the pointer as well as
        // the result.
        if (FAILED(hr) || item->IsNull()) return hr;
        if (!item->IsObject()) return DISP_E_TYPEMISMATCH;
        auto type = item->FindMember("type");
        if (type == item->MemberEnd()) return JSON_E_NOMEMBER;
        // Owns the string that GetValue allocates and frees it on all the returns below.
        BString typeName;
        hr = GetValue(type->value, &typeName);
        if (FAILED(hr)) return hr;
        return Create(*item, typeName, deserialize, object);
    }

    HRESULT STDMETHODCALLTYPE ReadTypedObject(LONG index, BSTR typeName, IUnknown** object,
                                              VARIANT_BOOL deserialize) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Covers both a null and an empty name.
        if (SysStringLen(typeName) == 0) return E_INVALIDARG;
        const Value* item = nullptr;
        HRESULT hr = Item(index, &item);
        if (FAILED(hr) || item->IsNull()) return hr;
        // Arrays are allowed here, unlike in ReadObject: the class name comes from the caller, so
        // the item needs no member to carry it.
        if (!item->IsObject() && !item->IsArray()) return DISP_E_TYPEMISMATCH;
        return Create(*item, typeName, deserialize, object);
    }

    HRESULT STDMETHODCALLTYPE GetItemReader(LONG index, IJSONReader** reader) override {
        if (!reader) return E_POINTER;
        *reader = nullptr;
        const Value* v = nullptr;
        HRESULT hr = Item(index, &v);
        if (FAILED(hr)) return hr;
        if (!v->IsObject() && !v->IsArray()) return DISP_E_TYPEMISMATCH;
        return MakeReader(v, reader);
    }

private:
    // MemberCount may be asked only of an object. This holds because the places that make a reader
    // check first that the value is an array or an object.
    size_t Size() const { return at_->IsArray() ? at_->Size() : at_->MemberCount(); }

    HRESULT Item(LONG index, const Value** item) const {
        if (index < 0 || size_t(index) >= Size()) return E_INVALIDARG;
        *item = at_->IsArray() ? &(*at_)[rapidjson::SizeType(index)] : &(at_->MemberBegin() + index)->value;
        return S_OK;
    }

    HRESULT Member(BSTR name, const Value** member) const {
        *member = nullptr;
        std::string key;
        if (!name || !ToUtf8(name, &key)) return E_INVALIDARG;
        // Asking an array for a name is treated as a missing member, since FindMember may be
        // called only on an object.
        if (!at_->IsObject()) return JSON_E_NOMEMBER;
        // Refers to the characters of key without copying them, so key must outlive k. The
        // explicit length lets names with embedded NULs match.
        Value k(rapidjson::StringRef(key.data(), rapidjson::SizeType(key.size())));
        auto it = at_->FindMember(k);
        if (it == at_->MemberEnd()) return JSON_E_NOMEMBER;
        *member = &it->value;
        return S_OK;
    }

    template <class T> HRESULT ByName(BSTR name, T* out) {
        return ReadValue(out, [&](const Value** v) { return Member(name, v); });
    }
    template <class T> HRESULT ByIndex(LONG index, T* out) {
        return ReadValue(out, [&](const Value** v) { return Item(index, v); });
    }
    // The order matters: the out pointer is checked and cleared before the look-up, so a string
    // result is null even when the member or index does not exist.
    template <class T, class Locate> HRESULT ReadValue(T* out, Locate locate) const {
        if (!out) return E_POINTER;
        ClearOut(out);
        const Value* v = nullptr;
        HRESULT hr = locate(&v);
        return FAILED(hr) ? hr : GetValue(*v, out);
    }

    HRESULT MakeReader(const Value* at, IJSONReader** out) const {
        // The object starts with a reference count of one, which passes to the caller. Copying
        // doc_ adds an owner of the document.
        Reader* r = new (std::nothrow) Reader(doc_, at);
        *out = r;
        return r ? S_OK : E_OUTOFMEMORY;
    }

    // Creates the class that the type map gives for typeName and, when
    // asked, lets it read the item.
    HRESULT Create(const Value& item, BSTR typeName, VARIANT_BOOL deserialize, IUnknown** out) const {
        CLSID clsid = CLSID_NULL;
        // The class comes from the same map that XML type registration fills, so a type registered
        // under this namespace is creatable from JSON too.
        HRESULT hr = XmlLookupType(c_xml_ns_kelo, typeName, &clsid);
        if (FAILED(hr)) return hr;
        IUnknown* created = nullptr;
        hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&created));
        // Success without an object is turned into an error, because created is used from here on.
        if (SUCCEEDED(hr) && !created) hr = E_UNEXPECTED;
        if (FAILED(hr)) return hr;
        if (deserialize != VARIANT_FALSE) hr = Fill(item, created);
        if (FAILED(hr)) {
            // An object that could not read its item is not handed out half filled.
            created->Release();
            return hr;
        }
        *out = created;
        return S_OK;
    }

    // Gives the object a reader of its own, standing on the item. The item's kind decides the
    // interface: IJSONSerialize for an object, IJSONArraySerialize for an array, and a class
    // lacking the needed one fails with E_NOINTERFACE.
    HRESULT Fill(const Value& item, IUnknown* object) const {
        IJSONReader* reader = nullptr;
        HRESULT hr = MakeReader(&item, &reader);
        if (FAILED(hr)) return hr;
        if (item.IsObject())
            hr = Through<IJSONSerialize>(object, [&](IJSONSerialize* s) { return s->Deserialize(reader); });
        else
            hr = Through<IJSONArraySerialize>(object, [&](IJSONArraySerialize* s) { return s->DeserializeArray(reader); });
        // Drops our own reference; an object that kept one for later keeps the document alive with
        // it.
        reader->Release();
        return hr;
    }

    // Calls call with object's Itf; E_NOINTERFACE when it has none.
    template <class Itf, class Call> static HRESULT Through(IUnknown* object, Call call) {
        Itf* itf = nullptr;
        HRESULT hr = object->QueryInterface(KCOM_UUIDOF(Itf), reinterpret_cast<void**>(&itf));
        if (SUCCEEDED(hr) && !itf) hr = E_NOINTERFACE;
        if (FAILED(hr)) return hr;
        hr = call(itf);
        // Released after the call whatever it returned; object itself stays with the caller.
        itf->Release();
        return hr;
    }

    // Shared by the readers of one text; the last of them to go frees the document.
    std::shared_ptr<SharedDocument> doc_;
    // Points into doc_ and is not owned; it is an array or an object.
    const Value* at_;
};

}  // namespace

HRESULT JsonCreateWriter(IJSONWriter** writer) {
    if (!writer) return E_POINTER;
    *writer = new (std::nothrow) Writer();
    return *writer ? S_OK : E_OUTOFMEMORY;
}

HRESULT JsonCreateReaderUtf8(const char* text, ULONG bytes, IJSONReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    if (!text) return E_POINTER;
    try {
        // Allocations here and in the reader below may throw, which the handler turns into
        // E_OUTOFMEMORY.
        auto shared = std::make_shared<SharedDocument>();
        HRESULT hr = Parse(text, bytes, &shared->doc);
        if (FAILED(hr)) return hr;
        // Taken before shared is moved from. Moving the pointer does not move the document, so top
        // stays valid.
        const Value* top = &shared->doc;
        // A text such as 5 parses but offers nothing to index or look up, so it is refused
        // although the writer can produce it.
        if (!top->IsObject() && !top->IsArray()) return DISP_E_TYPEMISMATCH;
        *reader = new Reader(std::move(shared), top);
        return S_OK;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT JsonCreateReader(LPCOLESTR text, IJSONReader** reader) {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    if (!text) return E_POINTER;
    StringBuffer utf8;
    // The length runs to the first NUL, as the text is a plain string and not a BSTR. An unpaired
    // surrogate counts as malformed JSON.
    if (!Transcode<Utf16, Utf8>(text, wcslen16(text), &utf8)) return JSON_E_MALFORMED;
    // The buffer may go when this returns, because the parser copies the strings into the
    // document.
    return JsonCreateReaderUtf8(utf8.GetString(), ULONG(utf8.GetSize()), reader);
}
