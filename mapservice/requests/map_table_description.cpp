/*
 * Moves a table's time filter through the binary stream and XML, and a dynamic table's data source
 * through the stream. The data source's rows are picked by stream version, so several older
 * layouts all end in the one source reference.
 */
#include "mapservice/requests/map_table_description.h"

namespace grivex {

namespace {

constexpr WCHAR kUseTime[] = u"UseTime";
constexpr WCHAR kTimeDataCumulative[] = u"TimeDataCumulative";
constexpr WCHAR kTimeOffset[] = u"TimeOffset";
constexpr WCHAR kTimeOffsetUnits[] = u"TimeOffsetUnits";

}  // namespace

// The order of these rows is the stream layout; swapping two would misread streams already saved.
void MapTableTime::PersistRows(StreamIO& io, const Rows& rows) {
    io.Row(useTime, rows);
    io.Row(cumulative, rows);
    io.Row(offset, rows);
    io.Row(units, rows);
}

void MapTableTime::Serialize(XmlOut& xml, Written written) const {
    if (written == Written::WhenUsed && useTime == VARIANT_FALSE) return;
    xml.Boolean(kUseTime, useTime != VARIANT_FALSE, Check::Unchecked);
    xml.Boolean(kTimeDataCumulative, cumulative != VARIANT_FALSE, Check::Unchecked);
    // The units go with the offset: with an offset of 0, units other than the default are not
    // written and do not survive a round trip.
    if (written == Written::WhenUsed && offset == 0.0) return;
    xml.Double(kTimeOffset, offset, Check::Unchecked);
    xml.Text(kTimeOffsetUnits, GrivexTimeHelpers::ConvertTimeUnitsToXMLString(units), Check::Unchecked);
}

void MapTableTime::Deserialize(XmlIn& xml) {
    xml.Boolean(kUseTime, useTime);
    xml.Boolean(kTimeDataCumulative, cumulative);
    xml.Double(kTimeOffset, offset);
    xml.Word(kTimeOffsetUnits, units, GrivexTimeHelpers::ConvertXMLStringToTimeUnits);
}

void PersistSourceRows(StreamIO& io, ComPtr<IMapServerSourceDescription>& source, const SourceVersions& v) {
    io.LegacyObject<IUnknown>(StreamRange(v.dataSource, v.olderSource));
    ComPtr<IDataSourceDescription> legacy;
    io.Row(legacy, StreamRange(v.dataSource, v.dataSource));
    // Legacy stays null unless the dataSource version supplied it. Without the test, source would
    // be cleared even when the row for the current version is about to write it.
    if (legacy) source = QueryAs<IMapServerSourceDescription>(legacy.get());
    io.Row(source, StreamRange(v.olderSource, v.olderSource));
    io.Legacy<String>(StreamRange(v.olderSource, v.olderSource));
    io.Row(source, StreamFrom(v.current, v.savedFrom));
}

}  // namespace grivex
