// MapServerRelationship and MapServerRow: identity, streams over document
// versions (bytes, old and -1 streams, newer ones refused), XML per
// namespace, properties built from the row.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "data_fixture.h"
#include "mapservice/results/relationships.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class Relationships : public ModuleLockTest {};

// Each row is saved for seven document versions and compared with bytes assembled by hand. The
// stored version number depends on the document: -1 for document 0, 1 for documents 1 to 3, and 2
// from document 4 on. The same bytes are then loaded into a fresh row, so writing and reading are
// held to one layout.
TEST_F(Relationships, RowStreamOverDocumentVersions) {
    struct Case {
        LONG doc;
        SHORT version;
        bool featureId;
    } cases[] = {{0, -1, false}, {1, 1, false}, {2, 1, false}, {3, 1, false},
                 {4, 2, true},   {5, 2, true},  {6, 2, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.doc);
        ComPtr<IMapServerRowImpl> row = Create<IMapServerRowImpl>(CLSID_MapServerRow);
        row->put_Name(BString(u"Row"));
        row->put_FeatureID(7);
        // The feature ID is the last field and exists only in version 2. Document 5 gives 2,
        // "Row", two null records and then 7, while document 2 ends after the second null record.
        // The null records stand where the row has no held objects.
        Bytes expected = I16(c.version) + Str(u"Row") + kNullRecord + kNullRecord;
        if (c.featureId) expected = expected + I32(7);
        EXPECT_EQ(Saved(row.get(), c.doc), expected);
        // Both setters ran before the save, so the clean state seen here comes from the save
        // itself.
        EXPECT_EQ(IsDirty(row.get()), S_FALSE);
        ComPtr<IMapServerRow2> back = Create<IMapServerRow2>(CLSID_MapServerRow);
        bool exact = false;
        EXPECT_EQ(LoadExactly(back.get(), expected, &exact), S_OK);
        EXPECT_TRUE(exact);
        LONG id = 0;
        back->get_FeatureID(&id);
        // A stream without the field leaves the fresh row at -1, which is therefore the value for
        // "no feature ID". Only the version 2 streams bring back 7.
        EXPECT_EQ(id, c.featureId ? 7 : -1);
        EXPECT_EQ(TextOf(back.get(), &IMapServerRow2::get_Name), u"Row");
    }
    ComPtr<IMapServerRow2> row = Create<IMapServerRow2>(CLSID_MapServerRow);
    // Version 3 is one past the highest version written above. The name and records after it are
    // well formed, so the version alone causes the refusal.
    EXPECT_EQ(LoadExactly(row.get(), I16(3) + Str(u"x") + kNullRecord + kNullRecord), E_FAIL);
    // A version-0 row inside a holder reads back and leaves the holder's
    // stream where it was written.
    EXPECT_TRUE(HeldRoundTrip(row.get(), 0));
}

TEST_F(Relationships, RelationshipStreamAndErrorSource) {
    ComPtr<IMapServerRelationshipImpl> rel = Create<IMapServerRelationshipImpl>(CLSID_MapServerRelationship);
    EXPECT_EQ(IsDirty(rel.get()), S_FALSE);
    rel->put_Name(BString(u"Owners"));
    EXPECT_EQ(IsDirty(rel.get()), S_OK);
    ComPtr<IMapServerRows> rows = Create<IMapServerRows>(CLSID_MapServerRows);
    rel->putref_Rows(rows.get());
    // The relationship writes version 1 whatever the document is. The document version matters
    // only for the nested rows, whose expected record is built for the same document.
    for (LONG doc : {0, 1, 5}) {
        EXPECT_EQ(Saved(rel.get(), doc), I16(1) + Str(u"Owners") + Record(rows.get(), doc));
    }
    ComPtr<IMapServerRelationship> back = Create<IMapServerRelationship>(CLSID_MapServerRelationship);
    bool exact = false;
    // A null record in place of the rows is valid input, so a relationship without rows can be
    // read.
    EXPECT_EQ(LoadExactly(back.get(), I16(1) + Str(u"Owners") + kNullRecord, &exact), S_OK);
    EXPECT_TRUE(exact);
    // This differs from the accepted stream above only in its version number, which is one higher
    // than the version the relationship writes.
    EXPECT_EQ(LoadExactly(back.get(), I16(2) + Str(u"Owners") + kNullRecord), E_FAIL);
    // "Own" is a complete string of its own; what the stream lacks is the record for the rows that
    // must follow the name.
    EXPECT_EQ(LoadExactly(back.get(), I16(1) + Str(u"Own")), E_FAIL);  // truncated

    EXPECT_TRUE(QueryAs<ISupportErrorInfo>(rel.get()));
    EXPECT_FALSE(QueryAs<ISupportErrorInfo>(Create<IUnknown>(CLSID_MapServerRow).get()));
    // It starts as VARIANT_TRUE so that the VARIANT_FALSE expected below can only come from the
    // call having written it.
    VARIANT_BOOL supported = VARIANT_TRUE;
    ComPtr<IDocumentVersionSupportGEN> gen = QueryAs<IDocumentVersionSupportGEN>(rel.get());
    EXPECT_EQ(gen->IsSupportedAtVersion(keloOndrelVersionPre90, &supported), S_OK);
    EXPECT_EQ(supported, VARIANT_FALSE);
}

TEST_F(Relationships, RowXmlPerNamespace) {
    ComPtr<IMapServerRowImpl> row = Create<IMapServerRowImpl>(CLSID_MapServerRow);
    row->put_Name(BString(u"R"));
    row->put_FeatureID(3);
    // The feature ID is set to 3, yet the first namespace leaves it out and the second writes it.
    // Its absence thus depends on the namespace and not on the value.
    EXPECT_EQ(ElementNames(WriteXml(row.get(), c_xml_ns_kelo_93)), (Names{u"Name"}));
    EXPECT_EQ(ElementNames(WriteXml(row.get(), c_xml_ns_kelo_90)), (Names{u"Name", u"FeatureID"}));
    std::u16string xml = WriteXml(row.get(), c_xml_ns_kelo_101);
    EXPECT_NE(xml.find(u"MapServerRow"), std::u16string::npos);
    ComPtr<IMapServerRow2> back = Create<IMapServerRow2>(CLSID_MapServerRow);
    EXPECT_EQ(DeserializeInto(back.get(), xml), S_OK);
    // Comparing the rewritten text with the first one covers every element in it without naming
    // the fields one by one.
    EXPECT_EQ(WriteXml(back.get(), c_xml_ns_kelo_101), xml);

    ComPtr<IMapServerRelationshipImpl> rel = Create<IMapServerRelationshipImpl>(CLSID_MapServerRelationship);
    rel->put_Name(BString(u"Rel"));
    ComPtr<IMapServerRows> rows = Create<IMapServerRows>(CLSID_MapServerRows);
    rows->Add(QueryAs<IMapServerRow>(row.get()).get());
    rel->putref_Rows(rows.get());
    std::u16string relXml = WriteXml(rel.get(), c_xml_ns_kelo_90);
    EXPECT_EQ(ElementNames(relXml), (Names{u"Name", u"Rows"}));
    ComPtr<IMapServerRelationship> relBack = Create<IMapServerRelationship>(CLSID_MapServerRelationship);
    EXPECT_EQ(DeserializeInto(relBack.get(), relXml), S_OK);
    EXPECT_EQ(WriteXml(relBack.get(), c_xml_ns_kelo_90), relXml);
}

TEST_F(Relationships, RowPropertiesComeFromTheRowOrAsHeld) {
    ComPtr<IMapServerRowImpl> row = Create<IMapServerRowImpl>(CLSID_MapServerRow);
    ComPtr<IPropertySet> props;
    // With neither a data row nor a stored set there is nothing to build properties from, and the
    // getter fails instead of giving an empty set.
    EXPECT_EQ(QueryAs<IMapServerRow>(row.get())->get_Properties(&props), E_FAIL);
    {
        // The table and data row are local to this block, so the properties requested after it
        // have to come from what the map server row itself keeps.
        Ref<ITable> table = datafix::NewTable(u"T", {{u"OID", keloFieldTypeOID}, {u"Name", keloFieldTypeString}});
        Ref<IRow> data = datafix::AddRow(table.get(), {Variant(), Variant(u"Ann")});
        EXPECT_EQ(row->putref_Row(data.get()), S_OK);
    }
    // These are asserts because the set is dereferenced right after; going on with a null pointer
    // would crash the test.
    ASSERT_EQ(QueryAs<IMapServerRow>(row.get())->get_Properties(&props), S_OK);
    ASSERT_TRUE(props);
    Variant v;
    EXPECT_EQ(props->GetProperty(BString(u"Name"), &v), S_OK);
    EXPECT_EQ(std::u16string(v.bstrVal), u"Ann");
    // A row read from a stream hands out the stored set, not a rebuilt one.
    Bytes saved = Saved(row.get(), keloOndrelVersionCurrent);
    ComPtr<IMapServerRow> back = Create<IMapServerRow>(CLSID_MapServerRow);
    EXPECT_EQ(LoadExactly(back.get(), saved), S_OK);
    ComPtr<IPropertySet> stored;
    ASSERT_EQ(back->get_Properties(&stored), S_OK);
    Variant storedName;
    EXPECT_EQ(stored->GetProperty(BString(u"Name"), &storedName), S_OK);
    row->putref_Row(nullptr);  // breaks no cycle: the row holds the table, not the other way
}

}  // namespace
}  // namespace grivex
