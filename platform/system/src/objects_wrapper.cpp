// The XML object wrapper (see platform/objects.h): carries an object that
// has no XML form of its own as its class identifier and the base64 text of
// what it saves to a stream.
#include "platform/objects.h"
#include "value_object.h"

namespace ksys {
namespace {

// Writing and reading share these two names, so changing either one makes documents already
// written unreadable.
constexpr const WCHAR* kClsidElement = u"CLSID";
constexpr const WCHAR* kBytesElement = u"Bytes";

struct WrapperState {
    ComPtr<IUnknown> object;
};

// A memory stream for the document version of an XML document.
HRESULT StreamFor(IXMLSerializeData* data, ComPtr<IObjectStream>& stream) {
    HRESULT hr = CreateMemoryStream(nullptr, &stream, TRUE);
    // Success without a stream is turned into an error, so callers may use the stream whenever the
    // result is a success.
    if (SUCCEEDED(hr) && !stream) hr = E_OUTOFMEMORY;
    if (FAILED(hr)) return hr;
    // Saving and loading both take the version from the namespace of the document, so an object
    // that heeds it reads its bytes under the same version it wrote them with. A stream without
    // IDocumentVersion is used as it is.
    ComPtr<IDocumentVersion> version = stream.As<IDocumentVersion>();
    keloOndrelVersion v = XmlNamespaceUtil::MapNamespaceToVersion(XmlNamespaceUtil::GetDocumentNamespace(data));
    return version ? version->put_DocumentVersion(v) : S_OK;
}

HRESULT WriteWrapped(IXMLSerializeData* data, IUnknown* object) {
    // The object can be wrapped only if it can save itself to a stream; any other is reported as
    // not serializable before anything is written.
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(object);
    if (!persist) return XML_E_NOTSERIALIZABLE;
    CLSID clsid;
    HRESULT hr = persist->GetClassID(&clsid);
    if (FAILED(hr)) return hr;
    ComPtr<IObjectStream> stream;
    hr = StreamFor(data, stream);
    // FALSE leaves the object's changed mark as it was, because writing it into a document is not
    // the same as saving it to its own storage.
    if (SUCCEEDED(hr)) hr = persist->Save(stream.get(), FALSE);
    const BYTE* bytes = nullptr;
    ULONG size = 0;
    // The bytes belong to the stream, so it has to stay alive until they are copied into the
    // array.
    if (SUCCEEDED(hr)) hr = stream->GetBuffer(&bytes, &size);
    if (FAILED(hr)) return hr;

    BString name(kClsidElement), text(Guid(clsid).ToString()), bytesName(kBytesElement);
    // All three strings are tested before the first one is added, so running out of memory here
    // leaves no class identifier without its bytes.
    if (!name || !text || !bytesName) return E_OUTOFMEMORY;
    hr = data->AddString(name, text);
    if (FAILED(hr)) return hr;
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, size);
    if (!array) return E_OUTOFMEMORY;
    void* at = nullptr;
    hr = SafeArrayAccessData(array, &at);
    if (SUCCEEDED(hr)) {
        // An object may save nothing; the array then has no elements and there is nothing to copy.
        if (size) std::memcpy(at, bytes, size);
        SafeArrayUnaccessData(array);
        hr = data->AddBinary(bytesName, array);
    }
    // The array stays owned by this function and is destroyed whether or not AddBinary succeeded.
    SafeArrayDestroy(array);
    return hr;
}

// The object of a class loaded from bytes.
HRESULT ReadWrapped(IXMLSerializeData* data, const CLSID& clsid, SAFEARRAY* array, ComPtr<IUnknown>& object) {
    // One dimension is required because the count of the first bound is taken below as the whole
    // length.
    if (!array || SafeArrayGetDim(array) != 1) return XML_E_BADVALUE;
    ComPtr<IObjectStream> stream;
    HRESULT hr = StreamFor(data, stream);
    void* at = nullptr;
    if (SUCCEEDED(hr)) hr = SafeArrayAccessData(array, &at);
    if (FAILED(hr)) return hr;
    hr = TsStreamWrite(stream.get(), at, array->rgsabound[0].cElements);
    // Must follow every successful access, even when the write failed, because the array stays
    // locked until then and a locked array cannot be destroyed.
    SafeArrayUnaccessData(array);
    LARGE_INTEGER zero{};
    // The write leaves the position at the end, where Load would find nothing to read.
    if (SUCCEEDED(hr)) hr = stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    ComPtr<IPersistStream> made;
    if (SUCCEEDED(hr)) hr = TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IPersistStream, made.out());
    if (SUCCEEDED(hr) && !made) hr = E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = made->Load(stream.get());
    // Assigned only once Load has succeeded, so a half-loaded object never reaches the wrapper.
    if (SUCCEEDED(hr)) object = made.As<IUnknown>();
    return hr;
}

class XMLObjectWrapper final : public ValueObject<XMLObjectWrapper, WrapperState, IXMLObjectWrapper, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_XMLObjectWrapper;
    static constexpr const WCHAR* kTypeName = u"XMLObjectWrapper";

    // In a stream the object is stored through the stream's own object support; the class
    // identifier and bytes are used only for XML.
    static void Persist(StreamIO& io, State& s) { io.Object(s.object); }
    static void Xml(XmlIO& io, State& s) {
        IXMLSerializeData* data = io.data();
        if (io.writing()) {
            // Without an object neither element is written, which reading takes as nothing
            // wrapped. A success code passed to Fail records no error.
            if (s.object) io.Fail(WriteWrapped(data, s.object.get()));
            return;
        }
        String text;
        bool named = io.Text(kClsidElement, text);
        BString bytesName(kBytesElement);
        if (!bytesName) return io.Fail(E_OUTOFMEMORY);
        LONG index = -1;
        // Any answer but S_OK counts as not found, and the index is reset in case the call changed
        // it.
        if (io.ok() && data->Find(bytesName, &index) != S_OK) index = -1;
        if (!io.ok() || (!named && index < 0)) return;  // nothing wrapped
        CLSID clsid;
        // The two elements are useful only together, so one without the other, or an identifier
        // that does not parse, makes the document invalid.
        if (!named || index < 0 || !Guid::FromString(text, &clsid)) return io.Fail(XML_E_BADVALUE);
        SAFEARRAY* array = nullptr;
        io.Fail(data->GetBinary(index, &array));
        // Runs only if the bytes were fetched. The array is destroyed afterwards on both paths,
        // which is why a failure here does not return at once.
        if (io.ok()) io.Fail(ReadWrapped(data, clsid, array, s.object));
        if (array) SafeArrayDestroy(array);
    }

    HRESULT STDMETHODCALLTYPE get_Object(IUnknown** object) override { return state_.object.CopyTo(object); }
    HRESULT STDMETHODCALLTYPE putref_Object(IUnknown* object) override {
        state_.object.Reset(object);
        return S_OK;
    }
};

const Classes<XMLObjectWrapper> registered;

}  // namespace
}  // namespace ksys
