// The field, the field list and the geometry definition (see
// platform/data_fields.h).
#include "platform/data.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- geometry definition
struct GeometryDefState {
    // Held as LONG for the stream and XML helpers, and cast back in get_GeometryType.
    LONG type = keloGeometryNull;
    ComPtr<ISpatialReference> reference;
    bool hasZ = false;
    bool hasM = false;
    LONG avgNumPoints = 0;
};

class GeometryDef final
    : public ValueObject<GeometryDef, GeometryDefState, IGeometryDef, IGeometryDefEdit, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_GeometryDef;
    static constexpr const WCHAR* kTypeName = u"GeometryDef";

    // The order of these calls is the stream layout and must match what earlier saves wrote.
    static void Persist(StreamIO& io, State& s) {
        io.Value(s.type).Object(s.reference).Flag(s.hasZ).Flag(s.hasM).Value(s.avgNumPoints);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Integer(u"GeometryType", s.type);
        io.Object(u"SpatialReference", s.reference, u"SpatialReference");
        io.Flag(u"HasZ", s.hasZ);
        io.Flag(u"HasM", s.hasM);
        io.Integer(u"AvgNumPoints", s.avgNumPoints);
    }

    HRESULT STDMETHODCALLTYPE get_GeometryType(keloGeometryType* type) override {
        return Answer(type, keloGeometryType(state_.type));
    }
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return state_.reference.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE get_HasZ(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.hasZ); }
    HRESULT STDMETHODCALLTYPE get_HasM(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.hasM); }
    HRESULT STDMETHODCALLTYPE get_AvgNumPoints(LONG* v) override { return Answer(v, state_.avgNumPoints); }

    HRESULT STDMETHODCALLTYPE put_GeometryType(keloGeometryType type) override {
        state_.type = type;
        return S_OK;
    }
    // Keeps the caller's object itself, not a clone, so later changes to that object show through
    // this definition as well. Null removes the reference.
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        state_.reference.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasZ(VARIANT_BOOL v) override {
        // Any nonzero value counts as true, so a caller passing 1 instead of VARIANT_TRUE (-1)
        // gets the same result.
        state_.hasZ = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_HasM(VARIANT_BOOL v) override {
        state_.hasM = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_AvgNumPoints(LONG v) override {
        state_.avgNumPoints = v;
        return S_OK;
    }
};

// ---------------------------------------------------------------- field
struct FieldState {
    String name;
    // Empty means that no alias was set; get_AliasName then answers the name.
    String alias;
    LONG type = keloFieldTypeSmallInteger;
    LONG length = 0;
    LONG precision = 0;
    LONG scale = 0;
    bool nullable = true;
    bool editable = true;
    bool required = false;
    // An empty variant stands for "no default value"; Xml tests for it.
    Variant defaultValue;
    ComPtr<IDomain> domain;
    ComPtr<IGeometryDef> geometryDef;
};

// The read and the edit interface belong to one object, so a change made through IFieldEdit is
// seen at once by everyone holding the field, including the field lists it is in.
class Field final : public ValueObject<Field, FieldState, IField, IFieldEdit, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_Field;
    static constexpr const WCHAR* kTypeName = u"Field";

    // The nested domain and geometry definition come last. The order is the stream layout, so it
    // cannot change without breaking fields already saved.
    static void Persist(StreamIO& io, State& s) {
        io.Text(s.name).Text(s.alias).Value(s.type).Value(s.length).Value(s.precision).Value(s.scale);
        io.Flag(s.nullable).Flag(s.editable).Flag(s.required);
        PersistValue(io, s.defaultValue);
        io.Object(s.domain).Object(s.geometryDef);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Text(u"Name", s.name);
        // This takes the raw alias, not the answer of get_AliasName, so the name standing in for a
        // missing alias is not saved as if it had been set. A field loaded later still follows its
        // name when renamed.
        io.Text(u"AliasName", s.alias, !s.alias.IsEmpty());
        io.Integer(u"Type", s.type);
        io.Integer(u"Length", s.length);
        io.Integer(u"Precision", s.precision);
        io.Integer(u"Scale", s.scale);
        io.Flag(u"IsNullable", s.nullable);
        io.Flag(u"Editable", s.editable);
        io.Flag(u"Required", s.required);
        io.Value(u"DefaultValue", s.defaultValue, s.defaultValue.vt != VT_EMPTY);
        io.Object(u"Domain", s.domain, u"Domain");
        io.Object(u"GeometryDef", s.geometryDef, u"GeometryDef");
    }

    // IField
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_AliasName(BSTR* alias) override {
        // A field named "CODE" without an alias answers "CODE"; after put_AliasName("Kind") it
        // answers "Kind", and setting an empty alias brings "CODE" back.
        return CopyText(state_.alias.IsEmpty() ? state_.name : state_.alias, alias);
    }
    HRESULT STDMETHODCALLTYPE get_Type(keloFieldType* type) override { return Answer(type, keloFieldType(state_.type)); }
    HRESULT STDMETHODCALLTYPE get_Domain(IDomain** domain) override { return state_.domain.CopyTo(domain); }
    HRESULT STDMETHODCALLTYPE get_Length(LONG* v) override { return Answer(v, state_.length); }
    HRESULT STDMETHODCALLTYPE get_Precision(LONG* v) override { return Answer(v, state_.precision); }
    HRESULT STDMETHODCALLTYPE get_Scale(LONG* v) override { return Answer(v, state_.scale); }
    HRESULT STDMETHODCALLTYPE get_IsNullable(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.nullable); }
    HRESULT STDMETHODCALLTYPE get_Editable(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.editable); }
    HRESULT STDMETHODCALLTYPE get_Required(VARIANT_BOOL* v) override { return AnswerFlag(v, state_.required); }
    HRESULT STDMETHODCALLTYPE get_DefaultValue(VARIANT* value) override {
        if (!value) return E_POINTER;
        // The caller's variant is initialised, not cleared, so it must not own anything on entry.
        VariantInit(value);
        return VariantCopy(value, &state_.defaultValue);
    }
    HRESULT STDMETHODCALLTYPE get_GeometryDef(IGeometryDef** def) override { return state_.geometryDef.CopyTo(def); }

    // IFieldEdit
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_AliasName(BSTR alias) override { return PutText(&state_.alias, alias); }
    HRESULT STDMETHODCALLTYPE put_Type(keloFieldType type) override {
        // The check relies on the enumeration running from small integer to XML in order; a type
        // added outside these ends would be refused. A refused type leaves the old one, and values
        // read from a stream or XML do not pass through here.
        if (type < keloFieldTypeSmallInteger || type > keloFieldTypeXML) return E_INVALIDARG;
        state_.type = type;
        return S_OK;
    }
    // The domain is shared, not copied: several fields may hold the same one, and an edit to it
    // affects them all. Null takes the domain off the field.
    HRESULT STDMETHODCALLTYPE putref_Domain(IDomain* domain) override {
        state_.domain.Reset(domain);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Length(LONG v) override { return Put(&state_.length, v); }
    HRESULT STDMETHODCALLTYPE put_Precision(LONG v) override { return Put(&state_.precision, v); }
    HRESULT STDMETHODCALLTYPE put_Scale(LONG v) override { return Put(&state_.scale, v); }
    HRESULT STDMETHODCALLTYPE put_IsNullable(VARIANT_BOOL v) override { return PutFlag(&state_.nullable, v); }
    HRESULT STDMETHODCALLTYPE put_Editable(VARIANT_BOOL v) override { return PutFlag(&state_.editable, v); }
    HRESULT STDMETHODCALLTYPE put_Required(VARIANT_BOOL v) override { return PutFlag(&state_.required, v); }
    HRESULT STDMETHODCALLTYPE put_DefaultValue(VARIANT value) override {
        return GuardAlloc([&] {
            // The new value is copied to a local first, so a failed copy keeps the present
            // default.
            Variant copy;
            HRESULT hr = VariantCopy(&copy, &value);
            if (SUCCEEDED(hr)) state_.defaultValue = copy;
            return hr;
        });
    }
    // Shared like the domain; null removes it.
    HRESULT STDMETHODCALLTYPE putref_GeometryDef(IGeometryDef* def) override {
        state_.geometryDef.Reset(def);
        return S_OK;
    }

private:
    // Common setter for length, precision and scale: zero is accepted, a negative number is
    // refused and the old value stays.
    static HRESULT Put(LONG* field, LONG v) {
        if (v < 0) return E_INVALIDARG;
        *field = v;
        return S_OK;
    }
    static HRESULT PutFlag(bool* field, VARIANT_BOOL v) {
        *field = v != VARIANT_FALSE;
        return S_OK;
    }
};

// ---------------------------------------------------------------- field list
struct FieldsState {
    // The position in this vector is the field index that callers use, so deleting a field shifts
    // those behind it.
    std::vector<ComPtr<IField>> fields;
};

// Asks through the IField interface, so any implementation of a field will do. A null field or a
// failing call gives an empty string, which keeps a search going past it.
String NameOf(IField* field, bool alias) {
    BString text;
    if (!field || FAILED(alias ? field->get_AliasName(&text) : field->get_Name(&text))) return String();
    return TextOf(text);
}

class Fields final : public ValueObject<Fields, FieldsState, IFields, IFieldsEdit, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_Fields;
    static constexpr const WCHAR* kTypeName = u"Fields";

    // The fields are saved as whole objects in list order, which preserves their indexes.
    static void Persist(StreamIO& io, State& s) { io.Items(s.fields); }
    static void Xml(XmlIO& io, State& s) { io.Items(u"Field", s.fields, u"Field"); }

    // IFields
    HRESULT STDMETHODCALLTYPE get_FieldCount(LONG* count) override { return Answer(count, LONG(state_.fields.size())); }
    HRESULT STDMETHODCALLTYPE get_Field(LONG index, IField** field) override {
        // The result is cleared before the index is checked, so a caller gets null along with
        // E_INVALIDARG.
        if (!field) return E_POINTER;
        *field = nullptr;
        if (index < 0 || size_t(index) >= state_.fields.size()) return E_INVALIDARG;
        return state_.fields[size_t(index)].CopyTo(field);
    }
    HRESULT STDMETHODCALLTYPE FindField(BSTR name, LONG* index) override { return Find(name, false, index); }
    HRESULT STDMETHODCALLTYPE FindFieldByAliasName(BSTR alias, LONG* index) override { return Find(alias, true, index); }

    // IFieldsEdit
    HRESULT STDMETHODCALLTYPE AddField(IField* field) override {
        // Null is refused here and in putref_Field, so neither puts an empty entry in the list.
        // Names are not compared: a second field of the same name is added too, and a search finds
        // the earlier one.
        if (!field) return E_POINTER;
        return GuardAlloc([&] {
            // The ComPtr takes the list's own reference on the field, which the list holds until
            // the entry is removed or replaced.
            state_.fields.push_back(ComPtr<IField>(field));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE DeleteField(IField* field) override {
        for (auto it = state_.fields.begin(); it != state_.fields.end(); ++it) {
            // The match is by object, not by name: another field with the same name is not
            // removed.
            if (KsysSameObject(it->get(), field)) {
                // Erasing invalidates the iterator, so the method returns at once. If the same
                // field was added twice, one entry remains.
                state_.fields.erase(it);
                return S_OK;
            }
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE putref_Field(LONG index, IField* field) override {
        if (!field) return E_POINTER;
        // This replaces an existing entry and does not append: with three fields, index 3 is
        // refused.
        if (index < 0 || size_t(index) >= state_.fields.size()) return E_INVALIDARG;
        state_.fields[size_t(index)].Reset(field);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE DeleteAllFields() override {
        state_.fields.clear();
        return S_OK;
    }

private:
    // Serves both searches and ignores case: with "OBJECTID" and "Shape" in the list, "SHAPE"
    // gives 1. A name that is not found is still S_OK with index -1, so callers must test the
    // index and not the result code.
    HRESULT Find(BSTR name, bool alias, LONG* index) {
        if (!index) return E_POINTER;
        *index = -1;
        String wanted = TextOf(name);
        for (size_t i = 0; i < state_.fields.size(); ++i) {
            // For an alias search NameOf uses get_AliasName, so this library's fields without an
            // alias are found by their name.
            if (NameOf(state_.fields[i].get(), alias).CompareNoCase(wanted.c_str()) == 0) {
                *index = LONG(i);
                break;
            }
        }
        return S_OK;
    }
};

// A class left out of this list would not be registered.
const Classes<GeometryDef, Field, Fields> registered;

}  // namespace
}  // namespace ksys
