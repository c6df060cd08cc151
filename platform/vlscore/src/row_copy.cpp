// The copy of a row buffer.
#include "platform/data_tables.h"
#include "platform/vlscore.h"

namespace {

// The field count of a buffer's fields (0 when it gives none).
LONG FieldCount(IRowBuffer* buffer, IFields** fields) {
    LONG count = 0;
    // The fields object is handed back even when the count stays 0, so the caller releases it
    // whenever it is not null.
    if (SUCCEEDED(buffer->get_Fields(fields)) && *fields) (*fields)->get_FieldCount(&count);
    return count;
}

// Whether the target takes a value at that position.
bool Writable(IFields* fields, LONG index) {
    IField* field = nullptr;
    if (FAILED(fields->get_Field(index, &field)) || !field) return false;
    // These starting values stand when a getter leaves them untouched, and then the field counts
    // as writable.
    keloFieldType type = keloFieldTypeSmallInteger;
    VARIANT_BOOL editable = VARIANT_TRUE;
    field->get_Type(&type);
    field->get_Editable(&editable);
    field->Release();
    return type != keloFieldTypeOID && editable != VARIANT_FALSE;
}

}  // namespace

// One index addresses both buffers, so their fields must be in the same order. The first failed
// read or write ends the copy and is returned; values already put stay in the target.
HRESULT FdaCoreUtil::CopyRowBuffer(IRowBuffer* source, IRowBuffer* target, const LONG* positions) {
    if (!source || !target || !positions) return E_POINTER;
    IFields* sourceFields = nullptr;
    IFields* targetFields = nullptr;
    LONG sourceCount = FieldCount(source, &sourceFields);
    LONG targetCount = FieldCount(target, &targetFields);
    HRESULT hr = S_OK;
    for (const LONG* p = positions; *p != -1 && SUCCEEDED(hr); ++p) {
        LONG at = *p;
        // Only -1 ends the list. Other positions out of range, and fields that refuse values, are
        // passed over without an error.
        if (at < 0 || at >= sourceCount || at >= targetCount || !Writable(targetFields, at)) continue;
        VARIANT value;
        VariantInit(&value);
        hr = source->get_Value(at, &value);
        if (SUCCEEDED(hr)) hr = target->put_Value(at, value);
        VariantClear(&value);
    }
    if (sourceFields) sourceFields->Release();
    if (targetFields) targetFields->Release();
    return hr;
}
