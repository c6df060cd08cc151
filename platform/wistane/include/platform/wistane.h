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
