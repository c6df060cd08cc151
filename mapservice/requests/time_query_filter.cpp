/*
 * Joins a time condition to an ordinary query filter that lives in an aggregated inner object. The
 * constructor makes that object or keeps the code of the failure, and the stream and XML methods
 * reach it through Inner, which returns that code when there is no inner object. PersistRows fixes
 * one row order for loading and saving. Assign hands state over through the stream interface and
 * IsEqual compares saved bytes, so a field left out of PersistRows escapes the comparison. Clone
 * makes a new object and calls its Assign.
 */
#include "mapservice/requests/time_query_filter.h"

#include <cstring>

#include "framework/clone.h"
#include "framework/converters.h"
#include "platform/data.h"

namespace grivex {

namespace {

constexpr WCHAR kTimeValue[] = u"TimeValue";
constexpr WCHAR kOutputTimeReference[] = u"OutputTimeReference";
constexpr WCHAR kTimeRelation[] = u"TimeRelation";
constexpr WCHAR kTypeTimeValue[] = u"TimeValue";
constexpr WCHAR kTypeTimeReference[] = u"TimeReference";

constexpr DWORD kCreateContext = 23;

// What object saves (its IPersistStream::Save, clear-dirty false) into an
// object stream laid over a new memory blob stream: the blob holds the
// bytes.
HRESULT SaveToBlob(IPersistStream* object, ComPtr<IMemoryBlobStream>& blob) {
    ComPtr<ILayeredStream> stream;
    HRESULT hr = TsCreateInstance(CLSID_ObjectStream, nullptr, kCreateContext, IID_ILayeredStream, stream.out());
    if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_MemoryBlobStream, nullptr, kCreateContext, IID_IMemoryBlobStream,
                                             blob.out());
    if (SUCCEEDED(hr) && (!stream || !blob)) hr = E_UNEXPECTED;
    // The object stream writes into the blob only once the blob stream is set under it, so this
    // comes before Save.
    if (SUCCEEDED(hr)) hr = stream->putref_Stream(blob.get());
    if (SUCCEEDED(hr)) hr = object->Save(stream.get(), FALSE);
    return hr;
}

}  // namespace

// COM lets an aggregating object ask only for IID_IUnknown at creation. What comes back is the
// inner object's own unknown, whose references do not count on this object, so holding it makes no
// cycle.
TimeQueryFilter::TimeQueryFilter(IUnknown* outer) : ComClass(outer) {
    // The inner filter's interfaces answer as this object's: it is made
    // with the controlling unknown as its outer object. Without it the
    // filter still answers its own interfaces; what needs the inner filter
    // answers the creation's code.
    innerCreation_ =
        TsCreateInstance(CLSID_QueryFilter, ControllingUnknown(), CLSCTX_INPROC_SERVER, IID_IUnknown, inner_.out());
    // Success without an object is turned into a failure: Inner returns this code when inner_ is
    // empty, and S_OK there would send callers on with a null pointer.
    if (SUCCEEDED(innerCreation_) && !inner_) innerCreation_ = E_UNEXPECTED;
    if (FAILED(innerCreation_)) inner_.Reset();
}

HRESULT TimeQueryFilter::QueryAggregatedInterface(REFIID riid, void** ppv) {
    *ppv = nullptr;
    if (!inner_) return E_NOINTERFACE;
    return inner_->QueryInterface(riid, ppv);
}

// ---------------------------------------------------------------- stream
void TimeQueryFilter::ResetForLoad() {
    timeValue_.Reset();
    outputTimeReference_.Reset();
    timeRelation_ = keloTimeRelationOverlaps;
}

HRESULT TimeQueryFilter::PersistRows(StreamIO& io) {
    io.Row(timeValue_);
    io.Row(outputTimeReference_);
    io.Row(timeRelation_);
    // Behind the word -1 the stream ends here, as Load reads it.
    if (!io.Active(StreamFrom(2, keloOndrelVersion10))) return io.hr();
    ComPtr<IPersistStream> inner;
    HRESULT hr = Inner(inner);
    if (FAILED(hr)) return hr;
    // The inner filter uses the same stream, directly behind the three time rows, so those rows
    // must keep their order and number in both directions.
    return io.saving() ? inner->Save(io.stream(), io.clearDirty()) : inner->Load(io.stream());
}

// ---------------------------------------------------------------- XML
HRESULT TimeQueryFilter::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ComPtr<IXMLSerialize> inner;
    HRESULT hr = Inner(inner);
    if (SUCCEEDED(hr)) hr = inner->Serialize(data);
    if (FAILED(hr)) return hr;
    // The type is this class's, whatever the inner filter named.
    XmlOut xml(data, kClassName);
    xml.Object(kTimeValue, timeValue_);
    xml.Object(kOutputTimeReference, outputTimeReference_, Check::Unchecked);
    xml.Text(kTimeRelation, ConvertTimeRelationToXMLString(timeRelation_), Check::Unchecked);
    return xml.hr();
}

HRESULT TimeQueryFilter::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ComPtr<IXMLSerialize> inner;
    HRESULT hr = Inner(inner);
    if (SUCCEEDED(hr)) hr = inner->Deserialize(data);
    if (FAILED(hr)) return hr;
    // The time fields go back to their defaults only once the inner filter has been read; when
    // that fails they keep their old values.
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kTimeValue, kTypeTimeValue, timeValue_);
    xml.Object(kOutputTimeReference, kTypeTimeReference, outputTimeReference_);
    xml.Word(kTimeRelation, timeRelation_, kTimeRelationWords);
    return xml.hr();
}

// ---------------------------------------------------------------- IClone
HRESULT TimeQueryFilter::Clone(IClone** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    ComPtr<IClone> copy;
    // Whatever code the creation failed with, the caller sees E_OUTOFMEMORY.
    if (FAILED(TsCreateInstance(kClsid, nullptr, kCreateContext, IID_IClone, copy.out())) || !copy)
        return E_OUTOFMEMORY;
    HRESULT hr = copy->Assign(As<IClone>());
    if (FAILED(hr)) return hr;
    *clone = copy.Detach();
    return S_OK;
}

HRESULT TimeQueryFilter::Assign(IClone* source) {
    if (!source || !QueryAs<IPersistStream>(source)) return E_INVALIDARG;
    return AssignFromRecord(As<IPersistStream>(), source, TRUE, E_INVALIDARG);
}

HRESULT TimeQueryFilter::IsEqual(IClone* other, VARIANT_BOOL* equal) {
    if (!equal) return E_POINTER;
    *equal = VARIANT_FALSE;
    ComPtr<IPersistStream> theirs = QueryAs<IPersistStream>(other);
    CLSID clsid = CLSID_NULL;
    // An object of another class is an error, not an unequal one: the answer is E_FAIL with *equal
    // false.
    if (!theirs || FAILED(theirs->GetClassID(&clsid)) || clsid != kClsid) return E_FAIL;
    if (other == As<IClone>()) {
        *equal = VARIANT_TRUE;
        return S_OK;
    }
    // A failure on the way is no answer: it is returned as it is.
    ComPtr<IMemoryBlobStream> a, b;
    HRESULT hr = SaveToBlob(As<IPersistStream>(), a);
    if (SUCCEEDED(hr)) hr = SaveToBlob(theirs.get(), b);
    BYTE* bytesA = nullptr;
    BYTE* bytesB = nullptr;
    ULONG sizeA = 0, sizeB = 0;
    if (SUCCEEDED(hr)) hr = a->get_Memory(&bytesA, &sizeA);
    if (SUCCEEDED(hr)) hr = b->get_Memory(&bytesB, &sizeB);
    if (FAILED(hr)) return hr;
    // Sizes are compared first so that memcmp stays inside both blobs; two empty blobs count as
    // equal without their pointers being used. A difference answers S_FALSE, which SUCCEEDED also
    // accepts, so callers have to read *equal.
    if (sizeA != sizeB || (sizeA && std::memcmp(bytesA, bytesB, sizeA) != 0)) return S_FALSE;
    *equal = VARIANT_TRUE;
    return S_OK;
}

HRESULT TimeQueryFilter::IsIdentical(IClone* other, VARIANT_BOOL* identical) {
    if (!identical) return E_POINTER;
    bool same = other == As<IClone>();
    *identical = same ? VARIANT_TRUE : VARIANT_FALSE;
    return same ? S_OK : S_FALSE;
}

}  // namespace grivex
