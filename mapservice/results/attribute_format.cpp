/*
 * Turns values of table rows into display text by walking a chain of tests, where the first that
 * fits decides. BuildAttributeProperties runs its chain over the fields of a row and fills a
 * property set; GetRelatedRowName runs a similar chain in another order on one field;
 * GetIdentifyDisplayName tries the layer's expression first and then one display field. The first
 * two share DecodeCodedValue, ValueText and the geometry and raster words but not the order of
 * tests, so a reordering in one does not reach the other. Both name functions fall back to the
 * object id.
 */
#include "mapservice/results/attribute_format.h"

#include "framework/value_object.h"
#include "grivex_strings.h"

namespace grivex {

namespace {

// Names of related rows are cut to this many characters.
constexpr size_t kMaxRelatedRowName = 256;

String Word(UINT id) { return String::LoadStringW(id, ResourceInstance); }

String Trimmed(const String& text) {
    const std::u16string& s = text.str();
    size_t from = s.find_first_not_of(u" \t");
    // Only blanks and tabs count, so line breaks stay. Text made of nothing else becomes empty.
    // For two blanks, "ab" and a blank, from is 2 and to is 3, which keeps 2 characters.
    if (from == std::u16string::npos) return String();
    size_t to = s.find_last_not_of(u" \t");
    return String(s.substr(from, to - from + 1));
}

// A raster field's value holds a raster when it holds an object.
bool HoldsRaster(const VARIANT& value) {
    // punkVal may be read for both types since IDispatch derives from IUnknown and both pointers
    // share one place in the union. For other types it may be no pointer at all, so the type is
    // tested first.
    return (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) && value.punkVal != nullptr;
}

// The display information of a field from the layer's or table's lookup.
ComPtr<IFieldDisplayInfo> DisplayInfo(ILayerFieldInfos* layerInfos, ITableFieldInfos* tableInfos, LONG index) {
    ComPtr<IFieldDisplayInfo> info;
    // The layer's lookup wins when both are given. A failed call leaves info empty, and callers
    // then treat the field as one without display information.
    if (layerInfos) layerInfos->get_FieldInfo(index, &info);
    else if (tableInfos) tableInfos->get_FieldInfo(index, &info);
    return info;
}

// The display information's formatting of a value, trimmed (false when it
// cannot format it).
bool Formatted(IFieldDisplayInfo* info, const VARIANT& value, String* text) {
    Variant copy(value);
    BString formatted;
    if (FAILED(info->FormatValue(&copy, &formatted))) return false;
    *text = Trimmed(TextOfBstr(formatted));
    return true;
}

}  // namespace

bool ValueText(const VARIANT& value, String* text) {
    Variant copy;
    if (FAILED(VariantChangeType(&copy, &value, 0, VT_BSTR))) return false;
    *text = TextOfBstr(copy.bstrVal);
    return true;
}

String GeometryTypeWord(const VARIANT& value) {
    if (value.vt != VT_UNKNOWN && value.vt != VT_DISPATCH) return String();
    ComPtr<IGeometry> geometry = QueryAs<IGeometry>(value.punkVal);
    keloGeometryType type = keloGeometryNull;
    if (!geometry || FAILED(geometry->get_GeometryType(&type))) return String();
    switch (type) {
        case keloGeometryPoint: return Word(IDS_GEOMETRY_POINT);
        case keloGeometryMultipoint: return Word(IDS_GEOMETRY_MULTIPOINT);
        case keloGeometryPolyline: return Word(IDS_GEOMETRY_POLYLINE);
        case keloGeometryPolygon: return Word(IDS_GEOMETRY_POLYGON);
        case keloGeometryMultiPatch: return Word(IDS_GEOMETRY_MULTIPATCH);
        default: return String();
    }
}

bool DecodeCodedValue(ITable* table, IRow* row, IField* field, const VARIANT& value, String* name) {
    if (!field || !row || !name) return false;
    String text;
    if (!ValueText(value, &text)) return false;
    ComPtr<IDomain> domain;
    ComPtr<ITableSubtypes> subtypes = QueryAs<ITableSubtypes>(table);
    ComPtr<IRelationshipClassLink> link = QueryAs<IRelationshipClassLink>(row);
    if (subtypes && link) {
        LONG code = -1;
        // An unreadable subtype code is passed on as -1; when the table then hands out no domain,
        // the field's own is used below.
        if (FAILED(link->get_SubtypeCode(&code))) code = -1;
        BString fieldName;
        if (SUCCEEDED(field->get_Name(&fieldName))) subtypes->get_Domain(code, fieldName, &domain);
    }
    if (!domain) field->get_Domain(&domain);
    ComPtr<ICodedValues> codes = QueryAs<ICodedValues>(domain.get());
    if (!codes) return false;
    LONG count = 0;
    if (FAILED(codes->get_CodeCount(&count))) return false;
    for (LONG i = 0; i < count; ++i) {
        Variant code;
        String codeText;
        // Comparing as text lets a value held as a long 3 match a code held as a short 3: both
        // become "3". A code that cannot be read is skipped, and the first match ends the search
        // even when its name cannot be read.
        if (FAILED(codes->get_Value(i, &code)) || !ValueText(code, &codeText) || codeText != text) continue;
        BString codeName;
        if (FAILED(codes->get_Name(i, &codeName))) return false;
        *name = TextOfBstr(codeName);
        return true;
    }
    return false;
}

HRESULT BuildAttributeProperties(IRow* row, ITable* table, bool returnFieldNames, bool formatValues,
                                 IPropertySet** properties) {
    if (!properties) return E_POINTER;
    *properties = nullptr;
    if (!row) return E_FAIL;
    String nullWord = Word(IDS_VALUE_NULL);
    ComPtr<ITable> rowTable;
    row->get_Table(&rowTable);
    SubtypeHelper subtypes(rowTable.get());
    String subtypeField = subtypes.GetSubtypeField();
    // Display information comes from the layer or table passed in, while subtypes and domains come
    // from the row's own table.
    ComPtr<ILayerFieldInfos> layerInfos = QueryAs<ILayerFieldInfos>(table);
    ComPtr<ITableFieldInfos> tableInfos = QueryAs<ITableFieldInfos>(table);

    // The set is checked: a creation that fails answers its code, one that
    // hands out nothing answers E_FAIL, and no partial set ever leaves.
    ComPtr<IPropertySet> set;
    HRESULT hr = TsCreateInstance(CLSID_PropertySet, nullptr, CLSCTX_ALL, IID_IPropertySet, set.out());
    if (FAILED(hr)) return hr;
    if (!set) return E_FAIL;

    ComPtr<IFields> fields;
    LONG count = 0;
    hr = row->get_Fields(&fields);
    if (SUCCEEDED(hr) && !fields) hr = E_FAIL;
    if (SUCCEEDED(hr)) hr = fields->get_FieldCount(&count);
    if (FAILED(hr)) return hr;

    for (LONG i = 0; i < count; ++i) {
        ComPtr<IField> field;
        keloFieldType type = keloFieldTypeSmallInteger;
        hr = fields->get_Field(i, &field);
        if (SUCCEEDED(hr) && !field) hr = E_FAIL;
        if (SUCCEEDED(hr)) hr = field->get_Type(&type);
        if (FAILED(hr)) return hr;

        // The position i serves both the row's fields and the display information, so both are
        // taken to list the fields in the same order.
        ComPtr<IFieldDisplayInfo> info = DisplayInfo(layerInfos.get(), tableInfos.get(), i);
        VARIANT_BOOL visible = VARIANT_TRUE;
        // A field is left out here only when its display information says so; without information,
        // or when the call fails, it stays.
        if (info && SUCCEEDED(info->get_Visible(&visible)) && visible == VARIANT_FALSE) continue;

        BString fieldName;
        hr = field->get_Name(&fieldName);
        if (FAILED(hr)) return hr;
        String key = TextOfBstr(fieldName);
        BString alias;
        if (info && !returnFieldNames && SUCCEEDED(info->get_Alias(&alias)) && !alias.IsEmpty()) key = TextOfBstr(alias);

        Variant value;
        hr = row->get_Value(i, &value);
        if (FAILED(hr)) return hr;

        String text, decoded;
        bool keepValue = false;
        // The order of these tests decides the text. The subtype field comes before the null test,
        // so a null in it goes to GetSubtypeValue. Decoding comes before display formatting, so a
        // coded value gets its code's name and not its formatted number.
        if (!subtypeField.IsEmpty() && subtypeField.CompareNoCase(TextOfBstr(fieldName).c_str()) == 0) {
            text = subtypes.GetSubtypeValue(row, TextOfBstr(fieldName).c_str(), i);
        } else if (type == keloFieldTypeGeometry) {
            // Reached before the null rule, so a geometry field holding null gets empty text, not
            // the null word.
            text = GeometryTypeWord(value);
        } else if (value.vt == VT_NULL) {
            text = nullWord;
        } else if (type == keloFieldTypeBlob) {
            text = Word(IDS_PLACEHOLDER_BLOB);
        } else if (type == keloFieldTypeRaster) {
            text = Word(HoldsRaster(value) ? IDS_PLACEHOLDER_RASTER : IDS_PLACEHOLDER_NULL);
        } else if (DecodeCodedValue(rowTable.get(), row, field.get(), value, &decoded)) {
            text = decoded;
        } else if (formatValues && !info) {
            if (!ValueText(value, &text)) continue;  // a value without text is left out
        } else if (formatValues) {
            if (!Formatted(info.get(), value, &text)) continue;
        } else {
            // Only values that no rule above has named keep their type: with formatValues false a
            // coded 3 still becomes its name, while an uncoded 3 stays a number.
            keepValue = true;
        }

        BString name(key.c_str(), UINT(key.Length()));
        if (!name) return E_OUTOFMEMORY;
        Variant property;
        if (keepValue) {
            hr = VariantCopy(&property, &value);
        } else {
            property.vt = VT_BSTR;
            // SysAllocStringLen returns an empty string, not null, for length 0, so null here
            // means out of memory and empty text still becomes a property.
            property.bstrVal = SysAllocStringLen(text.c_str(), UINT(text.Length()));
            hr = property.bstrVal ? S_OK : E_OUTOFMEMORY;
        }
        if (SUCCEEDED(hr)) hr = set->SetProperty(name, property);
        if (FAILED(hr)) return hr;
    }
    *properties = set.Detach();
    return S_OK;
}

void GetRelatedRowName(IRow* row, ITableFieldInfos* infos, const SubtypeHelper& subtypes, LONG index, BString* name) {
    if (!name) return;
    if (!row) {
        *name = BString(u"");
        return;
    }
    ComPtr<IFieldDisplayInfo> info;
    if (infos && index != -1) infos->get_FieldInfo(index, &info);
    String subtypeField = subtypes.GetSubtypeField();
    ComPtr<ITable> table;
    row->get_Table(&table);

    String text;
    if (index != -1) {
        // A value or field that cannot be read leaves the text empty, so the
        // object id names the row.
        Variant value;
        ComPtr<IFields> fields;
        ComPtr<IField> field;
        BString fieldName;
        keloFieldType type = keloFieldTypeSmallInteger;
        bool read = SUCCEEDED(row->get_Value(index, &value)) && SUCCEEDED(row->get_Fields(&fields)) && fields &&
                    SUCCEEDED(fields->get_Field(index, &field)) && field && SUCCEEDED(field->get_Name(&fieldName)) &&
                    SUCCEEDED(field->get_Type(&type));
        String decoded;
        if (!read) {
        } else if (value.vt == VT_NULL) {
            // Unlike in BuildAttributeProperties, null is tested first, so a null subtype or
            // geometry field gets this placeholder.
            text = Word(IDS_PLACEHOLDER_NULL);
        } else if (type == keloFieldTypeGeometry) {
            text = GeometryTypeWord(value);
        } else if (type == keloFieldTypeRaster) {
            text = Word(HoldsRaster(value) ? IDS_PLACEHOLDER_RASTER : IDS_PLACEHOLDER_NULL);
        } else if (type == keloFieldTypeBlob) {
            text = Word(IDS_PLACEHOLDER_BLOB);
        } else if ((type == keloFieldTypeGUID || type == keloFieldTypeGlobalID) && !info) {
            // With display information a GUID goes on to the later tests and can be formatted.
            text = Word(IDS_PLACEHOLDER_GUID);
        } else if (type == keloFieldTypeXML) {
            text = Word(IDS_PLACEHOLDER_XML);
        } else if (!subtypeField.IsEmpty() && subtypeField.CompareNoCase(TextOfBstr(fieldName).c_str()) == 0) {
            text = subtypes.GetSubtypeValue(row, TextOfBstr(fieldName).c_str(), index);
        } else if (DecodeCodedValue(table.get(), row, field.get(), value, &decoded)) {
            text = decoded;
        } else if (info) {
            Formatted(info.get(), value, &text);
        } else {
            ValueText(value, &text);
        }
    }
    if (!text.IsEmpty()) {
        // Trimming comes before the cut, so leading blanks do not use up the 256 characters, and
        // text of blanks alone becomes empty and gives way to the object id.
        text = Trimmed(text);
        if (text.Length() > kMaxRelatedRowName) text = text.Left(kMaxRelatedRowName);
    }
    if (text.IsEmpty()) {
        LONG oid = -1;
        row->get_OID(&oid);
        text = String::Format(u"%d", int(oid));
    }
    *name = BString(text.c_str(), UINT(text.Length()));
}

namespace {

// The table a feature layer shows: through ILayerTableAccess, else its
// feature class.
ComPtr<ITable> LayerTable(IFeatureLayer* layer) {
    ComPtr<ITable> table;
    if (ComPtr<ILayerTableAccess> access = QueryAs<ILayerTableAccess>(layer)) {
        access->get_Table(&table);
        // A layer with ILayerTableAccess is not asked for its feature class, even when the access
        // hands out no table.
        return table;
    }
    ComPtr<IFeatureClass> featureClass;
    layer->get_FeatureClass(&featureClass);
    return QueryAs<ITable>(featureClass.get());
}

// The class a feature layer draws: the display layer's class, else its
// feature class, as a table.
ComPtr<ITable> LayerClassTable(IFeatureLayer* layer) {
    ComPtr<IFeatureClass> featureClass;
    if (ComPtr<IDisplayFeatureLayer> display = QueryAs<IDisplayFeatureLayer>(layer))
        display->get_DisplayFeatureClass(&featureClass);
    else
        layer->get_FeatureClass(&featureClass);
    return QueryAs<ITable>(featureClass.get());
}

// The text of the display field's value: the value as text, replaced by its
// subtype or coded-value name when there is one. Empty for a null value.
String DisplayFieldText(IFeatureLayer* layer, IRow* row, ITable* table, const String& fieldName, LONG index) {
    Variant value;
    if (ComPtr<IFeature> feature = QueryAs<IFeature>(row)) {
        // The value is read only through IFeature. A row that is no feature, or a failed read,
        // leaves it empty rather than null, and the steps below still run.
        if (FAILED(feature->get_Value(index, &value))) value.Clear();
    }
    String name;
    if (value.vt == VT_NULL) return name;
    ValueText(value, &name);
    ComPtr<ITable> classTable = LayerClassTable(layer);
    SubtypeHelper subtypes(classTable.get());
    String decoded;
    if (subtypes.HasSubtypeOrDomain(fieldName.c_str()))
        decoded = subtypes.GetSubtypeValue(row, subtypes.GetSubtypeField().c_str(), index);
    // The subtype lookup goes by the class the layer draws; the domain lookup is tried only when
    // that yields nothing, and uses the table passed in. The plain text stays when neither finds a
    // name.
    if (decoded.IsEmpty()) {
        ComPtr<IFields> fields;
        ComPtr<IField> field;
        if (SUCCEEDED(row->get_Fields(&fields)) && fields && SUCCEEDED(fields->get_Field(index, &field)))
            DecodeCodedValue(table, row, field.get(), value, &decoded);
    }
    if (!decoded.IsEmpty()) name = decoded;
    return name;
}

}  // namespace

String GetIdentifyDisplayName(IFeatureLayer* layer, IRow* row) {
    if (!layer || !row) return String();
    if (ComPtr<IDisplayExpression> expression = QueryAs<IDisplayExpression>(layer)) {
        ComPtr<IObject> object = QueryAs<IObject>(row);
        BString text;
        if (object && SUCCEEDED(expression->FindText(object.get(), &text)) && !text.IsEmpty()) return TextOfBstr(text);
    }
    String fieldName = ExpressionHelper::GetDisplayField(layer);
    ComPtr<ITable> table = LayerTable(layer);
    LONG index = -1;
    // Without a table or a matching field the index stays negative, which skips the field and
    // leads to the object id.
    if (table && FAILED(table->FindField(BString(fieldName.c_str()), &index))) index = -1;
    String name;
    if (index >= 0) name = DisplayFieldText(layer, row, table.get(), fieldName, index);
    if (name.IsEmpty()) {
        LONG oid = -1;
        row->get_OID(&oid);
        name = String::Format(u"%d", int(oid));
    }
    return name;
}

}  // namespace grivex
