// Enumerations of the map-service object model whose values the value
// objects write to XML as words. Each is listed once, as X(name, value) (the
// value's name is also its XML word) or, for the two text alignments,
// X(name, value, word); the enumeration types below and the converters'
// word tables (framework/converters.h) are both made from these lists.
// keloUnits comes with the core library (platform/tessum.h).
#pragma once

#include <cstdint>

// Fixes the numbers of the service's enumerations and turns nearly every list into a 32-bit
// enumeration. A list expands to nothing until a macro is passed as X; KELO_ENUM_VALUE, further
// down, makes each entry an enumerator, and another macro can make something else of the same
// entries. Interfaces such as IImageType pass the resulting types by value and by pointer, so
// renumbering an entry breaks callers built against the old number, while renaming one changes its
// XML word, except in the two alignment lists. The enumerations are unscoped, so an entry's name
// must be unique across all the lists.
#define KELO_IMAGE_FORMAT_VALUES(X) \
    X(keloImageNone, -1)            \
    X(keloImageBMP, 0)              \
    X(keloImageJPG, 1)              \
    X(keloImageDIB, 2)              \
    X(keloImageTIFF, 3)             \
    X(keloImagePNG, 4)              \
    X(keloImagePNG24, 5)            \
    X(keloImageEMF, 6)              \
    X(keloImagePS, 7)               \
    X(keloImagePDF, 8)              \
    X(keloImageAI, 9)               \
    X(keloImageGIF, 10)             \
    X(keloImageSVG, 11)             \
    X(keloImageSVGZ, 12)            \
    X(keloImagePNG32, 13)           \
    X(keloImageJPGPNG, 14)

#define KELO_IMAGE_RETURN_TYPE_VALUES(X) \
    X(keloImageReturnURL, 0)             \
    X(keloImageReturnMimeData, 1)

// No enumeration below is made from this list, so adding an entry here does not by itself create
// an enumerator. Zero is the unknown unit, which is therefore what a zero-initialised value means.
#define KELO_UNITS_VALUES(X)    \
    X(keloUnknownUnits, 0)      \
    X(keloInches, 1)            \
    X(keloPoints, 2)            \
    X(keloFeet, 3)              \
    X(keloYards, 4)             \
    X(keloMiles, 5)             \
    X(keloNauticalMiles, 6)     \
    X(keloMillimeters, 7)       \
    X(keloCentimeters, 8)       \
    X(keloMeters, 9)            \
    X(keloKilometers, 10)       \
    X(keloDecimalDegrees, 11)   \
    X(keloDecimeters, 12)

#define KELO_CACHE_SERVICE_TYPE_VALUES(X) \
    X(keloSingleFusedMapCache, 0)         \
    X(keloIndividualLayerCaches, 1)

// The KML, JSON and AMF forms come in pairs, the Mime number first and the URL number right after
// it: JSON is 3 and 4.
#define KELO_QUERY_RESULT_FORMAT_VALUES(X)     \
    X(keloQueryResultRecordSetAsObject, 0)     \
    X(keloQueryResultKMLAsMime, 1)             \
    X(keloQueryResultKMLAsURL, 2)              \
    X(keloQueryResultJsonAsMime, 3)            \
    X(keloQueryResultJsonAsURL, 4)             \
    X(keloQueryResultAmfAsMime, 5)             \
    X(keloQueryResultAmfAsURL, 6)

// The numbers are not interchangeable with the query formats, because there is no KML pair here:
// JsonAsMime is 1 in this list but 3 in the query list, where 1 is KMLAsMime. Convert by name, not
// by cast.
#define KELO_RELATE_RESULT_FORMAT_VALUES(X)          \
    X(keloRelateResultRelatedRecordSetAsObject, 0)   \
    X(keloRelateResultJsonAsMime, 1)                 \
    X(keloRelateResultJsonAsURL, 2)                  \
    X(keloRelateResultAmfAsMime, 3)                  \
    X(keloRelateResultAmfAsURL, 4)

#define KELO_SERVER_HTML_POPUP_TYPE_VALUES(X)   \
    X(keloServerHTMLPopupTypeNone, 0)           \
    X(keloServerHTMLPopupTypeAsURL, 1)          \
    X(keloServerHTMLPopupTypeAsHTMLText, 2)

// With a single entry the list fits on one line; a second entry needs a backslash at the end of
// each line but the last.
#define KELO_SERVER_POLYGON_PLACEMENT_TYPE_VALUES(X) X(keloServerPolygonPlacementAlwaysHorizontal, 0)

// 5 x position (Above, Below, Center) + placement (After, Along, Before,
// Start, End).
#define KELO_SERVER_LINE_PLACEMENT_TYPE_VALUES(X)   \
    X(keloServerLinePlacementAboveAfter, 0)         \
    X(keloServerLinePlacementAboveAlong, 1)         \
    X(keloServerLinePlacementAboveBefore, 2)        \
    X(keloServerLinePlacementAboveStart, 3)         \
    X(keloServerLinePlacementAboveEnd, 4)           \
    X(keloServerLinePlacementBelowAfter, 5)         \
    X(keloServerLinePlacementBelowAlong, 6)         \
    X(keloServerLinePlacementBelowBefore, 7)        \
    X(keloServerLinePlacementBelowStart, 8)         \
    X(keloServerLinePlacementBelowEnd, 9)           \
    X(keloServerLinePlacementCenterAfter, 10)       \
    X(keloServerLinePlacementCenterAlong, 11)       \
    X(keloServerLinePlacementCenterBefore, 12)      \
    X(keloServerLinePlacementCenterStart, 13)       \
    X(keloServerLinePlacementCenterEnd, 14)

// 3 x vertical (Above, Below, Center) + horizontal (Center, Left, Right).
#define KELO_SERVER_POINT_LABEL_PLACEMENT_TYPE_VALUES(X)  \
    X(keloServerPointLabelPlacementAboveCenter, 0)        \
    X(keloServerPointLabelPlacementAboveLeft, 1)          \
    X(keloServerPointLabelPlacementAboveRight, 2)         \
    X(keloServerPointLabelPlacementBelowCenter, 3)        \
    X(keloServerPointLabelPlacementBelowLeft, 4)          \
    X(keloServerPointLabelPlacementBelowRight, 5)         \
    X(keloServerPointLabelPlacementCenterCenter, 6)       \
    X(keloServerPointLabelPlacementCenterLeft, 7)         \
    X(keloServerPointLabelPlacementCenterRight, 8)

// The third argument is the XML word, so a macro passed as X must accept three arguments here and
// in the horizontal list, against two elsewhere.
#define KELO_TEXT_VERTICAL_ALIGNMENT_VALUES(X)   \
    X(keloVerticalAlignTop, 0, "top")            \
    X(keloVerticalAlignMiddle, 1, "middle")      \
    X(keloVerticalAlignBaseline, 2, "baseline")  \
    X(keloVerticalAlignBottom, 3, "bottom")

#define KELO_TEXT_HORIZONTAL_ALIGNMENT_VALUES(X)  \
    X(keloHorizontalAlignLeft, 0, "left")         \
    X(keloHorizontalAlignCenter, 1, "center")     \
    X(keloHorizontalAlignRight, 2, "right")       \
    X(keloHorizontalAlignJustify, 3, "justify")

#define KELO_SERVER_PICTURE_OUTPUT_TYPE_VALUES(X)   \
    X(keloServerPictureOutputAsPNG, 0)              \
    X(keloServerPictureOutputAsPNGInMime, 1)        \
    X(keloServerPictureOutputAsIPicture, 2)

// Zero is the outer join, so a zero-initialised value selects that and not the inner join.
#define KELO_JOIN_TYPE_VALUES(X) \
    X(keloLeftOuterJoin, 0)      \
    X(keloLeftInnerJoin, 1)

#define KELO_TIME_RELATION_VALUES(X)                \
    X(keloTimeRelationOverlaps, 0)                  \
    X(keloTimeRelationOverlapsStartWithinEnd, 1)    \
    X(keloTimeRelationAfterStartOverlapsEnd, 2)

#define KELO_DATA_STAT_TYPE_VALUES(X)   \
    X(keloDataStatTypeCount, 0)         \
    X(keloDataStatTypeSum, 1)           \
    X(keloDataStatTypeMin, 2)           \
    X(keloDataStatTypeMax, 3)           \
    X(keloDataStatTypeAverage, 4)       \
    X(keloDataStatTypeStdDev, 5)        \
    X(keloDataStatTypeVariance, 6)

#define KELO_LABEL_EXPRESSION_TYPE_VALUES(X)  \
    X(keloLabelExpressionSimple, 0)           \
    X(keloLabelExpressionPython, 1)           \
    X(keloLabelExpressionVBScript, 2)         \
    X(keloLabelExpressionJScript, 3)

// The trailing "..." takes in the word of the alignment lists and drops it, so one macro serves
// both entry shapes: X(keloVerticalAlignBaseline, 2, "baseline") becomes
// "keloVerticalAlignBaseline = 2,". The comma left after the last entry is legal in an enumerator
// list.
#define KELO_ENUM_VALUE(name, value, ...) name = value,

// The underlying type must stay signed because keloImageNone is -1. A zero-initialised value is
// keloImageBMP, not keloImageNone. As the underlying type is fixed, any int32_t can be held,
// listed or not, so a switch over these types needs an answer for unlisted numbers.
enum keloImageFormat : int32_t { KELO_IMAGE_FORMAT_VALUES(KELO_ENUM_VALUE) };
enum keloImageReturnType : int32_t { KELO_IMAGE_RETURN_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloCacheServiceType : int32_t { KELO_CACHE_SERVICE_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloQueryResultFormat : int32_t { KELO_QUERY_RESULT_FORMAT_VALUES(KELO_ENUM_VALUE) };
enum keloRelateResultFormat : int32_t { KELO_RELATE_RESULT_FORMAT_VALUES(KELO_ENUM_VALUE) };
enum keloServerHTMLPopupType : int32_t { KELO_SERVER_HTML_POPUP_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloServerPolygonPlacementType : int32_t { KELO_SERVER_POLYGON_PLACEMENT_TYPE_VALUES(KELO_ENUM_VALUE) };
// Dividing by 5 splits a value again: 13 / 5 = 2 is Center and 13 % 5 = 3 is Start, giving
// CenterStart. A new placement word would shift every later row.
enum keloServerLinePlacementType : int32_t { KELO_SERVER_LINE_PLACEMENT_TYPE_VALUES(KELO_ENUM_VALUE) };
// Here the divisor is 3: 5 / 3 = 1 is Below and 5 % 3 = 2 is Right. The horizontal part starts
// with Center, not Left, so 0 is AboveCenter.
enum keloServerPointLabelPlacementType : int32_t { KELO_SERVER_POINT_LABEL_PLACEMENT_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloTextVerticalAlignment : int32_t { KELO_TEXT_VERTICAL_ALIGNMENT_VALUES(KELO_ENUM_VALUE) };
// Shares the numbers 0 to 3 with the vertical alignment, but 2 is right here and baseline there.
enum keloTextHorizontalAlignment : int32_t { KELO_TEXT_HORIZONTAL_ALIGNMENT_VALUES(KELO_ENUM_VALUE) };
enum keloServerPictureOutputType : int32_t { KELO_SERVER_PICTURE_OUTPUT_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloJoinType : int32_t { KELO_JOIN_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloTimeRelation : int32_t { KELO_TIME_RELATION_VALUES(KELO_ENUM_VALUE) };
enum keloDataStatType : int32_t { KELO_DATA_STAT_TYPE_VALUES(KELO_ENUM_VALUE) };
enum keloLabelExpressionType : int32_t { KELO_LABEL_EXPRESSION_TYPE_VALUES(KELO_ENUM_VALUE) };
