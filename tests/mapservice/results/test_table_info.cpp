// The relate and subtype information as far as their collections need
// them: streams at every document version (only what Load reads behind
// -1), older streams, and the XML of the elements every namespace has.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/table_info.h"
#include "test_stream.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A relate of version 3 with every field set: name, related table 7,
// relationship 4, internal name, role 2, cardinality 3, key field,
// composite, relationship table 9, key field in the relationship table.
Bytes RelateBody(SHORT version) {
    Bytes b = I16(version) + Str(u"Owners") + I32(7) + I32(4);
    if (version >= 2) b = b + Str(u"internal");
    if (version >= 3) b = b + I32(2) + I32(3) + Str(u"OWNER_ID") + I16(VARIANT_TRUE) + I32(9) + Str(u"PARCEL_ID");
    return b;
}
ComPtr<IRelateInfo> Relate() {
    ComPtr<IRelateInfo> relate = Create<IRelateInfo>(CLSID_RelateInfo);
    EXPECT_EQ(S_OK, LoadExactly(relate, RelateBody(3)));
    return relate;
}

class TableInfoTest : public ModuleLockTest {};

TEST_F(TableInfoTest, RelateStreamsAtEveryDocumentVersion) {
    ComPtr<IRelateInfo> relate = Relate();
    EXPECT_EQ(u"Owners", TextOf(relate.get(), &IRelateInfo::get_Name));
    LONG id = 0;
    EXPECT_EQ(S_OK, relate->get_RelationshipID(&id));
    EXPECT_EQ(4, id);
    EXPECT_EQ(S_OK, relate->get_RelatedTableID(&id));
    EXPECT_EQ(7, id);
    // Before 10.0 the word is -1 with the three fields Load reads for it
    // (the internal name came with version 2).
    const Bytes minus = I16(-1) + Str(u"Owners") + I32(7) + I32(4);
    const Bytes expected[] = {minus, minus, minus, minus, RelateBody(2), RelateBody(3), RelateBody(3)};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(expected[doc], Saved(relate, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(relate, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(expected[doc], Saved(loaded, doc));
    }
    for (SHORT v : {SHORT(-1), SHORT(1), SHORT(2), SHORT(3)}) {
        Bytes bytes = v == -1 ? minus : RelateBody(v);
        ComPtr<IRelateInfo> other = Relate();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(other, bytes, &exact)) << v;
        EXPECT_TRUE(exact) << v;
    }
    EXPECT_EQ(E_FAIL, LoadExactly(relate, I16(4) + Str(u"") + I32(0) + I32(0)));
    ExpectEveryPrefixRefused(CLSID_RelateInfo, RelateBody(3));
}

TEST_F(TableInfoTest, RelateXmlAndVersionAnswers) {
    ComPtr<IRelateInfo> fresh = Create<IRelateInfo>(CLSID_RelateInfo);
    EXPECT_EQ((Names{u"Name", u"RelationshipID", u"RelatedTableID"}), ElementNames(WriteXml(fresh, c_xml_ns_kelo_10)));
    ComPtr<IRelateInfo> back = XmlCopy<IRelateInfo>(Relate(), nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(u"Owners", TextOf(back.get(), &IRelateInfo::get_Name));
    ExpectVersionAnswers<IDocumentVersionSupport>(fresh, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
}

TEST_F(TableInfoTest, SubtypeStreamsAndXml) {
    ComPtr<IFieldDomainInfos> domains = Create<IFieldDomainInfos>(CLSID_FieldDomainInfos);
    ASSERT_EQ(S_OK, domains->Add(Create<IFieldDomainInfo>(CLSID_FieldDomainInfo)));
    ComPtr<ISubtypeInfo> subtype = Create<ISubtypeInfo>(CLSID_SubtypeInfo);
    LONG code = 0;
    EXPECT_EQ(S_OK, subtype->get_SubtypeCode(&code));
    EXPECT_EQ(-1, code);
    ASSERT_EQ(S_OK, LoadExactly(subtype, I16(1) + I32(2) + Str(u"Main") + Record(domains)));
    EXPECT_EQ(u"Main", TextOf(subtype.get(), &ISubtypeInfo::get_SubtypeName));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(I16(doc < 4 ? -1 : 1) + I32(2) + Str(u"Main") + Record(domains, doc), Saved(subtype, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(subtype, doc);
        ASSERT_TRUE(loaded);
    }
    ExpectEveryPrefixRefused(CLSID_SubtypeInfo, Saved(subtype, 5));

    ComPtr<ISubtypeInfo> back = XmlCopy<ISubtypeInfo>(subtype, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ((Names{u"SubtypeCode", u"SubtypeName", u"FieldDomainInfos"}), ElementNames(WriteXml(back)));
    ComPtr<IFieldDomainInfos> read;
    ASSERT_EQ(S_OK, back->get_FieldDomainInfos(&read));
    LONG count = 0;
    ASSERT_TRUE(read);
    read->get_Count(&count);
    EXPECT_EQ(1, count);
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(back, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
    // A newer stream is refused after the reset.
    EXPECT_EQ(E_FAIL, LoadExactly(subtype, I16(2) + I32(0) + Str(u"") + kNullRecord));
    EXPECT_EQ(u"", TextOf(subtype.get(), &ISubtypeInfo::get_SubtypeName));
}

}  // namespace
}  // namespace grivex
