// Layers, standalone tables, field display information, arrays, maps, the
// server context and identified objects (see platform/carto_layers.h).
#include <cstdio>
#include <vector>

#include "internal.h"

namespace ksys {
namespace {

// Copies into a variant that the caller may not have initialised. VariantCopy first frees what the
// target holds, so without VariantInit it could try to free garbage.
HRESULT CopyVariant(const VARIANT& from, VARIANT* to) {
    if (!to) return E_POINTER;
    VariantInit(to);
    return VariantCopy(to, &from);
}

// ---------------------------------------------------------------- field display information
class FieldDisplayInfo final : public ComObject<FieldDisplayInfo, IFieldDisplayInfo> {
public:
    static constexpr const CLSID& kClsid = CLSID_FieldDisplayInfo;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* v) override { return AnswerFlag(v, visible_); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL v) override {
        visible_ = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Alias(BSTR* alias) override { return CopyText(alias_, alias); }
    HRESULT STDMETHODCALLTYPE put_Alias(BSTR alias) override { return PutText(&alias_, alias); }
    HRESULT STDMETHODCALLTYPE get_DecimalPlaces(LONG* places) override { return Answer(places, places_); }
    HRESULT STDMETHODCALLTYPE put_DecimalPlaces(LONG places) override {
        // -1 stands for no fixed number of places, 0 to 20 for exactly that many. A refused value
        // leaves the old setting in place.
        if (places < -1 || places > 20) return E_INVALIDARG;
        places_ = places;
        return S_OK;
    }
    // Takes one of three paths: a null or empty value becomes an empty string, a number with fixed
    // places is printed through a double, and the rest goes through the general conversion to
    // text.
    HRESULT STDMETHODCALLTYPE FormatValue(VARIANT* value, BSTR* text) override {
        if (!value || !text) return E_POINTER;
        *text = nullptr;
        if (value->vt == VT_NULL || value->vt == VT_EMPTY) return CopyText(String(), text);
        // 0 is a fixed number of places too: 2.7 then becomes "3", and with two places 3.14159
        // becomes "3.14". A string that merely looks like a number is not touched.
        if (places_ >= 0 && IsNumber(value->vt)) {
            Variant d;
            if (FAILED(VariantChangeType(&d, value, 0, VT_R8))) return E_FAIL;
            // Large enough for the longest result: the greatest double has 309 digits before the
            // point, and with sign, point, 20 places and the closing zero that makes 332
            // characters.
            char buffer[400];
            std::snprintf(buffer, sizeof buffer, "%.*f", int(places_), d.dblVal);
            return CopyText(String::FromUtf8(buffer), text);
        }
        Variant s;
        // Values without a text form, such as arrays, end here with E_FAIL and a null text.
        if (FAILED(VariantChangeType(&s, value, 0, VT_BSTR))) return E_FAIL;
        return CopyText(TextOf(s.bstrVal), text);
    }

private:
    // Dates and booleans are left out on purpose of the switch, so they keep their usual text
    // whatever the number of places. By-reference variants do not match either, because the flag
    // is part of vt.
    static bool IsNumber(VARTYPE vt) {
        switch (vt) {
        case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_I8: case VT_UI8:
        case VT_INT: case VT_UINT: case VT_R4: case VT_R8: case VT_DECIMAL: case VT_CY:
            return true;
        default:
            return false;
        }
    }
    bool visible_ = true;
    String alias_;
    LONG places_ = -1;
};

// ---------------------------------------------------------------- shared parts
// ITable (and IClass) of a layer or table, passed to the table behind it
// (Table() of the class); stated in the class's body.
#define KCARTO_FORWARD(call)                 \
    ComPtr<ITable> inner = Table();          \
    if (!inner) return E_FAIL;               \
    return inner->call
// Each forwarded call asks Table() afresh, so a layer or table follows a change of its source at
// once. While there is none, the call answers E_FAIL and leaves the out parameters untouched. The
// local ComPtr keeps the inner table alive until the call returns. KCARTO_FORWARD expands to
// several statements and therefore needs a braced body to itself.
#define KCARTO_TABLE_FORWARDING                                                                                     \
    HRESULT STDMETHODCALLTYPE FindField(BSTR name, LONG* index) override { KCARTO_FORWARD(FindField(name, index)); } \
    HRESULT STDMETHODCALLTYPE get_Fields(IFields** fields) override { KCARTO_FORWARD(get_Fields(fields)); }          \
    HRESULT STDMETHODCALLTYPE Reserved5() override { return E_NOTIMPL; }                                            \
    HRESULT STDMETHODCALLTYPE AddField(IField* field) override { KCARTO_FORWARD(AddField(field)); }                 \
    HRESULT STDMETHODCALLTYPE DeleteField(IField* field) override { KCARTO_FORWARD(DeleteField(field)); }           \
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }                                            \
    HRESULT STDMETHODCALLTYPE Reserved9() override { return E_NOTIMPL; }                                            \
    HRESULT STDMETHODCALLTYPE get_HasOID(VARIANT_BOOL* has) override { KCARTO_FORWARD(get_HasOID(has)); }           \
    HRESULT STDMETHODCALLTYPE get_OIDFieldName(BSTR* name) override { KCARTO_FORWARD(get_OIDFieldName(name)); }     \
    HRESULT STDMETHODCALLTYPE get_CLSID(GUID* clsid) override { KCARTO_FORWARD(get_CLSID(clsid)); }                 \
    HRESULT STDMETHODCALLTYPE Reserved13() override { return E_NOTIMPL; }                                           \
    HRESULT STDMETHODCALLTYPE get_Extension(IUnknown** extension) override {                                        \
        KCARTO_FORWARD(get_Extension(extension));                                                                   \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE get_ExtensionProperties(IPropertySet** properties) override {                         \
        KCARTO_FORWARD(get_ExtensionProperties(properties));                                                        \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE CreateRow(IRow** row) override { KCARTO_FORWARD(CreateRow(row)); }                    \
    HRESULT STDMETHODCALLTYPE GetRow(LONG oid, IRow** row) override { KCARTO_FORWARD(GetRow(oid, row)); }           \
    HRESULT STDMETHODCALLTYPE Select(IQueryFilter* filter, LONG type, LONG option, IUnknown* workspace,              \
                                     ISelectionSet** set) override {                                                \
        KCARTO_FORWARD(Select(filter, type, option, workspace, set));                                               \
    }                                                                                                               \
    HRESULT STDMETHODCALLTYPE CreateRowBuffer(IRowBuffer** buffer) override { KCARTO_FORWARD(CreateRowBuffer(buffer)); } \
    HRESULT STDMETHODCALLTYPE Reserved20() override { return E_NOTIMPL; }                                           \
    HRESULT STDMETHODCALLTYPE Reserved21() override { return E_NOTIMPL; }                                           \
    HRESULT STDMETHODCALLTYPE RowCount(IUnknown* filter, LONG* count) override { KCARTO_FORWARD(RowCount(filter, count)); }

// Field display information by field index.
class FieldInfoList {
public:
    // An index beyond the list is no error, because the list grows only as far as the highest
    // index ever set: the answer is S_OK with a null info, meaning that none was set. Callers have
    // to test the pointer as well as the result.
    HRESULT Get(LONG index, IFieldDisplayInfo** info) const {
        if (!info) return E_POINTER;
        *info = nullptr;
        if (index < 0) return E_INVALIDARG;
        if (size_t(index) >= infos_.size()) return S_OK;
        return infos_[size_t(index)].CopyTo(info);
    }
    // Stores the info, or clears the entry when info is null. The index is not compared with the
    // fields of a table, which this class does not know.
    HRESULT Put(LONG index, IFieldDisplayInfo* info) {
        if (index < 0) return E_INVALIDARG;
        return GuardAlloc([&] {
            // Only ever grows. Setting index 3 in an empty list makes four entries, of which 0 to
            // 2 are empty and read as not set.
            if (infos_.size() <= size_t(index)) infos_.resize(size_t(index) + 1);
            infos_[size_t(index)].Reset(info);
            return S_OK;
        });
    }

private:
    std::vector<ComPtr<IFieldDisplayInfo>> infos_;
};

// A missing table, a failed call or missing fields all count as 0, so a layer without a source
// simply appears to have no fields.
LONG FieldCountOf(ITable* table) {
    ComPtr<IFields> fields;
    LONG n = 0;
    if (table && SUCCEEDED(table->get_Fields(&fields)) && fields) fields->get_FieldCount(&n);
    return n;
}
// Unlike FieldCountOf, this reports a missing table, as E_FAIL. The range of the index is left to
// get_Field of the fields object.
HRESULT FieldOf(ITable* table, LONG index, IField** field) {
    if (!field) return E_POINTER;
    *field = nullptr;
    ComPtr<IFields> fields;
    if (!table || FAILED(table->get_Fields(&fields)) || !fields) return E_FAIL;
    return fields->get_Field(index, field);
}

// ---------------------------------------------------------------- feature layer
class FeatureLayer final
    : public ComObject<FeatureLayer, IFeatureLayer, ITable, IDisplayFeatureLayer,
                       IDisplayExpression, ILayerTableAccess, ILayerFieldInfos, IFieldInfosSetup, LayerEffectsPart> {
public:
    static constexpr const CLSID& kClsid = CLSID_FeatureLayer;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The feature class seen through its ITable interface. The forwarding macro and the field
    // methods below depend on an empty pointer here when there is no table.
    ComPtr<ITable> Table() { return featureClass_.As<ITable>(); }
    KCARTO_TABLE_FORWARDING

    // ILayer, IFeatureLayer
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE get_Visible(VARIANT_BOOL* v) override { return AnswerFlag(v, visible_); }
    HRESULT STDMETHODCALLTYPE put_Visible(VARIANT_BOOL v) override {
        visible_ = v != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FeatureClass(IFeatureClass** fc) override { return featureClass_.CopyTo(fc); }
    // Null detaches the class. The field display infos are kept by index and are not cleared, so
    // after a change of class they apply to the fields now at those positions.
    HRESULT STDMETHODCALLTYPE putref_FeatureClass(IFeatureClass* fc) override {
        featureClass_.Reset(fc);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DisplayField(BSTR* name) override { return CopyText(displayField_, name); }
    HRESULT STDMETHODCALLTYPE put_DisplayField(BSTR name) override { return PutText(&displayField_, name); }

    // IDisplayFeatureLayer (its reserved slots are those of ITable's above or these)
    HRESULT STDMETHODCALLTYPE Reserved3() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved4() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved6() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved7() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved10() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved11() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved12() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved14() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved15() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved16() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved17() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reserved19() override { return E_NOTIMPL; }
    // Gives the same object as get_FeatureClass, since the layer keeps no separate class for
    // display.
    HRESULT STDMETHODCALLTYPE get_DisplayFeatureClass(IFeatureClass** fc) override { return featureClass_.CopyTo(fc); }

    // IDisplayExpression
    HRESULT STDMETHODCALLTYPE get_Expression(BSTR* expression) override { return CopyText(expression_, expression); }
    HRESULT STDMETHODCALLTYPE put_Expression(BSTR expression) override { return PutText(&expression_, expression); }
    // A null object is allowed: the expression then comes back with its bracketed names as
    // written. The guard is there because Evaluate builds strings, which can throw.
    HRESULT STDMETHODCALLTYPE FindText(IObject* object, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        return GuardAlloc([&] { return CopyText(Evaluate(object), text); });
    }

    // ILayerTableAccess
    HRESULT STDMETHODCALLTYPE get_Table(ITable** table) override { return Table().CopyTo(table); }

    // ILayerFieldInfos
    HRESULT STDMETHODCALLTYPE get_FieldCount(LONG* count) override { return Answer(count, FieldCountOf(Table().get())); }
    // The temporary pointer from Table() lives until the end of the full expression, so the raw
    // pointer stays valid while FieldOf runs.
    HRESULT STDMETHODCALLTYPE get_Field(LONG index, IField** field) override { return FieldOf(Table().get(), index, field); }
    HRESULT STDMETHODCALLTYPE get_FieldInfo(LONG index, IFieldDisplayInfo** info) override { return infos_.Get(index, info); }
    HRESULT STDMETHODCALLTYPE putref_FieldInfo(LONG index, IFieldDisplayInfo* info) override { return infos_.Put(index, info); }

private:
    // Each "[Field]" of the expression replaced by the text of the field.
    String Evaluate(IObject* object) {
        // Plain characters are copied one by one, and a bracketed name is handled as a whole. With
        // A holding 5 and B holding null, "[A]-[B]" gives "5-".
        std::u16string out;
        const std::u16string& e = expression_.str();
        ComPtr<IFields> fields;
        // Without an object, or when the call fails, fields stays empty, and the test in the loop
        // then keeps each bracketed name unchanged.
        if (object) object->get_Fields(&fields);
        for (size_t i = 0; i < e.size(); ++i) {
            // npos stands for two cases that are treated alike: an ordinary character, and an
            // opening bracket that is never closed. So "a[b" comes out as it is.
            size_t close = e[i] == u'[' ? e.find(u']', i) : std::u16string::npos;
            if (close == std::u16string::npos) {
                out += e[i];
                continue;
            }
            // The name without its brackets: for "[NAME]" at position 0, close is 5, which gives 4
            // characters from position 1.
            BString name(e.substr(i + 1, close - i - 1).c_str());
            LONG at = -1;
            Variant v;
            // The order matters: fields can only be set when object is not null, so get_Value is
            // never called on a null object.
            if (!fields || FAILED(fields->FindField(name, &at)) || at < 0 || FAILED(object->get_Value(at, &v))) {
                // An unknown or unreadable field stays visible in the result, brackets included,
                // hence the length close - i + 1, which is 6 for "[NAME]".
                out += e.substr(i, close - i + 1);
            } else if (v.vt != VT_NULL && v.vt != VT_EMPTY && SUCCEEDED(v.ChangeType(VT_BSTR))) {
                // A null or empty value, or one that does not convert to text, adds nothing, in
                // contrast to an unknown field. The conversion is the general one; the decimal
                // places of the field display infos play no part.
                out += TextOf(v.bstrVal).str();
            }
            // Moves to the closing bracket; the loop's own increment then steps past it.
            i = close;
        }
        return String(out);
    }

    String name_, displayField_, expression_;
    bool visible_ = true;
    ComPtr<IFeatureClass> featureClass_;
    FieldInfoList infos_;
};

// ---------------------------------------------------------------- standalone table
class StandaloneTable final
    : public ComObject<StandaloneTable, IStandaloneTable, ITable, ILayerTableAccess,
                       ITableFieldInfos, IFieldInfosSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_StandaloneTable;
    static constexpr const WCHAR* kTypeName = nullptr;

    // Returns a further reference, so a table replaced during a forwarded call lives until that
    // call is done.
    ComPtr<ITable> Table() { return table_; }
    KCARTO_TABLE_FORWARDING

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE get_Table(ITable** table) override { return table_.CopyTo(table); }
    // Null detaches the table: forwarded calls then fail and the field count is 0. The display
    // infos stay, as they belong to positions and not to the table.
    HRESULT STDMETHODCALLTYPE putref_Table(ITable* table) override {
        table_.Reset(table);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DisplayField(BSTR* name) override { return CopyText(displayField_, name); }
    HRESULT STDMETHODCALLTYPE put_DisplayField(BSTR name) override { return PutText(&displayField_, name); }

    HRESULT STDMETHODCALLTYPE get_FieldCount(LONG* count) override { return Answer(count, FieldCountOf(table_.get())); }
    HRESULT STDMETHODCALLTYPE get_Field(LONG index, IField** field) override { return FieldOf(table_.get(), index, field); }
    HRESULT STDMETHODCALLTYPE get_FieldInfo(LONG index, IFieldDisplayInfo** info) override { return infos_.Get(index, info); }
    HRESULT STDMETHODCALLTYPE putref_FieldInfo(LONG index, IFieldDisplayInfo* info) override { return infos_.Put(index, info); }

private:
    String name_, displayField_;
    ComPtr<ITable> table_;
    FieldInfoList infos_;
};

// ---------------------------------------------------------------- array
class Array final : public ComObject<Array, IArray> {
public:
    static constexpr const CLSID& kClsid = CLSID_Array;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(items_.size())); }
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, IUnknown** element) override {
        if (!element) return E_POINTER;
        *element = nullptr;
        if (index < 0 || size_t(index) >= items_.size()) return E_INVALIDARG;
        return items_[size_t(index)].CopyTo(element);
    }
    // Null is not refused: it becomes an empty entry that counts and takes up an index.
    HRESULT STDMETHODCALLTYPE Add(IUnknown* element) override {
        return GuardAlloc([&] {
            items_.emplace_back(element);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
        if (index < 0 || size_t(index) >= items_.size()) return E_INVALIDARG;
        // Later elements move down by one: after Remove(0) on A, B, C, element 0 is B. A loop that
        // removes several elements by index should therefore run from the end.
        items_.erase(items_.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        items_.clear();
        return S_OK;
    }

private:
    std::vector<ComPtr<IUnknown>> items_;
};

}  // namespace

// Stands outside the unnamed namespace, which is closed before it and opened again after it,
// because internal.h declares it for other sources. With three layers and two tables, ids 0 to 2
// are layers, 3 and 4 are tables 0 and 1, and 5 is refused.
HRESULT KcartoLayerOfMap(IBasicMap* map, LONG layerID, IUnknown** layer) {
    if (!layer) return E_POINTER;
    *layer = nullptr;
    LONG layers = 0, tables = 0;
    // A null map or a failed count is reported the same way as a bad id. Both counts must be known
    // before the id can be judged.
    if (!map || FAILED(map->get_LayerCount(&layers)) || FAILED(map->get_StandaloneTableCount(&tables)) ||
        layerID < 0 || layerID >= layers + tables)
        return E_INVALIDARG;
    if (layerID < layers) {
        ComPtr<ILayer> l;
        HRESULT hr = map->get_Layer(layerID, &l);
        if (FAILED(hr)) return hr;
        // The query for IUnknown gives the caller a reference of its own and the pointer by which
        // COM tells objects apart. A map that reports success but hands back no layer leads to
        // E_FAIL.
        return l ? l->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(layer)) : E_FAIL;
    }
    ComPtr<IStandaloneTable> t;
    // Table numbers start again at 0, so the layers are subtracted: id 4 with three layers is
    // table 1.
    HRESULT hr = map->get_StandaloneTable(layerID - layers, &t);
    if (FAILED(hr)) return hr;
    return t ? t->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(layer)) : E_FAIL;
}

namespace {

// ---------------------------------------------------------------- server context
class ServerContext final : public ComObject<ServerContext, IServerProperties, IMapServerObjects, IServerContextSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_ServerContext;
    static constexpr const WCHAR* kTypeName = nullptr;

    // Names are compared without regard to case. For an unknown name the result is E_FAIL, and
    // value is already a valid empty variant that the caller may clear.
    HRESULT STDMETHODCALLTYPE GetProperty(BSTR name, VARIANT* value) override {
        if (!value) return E_POINTER;
        VariantInit(value);
        for (auto& [n, v] : properties_)
            if (n.CompareNoCase(TextOf(name).c_str()) == 0) return CopyVariant(v, value);
        return E_FAIL;
    }
    HRESULT STDMETHODCALLTYPE SetProperty(BSTR name, VARIANT value) override {
        return GuardAlloc([&] {
            // The copy is made before the list is touched, so a value that cannot be copied leaves
            // the properties as they were. It also makes the stored value independent of the
            // caller's variant.
            Variant copy;
            HRESULT hr = VariantCopy(&copy, &value);
            if (FAILED(hr)) return hr;
            // An existing name gets the new value in place and keeps its first spelling: setting
            // "Dpi" and then "DPI" leaves one entry, named "Dpi".
            for (auto& [n, v] : properties_) {
                if (n.CompareNoCase(TextOf(name).c_str()) == 0) {
                    v = copy;
                    return S_OK;
                }
            }
            properties_.emplace_back(TextOf(name), copy);
            return S_OK;
        });
    }

    HRESULT STDMETHODCALLTYPE get_Map(BSTR mapName, IUnknown** map) override {
        if (!map) return E_POINTER;
        *map = nullptr;
        ComPtr<IBasicMap> found = Find(mapName);
        // The map is handed out as IUnknown, so the caller has to query for the interface it
        // needs. An unknown name gives E_INVALIDARG, not E_FAIL as in GetProperty.
        return found ? found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(map)) : E_INVALIDARG;
    }
    HRESULT STDMETHODCALLTYPE get_Layer(BSTR mapName, LONG layerID, IUnknown** layer) override {
        if (!layer) return E_POINTER;
        *layer = nullptr;
        ComPtr<IBasicMap> found = Find(mapName);
        // Find returns a counted pointer, which keeps the map alive while KcartoLayerOfMap works
        // with the raw one.
        return found ? KcartoLayerOfMap(found.get(), layerID, layer) : E_INVALIDARG;
    }

    HRESULT STDMETHODCALLTYPE AddMap(BSTR mapName, IUnknown* map) override {
        // Only an object that offers IBasicMap is accepted, because get_Layer needs its counts and
        // its access by index.
        ComPtr<IBasicMap> m = QueryAs<IBasicMap>(map);
        if (!m) return E_INVALIDARG;
        return GuardAlloc([&] {
            // Entries are appended even when the name is already there. Find takes the first
            // match, so the map added first goes on answering for that name.
            maps_.emplace_back(TextOf(mapName), m);
            return S_OK;
        });
    }

private:
    // Searches in the order of adding and ignores case; an empty pointer means that no map has the
    // name.
    ComPtr<IBasicMap> Find(BSTR mapName) {
        for (auto& [n, m] : maps_)
            if (n.CompareNoCase(TextOf(mapName).c_str()) == 0) return m;
        return {};
    }
    std::vector<std::pair<String, Variant>> properties_;
    std::vector<std::pair<String, ComPtr<IBasicMap>>> maps_;
};

// ---------------------------------------------------------------- identified object
class IdentifiedObject final
    : public ComObject<IdentifiedObject, IIdentifiedObject, IIdentifiedObjectInfo, IIdentifiedObjectExtra,
                       IIdentifiedObjectSetup> {

public:
    static constexpr const CLSID& kClsid = CLSID_IdentifiedObject;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The row and layer interfaces only once a row or a layer is set.
    bool Answers(REFIID riid) const {
        // Either one opens both interfaces: with only a layer set, the row interface answers too
        // and get_Row has no row to give. The setup must therefore be done before callers ask for
        // these interfaces, and setting both back to null closes them again.
        return (riid != IID_IIdentifiedObjectInfo && riid != IID_IIdentifiedObjectExtra) || row_ || layer_;
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(name_, name); }
    // get_Shape and get_Geometry give the same answer, both by way of Geometry below.
    HRESULT STDMETHODCALLTYPE get_Shape(IGeometry** shape) override { return Geometry(shape); }
    HRESULT STDMETHODCALLTYPE get_Properties(IPropertySet** properties) override { return properties_.CopyTo(properties); }
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** shape) override { return Geometry(shape); }
    HRESULT STDMETHODCALLTYPE get_Row(IRow** row) override { return row_.CopyTo(row); }
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    KELO_RESERVED_BODY(5)
    HRESULT STDMETHODCALLTYPE get_Layer(IUnknown** layer) override { return layer_.CopyTo(layer); }

    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&name_, name); }
    HRESULT STDMETHODCALLTYPE putref_Properties(IPropertySet* properties) override {
        properties_.Reset(properties);
        return S_OK;
    }
    // Also decides the geometry, which is read from the row on each request and not stored.
    HRESULT STDMETHODCALLTYPE putref_Row(IRow* row) override {
        row_.Reset(row);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE putref_Layer(IUnknown* layer) override {
        layer_.Reset(layer);
        return S_OK;
    }

private:
    // Having no shape is not an error: without a row, or with a row that is not a feature, the
    // result is S_OK and a null shape. Callers must test the pointer.
    HRESULT Geometry(IGeometry** shape) {
        if (!shape) return E_POINTER;
        *shape = nullptr;
        ComPtr<IFeature> feature = row_.As<IFeature>();
        return feature ? feature->get_Shape(shape) : S_OK;
    }
    String name_;
    ComPtr<IPropertySet> properties_;
    ComPtr<IRow> row_;
    ComPtr<IUnknown> layer_;
};

// A new class of this source has to be named in this list to be registered with the others.
const Classes<FieldDisplayInfo, FeatureLayer, StandaloneTable, Array, ServerContext, IdentifiedObject> registered;

}  // namespace
}  // namespace ksys
