// Stand-in for the suite's map library: table and row lookups in maps, scale conversion, the image exporter utility and result serializers.
#pragma once

#include "platform/system.h"
#include "platform/tessum.h"

#if defined(SALLOWE_BUILD)
#define SALLOWE_API __attribute__((visibility("default")))
#else
#define SALLOWE_API
#endif

#include "platform/carto.h"
#include "platform/data.h"

// The layers and standalone tables of a map that show a table (the same
// object as the layer's table, its feature class or the standalone table's
// table), in map order: layers first, then standalone tables. Hands out an
// array, empty when none shows it; E_POINTER for a null map, table or out.
SALLOWE_API HRESULT FindTableInMap(IBasicMap* map, ITable* table, IArray** found);

// The index of the field that names a row: the display field of the map
// element given (ExpressionHelper::GetDisplayField), else of the first
// element of the map that shows the row's table; without one, the row's
// first string field; -1 when there is none.
SALLOWE_API LONG FindRowName(IBasicMap* map, IRow* row, IUnknown* element);

// The group layers of a map that hold a layer, directly or through other
// group layers: outermost first (a layer of the map itself, then each group
// inside it, down to the layer's own parent). For a layer held in several
// places, the path to the first in map order; none for a layer at the map's
// top level or not in the map. Groups nested deeper than 64 are not looked
// into. The list is a plain array from CoTaskMemAlloc, each element with a
// reference added: the caller releases each and frees the array (null when
// the count is 0). E_POINTER for a null map, layer or out (count 0, null).
SALLOWE_API HRESULT CollectParents(IBasicMap* map, ILayer* layer, LONG* count, ICompositeLayer*** parents);

// The JSON writer of related-record sets (the map library's serializer of
// relate results): made by its caller for one set, set up with Init and
// called once.
//
// Init keeps the writer (a reference added; the options are not read: the
// JSON form has no choices). WriteRelatedRecordSet writes the set as one
// JSON object: the member of that name of the object the writer has open,
// or, for a null or empty name, the top value (or the next item of an open
// array). See docs/FORMATS.md for the members.
struct IJSONWriter;
struct IPropertySet;
struct IRelatedRecordSet;
class SALLOWE_API JSONSerializerTolvar {
public:
    JSONSerializerTolvar();
    ~JSONSerializerTolvar();
    JSONSerializerTolvar(const JSONSerializerTolvar&) = delete;
    JSONSerializerTolvar& operator=(const JSONSerializerTolvar&) = delete;

    // E_POINTER for a null writer, else S_OK (or the answer a test chose,
    // SalloweTestSetJsonInitAnswer, keeping nothing).
    HRESULT Init(IJSONWriter* writer, IPropertySet* options);
    // E_POINTER for a null set, E_UNEXPECTED before a successful Init,
    // E_FAIL for a null group or record or a field that cannot be had,
    // E_UNEXPECTED for a record whose value count is not the fields' count,
    // DISP_E_BADVARTYPE for a value JSON cannot carry; otherwise the first
    // failure of the set, its objects or the writer (what was written
    // before stays written).
    HRESULT WriteRelatedRecordSet(const WCHAR* name, IRelatedRecordSet* set);

private:
    IJSONWriter* writer_ = nullptr;
};

// Test hook: the answer Init gives for a writer that is given, in place of
// S_OK (S_OK again: the normal answer). Answers the one set before.
SALLOWE_API HRESULT SalloweTestSetJsonInitAnswer(HRESULT answer);

struct ISpatialReference;
// The factor between a map scale and a resolution in map units per pixel
// for a reference's linear unit at dpi pixels per inch: 0.0254 / (dpi x
// metres per map unit), a degree being 111319.49079327357 m, so that
// resolution = scale x factor. The unit is the reference's (LookupUnitCode).
// S_OK and the factor; E_POINTER for a null reference or out, E_INVALIDARG
// for a dpi that is not a finite number above 0, E_FAIL for a unit it
// cannot tell or a factor that is not a finite number above 0 (*factor 0).
SALLOWE_API HRESULT ScaleToMapConversion(ISpatialReference* reference, double dpi, double* factor);
