// Stand-in for the suite's layer library: element properties, subtype, expression and text-path helpers, field-domain removal, symbol XML helpers and classification words.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(WISTANE_BUILD)
#define WISTANE_API __attribute__((visibility("default")))
#else
#define WISTANE_API
#endif

#include "platform/carto.h"
#include "platform/data.h"

// The subtypes and domains of a table, for showing values as text. A
// helper on no table (or a table without ITableSubtypes) knows no subtype
// field and no domains.
class WISTANE_API SubtypeHelper {
public:
    explicit SubtypeHelper(ITable* table, IQueryFilter* filter = nullptr);
    ~SubtypeHelper();
    SubtypeHelper(const SubtypeHelper&) = delete;
    SubtypeHelper& operator=(const SubtypeHelper&) = delete;

    // The subtype field's name (empty without subtypes).
    String GetSubtypeField() const;
    // Whether the field is the subtype field or has a domain for some
    // subtype (or of its own); names compared without regard to case.
    bool HasSubtypeOrDomain(const WCHAR* fieldName) const;
    // The text of the row's value at index: for the subtype field, the name
    // of the subtype its value codes; for another field, the name of the
    // code of the domain that the row's subtype gives the field (the
    // field's own when none). Empty when there is no such name. The field
    // is the one at index: fieldName (the field's own name, or the subtype
    // field's) does not choose it.
    String GetSubtypeValue(IRow* row, const WCHAR* fieldName, LONG index) const;

private:
    ITableSubtypes* subtypes_ = nullptr;  // one reference
    ITable* table_ = nullptr;             // one reference
};

// Display-field lookup of layers.
struct WISTANE_API ExpressionHelper {
    // The layer's display field (IFeatureLayer, else IStandaloneTable);
    // when none is set, the name of the first string field of its table;
    // empty without one.
    static String GetDisplayField(IUnknown* layer);
};

// ---------------------------------------------------------------- field domains
// A new field set holding a copy of each field of source, in order, without
// its domain; source and its fields are left as they are. E_POINTER for a
// null source or out; a field that cannot be copied (no IClone) fails with
// that failure and gives no set.
WISTANE_API HRESULT DropFieldsDomain(IFields* source, IFields** copy);

// ---------------------------------------------------------------- symbols in XML
// Adds the symbol as the element name: the symbol itself when it writes its
// own XML (IXMLSerialize), else an XML object wrapper holding it.
WISTANE_API HRESULT SerializeSymbol(ISymbol* symbol, const WCHAR* name, IXMLSerializeData* data);
// Reads the element name written so (in the fixed namespace, fallback type
// "Symbol"), unwrapping a wrapper: S_OK with the symbol (null for a nil
// element), S_FALSE and null without the element, E_NOINTERFACE and null for
// an object that is no symbol, the reader's failure otherwise.
WISTANE_API HRESULT DeserializeSymbol(const WCHAR* name, IXMLSerializeData* data, ISymbol** symbol);

// ---------------------------------------------------------------- classification words
// How a class-breaks renderer places its breaks, and what a classified value
// is divided by.
enum keloClassifyMethod : int32_t {
    keloClassifyNaturalBreaks = 0,
    keloClassifyEqualInterval = 1,
    keloClassifyQuantile = 2,
    keloClassifyStandardDeviation = 3,
    keloClassifyGeometricalInterval = 4,
    keloClassifyManual = 5,
};
enum keloDataNormalization : int32_t {
    keloNormalizeByField = 0,
    keloNormalizeByLog = 1,
    keloNormalizeByPercentOfTotal = 2,
    keloNormalizeByArea = 3,
    keloNormalizeByNothing = 4,
};
// The word of each value is its name ("keloClassifyQuantile"); a value
// without one gives the empty (null) string. The reverse converters compare
// without regard to case and answer E_FAIL in place of a value for a word
// they do not know (null included).
WISTANE_API BString ConvertClassificationMethodXMLString(LONG method);
WISTANE_API LONG ConvertXMLStringToClassificationMethod(const WCHAR* word);
WISTANE_API BString ConvertNormalizationTypeXMLString(LONG type);
WISTANE_API LONG ConvertXMLStringToNormalizationType(const WCHAR* word);
