// DropFieldsDomain (see platform/wistane.h).
#include "platform/wistane.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;

namespace {

// A copy of the field with its domain taken off.
HRESULT CopyWithoutDomain(IField* field, ComPtr<IField>& copy) {
    // The domain is taken off a clone, since doing it on the field itself would change the
    // source's field.
    ComPtr<IClone> clone = QueryAs<IClone>(field), made;
    if (!clone) return E_NOINTERFACE;
    HRESULT hr = clone->Clone(&made);
    if (FAILED(hr)) return hr;
    ComPtr<IFieldEdit> edit = QueryAs<IFieldEdit>(made.get());
    copy = QueryAs<IField>(made.get());
    // A clone that cannot be edited is refused, as it would otherwise enter the new set with its
    // domain still on.
    if (!edit || !copy) return E_NOINTERFACE;
    return edit->putref_Domain(nullptr);
}

}  // namespace

HRESULT DropFieldsDomain(IFields* source, IFields** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    if (!source) return E_POINTER;
    ComPtr<IFieldsEdit> fields;
    HRESULT hr = TsCreateInstance(CLSID_Fields, nullptr, CLSCTX_INPROC_SERVER, IID_IFieldsEdit, fields.out());
    if (FAILED(hr)) return hr;
    LONG count = 0;
    hr = source->get_FieldCount(&count);
    // hr is part of the loop condition: the first field that fails stops the copying, and a failed
    // count starts none.
    for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
        ComPtr<IField> field, bare;
        hr = source->get_Field(i, &field);
        if (SUCCEEDED(hr)) hr = field ? CopyWithoutDomain(field.get(), bare) : E_POINTER;
        if (SUCCEEDED(hr)) hr = fields->AddField(bare.get());
    }
    if (FAILED(hr)) return hr;
    // The caller's pointer is set only here, so after an earlier failure it is still null and the
    // partly filled set is released.
    return fields->QueryInterface(IID_IFields, reinterpret_cast<void**>(copy));
}
