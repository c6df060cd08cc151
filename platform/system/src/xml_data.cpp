// XmlData: IXMLSerializeData over one element of a document. A writer's view
// appends child elements; a reader's view reads the child elements it has.
#include <climits>
#include <new>

#include "platform/tessum.h"
#include "xml_internal.h"

namespace ksys::xml {

namespace {

// Answered only by this library's views, so that the document functions can
// tell their own writers from other implementations of the interface.
KCOM_DEFINE_GUID(IID_XmlDataSelf, "{20A26D3F-4216-423B-9D6C-D712B7B67096}");

// The XML Schema types a variant travels as.
struct SchemaKind {
    // One row ties a variant type to its XML Schema name. WriteVariant goes from vt to name,
    // ReadVariant from name to vt.
    VARTYPE vt;
    const char* name;
};
// A row added here also needs a case in the switches of WriteVariant and ReadVariant, because
// their default branch takes whatever is left to be a byte array and uses parray.
constexpr SchemaKind kSchemaKinds[] = {
    {VT_I1, "byte"},          {VT_I2, "short"},         {VT_I4, "int"},
    {VT_I8, "long"},          {VT_UI1, "unsignedByte"}, {VT_UI2, "unsignedShort"},
    {VT_UI4, "unsignedInt"},  {VT_UI8, "unsignedLong"}, {VT_R4, "float"},
    {VT_R8, "double"},        {VT_BOOL, "boolean"},     {VT_BSTR, "string"},
    {VT_DATE, "dateTime"},    {VT_ARRAY | VT_UI1, "base64Binary"},
};

// The name for a variant type, or null when the table has none, which WriteVariant answers with
// DISP_E_BADVARTYPE. By-reference variants end there too, since no row carries VT_BYREF.
const char* SchemaNameOf(VARTYPE vt) {
    // VT_INT and VT_UINT share the rows of VT_I4 and VT_UI4, so a VT_INT of 7 is written as "int"
    // and read back as a VT_I4 of 7.
    if (vt == VT_INT) vt = VT_I4;
    if (vt == VT_UINT) vt = VT_UI4;
    for (const SchemaKind& k : kSchemaKinds)
        if (k.vt == vt) return k.name;
    return nullptr;
}

// The reverse lookup, by exact name without a prefix. VT_EMPTY means that no row matches, and
// ReadVariant turns it into XML_E_UNKNOWNTYPE.
VARTYPE SchemaKindOf(const std::string& name) {
    for (const SchemaKind& k : kSchemaKinds)
        if (name == k.name) return k.vt;
    return VT_EMPTY;
}

// The base64 text of a one-dimensional array of bytes.
HRESULT EncodeArray(SAFEARRAY* bytes, std::string* text) {
    VARTYPE vt;
    // The element type is held against VT_UI1 only when the array can tell it; for an array that
    // records none, one dimension and one-byte elements are enough. An array of VT_I1 has the
    // right size but is refused for its type.
    if (SafeArrayGetDim(bytes) != 1 || SafeArrayGetElemsize(bytes) != 1 ||
        (SUCCEEDED(SafeArrayGetVartype(bytes, &vt)) && vt != VT_UI1))
        return E_INVALIDARG;
    void* data = nullptr;
    HRESULT hr = SafeArrayAccessData(bytes, &data);
    if (FAILED(hr)) return hr;
    try {
        *text = EncodeBase64(static_cast<const BYTE*>(data), bytes->rgsabound[0].cElements);
    } catch (...) {
        SafeArrayUnaccessData(bytes);  // the caller's array stays usable
        throw;
    }
    SafeArrayUnaccessData(bytes);
    return S_OK;
}

// Decodes into a vector first, so that text which is not base64 fails before an array exists. On
// success the caller owns *out; on failure *out is left as it was.
HRESULT DecodeArray(std::string_view text, SAFEARRAY** out) {
    std::vector<BYTE> bytes;
    HRESULT hr = DecodeBase64(text, &bytes);
    if (FAILED(hr)) return hr;
    SAFEARRAY* sa = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    if (!sa) return E_OUTOFMEMORY;
    // Empty text gives an array of zero elements, not a null one. The copy is skipped because
    // there is nothing to move.
    if (!bytes.empty()) {
        void* data = nullptr;
        hr = SafeArrayAccessData(sa, &data);
        if (FAILED(hr)) {
            SafeArrayDestroy(sa);
            return hr;
        }
        std::memcpy(data, bytes.data(), bytes.size());
        SafeArrayUnaccessData(sa);
    }
    *out = sa;
    return S_OK;
}

// Empty text is answered as a null BSTR with S_OK, so an element without a type yields null from
// get_TypeName, not an error.
HRESULT TextOut(const std::string& text, BSTR* out) {
    *out = nullptr;
    return text.empty() ? S_OK : NewBstr(text, out);
}

// The untyped type name callers pass when any recorded type will do
// (compared by local name, so that a prefixed form counts too).
std::u16string_view LocalName(std::u16string_view name) {
    // For "xsd:anyType" the colon is at 3 and the result starts at 4, "anyType"; without a colon
    // the whole name is returned. The result points into the argument and lives no longer than it.
    size_t colon = name.rfind(u':');
    return name.substr(colon == name.npos ? 0 : colon + 1);
}

bool IsAnyType(const char16_t* typeName) { return LocalName(typeName) == LocalName(c_xml_type_xsd_anyType); }

}  // namespace

// A COM method body: allocation failures (and anything an object we call
// throws) become result codes instead of crossing the interface.
#define KSYS_GUARDED(...)                   \
    try {                                   \
        __VA_ARGS__                         \
    } catch (const std::bad_alloc&) {       \
        return E_OUTOFMEMORY;               \
    } catch (...) {                         \
        return E_FAIL;                      \
    }

// A view is either a reader's, with doc_ set, or a writer's, with out_ set; the constructors set
// one and leave the other null. Methods of the wrong kind answer E_NOTIMPL by testing out_, so
// code past such a test may use the matching pointer unchecked.
class XmlData final : public IXMLSerializeData, public IXMLReadNotes {
public:
    // A reader's view.
    XmlData(XmlDocument* doc, NodeId element, int depth, int type)
        : doc_(doc), element_(element), depth_(depth), type_(type) {
        // The view keeps the document alive, and with it the nodes, the text and the interned
        // names that element_ and first_ refer to.
        doc_->AddRef();
    }
    // A writer's view.
    XmlData(XmlOutput* out, XmlOutput::Element* element) : out_(out), el_(element), depth_(element->depth) {
        out_->AddRef();
    }
    XmlOutput* output() const { return out_; }

    // ---- IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        // The two bases each contain an IUnknown, so IUnknown is always answered through
        // IXMLSerializeData: COM compares objects by that pointer. IID_XmlDataSelf gives the same
        // pointer, which ViewOf relies on when it casts back.
        if (riid == IID_IUnknown || riid == IID_IXMLSerializeData || riid == IID_XmlDataSelf) {
            *ppv = static_cast<IXMLSerializeData*>(this);
            AddRef();
            return S_OK;
        }
        // Only a reader's view has notes to take; a writer's view falls through to E_NOINTERFACE.
        if (riid == IID_IXMLReadNotes && doc_) {
            *ppv = static_cast<IXMLReadNotes*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because the object may be gone by the return.
        // Acquire-release ordering makes what other threads did before their last Release visible
        // to the thread that deletes.
        ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    // ---- type
    HRESULT STDMETHODCALLTYPE put_TypeName(BSTR name) override {
        if (!out_) return E_NOTIMPL;
        // The flag tells PutType which half of the type it is given: false for the name here, true
        // for the namespace in put_TypeNamespace.
        KSYS_GUARDED(return out_->PutType(*el_, name, false);)
    }
    HRESULT STDMETHODCALLTYPE put_TypeNamespace(BSTR ns) override {
        if (!out_) return E_NOTIMPL;
        KSYS_GUARDED(return out_->PutType(*el_, ns, true);)
    }
    HRESULT STDMETHODCALLTYPE get_TypeName(BSTR* name) override {
        if (!name) return E_POINTER;
        // A writer's view asks the output. A reader's view reports the type it was created with,
        // which ReadObject may have taken from the caller when the element recorded none; a
        // negative type_ gives a null name.
        KSYS_GUARDED(return out_ ? out_->TypeName(*el_, name) : TextOut(type_ < 0 ? std::string() : doc_->type(type_).name, name);)
    }
    HRESULT STDMETHODCALLTYPE get_TypeNamespace(BSTR* ns) override {
        if (!ns) return E_POINTER;
        KSYS_GUARDED(return out_ ? out_->TypeNamespace(*el_, ns) : TextOut(type_ < 0 ? std::string() : doc_->type(type_).ns, ns);)
    }
    HRESULT STDMETHODCALLTYPE get_DocumentNamespace(BSTR* ns) override {
        if (!ns) return E_POINTER;
        // For a reader this is the namespace of the type recorded on the root element, as set by
        // Parse, and null when the root has none. It is the same for every view of the document.
        KSYS_GUARDED(return out_ ? out_->DocumentNamespace(ns) : TextOut(doc_->documentNamespace(), ns);)
    }

    // ---- writing: every add that fails is recorded with the writer, so
    // that a caller who must not lose data silently can learn of it.
    HRESULT STDMETHODCALLTYPE AddString(BSTR name, BSTR value) override {
        return Adding(name, [&] {
            if (!value) return out_->AddNil(*el_, name);  // keeps a null text apart from an empty one
            // The length comes from the BSTR's own prefix, so characters after an embedded null
            // are passed on too.
            return out_->AddValue(*el_, name, value, SysStringLen(value));
        });
    }
    HRESULT STDMETHODCALLTYPE AddInteger(BSTR name, LONG value) override {
        return Adding(name, [&] { return AddAscii(name, FormatSigned(value)); });
    }
    HRESULT STDMETHODCALLTYPE AddShort(BSTR name, SHORT value) override {
        return Adding(name, [&] { return AddAscii(name, FormatSigned(value)); });
    }
    HRESULT STDMETHODCALLTYPE AddDouble(BSTR name, DOUBLE value) override {
        return Adding(name, [&] { return AddAscii(name, FormatDouble(value)); });
    }
    HRESULT STDMETHODCALLTYPE AddFloat(BSTR name, FLOAT value) override {
        return Adding(name, [&] { return AddAscii(name, FormatFloat(value)); });
    }
    HRESULT STDMETHODCALLTYPE AddBoolean(BSTR name, VARIANT_BOOL value) override {
        // Whatever is not VARIANT_FALSE counts as true, so a caller passing 1 in place of
        // VARIANT_TRUE (-1) still writes true.
        return Adding(name, [&] { return AddAscii(name, FormatBoolean(value != VARIANT_FALSE)); });
    }
    HRESULT STDMETHODCALLTYPE AddDate(BSTR name, DATE value) override {
        return Adding(name, [&] {
            std::string text;
            HRESULT hr = FormatDate(value, &text);
            if (FAILED(hr)) return hr;
            return AddAscii(name, text);
        });
    }
    HRESULT STDMETHODCALLTYPE AddBinary(BSTR name, SAFEARRAY* bytes) override {
        return Adding(name, [&] {
            // A null array becomes a nil element, while an array of no bytes goes through the
            // encoder as a value.
            if (!bytes) return out_->AddNil(*el_, name);
            std::string text;
            HRESULT hr = EncodeArray(bytes, &text);
            if (FAILED(hr)) return hr;
            return AddAscii(name, text);
        });
    }
    HRESULT STDMETHODCALLTYPE AddObject(BSTR name, IUnknown* object) override {
        return Adding(name, [&] { return WriteObject(name, object); });
    }
    HRESULT STDMETHODCALLTYPE AddVariant(BSTR name, VARIANT value) override {
        // The variant stays the caller's: WriteVariant only reads it and clears nothing.
        return Adding(name, [&] { return WriteVariant(name, value); });
    }

    // ---- reading
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        *count = 0;
        if (out_) return E_NOTIMPL;
        *count = LONG(doc_->node(element_).childCount);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Name(LONG index, BSTR* name) override {
        if (!name) return E_POINTER;
        *name = nullptr;
        // Asking for a name does not mark the child read, so a caller can list the names and
        // FindUnread still reports the elements it never fetched.
        KSYS_GUARDED(
            NodeId child;
            HRESULT hr = Child(index, &child, false);
            if (FAILED(hr)) return hr;
            return NewBstr(reinterpret_cast<const char*>(doc_->node(child).name), name);)
    }
    HRESULT STDMETHODCALLTYPE Find(BSTR name, LONG* index) override {
        if (!index) return E_POINTER;
        *index = -1;
        if (out_) return E_NOTIMPL;
        // The index is that of the first child with the name; S_FALSE with -1 means there is none.
        // An ASCII name of up to 64 units is narrowed on the stack, without an allocation. Like
        // get_Name, this does not mark the child read.
        KSYS_GUARDED(
            if (!name) return S_FALSE;
            // Names are interned in the document's dictionary: a name it
            // lacks is no element's, and the others compare as pointers.
            char small[64];
            std::string large;
            std::string_view utf8;
            size_t units = wcslen16(name);
            bool ascii = units <= sizeof small;
            for (size_t i = 0; ascii && i < units; ++i) ascii = name[i] < 0x80;
            if (ascii) {
                for (size_t i = 0; i < units; ++i) small[i] = char(name[i]);
                utf8 = std::string_view(small, units);
            } else {
                // A name that cannot be turned into UTF-8 cannot be an element's name either, so
                // it is reported as not found.
                if (FAILED(ToUtf8(name, units, false, &large))) return S_FALSE;
                utf8 = large;
            }
            const xmlChar* interned = doc_->FindName(utf8);
            if (!interned) return S_FALSE;
            LONG found = FirstWithName(interned);
            if (found < 0) return S_FALSE;
            *index = found;
            return S_OK;)
    }
    HRESULT STDMETHODCALLTYPE GetString(LONG index, BSTR* value) override {
        if (!value) return E_POINTER;
        *value = nullptr;
        // A nil element returns S_OK and leaves the null set above, which mirrors AddString
        // writing a null text as nil.
        KSYS_GUARDED(
            std::string_view text;
            bool nil;
            HRESULT hr = Text(index, &text, &nil);
            if (FAILED(hr) || nil) return hr;
            return NewBstr(text, value);)
    }
    HRESULT STDMETHODCALLTYPE GetInteger(LONG index, LONG* value) override {
        // INT32_MIN to INT32_MAX is the full range of LONG, so the narrowing in ReadSigned loses
        // nothing.
        return ReadSigned(index, INT32_MIN, INT32_MAX, value);
    }
    HRESULT STDMETHODCALLTYPE GetShort(LONG index, SHORT* value) override {
        return ReadSigned(index, INT16_MIN, INT16_MAX, value);
    }
    HRESULT STDMETHODCALLTYPE GetDouble(LONG index, DOUBLE* value) override { return ReadValue(index, value, ParseDouble); }
    HRESULT STDMETHODCALLTYPE GetFloat(LONG index, FLOAT* value) override { return ReadValue(index, value, ParseFloat); }
    HRESULT STDMETHODCALLTYPE GetBoolean(LONG index, VARIANT_BOOL* value) override {
        bool b = false;
        // The null check has to come first here: ReadValue is handed the address of the local b
        // and could not notice a null value.
        HRESULT hr = value ? ReadValue(index, &b, ParseBoolean) : E_POINTER;
        if (SUCCEEDED(hr)) *value = b ? VARIANT_TRUE : VARIANT_FALSE;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE GetDate(LONG index, DATE* value) override { return ReadValue(index, value, ParseDate); }
    HRESULT STDMETHODCALLTYPE GetBinary(LONG index, SAFEARRAY** bytes) override {
        if (!bytes) return E_POINTER;
        *bytes = nullptr;
        // A nil element gives S_OK and a null array, the counterpart of AddBinary. DecodeArray
        // sets the result only once the bytes are complete.
        KSYS_GUARDED(
            std::string_view text;
            bool nil;
            HRESULT hr = Text(index, &text, &nil);
            if (FAILED(hr) || nil) return hr;
            return DecodeArray(text, bytes);)
    }
    HRESULT STDMETHODCALLTYPE GetObject(LONG index, BSTR ns, BSTR typeName, IUnknown** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        // Child marks the element read before the object is created, so a failed read still counts
        // as an attempt. Only ReadObject's success sets readAsObject, which lets UnreadUnder look
        // inside.
        KSYS_GUARDED(
            NodeId child;
            HRESULT hr = Child(index, &child);
            if (FAILED(hr)) return hr;
            return ReadObject(doc_, child, depth_ + 1, ns, typeName, object);)
    }
    HRESULT STDMETHODCALLTYPE GetVariant(LONG index, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Set up before anything can fail, so that the caller can clear the variant whatever the
        // result.
        VariantInit(value);
        KSYS_GUARDED(return ReadVariant(index, value);)
    }

    // ---- IXMLReadNotes
    HRESULT STDMETHODCALLTYPE ObjectNotTaken(LONG index) override {
        NodeId child;
        HRESULT hr = Child(index, &child, false);
        // UnreadUnder tests notTaken before read, so the element is reported as
        // XML_UNREAD_NOT_TAKEN even though GetObject has already marked it read.
        if (SUCCEEDED(hr)) doc_->node(child).notTaken = true;
        return hr;
    }
    XmlDocument* document() const { return doc_; }

private:
    // Private, so that a view ends only through Release and cannot live on the stack. One of the
    // two pointers is set, and its reference from the constructor is given back here.
    ~XmlData() {
        if (doc_) doc_->Release();
        if (out_) out_->Release();
    }

    // ---- writing
    template <class F> HRESULT Adding(BSTR name, F&& add) {
        if (!out_) return E_NOTIMPL;
        HRESULT hr;
        try {
            hr = add();
        } catch (const std::bad_alloc&) {
            hr = E_OUTOFMEMORY;
        } catch (...) {
            hr = E_FAIL;
        }
        if (FAILED(hr)) {
            // Recording may itself run out of memory. That exception is swallowed so that the
            // caller still gets the code of the add that failed.
            try {
                out_->Refused(*el_, name, hr);
            } catch (...) {
            }
        }
        return hr;
    }

    // A value whose text is ASCII (numbers, words, base64), XML Schema
    // typed when schemaType is given.
    HRESULT AddAscii(BSTR name, std::string_view text, const char* schemaType = nullptr) {
        char16_t small[64];
        std::u16string large;
        char16_t* wide = small;
        // Text of up to 64 characters, enough for a formatted number, is widened on the stack;
        // longer text such as base64 goes to the heap. No terminator is written, because AddValue
        // takes the length.
        if (text.size() > std::size(small)) {
            large.resize(text.size());
            wide = large.data();
        }
        for (size_t i = 0; i < text.size(); ++i) wide[i] = char16_t(static_cast<unsigned char>(text[i]));
        return out_->AddValue(*el_, name, wide, text.size(), schemaType);
    }

    HRESULT WriteObject(BSTR name, IUnknown* object) {
        if (!object) return out_->AddNil(*el_, name);
        Held<IXMLSerialize> serialize;
        // Asked before BeginObject, so that an object without IXMLSerialize fails with no element
        // begun.
        if (FAILED(object->QueryInterface(IID_IXMLSerialize, serialize.out())) || !serialize.p)
            return XML_E_NOTSERIALIZABLE;
        XmlOutput::Element* child = nullptr;
        HRESULT hr = out_->BeginObject(*el_, name, &child);
        if (FAILED(hr)) return hr;
        try {
            Held<XmlData> view;
            view.p = new XmlData(out_, child);
            hr = serialize.p->Serialize(view.p);
        } catch (...) {
            // Each successful BeginObject is matched by one EndObject, on this path too; the
            // rethrown exception becomes a result code in Adding.
            out_->EndObject(*child, false);
            throw;
        }
        // An object that could not write itself leaves no half element.
        out_->EndObject(*child, SUCCEEDED(hr));
        return hr;
    }

    HRESULT WriteVariant(BSTR name, const VARIANT& v) {
        switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return out_->AddNil(*el_, name);
        case VT_UNKNOWN:
            return WriteObject(name, v.punkVal);
        case VT_DISPATCH:
            return WriteObject(name, v.pdispVal);
        case VT_ARRAY | VT_UI1:
            // Caught here because EncodeArray below needs a real array. Null interface pointers
            // need no such test, as WriteObject writes them as nil.
            if (!v.parray) return out_->AddNil(*el_, name);
            break;
        default:
            break;
        }
        // Checked before the value is touched: past this point v.vt is VT_INT, VT_UINT or a type
        // in the table, which is what lets the switch below end in a default for byte arrays.
        const char* kind = SchemaNameOf(v.vt);
        if (!kind) return DISP_E_BADVARTYPE;
        if (v.vt == VT_BSTR) {  // a null BSTR travels as the empty text
            return out_->AddValue(*el_, name, v.bstrVal ? v.bstrVal : u"", v.bstrVal ? SysStringLen(v.bstrVal) : 0,
                                  kind);
        }
        std::string text;
        HRESULT hr = S_OK;
        switch (v.vt) {
        // The cast fixes the sign where plain char may be unsigned: the byte 0xFF is written as
        // -1, not 255.
        case VT_I1: text = FormatSigned(static_cast<int8_t>(v.cVal)); break;
        case VT_I2: text = FormatSigned(v.iVal); break;
        case VT_I4: text = FormatSigned(v.lVal); break;
        case VT_INT: text = FormatSigned(v.intVal); break;
        case VT_I8: text = FormatSigned(v.llVal); break;
        case VT_UI1: text = FormatUnsigned(v.bVal); break;
        case VT_UI2: text = FormatUnsigned(v.uiVal); break;
        case VT_UI4: text = FormatUnsigned(v.ulVal); break;
        case VT_UINT: text = FormatUnsigned(v.uintVal); break;
        case VT_UI8: text = FormatUnsigned(v.ullVal); break;
        case VT_R4: text = FormatFloat(v.fltVal); break;
        case VT_R8: text = FormatDouble(v.dblVal); break;
        case VT_BOOL: text = FormatBoolean(v.boolVal != VARIANT_FALSE); break;
        case VT_DATE: hr = FormatDate(v.date, &text); break;
        default: hr = EncodeArray(v.parray, &text); break;  // VT_ARRAY | VT_UI1
        }
        if (FAILED(hr)) return hr;
        return AddAscii(name, text, kind);
    }

    // ---- reading
    // The children in order, listed on first need.
    const std::vector<NodeId>& Children() {
        // The flag is set last, after the list is complete. The list is never refreshed, which
        // holds because a document's elements do not change once it is parsed.
        if (!indexed_) {
            const XmlNode& n = doc_->node(element_);
            children_.reserve(n.childCount);
            for (NodeId c = n.firstChild; c != kNoNode; c = doc_->node(c).next) children_.push_back(c);
            indexed_ = true;
        }
        return children_;
    }

    // The index of the first child with a name. A few children are looked
    // through; for many, a map from names to first indexes is built on the
    // first look, so that finding every element of a view costs time in
    // proportion to them.
    LONG FirstWithName(const xmlChar* name) {
        // Names are compared by address. That works because both sides come from the document's
        // dictionary: the parser's names and the one FindName returned.
        const XmlNode& n = doc_->node(element_);
        if (n.childCount <= kScanChildren) {
            LONG i = 0;
            for (NodeId c = n.firstChild; c != kNoNode; c = doc_->node(c).next, ++i)
                if (doc_->node(c).name == name) return i;
            return -1;
        }
        if (!mapped_) {
            const auto& children = Children();
            first_.reserve(children.size());
            // emplace keeps the entry already there, so for children a, b, a the name a maps to 0
            // and the later 2 is dropped, the same answer as the scan above.
            for (size_t i = 0; i < children.size(); ++i) first_.emplace(doc_->node(children[i]).name, LONG(i));
            mapped_ = true;
        }
        auto it = first_.find(name);
        return it == first_.end() ? -1 : it->second;
    }

    // The child at index; reading (a Get*, not get_Name) marks it read.
    HRESULT Child(LONG index, NodeId* child, bool reading = true) {
        if (out_) return E_NOTIMPL;
        // The sign is tested first, since -1 converted to uint32_t would be a very large index.
        // For three children, 0 to 2 pass and 3 gives E_INVALIDARG.
        if (index < 0 || uint32_t(index) >= doc_->node(element_).childCount) return E_INVALIDARG;
        *child = Children()[size_t(index)];
        if (reading) doc_->node(*child).read = true;
        return S_OK;
    }

    // Marks the child read and hands out its text as a view that owns no characters, so it must be
    // used or copied while the document is held. On failure neither output is set, so callers test
    // hr before nil.
    HRESULT Text(LONG index, std::string_view* text, bool* nil) {
        NodeId child;
        HRESULT hr = Child(index, &child);
        if (FAILED(hr)) return hr;
        *nil = doc_->node(child).nil;
        *text = doc_->Text(child);
        return S_OK;
    }

    // A simple value; a nil element holds none.
    template <class T, class Parse> HRESULT ReadValue(LONG index, T* value, Parse parse) {
        // The value is parsed into a local and stored only on success, so a failed read leaves the
        // caller's variable unchanged. A nil element is XML_E_BADVALUE, as a plain number or date
        // has no way to say null.
        if (!value) return E_POINTER;
        KSYS_GUARDED(
            std::string_view text;
            bool nil;
            HRESULT hr = Text(index, &text, &nil);
            if (FAILED(hr)) return hr;
            if (nil) return XML_E_BADVALUE;
            T v;
            hr = parse(text, &v);
            if (SUCCEEDED(hr)) *value = v;
            return hr;)
    }

    template <class T> HRESULT ReadSigned(LONG index, int64_t min, int64_t max, T* value) {
        if (!value) return E_POINTER;
        int64_t v = 0;
        HRESULT hr = ReadValue(index, &v, [min, max](std::string_view text, int64_t* out) {
            return ParseSigned(text, min, max, out);
        });
        // The cast is exact as long as ParseSigned keeps to the bounds given; for GetShort those
        // are -32768 to 32767.
        if (SUCCEEDED(hr)) *value = T(v);
        return hr;
    }

    HRESULT ReadVariant(LONG index, VARIANT* out) {
        NodeId child;
        HRESULT hr = Child(index, &child);
        if (FAILED(hr)) return hr;
        if (doc_->node(child).nil) return S_OK;  // VT_EMPTY
        int type = -1;
        hr = doc_->RecordedType(child, &type);
        if (FAILED(hr)) return hr;
        // A recorded type outside the XML Schema namespace names an object, and one inside it a
        // simple value. No fallback type is passed, because ReadObject will find the recorded one.
        if (hr == S_OK && doc_->type(type).ns != XsdNamespace()) {
            IUnknown* object = nullptr;
            hr = ReadObject(doc_, child, depth_ + 1, nullptr, nullptr, &object);
            if (FAILED(hr)) return hr;
            out->vt = VT_UNKNOWN;
            out->punkVal = object;
            return S_OK;
        }
        // A recorded "short" gives VT_I2, so the text "-5" becomes iVal -5. A schema name missing
        // from the table gives VT_EMPTY and is refused on the next line, not read as text.
        VARTYPE vt = hr == S_OK ? SchemaKindOf(doc_->type(type).name) : VARTYPE(VT_BSTR);  // untyped: the text
        if (vt == VT_EMPTY) return XML_E_UNKNOWNTYPE;
        std::string_view text;
        bool nil;
        hr = Text(index, &text, &nil);
        if (FAILED(hr)) return hr;
        // Filled on the side and copied to the result only when the parse has succeeded, so on
        // failure the caller keeps the VT_EMPTY that GetVariant set.
        VARIANT v;
        VariantInit(&v);
        int64_t i = 0;
        uint64_t u = 0;
        bool b = false;
        switch (vt) {
        case VT_I1: hr = ParseSigned(text, INT8_MIN, INT8_MAX, &i); v.cVal = CHAR(i); break;
        case VT_I2: hr = ParseSigned(text, INT16_MIN, INT16_MAX, &i); v.iVal = SHORT(i); break;
        case VT_I4: hr = ParseSigned(text, INT32_MIN, INT32_MAX, &i); v.lVal = LONG(i); break;
        case VT_I8: hr = ParseSigned(text, INT64_MIN, INT64_MAX, &i); v.llVal = i; break;
        case VT_UI1: hr = ParseUnsigned(text, UINT8_MAX, &u); v.bVal = BYTE(u); break;
        case VT_UI2: hr = ParseUnsigned(text, UINT16_MAX, &u); v.uiVal = USHORT(u); break;
        case VT_UI4: hr = ParseUnsigned(text, UINT32_MAX, &u); v.ulVal = ULONG(u); break;
        case VT_UI8: hr = ParseUnsigned(text, UINT64_MAX, &u); v.ullVal = u; break;
        case VT_R4: hr = ParseFloat(text, &v.fltVal); break;
        case VT_R8: hr = ParseDouble(text, &v.dblVal); break;
        case VT_BOOL: hr = ParseBoolean(text, &b); v.boolVal = b ? VARIANT_TRUE : VARIANT_FALSE; break;
        case VT_DATE: hr = ParseDate(text, &v.date); break;
        case VT_BSTR: hr = NewBstr(text, &v.bstrVal); break;
        default: hr = DecodeArray(text, &v.parray); break;  // VT_ARRAY | VT_UI1
        }
        if (FAILED(hr)) return hr;
        // The tag is set once its member holds a value. The copy then moves ownership of a BSTR or
        // array to the caller, so v must not be cleared here.
        v.vt = vt;
        *out = v;
        return S_OK;
    }

    // Up to 16 children are scanned on each Find; from 17 on the map is used.
    static constexpr uint32_t kScanChildren = 16;

    // Starts at one, the creator's own reference, so a new view is handed on without a further
    // AddRef.
    std::atomic<ULONG> refs_{1};
    XmlDocument* doc_ = nullptr;  // a reader's
    NodeId element_ = kNoNode;
    XmlOutput* out_ = nullptr;  // a writer's
    XmlOutput::Element* el_ = nullptr;
    int depth_;
    int type_ = -1;  // reader: the type the element was read as (an index of the document's)
    bool indexed_ = false;
    std::vector<NodeId> children_;
    bool mapped_ = false;
    // Keyed by the address of the interned name, not by its characters; look up only pointers that
    // came from the same document.
    std::unordered_map<const xmlChar*, LONG> first_;
};

// The caller receives the view's first reference. Running out of memory leaves here as an
// exception, not as a result code.
HRESULT NewView(XmlDocument* doc, NodeId element, int depth, int type, IXMLSerializeData** out) {
    *out = new XmlData(doc, element, depth, type);
    return S_OK;
}

HRESULT NewView(XmlOutput* out, XmlOutput::Element* element, IXMLSerializeData** view) {
    *view = new XmlData(out, element);
    return S_OK;
}

// Returns null for null or for another implementation of the interface, which does not know the
// private IID.
XmlData* ViewOf(IXMLSerializeData* data) {
    void* self = nullptr;
    if (!data || FAILED(data->QueryInterface(IID_XmlDataSelf, &self)) || !self) return nullptr;
    // The void pointer was stored as an IXMLSerializeData, so it is cast back to that before going
    // down to the class; a direct cast would skip the adjustment between base and object.
    XmlData* view = static_cast<XmlData*>(static_cast<IXMLSerializeData*>(self));
    view->Release();  // the caller holds the view
    return view;
}

// Null for a reader's view, just as DocumentOf gives null for a writer's, so the result also tells
// which kind the view is.
XmlOutput* OutputOf(XmlData* view) { return view->output(); }
XmlDocument* DocumentOf(XmlData* view) { return view->document(); }

// Finds the element's type, creates the class registered for it and lets the object fill itself
// from a view of the element. The type in the document wins over the caller's. A nil element gives
// S_OK with a null object, so callers must test both.
HRESULT ReadObject(XmlDocument* doc, NodeId element, int depth, const char16_t* fallbackNs,
                   const char16_t* fallbackType, IUnknown** out) {
    *out = nullptr;
    if (doc->node(element).nil) return S_OK;
    int type = -1;
    HRESULT hr = doc->RecordedType(element, &type);
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) {  // nothing recorded: the caller's type, unless it is "any"
        if (!fallbackType || !*fallbackType || IsAnyType(fallbackType)) return XML_E_UNKNOWNTYPE;
        std::string name, ns;
        if (FAILED(ToUtf8(fallbackType, wcslen16(fallbackType), false, &name)) ||
            FAILED(ToUtf8(fallbackNs ? fallbackNs : u"", wcslen16(fallbackNs), false, &ns)))
            return XML_E_UNKNOWNTYPE;
        // Interning gives the caller's type an index like a recorded one, so ClassOf and the view
        // treat both alike.
        type = doc->InternType(name, ns);
    }
    CLSID clsid;
    // ClassOf remembers its answer per type, failures included, so a list of 1000 elements of one
    // type costs one lookup.
    hr = doc->ClassOf(type, &clsid);
    if (FAILED(hr)) return hr;
    Held<IUnknown> object;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, object.out());
    if (FAILED(hr)) return hr;
    if (!object.p) return E_UNEXPECTED;
    Held<IXMLSerialize> serialize;
    if (FAILED(object.p->QueryInterface(IID_IXMLSerialize, serialize.out())) || !serialize.p)
        return XML_E_NOTSERIALIZABLE;
    Held<XmlData> view;
    view.p = new XmlData(doc, element, depth, type);
    hr = serialize.p->Deserialize(view.p);
    // On failure the half-filled object is not handed out, and the element is not marked as read
    // as an object, so UnreadUnder does not report its contents.
    if (FAILED(hr)) return hr;
    doc->node(element).read = doc->node(element).readAsObject = true;
    *out = object.p;
    // The reference passes to the caller; clearing the holder keeps it from being released on
    // return.
    object.p = nullptr;
    return S_OK;
}

}  // namespace ksys::xml
