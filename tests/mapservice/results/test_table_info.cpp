// The relate, subtype and table-subtype information: their interfaces and
// slots, dirty rules, streams at every document version (only what Load
// reads behind -1), older and newer streams, and their XML per namespace.
#include <gtest/gtest.h>

#include <functional>

#include "../../framework/module_lock_test.h"
#include "../../platform/tessum/tessum_test_util.h"
#include "mapservice/results/table_info.h"
#include "raw_slots.h"
#include "test_stream.h"
#include "fake_object.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A relate of version 3 with every field set: name, related table 7,
// relationship 4, internal name, role 2, cardinality 3, key field,
// composite, relationship table 9, key field in the relationship table.
Bytes RelateBody(SHORT version) {
    // The related table's ID goes before the relationship's, so the stream order is 7 and then 4.
    // Each version only appends to the one before: 1 stops after the two IDs, 2 adds the internal
    // name, 3 adds the relation details. A change to the order here has to match what Load and
    // Save do, because the tests compare whole byte strings.
    Bytes b = I16(version) + Str(u"Owners") + I32(7) + I32(4);
    if (version >= 2) b = b + Str(u"internal");
    // Role and cardinality take 32 bits each, while the composite flag is a 16-bit VARIANT_BOOL. A
    // wider flag would shift the relationship table ID and the last key field.
    if (version >= 3) b = b + I32(2) + I32(3) + Str(u"OWNER_ID") + I16(VARIANT_TRUE) + I32(9) + Str(u"PARCEL_ID");
    return b;
}
// Fills the relate through Load and not through its setters, so the tests that use it also depend
// on the version 3 stream being read correctly. The check does not stop the test: a relate that
// failed to load is still returned.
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
    // The two IDs differ (4 and 7) so that a reader or getter that swaps them is noticed.
    EXPECT_EQ(S_OK, relate->get_RelationshipID(&id));
    EXPECT_EQ(4, id);
    EXPECT_EQ(S_OK, relate->get_RelatedTableID(&id));
    EXPECT_EQ(7, id);
    // Before 10.0 the word is -1 with the three fields Load reads for it
    // (the internal name came with version 2).
    const Bytes minus = I16(-1) + Str(u"Owners") + I32(7) + I32(4);
    // Indexed by document version: 0 to 3 give the short form behind -1, 4 gives version 2 without
    // the relation details, and 5 and 6 give the full version 3.
    const Bytes expected[] = {minus, minus, minus, minus, RelateBody(2), RelateBody(3), RelateBody(3)};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(expected[doc], Saved(relate, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(relate, doc);
        ASSERT_TRUE(loaded);
        // Saving the loaded copy again at the same document version must give the same bytes. What
        // an old document cannot hold is lost in the first save, and nothing more may change after
        // that.
        EXPECT_EQ(expected[doc], Saved(loaded, doc));
    }
    for (SHORT v : {SHORT(-1), SHORT(1), SHORT(2), SHORT(3)}) {
        // The -1 and version 1 bodies hold the same three fields and differ only in the leading
        // word. Both must be read to their end without looking for an internal name.
        Bytes bytes = v == -1 ? minus : RelateBody(v);
        ComPtr<IRelateInfo> other = Relate();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(other, bytes, &exact)) << v;
        EXPECT_TRUE(exact) << v;
    }
    // Version 4 is one above the highest that Load accepts.
    EXPECT_EQ(E_FAIL, LoadExactly(relate, I16(4) + Str(u"") + I32(0) + I32(0)));
    // The longest body is used so that the cuts also fall inside the fields added by versions 2
    // and 3.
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
    // The list gets one domain so that the nested record is not empty and the count can be checked
    // after the XML copy.
    ComPtr<IFieldDomainInfos> domains = Create<IFieldDomainInfos>(CLSID_FieldDomainInfos);
    ASSERT_EQ(S_OK, domains->Add(Create<IFieldDomainInfo>(CLSID_FieldDomainInfo)));
    ComPtr<ISubtypeInfo> subtype = Create<ISubtypeInfo>(CLSID_SubtypeInfo);
    LONG code = 0;
    EXPECT_EQ(S_OK, subtype->get_SubtypeCode(&code));
    // A new subtype has the code -1, not 0, so 0 stays usable as a real code.
    EXPECT_EQ(-1, code);
    ASSERT_EQ(S_OK, LoadExactly(subtype, I16(1) + I32(2) + Str(u"Main") + Record(domains)));
    EXPECT_EQ(u"Main", TextOf(subtype.get(), &ISubtypeInfo::get_SubtypeName));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Only the leading word changes with the document version, from -1 to 1 at version 4. The
        // nested list is saved for the same document version, so the expected record has to be
        // built with doc as well.
        EXPECT_EQ(I16(doc < 4 ? -1 : 1) + I32(2) + Str(u"Main") + Record(domains, doc), Saved(subtype, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(subtype, doc);
        ASSERT_TRUE(loaded);
    }
    // Document version 5 writes the word 1, so the cuts are made in the current form and run on
    // into the nested domain list.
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
    // Subtypes answer through the GEN interface, whereas relates answer through
    // IDocumentVersionSupport and do not offer the GEN one.
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(back, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
    // A newer stream is refused after the reset.
    EXPECT_EQ(E_FAIL, LoadExactly(subtype, I16(2) + I32(0) + Str(u"") + kNullRecord));
    // "Main" is gone although the load failed. MapTableSubtypeInfo behaves differently: it checks
    // the version first and keeps its values when it refuses.
    EXPECT_EQ(u"", TextOf(subtype.get(), &ISubtypeInfo::get_SubtypeName));
}

// ---------------------------------------------------------------- RelateInfo
ComPtr<IRelateInfoImpl> FullRelate() {
    // Sets through the setters the same values that RelateBody(3) spells out as bytes;
    // keloRelRoleOrigin is stored as 2 and keloRelCardinalityManyToMany as 3. Keep the two in
    // step, since the stream tests compare them. The internal flag is left alone, because setting
    // it would mark the relate changed.
    ComPtr<IRelateInfoImpl> relate = Create<IRelateInfoImpl>(CLSID_RelateInfo);
    relate->put_InternalName(BString(u"internal"));
    relate->put_Name(BString(u"Owners"));
    relate->put_RelationshipID(4);
    relate->put_RelatedTableID(7);
    relate->put_Role(keloRelRoleOrigin);
    relate->put_Cardinality(keloRelCardinalityManyToMany);
    relate->put_KeyField(BString(u"OWNER_ID"));
    relate->put_IsComposite(VARIANT_TRUE);
    relate->put_RelationshipTableId(9);
    relate->put_KeyFieldInRelationshipTable(BString(u"PARCEL_ID"));
    return relate;
}

TEST_F(TableInfoTest, RelateInterfacesAndDefaults) {
    ComPtr<IUnknown> relate = Create<IUnknown>(CLSID_RelateInfo);
    // Asks with the raw QueryInterface so that its own answer is checked for each IID.
    for (const IID* iid : {&IID_IRelateInfo, &IID_IRelateInfo2, &IID_IRelateInfoImpl, &IID_IPersistStream,
                           &IID_IPersist, &IID_IXMLSerialize, &IID_IDocumentVersionSupport, &IID_IXMLVersionSupport}) {
        void* p = nullptr;
        EXPECT_EQ(S_OK, relate->QueryInterface(*iid, &p)) << Guid(*iid).ToString().ToUtf8();
        // A successful QueryInterface hands over a reference, which has to be given back here
        // because p is a plain pointer.
        if (p) static_cast<IUnknown*>(p)->Release();
    }
    EXPECT_FALSE(QueryAs<IDocumentVersionSupportGEN>(relate.get()));
    // Each read interface has its own table.
    EXPECT_NE(static_cast<void*>(QueryAs<IRelateInfo>(relate.get()).get()),
              static_cast<void*>(QueryAs<IRelateInfo2>(relate.get()).get()));

    ComPtr<IRelateInfo2> read = QueryAs<IRelateInfo2>(relate.get());
    keloRelRole role = keloRelRole(0);
    keloRelCardinality cardinality = keloRelCardinality(0);
    LONG id = 0;
    // Starts as the opposite of the expected default, so a getter that answers S_OK without
    // writing anything would be caught. The ID works the same way: it starts at 0 and must become
    // -1.
    VARIANT_BOOL composite = VARIANT_TRUE;
    EXPECT_EQ(S_OK, read->get_Role(&role));
    EXPECT_EQ(keloRelRoleAny, role);
    EXPECT_EQ(S_OK, read->get_Cardinality(&cardinality));
    EXPECT_EQ(keloRelCardinalityOneToOne, cardinality);
    EXPECT_EQ(S_OK, read->get_RelationshipTableId(&id));
    // -1 stands for no relationship table; the XML leaves the element out for a new relate.
    EXPECT_EQ(-1, id);
    EXPECT_EQ(S_OK, read->get_IsComposite(&composite));
    EXPECT_EQ(VARIANT_FALSE, composite);
    EXPECT_EQ(u"", TextOf(read.get(), &IRelateInfo2::get_KeyField));
    EXPECT_EQ(E_POINTER, read->get_Role(nullptr));
    EXPECT_EQ(E_POINTER, read->get_KeyFieldInRelationshipTable(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IRelateInfoImpl>(relate.get())->get_InternalFlag(nullptr));
}

// A caller that knows only the slots: the setter first for Name,
// RelationshipID and RelatedTableID, the getter first from slot 11.
TEST_F(TableInfoTest, RelateImplSlots) {
    // Slots 0 to 2 belong to IUnknown, so the interface's own methods start at 3. The internal
    // name has its getter at 3 and its setter at 4, the next three properties have the setter
    // first (5, 7, 9), and from 11 on the getters are on the odd slots and the setters on the even
    // ones. Reordering the declarations breaks callers that were built against this layout.
    ComPtr<IRelateInfoImpl> impl = Create<IRelateInfoImpl>(CLSID_RelateInfo);
    IRelateInfoImpl* p = impl.get();
    BString text(u"t");
    EXPECT_EQ(S_OK, CallSlot(p, 4, static_cast<BSTR>(text)));  // put_InternalName
    EXPECT_EQ(S_OK, CallSlot(p, 5, static_cast<BSTR>(BString(u"n"))));
    // The numbers 11, 12 and 13 and the letters t, n, k and r are all different, so a value stored
    // through the wrong slot comes back in the wrong place.
    EXPECT_EQ(S_OK, CallSlot(p, 7, LONG(11)));
    EXPECT_EQ(S_OK, CallSlot(p, 9, LONG(12)));
    EXPECT_EQ(S_OK, CallSlot(p, 12, keloRelRoleDestination));
    EXPECT_EQ(S_OK, CallSlot(p, 14, keloRelCardinalityOneToMany));
    EXPECT_EQ(S_OK, CallSlot(p, 16, static_cast<BSTR>(BString(u"k"))));
    EXPECT_EQ(S_OK, CallSlot(p, 18, VARIANT_TRUE));
    EXPECT_EQ(S_OK, CallSlot(p, 20, LONG(13)));
    EXPECT_EQ(S_OK, CallSlot(p, 22, static_cast<BSTR>(BString(u"r"))));
    EXPECT_EQ(S_OK, CallSlot(p, 24, VARIANT_TRUE));
    // The getter returns a BSTR that the caller owns, so the text is copied before it is freed. A
    // null BSTR counts as an empty string.
    auto textAt = [&](size_t slot) {
        BSTR b = nullptr;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &b));
        std::u16string t = b ? b : u"";
        SysFreeString(b);
        return t;
    };
    // Also reads the role and the cardinality, since those getters write a 32-bit enum value.
    auto longAt = [&](size_t slot) {
        LONG v = 0;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &v));
        return v;
    };
    // Booleans need a 16-bit buffer of their own. VARIANT_TRUE is -1 in 16 bits; written into a
    // LONG that starts at 0 it would read as 65535 and not compare equal.
    auto boolAt = [&](size_t slot) {
        VARIANT_BOOL v = 0;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &v));
        return v;
    };
    EXPECT_EQ(u"t", textAt(3));
    EXPECT_EQ(u"n", textAt(6));
    EXPECT_EQ(11, longAt(8));
    EXPECT_EQ(12, longAt(10));
    EXPECT_EQ(keloRelRoleDestination, longAt(11));
    EXPECT_EQ(keloRelCardinalityOneToMany, longAt(13));
    EXPECT_EQ(u"k", textAt(15));
    EXPECT_EQ(VARIANT_TRUE, boolAt(17));
    EXPECT_EQ(13, longAt(19));
    EXPECT_EQ(u"r", textAt(21));
    EXPECT_EQ(VARIANT_TRUE, boolAt(23));
    // The second read interface's slots 6 to 11 see the same values.
    ComPtr<IRelateInfo2> read = QueryAs<IRelateInfo2>(impl.get());
    // Slot 5 of this interface is the related table ID, which was set to 12 through slot 9 above.
    // The getters that follow have no setters between them, so the relationship table ID is at
    // slot 10 here but at 19 in the other interface.
    LONG v = 0;
    EXPECT_EQ(S_OK, CallSlot(read.get(), 5, &v));
    EXPECT_EQ(12, v);
    EXPECT_EQ(S_OK, CallSlot(read.get(), 6, &v));
    EXPECT_EQ(keloRelRoleDestination, v);
    EXPECT_EQ(S_OK, CallSlot(read.get(), 7, &v));
    EXPECT_EQ(keloRelCardinalityOneToMany, v);
    EXPECT_EQ(S_OK, CallSlot(read.get(), 10, &v));
    EXPECT_EQ(13, v);
}

// Only the internal flag marks a relate changed; Save leaves the flag
// whatever it is told, Load clears it, Deserialize leaves it.
TEST_F(TableInfoTest, RelateDirtyRules) {
    using Setter = std::function<void(IRelateInfoImpl*)>;
    // The ten setters that must leave the relate unchanged in the eyes of IsDirty.
    // put_InternalFlag is missing on purpose and is tried by itself below.
    const Setter clean[] = {
        [](IRelateInfoImpl* r) { r->put_InternalName(BString(u"i")); },
        [](IRelateInfoImpl* r) { r->put_Name(BString(u"n")); },
        [](IRelateInfoImpl* r) { r->put_RelationshipID(1); },
        [](IRelateInfoImpl* r) { r->put_RelatedTableID(2); },
        [](IRelateInfoImpl* r) { r->put_Role(keloRelRoleOrigin); },
        [](IRelateInfoImpl* r) { r->put_Cardinality(keloRelCardinalityOneToMany); },
        [](IRelateInfoImpl* r) { r->put_KeyField(BString(u"k")); },
        [](IRelateInfoImpl* r) { r->put_IsComposite(VARIANT_TRUE); },
        [](IRelateInfoImpl* r) { r->put_RelationshipTableId(3); },
        [](IRelateInfoImpl* r) { r->put_KeyFieldInRelationshipTable(BString(u"x")); },
    };
    ComPtr<IRelateInfoImpl> relate = Create<IRelateInfoImpl>(CLSID_RelateInfo);
    // All setters work on one relate and the answer is checked after each, so the first one that
    // sets the mark is the one that fails.
    for (const Setter& set : clean) {
        set(relate);
        EXPECT_EQ(S_FALSE, IsDirty(relate));
    }
    // Passing VARIANT_FALSE is enough: the mark comes from the call and does not depend on the
    // flag being switched on.
    EXPECT_EQ(S_OK, relate->put_InternalFlag(VARIANT_FALSE));
    EXPECT_EQ(S_OK, IsDirty(relate));
    // With TRUE a caller asks the object to clear its mark after saving; the relate still reports
    // itself changed, just as with FALSE.
    for (BOOL clear : {TRUE, FALSE}) {
        TestStream s;
        EXPECT_EQ(S_OK, Save(relate, s, clear));
        EXPECT_EQ(S_OK, IsDirty(relate));
    }
    // An empty document is accepted and resets the fields, yet the mark from put_InternalFlag is
    // still there afterwards.
    EXPECT_EQ(S_OK, DeserializeInto(relate, Document(u"RelateInfo", u"")));
    EXPECT_EQ(S_OK, IsDirty(relate));
    // A successful Load is the one step in this test that takes the mark away.
    EXPECT_EQ(S_OK, LoadExactly(relate, RelateBody(3)));
    EXPECT_EQ(S_FALSE, IsDirty(relate));
}

// The relate built through its setters saves what the hand-built streams
// hold, and a refused stream leaves it reset (never the internal flag).
TEST_F(TableInfoTest, RelateStreamsFromTheSetters) {
    ComPtr<IRelateInfoImpl> relate = FullRelate();
    // Checks the setters and Save against bytes that do not depend on Load. The internal flag has
    // no place in the stream at either version.
    EXPECT_EQ(RelateBody(3), Saved(relate, keloOndrelVersion101));
    EXPECT_EQ(RelateBody(2), Saved(relate, keloOndrelVersion10));
    relate->put_InternalFlag(VARIANT_TRUE);
    Bytes newer = RelateBody(3);
    // The version word is stored low byte first, so this turns 3 into 4 and leaves a complete
    // version 3 body behind it. The refusal can then only come from the version.
    newer[0] = 4;
    EXPECT_EQ(E_FAIL, LoadExactly(relate, newer));
    EXPECT_EQ(u"", TextOf(relate.get(), &IRelateInfoImpl::get_Name));
    EXPECT_EQ(u"", TextOf(relate.get(), &IRelateInfoImpl::get_InternalName));
    keloRelRole role = keloRelRoleOrigin;
    relate->get_Role(&role);
    EXPECT_EQ(keloRelRoleAny, role);
    // Starts as VARIANT_FALSE, so reading VARIANT_TRUE shows that the reset left alone the flag
    // set before the load.
    VARIANT_BOOL flag = VARIANT_FALSE;
    relate->get_InternalFlag(&flag);
    EXPECT_EQ(VARIANT_TRUE, flag);
}

// "Role" and the rest are cut only from the 10.0 documents: the 9.x and
// 10.1 ones carry them.
TEST_F(TableInfoTest, RelateXmlPerNamespace) {
    const Names three = {u"Name", u"RelationshipID", u"RelatedTableID"};
    // A new relate leaves out the two key fields, which are empty, and the relationship table ID,
    // which is -1. Role, cardinality and the composite flag have no unset state and are written
    // with their defaults.
    const Names fresh = {u"Name", u"RelationshipID", u"RelatedTableID", u"Role", u"Cardinality", u"IsComposite"};
    const Names full = {u"Name",        u"RelationshipID", u"RelatedTableID",      u"Role",
                        u"Cardinality", u"KeyField",       u"IsComposite",         u"RelationshipTableId",
                        u"KeyFieldInRelationshipTable"};
    ComPtr<IUnknown> empty = Create<IUnknown>(CLSID_RelateInfo);
    ComPtr<IRelateInfoImpl> relate = FullRelate();
    EXPECT_EQ(three, ElementNames(WriteXml(empty, c_xml_ns_kelo_10)));
    // The cut depends on the namespace and not on the values: a relate with everything set also
    // shrinks to three elements.
    EXPECT_EQ(three, ElementNames(WriteXml(relate, c_xml_ns_kelo_10)));
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_92, c_xml_ns_kelo_93, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        EXPECT_EQ(fresh, ElementNames(WriteXml(empty, ns)));
        std::u16string xml = WriteXml(relate, ns);
        EXPECT_EQ(full, ElementNames(xml));
        // Enumerations are written as their names, not as numbers, and Deserialize turns the names
        // back into values.
        EXPECT_NE(std::u16string::npos, xml.find(u"<Role>keloRelRoleOrigin</Role>"));
        EXPECT_NE(std::u16string::npos, xml.find(u"<Cardinality>keloRelCardinalityManyToMany</Cardinality>"));
    }
    std::u16string xml = WriteXml(empty, c_xml_ns_kelo_93);
    EXPECT_NE(std::u16string::npos, xml.find(u"<Role>keloRelRoleAny</Role>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<IsComposite>false</IsComposite>"));

    // Read back (the internal name is never written).
    ComPtr<IRelateInfo2> copy = XmlCopy<IRelateInfo2>(relate, u"RelateInfo", c_xml_ns_kelo_93);
    ASSERT_TRUE(copy);
    // Starts at a value other than the one expected, so the check proves that the element was
    // read.
    keloRelCardinality cardinality = keloRelCardinalityOneToOne;
    copy->get_Cardinality(&cardinality);
    EXPECT_EQ(keloRelCardinalityManyToMany, cardinality);
    EXPECT_EQ(u"PARCEL_ID", TextOf(copy.get(), &IRelateInfo2::get_KeyFieldInRelationshipTable));
    EXPECT_EQ(u"", TextOf(QueryAs<IRelateInfoImpl>(copy.get()).get(), &IRelateInfoImpl::get_InternalName));
}

// Every element is read whatever the namespace; a role or cardinality word
// the service helpers do not know ends the read with 0x80043066, the
// elements read before it keeping their values.
TEST_F(TableInfoTest, RelateDeserializeWords) {
    // Starts with every field filled, so whatever the document leaves out shows whether
    // Deserialize really reset it.
    ComPtr<IRelateInfoImpl> relate = FullRelate();
    relate->put_InternalFlag(VARIANT_TRUE);
    // The role is in capitals to show that words are matched without regard to case.
    // RelatedTableID, the key fields and IsComposite are left out.
    const std::u16string words =
        u"<Name>R</Name><RelationshipID>2</RelationshipID><Role>KELORELROLEDESTINATION</Role>"
        u"<Cardinality>keloRelCardinalityOneToMany</Cardinality><RelationshipTableId>5</RelationshipTableId>";
    EXPECT_EQ(S_OK, DeserializeInto(relate, Document(u"RelateInfo", words)));
    keloRelRole role = keloRelRoleAny;
    relate->get_Role(&role);
    EXPECT_EQ(keloRelRoleDestination, role);
    LONG id = 0;
    relate->get_RelatedTableID(&id);
    EXPECT_EQ(-1, id);  // reset, not in the document
    relate->get_RelationshipTableId(&id);
    EXPECT_EQ(5, id);
    // The internal name has no element in the XML, but it is reset along with the rest. The
    // internal flag is not.
    EXPECT_EQ(u"", TextOf(relate.get(), &IRelateInfoImpl::get_InternalName));
    VARIANT_BOOL flag = VARIANT_FALSE;
    relate->get_InternalFlag(&flag);
    EXPECT_EQ(VARIANT_TRUE, flag);

    struct Case {
        std::u16string body;
        keloRelRole role;  // after the failure
    };
    // The first case fails at the role, so the role keeps its reset value. The second has a good
    // role and fails at the cardinality, so Origin stays. The third shows that an empty word
    // counts as unknown and does not fall back to a default without an error.
    const Case cases[] = {
        {u"<Name>X</Name><Role>keloRelRoleSideways</Role>", keloRelRoleAny},
        {u"<Name>X</Name><Role>keloRelRoleOrigin</Role><Cardinality>keloRelCardinalityNone</Cardinality>",
         keloRelRoleOrigin},
        {u"<Name>X</Name><Role></Role>", keloRelRoleAny},
    };
    // The same relate is used for every case. The second leaves Origin behind and the third still
    // expects Any, which holds only because each read resets first.
    for (const Case& c : cases) {
        EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(relate, Document(u"RelateInfo", c.body)));
        EXPECT_EQ(u"X", TextOf(relate.get(), &IRelateInfoImpl::get_Name));
        relate->get_Role(&role);
        EXPECT_EQ(c.role, role);
        keloRelCardinality cardinality = keloRelCardinalityManyToMany;
        relate->get_Cardinality(&cardinality);
        EXPECT_EQ(keloRelCardinalityOneToOne, cardinality);  // never an error code as a value
    }
}

// ---------------------------------------------------------------- SubtypeInfo
TEST_F(TableInfoTest, SubtypeSettersAndDirtyRules) {
    ComPtr<ISubtypeInfoImpl> impl = Create<ISubtypeInfoImpl>(CLSID_SubtypeInfo);
    ComPtr<IFieldDomainInfos> domains = Create<IFieldDomainInfos>(CLSID_FieldDomainInfos);
    // Slots 3 to 5 are all setters. This interface has no getters between them, so the values are
    // read back through ISubtypeInfo.
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 3, LONG(4)));
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 4, static_cast<BSTR>(BString(u"Paved"))));
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 5, domains.get()));
    // Puts the list that is already held, which has to succeed like any other call.
    EXPECT_EQ(S_OK, impl->putref_FieldDomainInfos(domains));
    // None of the subtype setters marks it changed, unlike those of MapTableSubtypeInfo.
    EXPECT_EQ(S_FALSE, IsDirty(impl));
    ComPtr<ISubtypeInfo> read = QueryAs<ISubtypeInfo>(impl.get());
    LONG code = 0;
    EXPECT_EQ(S_OK, read->get_SubtypeCode(&code));
    EXPECT_EQ(4, code);
    EXPECT_EQ(u"Paved", TextOf(read.get(), &ISubtypeInfo::get_SubtypeName));
    ComPtr<IFieldDomainInfos> got;
    EXPECT_EQ(S_OK, read->get_FieldDomainInfos(&got));
    // The very same object comes back: the list is held by reference and not copied, so later
    // changes to it show through the subtype.
    EXPECT_EQ(domains.get(), got.get());
    EXPECT_EQ(S_OK, impl->putref_FieldDomainInfos(nullptr));
    EXPECT_EQ(S_OK, read->get_FieldDomainInfos(&got));
    // Having no list is a normal state: the getter answers S_OK with a null pointer.
    EXPECT_FALSE(got);
    EXPECT_EQ(E_POINTER, read->get_SubtypeName(nullptr));
    // A missing list still takes its place in the stream as a null record.
    EXPECT_EQ(I16(1) + I32(4) + Str(u"Paved") + kNullRecord, Saved(impl, keloOndrelVersion10));
    // A new subtype writes its code and name only.
    EXPECT_EQ((Names{u"SubtypeCode", u"SubtypeName"}), ElementNames(WriteXml(Create<IUnknown>(CLSID_SubtypeInfo))));
    EXPECT_TRUE(QueryAs<IPersist>(impl.get()));
    EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(impl.get()));
}

// ---------------------------------------------------------------- MapTableSubtypeInfo
ComPtr<ISubtypeInfos> Subtypes(std::initializer_list<LONG> codes) {
    // The subtypes differ only in their code and hold no domain list, which keeps the nested
    // records short.
    ComPtr<ISubtypeInfos> list = Create<ISubtypeInfos>(CLSID_SubtypeInfos);
    for (LONG code : codes) {
        ComPtr<ISubtypeInfoImpl> subtype = Create<ISubtypeInfoImpl>(CLSID_SubtypeInfo);
        subtype->put_SubtypeCode(code);
        subtype->put_SubtypeName(BString(u"s"));
        EXPECT_EQ(S_OK, list->Add(QueryAs<ISubtypeInfo>(subtype.get())));
    }
    return list;
}
// Each setter marks the object changed, so what is returned reports itself dirty until a Load
// clears it.
ComPtr<IMapTableSubtypeInfoImpl> FullTableSubtypes(ISubtypeInfos* list) {
    ComPtr<IMapTableSubtypeInfoImpl> info = Create<IMapTableSubtypeInfoImpl>(CLSID_MapTableSubtypeInfo);
    info->put_TableID(3);
    info->put_SubtypeFieldName(BString(u"KIND"));
    info->putref_SubtypeInfos(list);
    return info;
}
// Takes any interface of the object and asks for the reading one itself, so that loaded copies and
// objects held by their setter interface can be passed alike.
LONG TableIdOf(IUnknown* info) {
    LONG id = 0;
    EXPECT_EQ(S_OK, QueryAs<IMapTableSubtypeInfo>(info)->get_TableID(&id));
    return id;
}

TEST_F(TableInfoTest, TableSubtypesInterfacesAndDirtyRules) {
    ComPtr<IMapTableSubtypeInfoImpl> info = Create<IMapTableSubtypeInfoImpl>(CLSID_MapTableSubtypeInfo);
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(info, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);
    EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(info.get()));
    EXPECT_TRUE(QueryAs<IPersist>(info.get()));
    EXPECT_EQ(-1, TableIdOf(info));
    ComPtr<IMapTableSubtypeInfo> read = QueryAs<IMapTableSubtypeInfo>(info.get());
    EXPECT_EQ(u"", TextOf(read.get(), &IMapTableSubtypeInfo::get_SubtypeFieldName));
    EXPECT_EQ(E_POINTER, read->get_SubtypeInfos(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(info));

    // Every setter marks it changed, also with the value held.
    ComPtr<ISubtypeInfos> list = Subtypes({1});
    info->putref_SubtypeInfos(list);
    using Setter = std::function<void(IMapTableSubtypeInfoImpl*)>;
    const Setter setters[] = {
        [](IMapTableSubtypeInfoImpl* i) { CallSlot(i, 3, LONG(-1)); },
        [](IMapTableSubtypeInfoImpl* i) { CallSlot(i, 4, static_cast<BSTR>(nullptr)); },
        [&](IMapTableSubtypeInfoImpl* i) { CallSlot(i, 5, list.get()); },
    };
    for (const Setter& set : setters) {
        // Load clears the mark before each setter is tried. Without it the mark left by the first
        // setter would make the other two pass whatever they did.
        ASSERT_EQ(S_OK, LoadExactly(info, I16(2) + I32(0) + Str(u"") + Record(list)));
        ASSERT_EQ(S_FALSE, IsDirty(info));
        set(info);
        EXPECT_EQ(S_OK, IsDirty(info));
        for (BOOL clear : {TRUE, FALSE}) {
            TestStream s;
            EXPECT_EQ(S_OK, Save(info, s, clear));
            EXPECT_EQ(S_OK, IsDirty(info));  // Save leaves the flag
        }
    }
    ComPtr<ISubtypeInfos> got;
    EXPECT_EQ(S_OK, read->get_SubtypeInfos(&got));
    // The last setter put list back in place of the copy that Load had made from the record, so
    // the pointers must be equal again.
    EXPECT_EQ(list.get(), got.get());
}

// -1 four times, then 2; behind -1 exactly what Load reads; version 1
// streams hold a number between the id and the field name.
TEST_F(TableInfoTest, TableSubtypeStreams) {
    ComPtr<ISubtypeInfos> list = Subtypes({1, 2});
    ComPtr<IMapTableSubtypeInfoImpl> info = FullTableSubtypes(list);
    const SHORT words[] = {-1, -1, -1, -1, 2, 2, 2};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The fields behind the word are the same at every document version; only the word and the
        // form of the nested list change.
        EXPECT_EQ(I16(words[doc]) + I32(3) + Str(u"KIND") + Record(list, doc), Saved(info, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(info, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(3, TableIdOf(loaded));
    }
    // In the version 1 stream 77 is the extra number. It has to be read and dropped, or the field
    // name would be taken from the wrong place; the ID must still be 5 and the name "F".
    for (const Bytes& bytes : {I16(1) + I32(5) + I32(77) + Str(u"F") + kNullRecord,
                               I16(2) + I32(5) + Str(u"F") + kNullRecord, I16(-1) + I32(5) + Str(u"F") + kNullRecord}) {
        // Starts with the ID 3 and the name "KIND", so 5 and "F" can only have come from the
        // stream.
        ComPtr<IMapTableSubtypeInfoImpl> other = FullTableSubtypes(list);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(other, bytes, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(5, TableIdOf(other));
        EXPECT_EQ(u"F", TextOf(QueryAs<IMapTableSubtypeInfo>(other.get()).get(),
                               &IMapTableSubtypeInfo::get_SubtypeFieldName));
    }
    // A newer stream is refused before anything changes.
    EXPECT_EQ(E_FAIL, LoadExactly(info, I16(3) + I32(5) + Str(u"F") + kNullRecord));
    // The ID is still 3 and not the 5 from the refused stream, and the list below is still the
    // same object.
    EXPECT_EQ(3, TableIdOf(info));
    ComPtr<ISubtypeInfos> got;
    QueryAs<IMapTableSubtypeInfo>(info.get())->get_SubtypeInfos(&got);
    EXPECT_EQ(list.get(), got.get());
    ExpectEveryPrefixRefused(CLSID_MapTableSubtypeInfo, Saved(info, keloOndrelVersion101));
}

// "SubtypeInfos" is always written (nil without a list) and its write's
// answer is the answer.
TEST_F(TableInfoTest, TableSubtypeXml) {
    ComPtr<IUnknown> fresh = Create<IUnknown>(CLSID_MapTableSubtypeInfo);
    std::u16string xml = WriteXml(fresh, c_xml_ns_kelo_10);
    // The ID is written even at -1 and the field name even when empty, so a new object gives all
    // three elements.
    EXPECT_EQ((Names{u"TableID", u"SubtypeFieldName", u"SubtypeInfos"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<SubtypeInfos xsi:nil=\"true\"/>")) << String(xml.c_str()).ToUtf8();
    ComPtr<IMapTableSubtypeInfo> back;
    ASSERT_EQ(S_OK, ReadXml(xml, u"MapTableSubtypeInfo", back));
    ComPtr<ISubtypeInfos> none;
    // The nil element is read back as no list, with success, and not as an empty list.
    EXPECT_EQ(S_OK, back->get_SubtypeInfos(&none));
    EXPECT_FALSE(none);

    ComPtr<IMapTableSubtypeInfo> copy = XmlCopy<IMapTableSubtypeInfo>(FullTableSubtypes(Subtypes({1, 2})),
                                                                       u"MapTableSubtypeInfo");
    ASSERT_TRUE(copy);
    EXPECT_EQ(3, TableIdOf(copy));
    ComPtr<ISubtypeInfos> list;
    copy->get_SubtypeInfos(&list);
    ASSERT_TRUE(list);
    LONG count = 0;
    list->get_Count(&count);
    EXPECT_EQ(2, count);

    // A list that cannot write itself: the writer's answer.
    struct Opaque final : FakeObject<ISubtypeInfos> {
        // Each method answers E_NOTIMPL, while the write is expected to answer
        // XML_E_NOTSERIALIZABLE. The error therefore comes from the writer turning the list down
        // and not from a call to one of these.
        HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE get_Element(LONG, ISubtypeInfo**) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Remove(LONG) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE RemoveAll() override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Add(ISubtypeInfo*) override { return E_NOTIMPL; }
        HRESULT STDMETHODCALLTYPE Insert(LONG, ISubtypeInfo*) override { return E_NOTIMPL; }
    };
    ComPtr<ISubtypeInfos> opaque;
    // Attach takes the new object over without adding a reference, so opaque is the one that
    // releases it.
    opaque.Attach(new Opaque);
    ComPtr<IMapTableSubtypeInfoImpl> info = FullTableSubtypes(opaque);
    BString text;
    EXPECT_EQ(XML_E_NOTSERIALIZABLE, XmlWriteObject(info, nullptr, c_xml_ns_kelo_101, &text));

    // Deserialize resets first.
    ComPtr<IMapTableSubtypeInfoImpl> reread = FullTableSubtypes(Subtypes({1}));
    // The document carries only the field name, so the ID must fall from 3 back to -1 and the list
    // must be let go.
    EXPECT_EQ(S_OK, DeserializeInto(reread, Document(u"MapTableSubtypeInfo", u"<SubtypeFieldName>G</SubtypeFieldName>")));
    EXPECT_EQ(-1, TableIdOf(reread));
    ComPtr<ISubtypeInfos> gone;
    QueryAs<IMapTableSubtypeInfo>(reread.get())->get_SubtypeInfos(&gone);
    EXPECT_FALSE(gone);
}

}  // namespace
}  // namespace grivex
