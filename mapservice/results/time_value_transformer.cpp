/*
 * Rewrites the times held in up to two fields of a row from one time reference to another, either
 * in place or in a new row buffer copied from the source. Setup comes first, since with no field
 * names both transforms do nothing. Each transform passes Guard, finds the field positions through
 * Resolve, then takes each value through ConvertField and NewValue, which load the shared instant,
 * run the converter on it and give the result in the type the old value had. A value that cannot
 * be converted stays as it was, and the transform still succeeds.
 */
#include "mapservice/results/time_value_transformer.h"

#include "framework/value_object.h"
#include "platform/grivexlib.h"
#include "platform/vlscore.h"

namespace grivex {

namespace {

// The number types whose digits are read as a time text. Any type outside this list, VT_DATE and
// VT_BSTR apart, makes NewValue answer S_FALSE, so the field is left alone.
bool IsNumber(VARTYPE vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
            return true;
        default:
            return false;
    }
}

// The i-th element of a one-dimensional array held by a variant (false
// outside it).
template <class T> bool Element(const VARIANT& array, VARTYPE vt, LONG i, T* out) {
    if (array.vt != (VT_ARRAY | vt) || !array.parray) return false;
    LONG low = 0, high = -1;
    if (FAILED(SafeArrayGetLBound(array.parray, 1, &low)) || FAILED(SafeArrayGetUBound(array.parray, 1, &high)))
        return false;
    // i counts from 0 whatever the array's lower bound: with bounds 1 to 3, i = 2 reads element 3
    // and i = 3 ends the caller's loop. A BSTR or VARIANT comes out as a copy that the caller must
    // free.
    LONG at = low + i;
    return at <= high && SUCCEEDED(SafeArrayGetElement(array.parray, &at, out));
}

}  // namespace

TimeValueTransformer::TimeValueTransformer(IUnknown* outer) : ComClass(outer) {
    // Without either the transformer converts nothing: every value is left
    // as it is.
    CreateObject(CLSID_TimeReferenceConverter, converter_);
    // Both pointers lead to the same instant: NewValue fills it through the format interface, and
    // the converter receives it through the other.
    if (SUCCEEDED(CreateObject(CLSID_TimeInstant, instant_))) instantFormat_ = QueryAs<ITimeInstantFormat>(instant_.get());
}

HRESULT STDMETHODCALLTYPE TimeValueTransformer::Setup(BSTR startField, BSTR endField, ITimeReference* from, ITimeReference* to,
                                         BSTR timeFormat) {
    startField_ = TextOfBstr(startField);
    endField_ = TextOfBstr(endField);
    // The references are stored even when one is null, so after the E_INVALIDARG below a transform
    // with a field name set is refused by Guard as well.
    from_ = from;
    to_ = to;
    timeFormat_ = TextOfBstr(timeFormat);
    format_ = GrivexTimeHelpers::GetTimeStringFormatEnum(timeFormat);
    // Other names name other fields: they are looked up again.
    timeFields_.Remove(timeFields_.count, 0);
    resolvedFor_.Reset();
    return from && to ? S_OK : E_INVALIDARG;
}

HRESULT STDMETHODCALLTYPE TimeValueTransformer::putref_FieldAliases(IPropertySet* aliases) {
    if (SameObject(aliases, aliases_.get())) return S_OK;
    aliases_ = aliases;
    timeFields_.Remove(timeFields_.count, 0);
    resolvedFor_.Reset();
    return S_OK;
}

// The missing names are tested first, so without them even a null row or null references count as
// nothing to do, not as an error.
HRESULT TimeValueTransformer::Guard(IRow* row) {
    if (startField_.IsEmpty() && endField_.IsEmpty()) return S_FALSE;
    if (!from_ || !to_ || !row) return E_INVALIDARG;
    return QueryAs<IRowBuffer>(row) ? S_OK : S_FALSE;
}

HRESULT STDMETHODCALLTYPE TimeValueTransformer::Transform(IRow* row) {
    HRESULT hr = Guard(row);
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    if (ComPtr<IRowValues> values = QueryAs<IRowValues>(row)) Convert(values.get());
    return S_OK;
}

HRESULT STDMETHODCALLTYPE TimeValueTransformer::TransformToNewRow(IRow* row, IRow** newRow) {
    if (!newRow) return E_POINTER;
    *newRow = nullptr;
    HRESULT hr = Guard(row);
    // S_FALSE becomes S_OK here while the out-pointer stays null, so a caller must test the row as
    // well as the result.
    if (hr != S_OK) return FAILED(hr) ? hr : S_OK;
    ComPtr<ITable> table;
    ComPtr<IFields> fields;
    LONG count = 0;
    hr = row->get_Table(&table);
    if (SUCCEEDED(hr) && !table) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = table->get_Fields(&fields);
    if (SUCCEEDED(hr) && !fields) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = fields->get_FieldCount(&count);
    if (FAILED(hr)) return hr;
    // The list holds the positions 0 .. widest-1 and the closing -1; a
    // wider row adds its further positions before the -1.
    if (copyList_.count <= count) {
        // With an empty list and three fields p runs from -1 to 2: the first pass enters the
        // closing -1, the next ones put 0, 1 and 2 ahead of it.
        for (LONG p = copyList_.count - 1; p <= count - 1; ++p)
            if (!copyList_.Insert(p, p)) return E_OUTOFMEMORY;
    }
    ComPtr<IRowBuffer> buffer;
    hr = table->CreateRowBuffer(&buffer);
    if (SUCCEEDED(hr) && !buffer) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = FdaCoreUtil::CopyRowBuffer(row, buffer.get(), copyList_.data);
    if (FAILED(hr)) return hr;
    ComPtr<IRow> made = QueryAs<IRow>(buffer.get());
    if (!made) return E_NOINTERFACE;
    // The conversion works on the copy, so the source row keeps its times.
    if (ComPtr<IRowValues> values = QueryAs<IRowValues>(buffer.get())) Convert(values.get());
    *newRow = made.Detach();
    return S_OK;
}

void TimeValueTransformer::Convert(IRowValues* values) {
    ComPtr<IRow> row = QueryAs<IRow>(values);
    if (!row) return;
    Resolve(row.get());
    for (LONG i = 0; i < timeFields_.count; ++i) ConvertField(row.get(), values, timeFields_.data[i]);
}

void TimeValueTransformer::Resolve(IRow* row) {
    ComPtr<ITable> table;
    row->get_Table(&table);
    // COM guarantees equal pointers for one object only through IUnknown. Holding that reference
    // also keeps the address from being reused by another table.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(table.get());
    // Field indexes belong to one table: a row of another table has its
    // fields looked up again.
    if (timeFields_.count > 0 && identity.get() == resolvedFor_.get()) return;
    timeFields_.Remove(timeFields_.count, 0);
    resolvedFor_ = identity;
    ComPtr<IFields> fields;
    if (FAILED(row->get_Fields(&fields)) || !fields) return;
    Resolve(fields.get(), startField_);
    Resolve(fields.get(), endField_);
}

void TimeValueTransformer::Resolve(IFields* fields, const String& name) {
    if (name.IsEmpty()) return;
    BString wanted(name.c_str());
    LONG index = -1;
    if (FAILED(fields->FindField(wanted, &index))) index = -1;
    if (index < 0 && aliases_) {
        Variant names, aliasValues;
        if (FAILED(aliases_->GetAllProperties(&names, &aliasValues))) return;
        for (LONG i = 0;; ++i) {
            BSTR entry = nullptr;
            VARIANT alias;
            VariantInit(&alias);
            if (!Element(names, VT_BSTR, i, &entry)) break;
            bool read = Element(aliasValues, VT_VARIANT, i, &alias);
            // The element is already a copy, so it is attached, not copied again, and freed at the
            // end of each pass.
            BString entryName;
            entryName.Attach(entry);
            Variant aliasValue;
            if (read) {
                aliasValue = alias;
                VariantClear(&alias);
            }
            if (!read || aliasValue.vt != VT_BSTR) continue;
            BSTR other = nullptr;
            // A pair matches from either side: with property "T1" valued "Start", the name "Start"
            // looks for field "T1", and "T1" looks for "Start". The first match ends the search
            // even if no such field exists.
            if (name.CompareNoCase(TextOfBstr(aliasValue.bstrVal)) == 0)
                other = entryName;
            else if (name.CompareNoCase(TextOfBstr(entryName)) == 0)
                other = aliasValue.bstrVal;
            if (!other) continue;
            if (FAILED(fields->FindField(other, &index))) index = -1;
            break;
        }
    }
    if (index < 0) return;
    // A field named as both start and end is still one field: converted
    // once.
    for (LONG i = 0; i < timeFields_.count; ++i)
        if (timeFields_.data[i] == index) return;
    timeFields_.Insert(index);
}

void TimeValueTransformer::ConvertField(IRow* row, IRowValues* values, LONG index) {
    Variant old, value;
    if (FAILED(row->get_Value(index, &old))) return;
    if (NewValue(old, &value) == S_OK) values->put_Value(index, value);
}

// Expects the instant to be filled already. Both references are handed over on each call, so those
// of a later Setup take effect at once.
HRESULT TimeValueTransformer::ConvertedInstant(ComPtr<ITimeInstantFormat>& converted) {
    ComPtr<ITimeInstant> out;
    HRESULT hr = converter_->putref_InputTime(instant_.get());
    if (SUCCEEDED(hr)) hr = converter_->putref_InputTimeReference(from_.get());
    if (SUCCEEDED(hr)) hr = converter_->putref_OutputTimeReference(to_.get());
    if (SUCCEEDED(hr)) hr = converter_->get_ConvertedTime(&out);
    if (FAILED(hr)) return hr;
    converted = QueryAs<ITimeInstantFormat>(out.get());
    return converted ? S_OK : E_NOINTERFACE;
}

// S_OK with the value to write; anything else leaves the field as it is.
HRESULT TimeValueTransformer::NewValue(const VARIANT& old, Variant* value) {
    if (!converter_ || !instantFormat_) return E_FAIL;
    HRESULT hr = S_OK;
    if (IsNumber(old.vt)) {
        BString text;
        hr = GrivexTimeHelpers::GetStringFromVariant(&old, &text);
        if (SUCCEEDED(hr)) hr = instantFormat_->FromTimeString(format_, text);
    } else if (old.vt == VT_DATE) {
        hr = instantFormat_->FromDate(old.date);
    } else if (old.vt == VT_BSTR) {
        // A text that does not read leaves the instant empty, which the
        // converter refuses: the field keeps its text.
        instantFormat_->FromTimeString(format_, old.bstrVal);
    } else {
        return S_FALSE;
    }
    ComPtr<ITimeInstantFormat> converted;
    if (SUCCEEDED(hr)) hr = ConvertedInstant(converted);
    if (FAILED(hr)) return hr;
    if (old.vt == VT_DATE) {
        DATE date = 0;
        hr = converted->QueryDate(&date);
        // Success codes other than S_OK are failures too; otherwise date 0, which is 30 December
        // 1899, could be written to the field.
        if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
        value->Clear();
        value->vt = VT_DATE;
        value->date = date;
        return S_OK;
    }
    BString text;
    hr = converted->QueryTimeString(format_, &text);
    if (FAILED(hr)) return hr;
    if (old.vt == VT_BSTR) {
        *value = Variant(text.get() ? text.get() : u"");
        return S_OK;
    }
    if (text.IsEmpty()) return E_FAIL;
    // Back in the field's own type, refused when it does not fit there
    // (fourteen digits in a 32-bit integer), never wrapped round.
    Variant number(text.get());
    // Going through a double keeps fourteen digits exact, as whole numbers are exact up to 2^53,
    // about 9.0e15. The second step checks the range: 20240131120000 exceeds the VT_I4 limit of
    // 2147483647, so it fails and the old number remains.
    hr = number.ChangeType(VT_R8);
    if (SUCCEEDED(hr)) hr = VariantChangeType(value, &number, 0, old.vt);
    return FAILED(hr) ? hr : S_OK;
}

}  // namespace grivex
