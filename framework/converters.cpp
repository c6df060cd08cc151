/*
 * Translates enumeration values to XML words and back, using tables of value and word pairs with
 * an optional fallback word. The Convert functions for enumerations are thin wrappers that name a
 * table: those giving a string go through WordOf, and those taking one end in Lookup, which
 * ignores case. Not every table is used in both directions. The last two functions copy feature
 * ids between an id set and an integer array, and answer an empty pointer on failure.
 */
#include "framework/converters.h"

namespace grivex {

// ---------------------------------------------------------------- tables
#define GRIVEX_WORD_ENTRY(name, value, ...) EnumWord{value, c_word_##name},

namespace {
// The list macro applies GRIVEX_WORD_ENTRY to its enumerators; an entry takes the value, pastes
// the name onto c_word_ to reach the word and drops further arguments. A new enumerator therefore
// needs a c_word_ constant too. Look-ups run in list order, so of two entries sharing a value or
// word the earlier wins.
constexpr EnumWord kImageFormat[] = {KELO_IMAGE_FORMAT_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kImageReturnType[] = {KELO_IMAGE_RETURN_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kUnits[] = {KELO_UNITS_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kCacheServiceType[] = {KELO_CACHE_SERVICE_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kQueryResultFormat[] = {KELO_QUERY_RESULT_FORMAT_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kRelateResultFormat[] = {KELO_RELATE_RESULT_FORMAT_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kHTMLPopupType[] = {KELO_SERVER_HTML_POPUP_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kPolygonPlacement[] = {KELO_SERVER_POLYGON_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kLinePlacement[] = {KELO_SERVER_LINE_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kPointLabelPlacement[] = {KELO_SERVER_POINT_LABEL_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kVerticalAlignment[] = {KELO_TEXT_VERTICAL_ALIGNMENT_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kHorizontalAlignment[] = {KELO_TEXT_HORIZONTAL_ALIGNMENT_VALUES(GRIVEX_WORD_ENTRY)};
// Font weights are plain numbers; weights between these are not rounded.
constexpr EnumWord kFontWeight[] = {{200, u"lighter"}, {400, u"normal"}, {700, u"bold"}, {800, u"bolder"}};
constexpr EnumWord kPictureOutputType[] = {KELO_SERVER_PICTURE_OUTPUT_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kJoinType[] = {KELO_JOIN_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kTimeRelation[] = {KELO_TIME_RELATION_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kStatisticType[] = {KELO_DATA_STAT_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
constexpr EnumWord kLabelExpressionType[] = {KELO_LABEL_EXPRESSION_TYPE_VALUES(GRIVEX_WORD_ENTRY)};
}  // namespace

#undef GRIVEX_WORD_ENTRY

// The second field is the word for a value outside the table; with null, such a value gives an
// empty string. It serves only the way from value to word: Lookup fails on an unknown word
// whatever the fallback.
constexpr EnumWords kImageFormatWords{kImageFormat, nullptr};
constexpr EnumWords kImageReturnTypeWords{kImageReturnType, nullptr};
constexpr EnumWords kUnitsWords{kUnits, nullptr};
constexpr EnumWords kCacheServiceTypeWords{kCacheServiceType, nullptr};
constexpr EnumWords kQueryResultFormatWords{kQueryResultFormat, nullptr};
constexpr EnumWords kRelateResultFormatWords{kRelateResultFormat, nullptr};
constexpr EnumWords kHTMLPopupTypeWords{kHTMLPopupType, nullptr};
constexpr EnumWords kPolygonPlacementWords{kPolygonPlacement, nullptr};
constexpr EnumWords kLinePlacementWords{kLinePlacement, nullptr};
constexpr EnumWords kPointLabelPlacementWords{kPointLabelPlacement, nullptr};
constexpr EnumWords kVerticalAlignmentWords{kVerticalAlignment, c_word_keloVerticalAlignBaseline};
constexpr EnumWords kHorizontalAlignmentWords{kHorizontalAlignment, nullptr};
// The fallback catches weights the table lacks: 700 gives bold, but 300 and 500 both give normal.
constexpr EnumWords kFontWeightWords{kFontWeight, u"normal"};
constexpr EnumWords kPictureOutputTypeWords{kPictureOutputType, nullptr};
constexpr EnumWords kJoinTypeWords{kJoinType, nullptr};
constexpr EnumWords kTimeRelationWords{kTimeRelation, nullptr};
constexpr EnumWords kStatisticTypeWords{kStatisticType, nullptr};
constexpr EnumWords kLabelExpressionTypeWords{kLabelExpressionType, nullptr};

// ---------------------------------------------------------------- look-ups
BString WordOf(const EnumWords& table, LONG value) {
    for (const EnumWord& e : table.entries)
        if (e.value == value) return BString(e.word);
    return table.fallback ? BString(table.fallback) : BString();
}

namespace {
// The comparison of the core library's strings, over the whole word (a
// BSTR that holds units after a NUL is equal to no word of a table).
HRESULT Lookup(const EnumWords& table, const BString& word, LONG* value) {
    // *value is written only on a match; on a miss the old number stays, so the result must be
    // tested before the value is used.
    for (const EnumWord& e : table.entries) {
        if (word.CompareNoCase(e.word) == 0) {
            *value = e.value;
            return S_OK;
        }
    }
    return E_FAIL;
}
// Folds failure into the returned number: a miss gives E_FAIL as a LONG, which is -2147467259, so
// callers must test for that before using it as an enumerator.
LONG ValueOrFail(const EnumWords& table, const BString& word) {
    LONG value = 0;
    return SUCCEEDED(Lookup(table, word, &value)) ? value : LONG(E_FAIL);
}
}  // namespace

HRESULT ValueOf(const EnumWords& table, const WCHAR* word, LONG* value) {
    // With both pointers null the answer is E_POINTER, as this test comes first. A null word
    // counts as a miss, while a failed copy has its own code, so lack of memory is not taken for
    // an unknown word.
    if (!value) return E_POINTER;
    if (!word) return E_FAIL;
    BString text(word);
    if (!text) return E_OUTOFMEMORY;
    return Lookup(table, text, value);
}

// ---------------------------------------------------------------- forward
#define GRIVEX_FORWARD(function, table, type) \
    BString function(type value) { return WordOf(table, value); }
GRIVEX_FORWARD(ConvertImageFormatToXMLString, kImageFormatWords, LONG)
GRIVEX_FORWARD(ConvertImageReturnTypeToXMLString, kImageReturnTypeWords, LONG)
GRIVEX_FORWARD(ConvertUnitsToXMLString, kUnitsWords, LONG)
GRIVEX_FORWARD(ConvertCacheServiceTypeToXMLString, kCacheServiceTypeWords, LONG)
GRIVEX_FORWARD(ConvertQueryResultFormatToXMLString, kQueryResultFormatWords, LONG)
GRIVEX_FORWARD(ConvertRelateResultFormatToXMLString, kRelateResultFormatWords, LONG)
GRIVEX_FORWARD(ConvertPolygonPlacementToXMLString, kPolygonPlacementWords, LONG)
GRIVEX_FORWARD(ConvertLinePlacementToXMLString, kLinePlacementWords, LONG)
GRIVEX_FORWARD(ConvertPointLabelPlacementToXMLString, kPointLabelPlacementWords, LONG)
GRIVEX_FORWARD(ConvertVerticalAlignmentToXMLString, kVerticalAlignmentWords, LONG)
GRIVEX_FORWARD(ConvertHorizontalAlignmentToXMLString, kHorizontalAlignmentWords, LONG)
GRIVEX_FORWARD(ConvertFontWeightToXMLString, kFontWeightWords, SHORT)
GRIVEX_FORWARD(ConvertPictureOutputTypeToXMLString, kPictureOutputTypeWords, LONG)
GRIVEX_FORWARD(ConvertJoinTypeToXMLString, kJoinTypeWords, LONG)
GRIVEX_FORWARD(ConvertTimeRelationToXMLString, kTimeRelationWords, LONG)
GRIVEX_FORWARD(ConvertStatisticTypeToXMLString, kStatisticTypeWords, LONG)
GRIVEX_FORWARD(ConvertLabelExpressionTypeToXMLString, kLabelExpressionTypeWords, LONG)
#undef GRIVEX_FORWARD

// ---------------------------------------------------------------- reverse
LONG ConvertXMLStringToImageFormat(BString word) { return ValueOrFail(kImageFormatWords, word); }
HRESULT ConvertXMLStringToImageFormat(const WCHAR* word, LONG* value) {
    return ValueOf(kImageFormatWords, word, value);
}

// Units alone take a missing word as unknown units, before comparing.
LONG ConvertXMLStringToUnits(BString word) {
    // Only a null string gets this answer; any other goes to the table and can come back as
    // E_FAIL.
    if (!word.get()) return keloUnknownUnits;
    return ValueOrFail(kUnitsWords, word);
}
HRESULT ConvertXMLStringToUnits(const WCHAR* word, LONG* value) {
    if (!value) return E_POINTER;
    // ValueOf would answer E_FAIL for a null word, so that case is settled before the call.
    if (!word) {
        *value = keloUnknownUnits;
        return S_OK;
    }
    return ValueOf(kUnitsWords, word, value);
}

// Each use defines two overloads. The one returning LONG turns every failure of ValueOf, lack of
// memory included, into the number E_FAIL; only the HRESULT one tells the causes apart.
#define GRIVEX_REVERSE(function, table)                                                          \
    LONG function(const WCHAR* word) {                                                           \
        LONG value = 0;                                                                          \
        return SUCCEEDED(ValueOf(table, word, &value)) ? value : LONG(E_FAIL);                   \
    }                                                                                            \
    HRESULT function(const WCHAR* word, LONG* value) { return ValueOf(table, word, value); }
GRIVEX_REVERSE(ConvertXMLStringToCacheServiceType, kCacheServiceTypeWords)
GRIVEX_REVERSE(ConvertXMLStringToQueryResultFormat, kQueryResultFormatWords)
GRIVEX_REVERSE(ConvertXMLStringToRelateResultFormat, kRelateResultFormatWords)
GRIVEX_REVERSE(ConvertXMLStringToHTMLPopupType, kHTMLPopupTypeWords)
GRIVEX_REVERSE(ConvertXMLStringToLinePlacement, kLinePlacementWords)
GRIVEX_REVERSE(ConvertXMLStringToPointLabelPlacement, kPointLabelPlacementWords)
GRIVEX_REVERSE(ConvertXMLStringToStatisticType, kStatisticTypeWords)
GRIVEX_REVERSE(ConvertXMLStringToLabelExpressionType, kLabelExpressionTypeWords)
#undef GRIVEX_REVERSE

// ---------------------------------------------------------------- feature ids
namespace {
// The common creation routine: created as a plain object (class context
// 23), asked for IUnknown, started, then asked for I.
template <class I> ComPtr<I> CreateRunning(REFCLSID clsid) {
    // This first reference goes when the function returns, leaving the caller only the one for I.
    // A failed creation gives an empty pointer, which both callers test.
    ComPtr<IUnknown> object;
    if (FAILED(TsCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_IUnknown, object.out()))) return {};
    return QueryAs<I>(object.get());
}
}  // namespace

// An empty pointer means a null set or a failure; a set without ids gives an array with nothing
// added. If an Add fails, the smart pointer releases the partly filled array.
ComPtr<ILongArray> ConvertFIDSetToArrayOfInt(IFIDSet* set) {
    if (!set) return {};
    ComPtr<ILongArray> array = CreateRunning<ILongArray>(CLSID_IntArray);
    if (!array) return {};
    // Next moves a position kept in the set itself, so reading starts from a Reset. A walk the
    // caller had under way on the same set loses its place.
    if (FAILED(set->Reset())) return {};
    // Whatever Next answers other than S_OK ends the ids.
    LONG id = 0;
    while (set->Next(&id) == S_OK)
        if (FAILED(array->Add(id))) return {};
    return array;
}

ComPtr<IFIDSet> ConvertArrayOfIntToFIDSet(ILongArray* array) {
    if (!array) return {};
    ComPtr<IFIDSet> set = CreateRunning<IFIDSet>(CLSID_FIDSet);
    if (!set) return {};
    LONG count = 0;
    // The count is read once, before the loop. With a count of 3 the elements 0, 1 and 2 are
    // copied; a count of zero gives a set with nothing added, not an empty pointer.
    if (FAILED(array->get_Count(&count))) return {};
    for (LONG i = 0; i < count; ++i) {
        LONG id = 0;
        if (FAILED(array->get_Element(i, &id)) || FAILED(set->Add(id))) return {};
    }
    return set;
}

}  // namespace grivex
