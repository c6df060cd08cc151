// The JSON form of related-record sets (see platform/sallowe.h). The set is
// read through the server object model's related-record interfaces, which
// the service library implements and declares (include/grivex): only their
// declarations are used here, nothing of the library is linked.
#include <atomic>
#include <cmath>
#include <new>
#include <vector>

#include "grivex/collections.h"
#include "grivex/related_records.h"
#include "platform/json.h"
#include "platform/sallowe.h"
#include "value_object.h"

using ksys::ComPtr;

namespace {

std::atomic<HRESULT> gInitAnswer{S_OK};

#define SALLOWE_STEP(call)               \
    do {                                 \
        HRESULT step_ = (call);          \
        if (FAILED(step_)) return step_; \
    } while (0)

// Days from 1899-12-30 (DATE 0) to 1970-01-01.
constexpr double kEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// A DATE as milliseconds since 1970-01-01 00:00 UTC: its whole part counts
// days and the magnitude of its fraction is the time of day.
double EpochMilliseconds(DATE date) {
    double days = std::trunc(date);
    return std::round((days + std::fabs(date - days) - kEpochDays) * kMsPerDay);
}

// A whole number: an integer within 32 bits, else a double.
HRESULT WriteWhole(IJSONWriter* writer, BSTR name, LONGLONG value) {
    if (value >= -2147483647LL - 1 && value <= 2147483647LL) return writer->WriteInteger(name, LONG(value));
    return writer->WriteDouble(name, double(value));
}

// One attribute value under its field's name. Objects (a geometry, say) are
// not attributes and are left out.
HRESULT WriteValue(IJSONWriter* writer, BSTR name, const VARIANT& v) {
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL: return writer->WriteNull(name);
        case VT_BOOL: return writer->WriteBoolean(name, v.boolVal ? VARIANT_TRUE : VARIANT_FALSE);
        case VT_I1: return WriteWhole(writer, name, v.cVal);
        case VT_UI1: return WriteWhole(writer, name, v.bVal);
        case VT_I2: return WriteWhole(writer, name, v.iVal);
        case VT_UI2: return WriteWhole(writer, name, v.uiVal);
        case VT_I4: return WriteWhole(writer, name, v.lVal);
        case VT_INT: return WriteWhole(writer, name, v.intVal);
        case VT_UI4: return WriteWhole(writer, name, v.ulVal);
        case VT_UINT: return WriteWhole(writer, name, v.uintVal);
        case VT_I8: return WriteWhole(writer, name, v.llVal);
        case VT_UI8:
            return v.ullVal <= 0x7FFFFFFFu ? writer->WriteInteger(name, LONG(v.ullVal))
                                           : writer->WriteDouble(name, double(v.ullVal));
        case VT_R4:
        case VT_R8: {
            double d = v.vt == VT_R4 ? double(v.fltVal) : v.dblVal;
            // JSON has no number for NaN or the infinities.
            return std::isfinite(d) ? writer->WriteDouble(name, d) : writer->WriteNull(name);
        }
        case VT_CY: return writer->WriteDouble(name, double(v.cyVal.int64) / 10000.0);
        case VT_DATE: return writer->WriteDouble(name, EpochMilliseconds(v.date));
        case VT_BSTR: return writer->WriteString(name, v.bstrVal);
        case VT_UNKNOWN:
        case VT_DISPATCH: return S_OK;
        default: return DISP_E_BADVARTYPE;
    }
}

// One field: its name, its alias (the name when it has none), its type word
// (null for a type without one) and, when it has one, its length.
HRESULT WriteField(IJSONWriter* writer, IField* field, BSTR name) {
    BString alias;
    keloFieldType type = keloFieldTypeSmallInteger;
    LONG length = 0;
    SALLOWE_STEP(field->get_AliasName(&alias));
    SALLOWE_STEP(field->get_Type(&type));
    SALLOWE_STEP(field->get_Length(&length));
    const WCHAR* word = FieldTypeWord(type);
    SALLOWE_STEP(writer->StartObject(nullptr));
    SALLOWE_STEP(writer->WriteString(BString(u"name"), name));
    SALLOWE_STEP(writer->WriteString(BString(u"alias"), alias.Length() > 0 ? alias.get() : name));
    SALLOWE_STEP(word ? writer->WriteString(BString(u"type"), BString(word)) : writer->WriteNull(BString(u"type")));
    if (length > 0) SALLOWE_STEP(writer->WriteInteger(BString(u"length"), length));
    return writer->EndObject();
}

// One record: its values as the members of "attributes", named by the
// fields in order.
HRESULT WriteRecord(IJSONWriter* writer, IRecord* record, const std::vector<BString>& names) {
    LONG count = 0;
    SALLOWE_STEP(record->get_ValueCount(&count));
    if (count != LONG(names.size())) return E_UNEXPECTED;
    SALLOWE_STEP(writer->StartObject(nullptr));
    SALLOWE_STEP(writer->StartObject(BString(u"attributes")));
    for (LONG i = 0; i < count; ++i) {
        Variant value;
        SALLOWE_STEP(record->get_Value(i, &value));
        SALLOWE_STEP(WriteValue(writer, names[size_t(i)], value));
    }
    SALLOWE_STEP(writer->EndObject());
    return writer->EndObject();
}

// One group: the source row's id and its records (none when it has no
// record list).
HRESULT WriteGroup(IJSONWriter* writer, IRelatedRecordGroup* group, const std::vector<BString>& names) {
    LONG id = 0;
    ComPtr<IRecords> records;
    SALLOWE_STEP(group->get_SourceRowID(&id));
    SALLOWE_STEP(group->get_Records(&records));
    LONG count = 0;
    if (records) SALLOWE_STEP(records->get_Count(&count));
    SALLOWE_STEP(writer->StartObject(nullptr));
    SALLOWE_STEP(writer->WriteInteger(BString(u"objectId"), id));
    SALLOWE_STEP(writer->StartArray(BString(u"relatedRecords")));
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IRecord> record;
        SALLOWE_STEP(records->get_Element(i, &record));
        if (!record) return E_FAIL;
        SALLOWE_STEP(WriteRecord(writer, record.get(), names));
    }
    SALLOWE_STEP(writer->EndArray());
    return writer->EndObject();
}

}  // namespace

JSONSerializerTolvar::JSONSerializerTolvar() = default;

JSONSerializerTolvar::~JSONSerializerTolvar() {
    if (writer_) writer_->Release();
}

HRESULT JSONSerializerTolvar::Init(IJSONWriter* writer, IPropertySet*) {
    if (!writer) return E_POINTER;
    if (HRESULT chosen = gInitAnswer.load(); chosen != S_OK) return chosen;
    writer->AddRef();
    if (writer_) writer_->Release();
    writer_ = writer;
    return S_OK;
}

HRESULT JSONSerializerTolvar::WriteRelatedRecordSet(const WCHAR* name, IRelatedRecordSet* set) {
    if (!set) return E_POINTER;
    if (!writer_) return E_UNEXPECTED;
    try {
        ComPtr<IFields> fields;
        ComPtr<IRelatedRecordGroups> groups;
        SALLOWE_STEP(set->get_RelatedRecordFields(&fields));
        SALLOWE_STEP(set->get_RelatedRecordGroups(&groups));
        LONG fieldCount = 0, groupCount = 0;
        if (fields) SALLOWE_STEP(fields->get_FieldCount(&fieldCount));
        if (groups) SALLOWE_STEP(groups->get_Count(&groupCount));

        // The fields first: their names name every record's attributes.
        std::vector<ComPtr<IField>> fieldList;
        std::vector<BString> names;
        for (LONG i = 0; i < fieldCount; ++i) {
            ComPtr<IField> field;
            HRESULT hr = fields->get_Field(i, &field);
            if (FAILED(hr) || !field) return E_FAIL;
            BString fieldName;
            SALLOWE_STEP(field->get_Name(&fieldName));
            fieldList.push_back(std::move(field));
            names.push_back(std::move(fieldName));
        }

        SALLOWE_STEP(writer_->StartObject(name && *name ? BString(name) : BString()));
        SALLOWE_STEP(writer_->StartArray(BString(u"fields")));
        for (size_t i = 0; i < fieldList.size(); ++i) SALLOWE_STEP(WriteField(writer_, fieldList[i].get(), names[i]));
        SALLOWE_STEP(writer_->EndArray());
        SALLOWE_STEP(writer_->StartArray(BString(u"relatedRecordGroups")));
        for (LONG g = 0; g < groupCount; ++g) {
            ComPtr<IRelatedRecordGroup> group;
            SALLOWE_STEP(groups->get_Element(g, &group));
            if (!group) return E_FAIL;
            SALLOWE_STEP(WriteGroup(writer_, group.get(), names));
        }
        SALLOWE_STEP(writer_->EndArray());
        return writer_->EndObject();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

HRESULT SalloweTestSetJsonInitAnswer(HRESULT answer) {
    return gInitAnswer.exchange(answer);
}
