/*
 * Writes a related-record set to an AMF writer in one forward pass, with array sizes declared
 * before their items. The set's object is opened, its geometry type, spatial reference and fields
 * follow, then the groups with their records. Because of the transfer limit, the groups are first
 * collected and counted, then written from that collection. The running record count and the limit
 * flag are members shared by both steps, and the flag decides at the end whether the set gets its
 * extra member.
 */
#include "mapservice/results/related_records_amf.h"

#include <iterator>
#include <new>
#include <vector>

#include "framework/unknown.h"

// The package of the class aliases is a setting of the build.
#ifndef GRIVEX_AMF_PACKAGE_PREFIX
#error "GRIVEX_AMF_PACKAGE_PREFIX is set by the build (cmake/Library.cmake)"
#endif

// Ends the function with any answer other than S_OK (S_FALSE too).
#define GRIVEX_AMF_STEP(call)            \
    do {                                 \
        HRESULT step_ = (call);          \
        if (step_ != S_OK) return step_; \
    } while (0)

namespace grivex {

namespace {

// The adjacent literals join into one UTF-16 string at compile time, so the prefix must be a
// string literal; it needs no final dot, since the part after it starts with one.
constexpr const WCHAR* kSetClass = u"" GRIVEX_AMF_PACKAGE_PREFIX ".vnt.tasks.RelatedRecordSet";
constexpr const WCHAR* kGroupClass = u"" GRIVEX_AMF_PACKAGE_PREFIX ".vnt.tasks.RelatedRecordGroup";
constexpr const WCHAR* kRelatedRecordGroups = u"relatedRecordGroups";
// WriteRelatedRecordGroup writes its values in this order, without names; the two must change
// together.
constexpr const WCHAR* kGroupMembers[] = {u"objectId", u"relatedRecords"};

// The types whose length is written: string, date, GUID, global id, XML.
bool HasLength(keloFieldType type) {
    return type == keloFieldTypeString || type == keloFieldTypeDate || type == keloFieldTypeGUID ||
           type == keloFieldTypeGlobalID || type == keloFieldTypeXML;
}

// A field of the set and its type; a field the set cannot hand out is E_FAIL.
HRESULT FieldAt(IFields* fields, LONG index, ComPtr<IField>& field, keloFieldType* type) {
    HRESULT hr = fields->get_Field(index, &field);
    if (FAILED(hr) || !field) return E_FAIL;
    *type = keloFieldTypeSmallInteger;
    // If get_Type succeeds without setting a type, the small integer preset above stands, which is
    // neither a geometry nor a type with a length.
    return field->get_Type(type);
}

// An object held in a value: written neither as an attribute nor as text.
bool IsObject(const VARIANT& value) {
    // The mask drops the by-reference and array flags, so a reference to an object counts as an
    // object too, while an array of objects is told apart by the VT_ARRAY test and is passed on as
    // a value.
    VARTYPE vt = VARTYPE(value.vt & VT_TYPEMASK);
    return (vt == VT_UNKNOWN || vt == VT_DISPATCH) && !(value.vt & VT_ARRAY);
}

}  // namespace

// A group to write, with its records and the number of them the transfer
// limit lets through.
struct AMFSerializerTolvar::Group {
    // The references are held from the counting pass to the writing pass, so both work on the same
    // objects. count is below total only in the group where the limit stops.
    ComPtr<IRelatedRecordGroup> group;
    ComPtr<IRecords> records;
    LONG total = 0;  // the records the group holds
    LONG count = 0;  // the records written
};

HRESULT AMFSerializerTolvar::QueryInterface(REFIID, void** ppv) {
    if (ppv) *ppv = nullptr;
    return E_NOTIMPL;
}

// Opens the set with four named members. Their values must follow in exactly this order:
// WriteFields writes the first three, and the array of groups is the fourth.
HRESULT AMFSerializerTolvar::StartRelatedRecordSet() {
    const WCHAR* names[] = {gGeometryTypeName, gSRName, gFieldsName, kRelatedRecordGroups};
    return StartClassObject(setTrait_, kSetClass, names, LONG(std::size(names)), true);
}

HRESULT AMFSerializerTolvar::WriteRelatedRecordSet(const WCHAR*, IRelatedRecordSet* set) {
    if (!set) return E_POINTER;
    if (!writer_) return E_UNEXPECTED;
    // Growing the vector of groups can throw; the exception is turned into an HRESULT here.
    try {
        GRIVEX_AMF_STEP(StartRelatedRecordSet());

        ComPtr<IFields> fields;
        HRESULT hr = set->get_RelatedRecordFields(&fields);
        if (FAILED(hr)) return hr;
        LONG geometryField = -1, fieldCount = 0;
        GRIVEX_AMF_STEP(WriteFields(fields, &geometryField, &fieldCount));

        ComPtr<IRelatedRecordGroups> groups;
        hr = set->get_RelatedRecordGroups(&groups);
        if (FAILED(hr)) return hr;
        // A missing collection is an error, but one with no groups is written as an empty array.
        if (!groups) return E_FAIL;
        LONG groupCount = 0;
        hr = groups->get_Count(&groupCount);
        if (FAILED(hr)) return hr;

        // The groups and records the limit lets through, counted before the
        // array declares them: the limit stops in the group where a record
        // finds the count of written records equal to it, and that group is
        // the last one written.
        std::vector<Group> written;
        LONG counted = recordsWritten_;
        bool exceeded = transferLimitExceeded_;
        for (LONG i = 0; i < groupCount && !exceeded; ++i) {
            Group g;
            hr = groups->get_Element(i, &g.group);
            if (FAILED(hr)) return hr;
            if (!g.group) return E_FAIL;
            hr = g.group->get_Records(&g.records);
            if (FAILED(hr)) return hr;
            if (!g.records) return E_FAIL;
            LONG records = 0;
            hr = g.records->get_Count(&records);
            if (FAILED(hr)) return hr;
            g.total = g.count = records;
            // With a limit of 5 and groups of 3, 4 and 2 records, the counts become 3 and 2, and
            // the third group is not collected. With a limit of 3 the second group is still kept,
            // with 0 records. A limit below the starting count, such as a negative one, cuts
            // nothing. Comparing with the difference avoids overflow in counted + records.
            if (transferLimit_ >= counted && records > transferLimit_ - counted) {
                g.count = transferLimit_ - counted;
                exceeded = true;
            }
            counted += g.count;
            written.push_back(std::move(g));
        }

        GRIVEX_AMF_STEP(writer_->StartArray(LONG(written.size())));
        GRIVEX_AMF_STEP(writer_->EndArrayHeader());
        for (const Group& g : written) {
            if (transferLimitExceeded_) break;
            GRIVEX_AMF_STEP(WriteRelatedRecordGroup(g, fields, fieldCount, geometryField));
        }
        GRIVEX_AMF_STEP(writer_->EndArray());

        // This member is not among the four declared ones, so it carries its own name and comes
        // after all of them.
        if (transferLimitExceeded_) {
            GRIVEX_AMF_STEP(WriteName(gExceededTransferLimitName));
            GRIVEX_AMF_STEP(writer_->WriteBoolean(VARIANT_TRUE));
        }
        return writer_->EndObject();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// Writes the set's first three members and hands back what the records need: the number of fields
// and the index of the geometry field, which stays -1 when there is none or geometry is not
// returned.
HRESULT AMFSerializerTolvar::WriteFields(IFields* fields, LONG* geometryField, LONG* fieldCount) {
    *geometryField = -1;
    if (!fields) return E_FAIL;
    HRESULT hr = fields->get_FieldCount(fieldCount);
    if (FAILED(hr)) return hr;
    const LONG count = *fieldCount;

    // The geometry field (the first one); without geometry every geometry
    // field is left out of the field list.
    LONG geometryFields = 0;
    keloGeometryType geometryType = keloGeometryNull;
    ComPtr<ISpatialReference> reference;
    if (returnGeometry_ || returnFields_) {
        for (LONG i = 0; i < count; ++i) {
            ComPtr<IField> field;
            keloFieldType type;
            hr = FieldAt(fields, i, field, &type);
            if (FAILED(hr)) return hr;
            if (type != keloFieldTypeGeometry) continue;
            ++geometryFields;
            // Later geometry fields are still counted above, but only the first one gives the set
            // its type and reference.
            if (!returnGeometry_ || *geometryField >= 0) continue;
            ComPtr<IGeometryDef> definition;
            hr = field->get_GeometryDef(&definition);
            if (FAILED(hr)) return hr;
            if (!definition) return E_FAIL;
            hr = definition->get_GeometryType(&geometryType);
            if (SUCCEEDED(hr)) hr = definition->get_SpatialReference(&reference);
            if (FAILED(hr)) return hr;
            *geometryField = i;
        }
    }

    if (*geometryField >= 0) {
        GRIVEX_AMF_STEP(WriteText(ConvertGeometryTypeToXMLString(geometryType)));
        GRIVEX_AMF_STEP(WriteSpatialReferenceInternal(gSRName, reference, spatialReferenceTrait_));
    } else {
        // Declared members are matched by position, so both places need a value even without a
        // geometry.
        GRIVEX_AMF_STEP(writer_->WriteNull());
        GRIVEX_AMF_STEP(writer_->WriteNull());
    }

    if (!returnFields_) return writer_->WriteNull();
    // Must agree with the skip in the loop below: 5 fields, one of them a geometry, declare 4
    // items when geometry is not returned.
    GRIVEX_AMF_STEP(writer_->StartArray(returnGeometry_ ? count : count - geometryFields));
    GRIVEX_AMF_STEP(writer_->EndArrayHeader());
    LONG fieldTrait = -1;  // the first field writes the traits, the others refer to them
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IField> field;
        keloFieldType type;
        hr = FieldAt(fields, i, field, &type);
        if (FAILED(hr)) return hr;
        if (!returnGeometry_ && type == keloFieldTypeGeometry) continue;
        BString name, alias;
        hr = field->get_Name(&name);
        if (SUCCEEDED(hr)) hr = field->get_AliasName(&alias);
        if (FAILED(hr)) return hr;
        GRIVEX_AMF_STEP(StartField(fieldTrait));
        GRIVEX_AMF_STEP(WriteText(name));
        GRIVEX_AMF_STEP(WriteText(alias.Length() > 0 ? alias.get() : name.get()));
        GRIVEX_AMF_STEP(WriteText(FieldTypeWord(type)));
        LONG length = 0;
        if (HasLength(type)) {
            hr = field->get_Length(&length);
            if (FAILED(hr)) return hr;
        }
        // Types without a length keep the 0 set above and so are written as null, as is a length
        // of 0.
        GRIVEX_AMF_STEP(length > 0 ? writer_->WriteInteger(length) : writer_->WriteNull());
        GRIVEX_AMF_STEP(writer_->EndObject());
    }
    return writer_->EndArray();
}

HRESULT AMFSerializerTolvar::WriteRelatedRecordGroup(const Group& g, IFields* fields, LONG fieldCount,
                                                     LONG geometryField) {
    // The id is read before the group's object is opened, so a failure here leaves no half-written
    // group.
    LONG id = 0;
    HRESULT hr = g.group->get_SourceRowID(&id);
    if (FAILED(hr)) return hr;
    GRIVEX_AMF_STEP(StartClassObject(groupTrait_, kGroupClass, kGroupMembers, LONG(std::size(kGroupMembers)), true));
    GRIVEX_AMF_STEP(writer_->WriteInteger(id));
    GRIVEX_AMF_STEP(writer_->StartArray(g.count));
    GRIVEX_AMF_STEP(writer_->EndArrayHeader());
    // The records counted for the array's declaration, so that what is
    // written is what was declared.
    for (LONG i = 0; i < g.total; ++i) {
        // The loop runs to total, not count, so that it meets the record that does not fit and
        // sets the flag. With a limit of 5, 3 records written and a group of 4, it writes 2, as
        // declared, and stops at the third. If the last group ends exactly at the limit, the flag
        // stays false.
        if (recordsWritten_ == transferLimit_) {
            transferLimitExceeded_ = true;
            break;
        }
        ComPtr<IRecord> record;
        hr = g.records->get_Element(i, &record);
        if (FAILED(hr)) return hr;
        if (!record) return E_FAIL;
        GRIVEX_AMF_STEP(WriteRecord(record, fields, fieldCount, geometryField));
        ++recordsWritten_;
    }
    GRIVEX_AMF_STEP(writer_->EndArray());
    return writer_->EndObject();
}

HRESULT AMFSerializerTolvar::WriteRecord(IRecord* record, IFields* fields, LONG fieldCount, LONG geometryField) {
    LONG values = 0;
    HRESULT hr = record->get_ValueCount(&values);
    if (FAILED(hr)) return hr;
    // Values and fields are paired by index, so unequal numbers are refused before anything of the
    // record is written.
    if (values != fieldCount) return E_UNEXPECTED;

    // Both trait indexes are local, so each record starts with -1, unlike the set's and group's
    // traits, which are kept in members.
    LONG featureTrait = -1;
    GRIVEX_AMF_STEP(StartFeature(featureTrait));
    LONG attributesTrait = -1;
    GRIVEX_AMF_STEP(writer_->StartObjectWithTraits(nullptr, 0, VARIANT_TRUE, &attributesTrait));
    GRIVEX_AMF_STEP(writer_->EndTraitMembers());
    for (LONG i = 0; i < fieldCount; ++i) {
        // When geometryField is -1 this skips nothing; a geometry held as an object is then left
        // out by the IsObject test below.
        if (i == geometryField) continue;
        ComPtr<IField> field;
        hr = fields->get_Field(i, &field);
        if (FAILED(hr) || !field) return E_FAIL;
        BString name;
        hr = field->get_Name(&name);
        if (FAILED(hr)) return hr;
        Variant value;
        hr = record->get_Value(i, &value);
        if (FAILED(hr)) return hr;
        // Must come before the member name is written, since a name without a value would break
        // the object.
        if (IsObject(value)) continue;
        GRIVEX_AMF_STEP(writer_->WriteMemberName(name));
        GRIVEX_AMF_STEP(writer_->WriteVariant(value));
    }
    GRIVEX_AMF_STEP(writer_->EndObject());

    ComPtr<IGeometry> geometry;
    if (returnGeometry_ && geometryField >= 0) {
        Variant value;
        hr = record->get_Value(geometryField, &value);
        if (FAILED(hr)) return hr;
        // Unlike IsObject, this takes no by-reference values. A value that is no geometry leaves
        // the pointer null, and the feature gets null in that place.
        if (value.vt == VT_UNKNOWN || value.vt == VT_DISPATCH) geometry = QueryAs<IGeometry>(value.punkVal);
    }
    if (geometry) {
        GRIVEX_AMF_STEP(WriteGeometryInternal(geometry, geometryOption_, false));
    } else {
        GRIVEX_AMF_STEP(writer_->WriteNull());
    }
    return writer_->EndObject();
}

}  // namespace grivex
