/*
 * Describes a standalone table of a map: its id, names, fields, relates, time settings and
 * capability flags, and carries them through a versioned stream and XML. Both outputs pass the
 * fields through FieldsToWrite with the DropFieldsDomain flag, while both inputs read straight
 * into fields_. ResetCommon clears what the two inputs have in common, and each then treats the
 * relates, the time members and the flag in its own way. Subtype data of older streams and
 * documents is read past and not kept.
 */
#include "mapservice/results/standalone_table_info.h"

#include "platform/objects.h"

namespace grivex {

namespace {

constexpr WCHAR kID[] = u"ID";
constexpr WCHAR kName[] = u"Name";
constexpr WCHAR kFields[] = u"Fields";
constexpr WCHAR kRelateInfos[] = u"RelateInfos";
constexpr WCHAR kHasAttachments[] = u"HasAttachments";
constexpr WCHAR kIDField[] = u"IDField";
constexpr WCHAR kDisplayField[] = u"DisplayField";
constexpr WCHAR kDescription[] = u"Description";
constexpr WCHAR kHasSubtype[] = u"HasSubtype";
constexpr WCHAR kSupportsStatistics[] = u"SupportsStatistics";
constexpr WCHAR kSupportsAdvancedQueries[] = u"SupportsAdvancedQueries";
// Elements of older documents, read and dropped.
constexpr WCHAR kSubtypeFieldName[] = u"SubtypeFieldName";
// Deserialize still reads these elements, into locals.
constexpr WCHAR kDefaultSubtypeCode[] = u"DefaultSubtypeCode";
constexpr WCHAR kSubtypeInfos[] = u"SubtypeInfos";
// Types of the nested objects, read in the suite's fixed namespace.
constexpr WCHAR kFieldsType[] = u"Fields";
constexpr WCHAR kRelateInfosType[] = u"ArrayOfRelateInfo";
constexpr WCHAR kSubtypeInfosType[] = u"ArrayOfSubtypeInfo";

}  // namespace

// The popup type is constant for a table: nothing is stored, and neither the stream nor the XML
// carries it.
HRESULT StandaloneTableInfo::get_HTMLPopupType(keloServerHTMLPopupType* type) {
    return GetValue(keloServerHTMLPopupTypeNone, type);
}

// ---------------------------------------------------------------- stream
// What Load and Deserialize both reset; the time members are not among
// them (a stream before version 3 leaves them).
void StandaloneTableInfo::ResetCommon() {
    // These values are also the defaults for rows that an older stream lacks. The relates are left
    // out on purpose of the callers: PersistRows releases them when it reaches their row, and
    // Deserialize keeps them.
    id_ = -1;
    name_ = String();
    idField_ = String();
    displayField_ = String();
    description_ = String();
    fields_.Reset();
    hasSubtype_ = VARIANT_FALSE;
    hasAttachments_ = VARIANT_FALSE;
    supportsStatistics_ = VARIANT_FALSE;
    supportsAdvancedQueries_ = VARIANT_FALSE;
}

void StandaloneTableInfo::ResetForLoad() {
    ResetCommon();
    // Cleared for streams alone: one before version 8 has no such row and must end up with false.
    dropFieldsDomain_ = VARIANT_FALSE;
}

// The order of the calls is the format, so a new row belongs at the end under a higher version. A
// version 5 stream, for example, gives the id, name, fields, relates, subtype block, time members,
// id field and display field, then stops; the description stays empty and the later flags false.
HRESULT StandaloneTableInfo::PersistRows(StreamIO& io) {
    io.Row(id_);
    io.Row(name_);
    if (io.saving()) {
        ComPtr<IFields> fields;
        // Skipped once an earlier row has failed; otherwise its result is recorded in the stream
        // state, so that a failure here reaches the final return.
        if (io.ok()) io.Fail(FieldsToWrite(fields_, dropFieldsDomain_, fields));
        io.Row(fields);
    } else {
        io.Row(fields_);
    }
    io.RowReleasedFirst(relateInfos_);
    // Versions 2 to 6 held the table's subtypes: field, default code, list.
    constexpr Rows kSubtypeBlock = StreamRange(2, 6);
    // These reads move past the old values and drop them. Without them, or in another order, a
    // version 2 to 6 stream would be out of step for every row that follows.
    io.Legacy<String>(kSubtypeBlock);
    io.Legacy<LONG>(kSubtypeBlock);
    io.LegacyObject<ISubtypeInfos>(kSubtypeBlock);
    time_.PersistRows(io, StreamFrom(3, keloOndrelVersion10), MapTableTimeInfo::ReleasedBeforeRead);
    io.Row(idField_, StreamFrom(4, keloOndrelVersion10));
    io.Row(displayField_, StreamFrom(5, keloOndrelVersion10));
    io.Row(description_, StreamFrom(6, keloOndrelVersion10));
    io.Row(hasSubtype_, StreamFrom(7, keloOndrelVersion10));
    io.Row(dropFieldsDomain_, StreamFrom(8, keloOndrelVersion10));
    io.Row(hasAttachments_, StreamFrom(9, keloOndrelVersion10));
    // Both flags came with version 10, so a stream holds either both or neither.
    io.Row(supportsStatistics_, StreamFrom(10, keloOndrelVersion101));
    io.Row(supportsAdvancedQueries_, StreamFrom(10, keloOndrelVersion101));
    // Version 11 kept a string array here.
    io.LegacyObject<IStringArray>(StreamRange(11, 11));
    return io.hr();
}

// ---------------------------------------------------------------- XML
// What is written depends on the values only, in every namespace; only the
// object elements are checked.
HRESULT StandaloneTableInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName);
    // Flags that are false and texts that are empty leave no element. Deserialize resets them
    // before reading, so a missing element comes back as the same value.
    auto flagWhenSet = [&](const WCHAR* name, VARIANT_BOOL value) {
        if (value) out.Boolean(name, true, Check::Unchecked);
    };
    auto textWhenSet = [&](const WCHAR* name, const String& value) {
        if (!value.IsEmpty()) out.Text(name, value, Check::Unchecked);
    };
    // The id and name are written even when they are -1 and empty.
    out.Integer(kID, id_, Check::Unchecked);
    out.Text(kName, name_, Check::Unchecked);
    ComPtr<IFields> fields;
    // DropFieldsDomain has no element of its own; it shows only in the fields written here.
    if (out.ok()) out.Result(FieldsToWrite(fields_, dropFieldsDomain_, fields));
    out.Object(kFields, fields);
    out.Object(kRelateInfos, relateInfos_);
    time_.Serialize(out, MapTableTimeInfo::WhateverSupported);
    flagWhenSet(kHasAttachments, hasAttachments_);
    textWhenSet(kIDField, idField_);
    textWhenSet(kDisplayField, displayField_);
    textWhenSet(kDescription, description_);
    flagWhenSet(kHasSubtype, hasSubtype_);
    flagWhenSet(kSupportsStatistics, supportsStatistics_);
    flagWhenSet(kSupportsAdvancedQueries, supportsAdvancedQueries_);
    return out.hr();
}

// The relates and DropFieldsDomain keep their values unless the document
// gives relates; everything else starts afresh, the time members too.
HRESULT StandaloneTableInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    ResetCommon();
    // ResetCommon does not cover the time members, so they are reset separately before their
    // elements are read.
    time_.Reset();
    XmlIn in(data);
    in.Integer(kID, id_);
    in.Text(kName, name_);
    in.Object(kFields, kFieldsType, fields_);
    in.Object(kRelateInfos, kRelateInfosType, relateInfos_);
    time_.Deserialize(in);
    in.Boolean(kHasAttachments, hasAttachments_);
    in.Text(kIDField, idField_);
    in.Text(kDisplayField, displayField_);
    in.Text(kDescription, description_);
    in.Boolean(kHasSubtype, hasSubtype_);
    in.Boolean(kSupportsStatistics, supportsStatistics_);
    in.Boolean(kSupportsAdvancedQueries, supportsAdvancedQueries_);
    // The old subtype elements end in these locals and vanish on return; hasSubtype_ is not
    // derived from them.
    String subtypeField;
    LONG defaultCode = 0;
    ComPtr<ISubtypeInfos> subtypes;
    in.Text(kSubtypeFieldName, subtypeField);
    in.Integer(kDefaultSubtypeCode, defaultCode);
    in.Object(kSubtypeInfos, kSubtypeInfosType, subtypes);
    return in.hr();
}

}  // namespace grivex
