// Converters between the object model's enumeration values and the words the
// value objects write for them in XML, and the pair that turns a feature-id
// set into an integer array (written as "ArrayOfInt") and back.
//
// Forward converters answer a new string holding the value's word, or the
// table's fallback for a value it does not hold: the empty (null) string,
// "baseline" for the vertical alignment, "normal" for the font weight.
// Reverse converters compare the word with the table's words without regard
// to case and answer the value, or E_FAIL in its place for a word that is
// not in the table (no table holds a value equal to E_FAIL, so the answer is
// never ambiguous). Each reverse converter also has a form that answers an
// HRESULT and leaves the out value untouched on failure (E_POINTER for a
// null out value).
#pragma once

#include <span>

#include "framework/unknown.h"
#include "grivex/enumerations.h"
#include "platform/arrays.h"
#include "platform/tessum.h"

namespace grivex {

// The words, as constants for the classes that choose or compare words
// themselves: c_word_keloImagePNG is u"keloImagePNG", c_word_keloVerticalAlignTop
// is u"top".
#define GRIVEX_WORD_CONSTANT(name, value) inline constexpr WCHAR c_word_##name[] = u"" #name;
#define GRIVEX_WORD_CONSTANT_AS(name, value, word) inline constexpr WCHAR c_word_##name[] = u"" word;
KELO_IMAGE_FORMAT_VALUES(GRIVEX_WORD_CONSTANT)
KELO_IMAGE_RETURN_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_UNITS_VALUES(GRIVEX_WORD_CONSTANT)
KELO_CACHE_SERVICE_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_QUERY_RESULT_FORMAT_VALUES(GRIVEX_WORD_CONSTANT)
KELO_RELATE_RESULT_FORMAT_VALUES(GRIVEX_WORD_CONSTANT)
KELO_SERVER_HTML_POPUP_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_SERVER_POLYGON_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_SERVER_LINE_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_SERVER_POINT_LABEL_PLACEMENT_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_TEXT_VERTICAL_ALIGNMENT_VALUES(GRIVEX_WORD_CONSTANT_AS)
KELO_TEXT_HORIZONTAL_ALIGNMENT_VALUES(GRIVEX_WORD_CONSTANT_AS)
KELO_SERVER_PICTURE_OUTPUT_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_JOIN_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_TIME_RELATION_VALUES(GRIVEX_WORD_CONSTANT)
KELO_DATA_STAT_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
KELO_LABEL_EXPRESSION_TYPE_VALUES(GRIVEX_WORD_CONSTANT)
#undef GRIVEX_WORD_CONSTANT
#undef GRIVEX_WORD_CONSTANT_AS

// One enumeration's table: its values with their words, and the word of a
// value the table does not hold (null: the empty string).
struct EnumWord {
    LONG value;
    const WCHAR* word;
};
struct EnumWords {
    std::span<const EnumWord> entries;
    const WCHAR* fallback;
};

// The word of value (or the table's fallback) as a new string.
BString WordOf(const EnumWords& table, LONG value);
// The value of word, compared without regard to case: S_OK, or E_FAIL with
// *value untouched when no word of the table is equal (a null word is equal
// to none).
HRESULT ValueOf(const EnumWords& table, const WCHAR* word, LONG* value);

extern const EnumWords kImageFormatWords;
extern const EnumWords kImageReturnTypeWords;
extern const EnumWords kUnitsWords;
extern const EnumWords kCacheServiceTypeWords;
extern const EnumWords kQueryResultFormatWords;
extern const EnumWords kRelateResultFormatWords;
extern const EnumWords kHTMLPopupTypeWords;
extern const EnumWords kPolygonPlacementWords;
extern const EnumWords kLinePlacementWords;
extern const EnumWords kPointLabelPlacementWords;
extern const EnumWords kVerticalAlignmentWords;  // fallback "baseline"
extern const EnumWords kHorizontalAlignmentWords;
extern const EnumWords kFontWeightWords;  // 200, 400, 700, 800; fallback "normal"
extern const EnumWords kPictureOutputTypeWords;
extern const EnumWords kJoinTypeWords;
extern const EnumWords kTimeRelationWords;
extern const EnumWords kStatisticTypeWords;
extern const EnumWords kLabelExpressionTypeWords;

// ---------------------------------------------------------------- forward
BString ConvertImageFormatToXMLString(LONG value);
BString ConvertImageReturnTypeToXMLString(LONG value);
BString ConvertUnitsToXMLString(LONG value);
BString ConvertCacheServiceTypeToXMLString(LONG value);
BString ConvertQueryResultFormatToXMLString(LONG value);
BString ConvertRelateResultFormatToXMLString(LONG value);
BString ConvertPolygonPlacementToXMLString(LONG value);
BString ConvertLinePlacementToXMLString(LONG value);
BString ConvertPointLabelPlacementToXMLString(LONG value);
BString ConvertVerticalAlignmentToXMLString(LONG value);
BString ConvertHorizontalAlignmentToXMLString(LONG value);
BString ConvertFontWeightToXMLString(SHORT weight);
BString ConvertPictureOutputTypeToXMLString(LONG value);
BString ConvertJoinTypeToXMLString(LONG value);
BString ConvertTimeRelationToXMLString(LONG value);
BString ConvertStatisticTypeToXMLString(LONG value);
BString ConvertLabelExpressionTypeToXMLString(LONG value);

// ---------------------------------------------------------------- reverse
// The value, or E_FAIL in its place. The image-format and units converters
// take (and free) the word as a string of their own.
LONG ConvertXMLStringToImageFormat(BString word);
LONG ConvertXMLStringToUnits(BString word);  // a null word gives keloUnknownUnits
LONG ConvertXMLStringToCacheServiceType(const WCHAR* word);
LONG ConvertXMLStringToQueryResultFormat(const WCHAR* word);
LONG ConvertXMLStringToRelateResultFormat(const WCHAR* word);
LONG ConvertXMLStringToHTMLPopupType(const WCHAR* word);
LONG ConvertXMLStringToLinePlacement(const WCHAR* word);
LONG ConvertXMLStringToPointLabelPlacement(const WCHAR* word);
LONG ConvertXMLStringToStatisticType(const WCHAR* word);
LONG ConvertXMLStringToLabelExpressionType(const WCHAR* word);

// The same, answering S_OK with the value or E_FAIL with *value untouched.
HRESULT ConvertXMLStringToImageFormat(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToUnits(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToCacheServiceType(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToQueryResultFormat(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToRelateResultFormat(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToHTMLPopupType(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToLinePlacement(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToPointLabelPlacement(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToStatisticType(const WCHAR* word, LONG* value);
HRESULT ConvertXMLStringToLabelExpressionType(const WCHAR* word, LONG* value);

// ---------------------------------------------------------------- feature ids
// A new integer array holding the set's ids in the order its Next hands them
// out (an empty set gives an empty array). Null for a null set, and when the
// array cannot be created or filled; the set's cursor is left past its end.
ComPtr<ILongArray> ConvertFIDSetToArrayOfInt(IFIDSet* set);
// A new feature-id set holding the array's values. Null for a null array,
// and when the set cannot be created or filled.
ComPtr<IFIDSet> ConvertArrayOfIntToFIDSet(ILongArray* array);

}  // namespace grivex
