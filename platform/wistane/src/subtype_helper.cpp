// The subtype helper and the display-field lookup (see platform/wistane.h).
#include "platform/wistane.h"
#include "value_object.h"

using ksys::ComPtr;
using ksys::QueryAs;
using ksys::TextOf;

namespace {

// Reads subtype and domain information from a table and picks the field that labels a layer's
// rows. SubtypeHelper holds a reference to the table and one to its subtype interface, if it has
// one, from construction to destruction, and its other methods read through those two pointers.
// GetSubtypeValue turns a stored code into a name, taken from the subtype list when the field is
// the subtype field and otherwise from the domain the row's subtype gives that field. A lookup
// that finds nothing answers an empty string, not an error. ExpressionHelper's lookup stands apart
// and shares no state with it.
String NameOfSubtype(ITableSubtypes* subtypes, LONG code) {
    BString name;
    if (!subtypes || FAILED(subtypes->get_SubtypeName(code, &name))) return String();
    return TextOf(name);
}

// The name of the code whose text equals the value's text.
String CodeName(IDomain* domain, const VARIANT& value) {
    // Null when the domain does not offer coded values, which ends in an empty name below.
    ComPtr<ICodedValues> codes = QueryAs<ICodedValues>(domain);
    Variant text;
    // Codes are compared as text, so the numeric type does not matter: a short 3 and a long 3 both
    // become "3".
    if (!codes || FAILED(VariantChangeType(&text, &value, 0, VT_BSTR))) return String();
    LONG n = 0;
    codes->get_CodeCount(&n);
    for (LONG i = 0; i < n; ++i) {
        Variant code, codeText;
        BString name;
        // A code that cannot be read or turned into text is passed over, and the search goes on
        // with the next one.
        if (FAILED(codes->get_Value(i, &code)) || FAILED(VariantChangeType(&codeText, &code, 0, VT_BSTR))) continue;
        if (TextOf(codeText.bstrVal) == TextOf(text.bstrVal) && SUCCEEDED(codes->get_Name(i, &name))) return TextOf(name);
    }
    return String();
}

}  // namespace

// The filter argument is unnamed and has no effect on the helper.
SubtypeHelper::SubtypeHelper(ITable* table, IQueryFilter*) : table_(table) {
    if (table_) {
        table_->AddRef();
        // The result is not tested: a table without subtypes leaves the pointer null, and the
        // methods check the pointer before using it.
        table_->QueryInterface(IID_ITableSubtypes, reinterpret_cast<void**>(&subtypes_));
    }
}

SubtypeHelper::~SubtypeHelper() {
    // Gives back the references taken in the constructor by QueryInterface and AddRef.
    if (subtypes_) subtypes_->Release();
    if (table_) table_->Release();
}

String SubtypeHelper::GetSubtypeField() const {
    BString name;
    VARIANT_BOOL has = VARIANT_FALSE;
    // Offering the subtype interface is not enough: a table can have it and still answer that it
    // has no subtype, and then there is no field name to ask for.
    if (!subtypes_ || FAILED(subtypes_->get_HasSubtype(&has)) || !has || FAILED(subtypes_->get_SubtypeFieldName(&name)))
        return String();
    return TextOf(name);
}

bool SubtypeHelper::HasSubtypeOrDomain(const WCHAR* fieldName) const {
    if (!fieldName || !table_) return false;
    String subtypeField = GetSubtypeField();
    // The subtype field counts by itself, with or without a domain, and its name is compared
    // without regard to case.
    if (!subtypeField.IsEmpty() && subtypeField.CompareNoCase(fieldName) == 0) return true;
    BString name(fieldName);
    LONG n = 0;
    // If the count fails, n stays 0 and the search falls through to the field's own domain.
    if (subtypes_) subtypes_->get_SubtypeCount(&n);
    for (LONG i = 0; i < n; ++i) {
        LONG code = 0;
        ComPtr<IDomain> domain;
        // One subtype that gives the field a domain is enough; the remaining subtypes are not
        // asked.
        if (SUCCEEDED(subtypes_->get_SubtypeCode(i, &code)) && SUCCEEDED(subtypes_->get_Domain(code, name, &domain)) &&
            domain)
            return true;
    }
    LONG at = -1;
    ComPtr<IFields> fields;
    ComPtr<IField> field;
    ComPtr<IDomain> domain;
    return SUCCEEDED(table_->FindField(name, &at)) && at >= 0 && SUCCEEDED(table_->get_Fields(&fields)) && fields &&
           SUCCEEDED(fields->get_Field(at, &field)) && field && SUCCEEDED(field->get_Domain(&domain)) && domain;
}

// The field decoded is the one at index, whatever name the caller passes:
// callers give the field's own name or the subtype field's name (to say in
// which subtype to look), and both must decode the value at index.
String SubtypeHelper::GetSubtypeValue(IRow* row, const WCHAR*, LONG index) const {
    Variant value;
    if (!row || FAILED(row->get_Value(index, &value)) || value.vt == VT_NULL || value.vt == VT_EMPTY)
        return String();
    ComPtr<IFields> fields;
    ComPtr<IField> field;
    BString name;
    if (FAILED(row->get_Fields(&fields)) || !fields || FAILED(fields->get_Field(index, &field)) || !field ||
        FAILED(field->get_Name(&name)))
        return String();
    String subtypeField = GetSubtypeField();
    // The subtype field holds the subtype code itself, so its value is looked up in the subtype
    // list and not in a domain.
    if (!subtypeField.IsEmpty() && subtypeField.CompareNoCase(TextOf(name).c_str()) == 0) {
        Variant code;
        if (FAILED(VariantChangeType(&code, &value, 0, VT_I4))) return String();
        return NameOfSubtype(subtypes_, code.lVal);
    }
    if (!subtypes_) return String();
    LONG code = -1;
    ComPtr<IRelationshipClassLink> link = QueryAs<IRelationshipClassLink>(row);
    // Only S_OK is accepted. Another success code, such as S_FALSE, also ends here, so the initial
    // -1 is not looked up as a subtype.
    if (!link || link->get_SubtypeCode(&code) != S_OK) return String();
    ComPtr<IDomain> domain;
    if (FAILED(subtypes_->get_Domain(code, name, &domain)) || !domain) return String();
    return CodeName(domain.get(), value);
}

String ExpressionHelper::GetDisplayField(IUnknown* layer) {
    BString name;
    ComPtr<ITable> table;
    if (ComPtr<IFeatureLayer> fl = QueryAs<IFeatureLayer>(layer)) {
        fl->get_DisplayField(&name);
        ComPtr<IFeatureClass> fc;
        if (SUCCEEDED(fl->get_FeatureClass(&fc))) table = QueryAs<ITable>(fc.get());
    } else if (ComPtr<IStandaloneTable> st = QueryAs<IStandaloneTable>(layer)) {
        st->get_DisplayField(&name);
        st->get_Table(&table);
    } else {
        return String();
    }
    // A display field set on the layer or table wins; the search for the first string field runs
    // only when that name is empty.
    if (!name.IsEmpty()) return TextOf(name);
    ComPtr<IFields> fields;
    LONG n = 0;
    if (!table || FAILED(table->get_Fields(&fields)) || !fields || FAILED(fields->get_FieldCount(&n))) return String();
    for (LONG i = 0; i < n; ++i) {
        ComPtr<IField> field;
        keloFieldType type = keloFieldTypeSmallInteger;
        BString fieldName;
        if (SUCCEEDED(fields->get_Field(i, &field)) && field && SUCCEEDED(field->get_Type(&type)) &&
            type == keloFieldTypeString && SUCCEEDED(field->get_Name(&fieldName)))
            return TextOf(fieldName);
    }
    return String();
}
