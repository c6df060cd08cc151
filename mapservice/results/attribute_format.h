// Attribute values as text, for identify results and their related rows:
// the attribute property set of a row, the display name of a related row,
// the decoding of a value through a coded-value domain and the word for a
// geometry's type. Fixed words come from the string table, loaded from the
// resource module each time one is needed.
#pragma once

#include "framework/unknown.h"
#include "platform/carto.h"
#include "platform/data.h"
#include "platform/objects.h"
#include "platform/wistane.h"

namespace grivex {

// The attribute property set of a row shown by a layer or table (which may
// be none): one property per visible field, keyed by the field's alias
// (unless returnFieldNames) or name. With formatValues false, values that no
// fixed rule turns into a word keep their type. E_FAIL without a row; the
// first failing call's code otherwise, with nothing handed out.
HRESULT BuildAttributeProperties(IRow* row, ITable* table, bool returnFieldNames, bool formatValues,
                                 IPropertySet** properties);

// The display name of a related row: the text of the field at index (-1:
// none), trimmed and cut to 256 characters; the row's object id in decimal
// when that is empty.
void GetRelatedRowName(IRow* row, ITableFieldInfos* infos, const SubtypeHelper& subtypes, LONG index, BString* name);

// The name of the code that value has in the field's domain (the domain the
// row's subtype gives the field in table, else the field's own); codes are
// compared as text. False, and *name unchanged, when there is none.
bool DecodeCodedValue(ITable* table, IRow* row, IField* field, const VARIANT& value, String* name);

// The display name of a row in a feature layer: the layer's display
// expression for the row; else the display field's value as text (a subtype
// or coded-value name in its place); else the row's object id in decimal.
// Empty without a layer or a row.
String GetIdentifyDisplayName(IFeatureLayer* layer, IRow* row);

// The value as text (VariantChangeType to VT_BSTR); false, and *text
// unchanged, when it cannot be converted.
bool ValueText(const VARIANT& value, String* text);

// The word of a geometry value's type (point, multipoint, polyline, polygon,
// multipatch); empty for anything else.
String GeometryTypeWord(const VARIANT& value);

}  // namespace grivex
