/*
 * Carries a statistics request and its single descriptions between memory, XML and the binary
 * stream. The request holds a collection and passes it to the reader or writer as one nested
 * object, beside its two field lists. Both Deserialize methods reset first, because Serialize
 * leaves out optional texts that are empty and the reset is what turns their absence back into an
 * empty text.
 */
#include "mapservice/requests/statistics.h"

#include "framework/converters.h"

namespace grivex {

namespace {

constexpr WCHAR kStatisticFieldName[] = u"StatisticFieldName";
constexpr WCHAR kStatisticType[] = u"StatisticType";
constexpr WCHAR kResultFieldName[] = u"ResultFieldName";
constexpr WCHAR kStatisticDescriptions[] = u"StatisticDescriptions";
constexpr WCHAR kOrderByFields[] = u"OrderByFields";
constexpr WCHAR kGroupByFields[] = u"GroupByFields";
// The collection's element is read under this type name; the document's
// recorded type ("ArrayOfStatisticDescription", which the collection
// writes) goes first.
constexpr WCHAR kTypeStatisticDescriptions[] = u"StatisticDescriptions";

}  // namespace

// ---------------------------------------------------------------- StatisticDescription
void StatisticDescription::ResetForLoad() {
    fieldName_ = String();
    type_ = keloDataStatTypeCount;
    resultName_ = String();
}

HRESULT StatisticDescription::PersistRows(StreamIO& io) {
    // Rows carry no names, so loading depends on this same order: field, type, result name.
    io.BstrRow(fieldName_);
    io.Row(type_);
    io.BstrRow(resultName_);
    return io.hr();
}

HRESULT StatisticDescription::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Text(kStatisticFieldName, fieldName_, Check::Unchecked);
    xml.Text(kStatisticType, ConvertStatisticTypeToXMLString(type_), Check::Unchecked);
    // A count without a result name gives two elements, not three; an empty name is never written.
    if (!resultName_.IsEmpty()) xml.Text(kResultFieldName, resultName_, Check::Unchecked);
    return S_OK;
}

HRESULT StatisticDescription::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetForLoad();
    XmlIn xml(data);
    xml.Text(kStatisticFieldName, fieldName_);
    xml.Word(kStatisticType, type_, [](BSTR word) { return ConvertXMLStringToStatisticType(word); });
    xml.Text(kResultFieldName, resultName_);
    return xml.hr();
}

// ---------------------------------------------------------------- StatisticsRequest
StatisticsRequest::StatisticsRequest(IUnknown* outer) : ComClass(outer) {
    // Without the collection class the request starts with none, as after
    // reading a document that has no collection element.
    TsCreateInstance(CLSID_StatisticDescriptions, nullptr, 23, IID_IStatisticDescriptions, descriptions_.out());
}

void StatisticsRequest::ResetForLoad() {
    // Lets go of the collection instead of emptying it, so other holders of the same collection
    // see no change.
    descriptions_.Reset();
    orderBy_ = String();
    groupBy_ = String();
}

HRESULT StatisticsRequest::PersistRows(StreamIO& io) {
    io.Row(descriptions_);
    io.BstrRow(orderBy_);
    io.BstrRow(groupBy_);
    return io.hr();
}

HRESULT StatisticsRequest::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut xml(data, kClassName);
    xml.Object(kStatisticDescriptions, descriptions_, Check::Unchecked);
    // Ordering and grouping are independent: a request grouped by one field and not ordered writes
    // GroupByFields alone.
    if (!orderBy_.IsEmpty()) xml.Text(kOrderByFields, orderBy_, Check::Unchecked);
    if (!groupBy_.IsEmpty()) xml.Text(kGroupByFields, groupBy_, Check::Unchecked);
    return S_OK;
}

HRESULT StatisticsRequest::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Must come before the reader fills the members; a reused request would otherwise keep the old
    // ordering, grouping or collection where the document has none.
    ResetForLoad();
    XmlIn xml(data);
    xml.Object(kStatisticDescriptions, kTypeStatisticDescriptions, descriptions_);
    xml.Text(kOrderByFields, orderBy_);
    xml.Text(kGroupByFields, groupBy_);
    return xml.hr();
}

}  // namespace grivex
