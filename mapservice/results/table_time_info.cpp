/*
 * Stores and writes the time properties that several kinds of table information share, and
 * prepares the fields for writing. The holder passes in its open stream or XML helper along with
 * the row conditions and options, and errors gather in that helper, so the holder has to ask it
 * for the result. FieldsToWrite stands apart from this and answers its own HRESULT.
 */
#include "mapservice/results/table_time_info.h"

#include "platform/wistane.h"

namespace grivex {

namespace {

constexpr WCHAR kSupportsTime[] = u"SupportsTime";
constexpr WCHAR kStartTimeFieldName[] = u"StartTimeFieldName";
constexpr WCHAR kEndTimeFieldName[] = u"EndTimeFieldName";
constexpr WCHAR kTimeValueFormat[] = u"TimeValueFormat";
constexpr WCHAR kTrackIDFieldName[] = u"TrackIDFieldName";
constexpr WCHAR kTimeReference[] = u"TimeReference";
constexpr WCHAR kFullTimeExtent[] = u"FullTimeExtent";
constexpr WCHAR kTimeInterval[] = u"TimeInterval";
constexpr WCHAR kTimeIntervalUnits[] = u"TimeIntervalUnits";
constexpr WCHAR kTimeReferenceType[] = u"TimeReference";
constexpr WCHAR kTimeExtentType[] = u"TimeExtent";

}  // namespace

void MapTableTimeInfo::PersistRows(StreamIO& io, const Rows& rows, Objects objects) {
    io.Row(supportsTime, rows);
    io.Row(startTimeFieldName, rows);
    io.Row(endTimeFieldName, rows);
    io.Row(timeValueFormat, rows);
    io.Row(trackIdFieldName, rows);
    // Both branches handle the same two records in the same place, so the choice does not alter
    // the stream. It matters when a read fails: only with KeptUntilRead can the old object survive
    // it.
    if (objects == ReleasedBeforeRead) {
        io.RowReleasedFirst(timeReference, rows);
        io.RowReleasedFirst(fullTimeExtent, rows);
    } else {
        io.Row(timeReference, rows);
        io.Row(fullTimeExtent, rows);
    }
    io.Row(timeInterval, rows);
    io.Row(timeIntervalUnits, rows);
}

void MapTableTimeInfo::Serialize(XmlOut& xml, Elements elements) const {
    xml.Boolean(kSupportsTime, supportsTime != VARIANT_FALSE, Check::Unchecked);
    // With a start field set but time not supported, WhileSupported ends the XML after
    // "SupportsTime", and the field name is not written. The stream rows have no such cut and keep
    // it.
    if (!supportsTime && elements == WhileSupported) return;
    auto text = [&](const WCHAR* name, const String& value) {
        if (!value.IsEmpty()) xml.Text(name, value, Check::Unchecked);
    };
    text(kStartTimeFieldName, startTimeFieldName);
    text(kEndTimeFieldName, endTimeFieldName);
    text(kTimeValueFormat, timeValueFormat);
    text(kTrackIDFieldName, trackIdFieldName);
    xml.Object(kTimeReference, timeReference);
    xml.Object(kFullTimeExtent, fullTimeExtent);
    // The units mean nothing without an interval, so 0 drops both elements.
    if (timeInterval != 0.0) {
        xml.Double(kTimeInterval, timeInterval, Check::Unchecked);
        xml.Text(kTimeIntervalUnits, GrivexTimeHelpers::ConvertTimeUnitsToXMLString(timeIntervalUnits),
                 Check::Unchecked);
    }
}

HRESULT FieldsToWrite(IFields* held, VARIANT_BOOL dropDomains, ComPtr<IFields>& fields) {
    fields = held;
    if (!dropDomains || !held) return S_OK;
    ComPtr<IFields> copy;
    HRESULT hr = DropFieldsDomain(held, &copy);
    // A copy that does not come would write no fields while the write
    // reports success.
    if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
    // Replaces the held fields set at the start, so after a failed copy the caller does not find
    // the undropped fields in the out value.
    fields = std::move(copy);
    return hr;
}

void MapTableTimeInfo::Deserialize(XmlIn& xml) {
    // Nothing is reset here and the flag does not stop the reading: the holder has to call Reset
    // first if absent elements should end as defaults.
    xml.Boolean(kSupportsTime, supportsTime);
    xml.Text(kStartTimeFieldName, startTimeFieldName);
    xml.Text(kEndTimeFieldName, endTimeFieldName);
    xml.Text(kTimeValueFormat, timeValueFormat);
    xml.Text(kTrackIDFieldName, trackIdFieldName);
    xml.Object(kTimeReference, kTimeReferenceType, timeReference);
    xml.Object(kFullTimeExtent, kTimeExtentType, fullTimeExtent);
    xml.Double(kTimeInterval, timeInterval);
    xml.Word(kTimeIntervalUnits, timeIntervalUnits, GrivexTimeHelpers::ConvertXMLStringToTimeUnits);
}

}  // namespace grivex
