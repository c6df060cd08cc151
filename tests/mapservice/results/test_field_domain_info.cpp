// Field domain information: identity and version answers, the setters'
// dirty rule, the stream at every document version (the -1 form included)
// and the older streams Load reads, and the XML form.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/field_domain_info.h"
#include "platform/data.h"
#include "test_stream.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// The domain name is the mark by which the tests recognise a domain after a load. Name belongs to
// IDomain and the codes to ICodedValueDomain, hence the query on the same object.
ComPtr<IDomain> Codes(const WCHAR* name) {
    ComPtr<ICodedValueDomain> codes = Create<ICodedValueDomain>(CLSID_CodedValueDomain);
    EXPECT_EQ(S_OK, QueryAs<IDomain>(codes.get())->put_Name(BString(name)));
    EXPECT_EQ(S_OK, codes->AddCode(Variant(LONG(1)), BString(u"One")));
    return QueryAs<IDomain>(codes.get());
}
// The domain may be null, meaning that the field has none. The setters leave the object marked as
// changed, so tests that look at the dirty flag save it first.
ComPtr<IFieldDomainInfoImpl> Info(const WCHAR* field, IDomain* domain, bool inherited) {
    ComPtr<IFieldDomainInfoImpl> info = Create<IFieldDomainInfoImpl>(CLSID_FieldDomainInfo);
    EXPECT_EQ(S_OK, info->put_FieldName(BString(field)));
    EXPECT_EQ(S_OK, info->putref_Domain(domain));
    EXPECT_EQ(S_OK, info->put_IsInherited(inherited ? VARIANT_TRUE : VARIANT_FALSE));
    return info;
}
// Returns "(none)" for a missing domain, so that it can be told from a domain whose name is empty.
std::u16string DomainName(IUnknown* info) {
    ComPtr<IDomain> domain;
    EXPECT_EQ(S_OK, QueryAs<IFieldDomainInfo>(info)->get_Domain(&domain));
    return domain ? TextOf(domain.get(), &IDomain::get_Name) : u"(none)";
}
// 7 is neither VARIANT_TRUE, which is -1, nor VARIANT_FALSE, which is 0, so a getter that does not
// write its result is noticed.
VARIANT_BOOL Inherited(IUnknown* info) {
    VARIANT_BOOL inherited = 7;
    EXPECT_EQ(S_OK, QueryAs<IFieldDomainInfo>(info)->get_IsInherited(&inherited));
    return inherited;
}
std::u16string FieldName(IUnknown* info) {
    return TextOf(QueryAs<IFieldDomainInfo>(info).get(), &IFieldDomainInfo::get_FieldName);
}

class FieldDomainInfoTest : public ModuleLockTest {};

TEST_F(FieldDomainInfoTest, InterfacesDefaultsAndVersionAnswers) {
    ComPtr<IFieldDomainInfo> info = Create<IFieldDomainInfo>(CLSID_FieldDomainInfo);
    ASSERT_TRUE(info);
    for (const IID* iid : {&IID_IFieldDomainInfo, &IID_IFieldDomainInfoImpl, &IID_IXMLSerialize, &IID_IPersistStream,
                           &IID_IPersist, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(IID_IDocumentVersionSupport, none.out()));
    EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(IID_IClone, none.out()));
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(info, keloOndrelVersion10, c_xml_ns_kelo_10);

    EXPECT_EQ(u"", FieldName(info));
    EXPECT_EQ(u"(none)", DomainName(info));
    EXPECT_EQ(VARIANT_FALSE, Inherited(info));
    EXPECT_EQ(E_POINTER, info->get_FieldName(nullptr));
    EXPECT_EQ(E_POINTER, info->get_Domain(nullptr));
    EXPECT_EQ(E_POINTER, info->get_IsInherited(nullptr));
    // A new object counts as unchanged, because this class keeps a dirty flag.
    EXPECT_EQ(S_FALSE, IsDirty(info));
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(info.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_FieldDomainInfo, clsid);
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));
}

// Every setter marks the object changed, also with the value it holds; the
// domain is held itself.
TEST_F(FieldDomainInfoTest, EverySetterMarksDirty) {
    ComPtr<IDomain> domain = Codes(u"Surface");
    ComPtr<IFieldDomainInfoImpl> info = Info(u"SURFACE", domain, false);
    using Setter = void (*)(IFieldDomainInfoImpl*, IDomain*);
    // The arguments repeat what the object already holds: the same name, the same domain and
    // false. A setter that compared values first and skipped equal ones would fail here. Lambdas
    // without captures convert to the plain function pointer type, which is why the domain is
    // passed as a parameter.
    const Setter setters[] = {
        [](IFieldDomainInfoImpl* i, IDomain*) { i->put_FieldName(BString(u"SURFACE")); },
        [](IFieldDomainInfoImpl* i, IDomain* d) { i->putref_Domain(d); },
        [](IFieldDomainInfoImpl* i, IDomain*) { i->put_IsInherited(VARIANT_FALSE); },
    };
    for (Setter set : setters) {
        TestStream s;
        // Saving clears the flag before each setter. Without it the mark left by the first setter
        // would hide a later one that sets none.
        ASSERT_EQ(S_OK, Save(info, s));
        ASSERT_EQ(S_FALSE, IsDirty(info));
        set(info, domain);
        EXPECT_EQ(S_OK, IsDirty(info));
    }
    ComPtr<IDomain> held;
    QueryAs<IFieldDomainInfo>(info.get())->get_Domain(&held);
    EXPECT_EQ(domain.get(), held.get());
    EXPECT_EQ(S_OK, info->putref_Domain(nullptr));
    EXPECT_EQ(u"(none)", DomainName(info));
}

// Document versions 0 to 3 write -1 with what Load reads for it: the name,
// the domain and an empty variant record, no IsInherited.
TEST_F(FieldDomainInfoTest, StreamsAtEveryDocumentVersion) {
    ComPtr<IDomain> domain = Codes(u"Surface");
    ComPtr<IFieldDomainInfoImpl> info = Info(u"SURFACE", domain, true);
    // Indexed by document version: 0 to 3 give the word -1, and 4 to 6 give 3.
    const SHORT words[] = {-1, -1, -1, -1, 3, 3, 3};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Both forms share the name and the domain record and differ at the ends. Version 2 gives
        // -1, body, empty variant; version 5 gives 3, body, true.
        Bytes body = Str(u"SURFACE") + Record(domain, doc);
        Bytes expected = I16(words[doc]) + body + (words[doc] == 3 ? I16(VARIANT_TRUE) : I16(VT_EMPTY));
        EXPECT_EQ(expected, Saved(info, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(info, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(u"SURFACE", FieldName(loaded));
        EXPECT_EQ(u"Surface", DomainName(loaded));
        // The -1 form has no place for the flag, so true is lost on the way: an object saved for
        // version 2 reads back as not inherited.
        EXPECT_EQ(words[doc] == 3 ? VARIANT_TRUE : VARIANT_FALSE, Inherited(loaded));
    }
}

// Versions 1 and 2 carry a variant record after the domain (any kind, an
// object included); version 2 then IsInherited.
TEST_F(FieldDomainInfoTest, OlderStreamsReadExactly) {
    ComPtr<IDomain> domain = Codes(u"Old");
    TestStream variantRecord;
    // The variant holds a domain named "Dropped". The loads below must still report "Old", so an
    // object in this record is read to keep the position but not taken as the field's domain.
    Variant(static_cast<IUnknown*>(Codes(u"Dropped").get())).Write(variantRecord);
    struct Case {
        Bytes bytes;
        VARIANT_BOOL inherited;
    };
    const Case cases[] = {
        {I16(1) + Str(u"A") + Record(domain) + I16(VT_I4) + I32(7), VARIANT_FALSE},
        {I16(1) + Str(u"A") + Record(domain) + variantRecord.bytes(), VARIANT_FALSE},
        {I16(2) + Str(u"A") + Record(domain) + I16(VT_BSTR) + Bytes{2, 0, 0, 0, 0, 0} + I16(-1), VARIANT_TRUE},
        {I16(-1) + Str(u"A") + Record(domain) + I16(VT_EMPTY), VARIANT_FALSE},
    };
    for (const Case& c : cases) {
        // The object starts with another name, no domain and inherited true. A stream without the
        // flag must therefore reset it to false, and a skipped field would show its old value.
        ComPtr<IFieldDomainInfoImpl> info = Info(u"before", nullptr, true);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(info, c.bytes, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(u"A", FieldName(info));
        EXPECT_EQ(u"Old", DomainName(info));
        EXPECT_EQ(c.inherited, Inherited(info));
        // Info's setters marked the object as changed, so S_FALSE here means that Load cleared the
        // flag.
        EXPECT_EQ(S_FALSE, IsDirty(info));
    }
}

// Load empties the object before it reads the version word: a refused word
// leaves it emptied, not as it was.
TEST_F(FieldDomainInfoTest, NewerAndCutStreamsAreRefused) {
    ComPtr<IFieldDomainInfoImpl> info = Info(u"kept", Codes(u"Kept"), true);
    // 4 is one above the newest word, 3. The rest of the stream is well formed, so the word alone
    // causes the refusal.
    EXPECT_EQ(E_FAIL, LoadExactly(info, I16(4) + Str(u"A") + kNullRecord + I16(0)));
    EXPECT_EQ(u"", FieldName(info));
    EXPECT_EQ(u"(none)", DomainName(info));
    EXPECT_EQ(VARIANT_FALSE, Inherited(info));
    // Document version 5 produces the form with word 3 and version 0 the one with -1, so both
    // layouts are cut at every length.
    ExpectEveryPrefixRefused(CLSID_FieldDomainInfo, Saved(Info(u"F", Codes(u"D"), true), 5));
    ExpectEveryPrefixRefused(CLSID_FieldDomainInfo, Saved(Info(u"F", Codes(u"D"), true), 0));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Save(nullptr, TRUE));
}

// A null domain and a false flag get no element, so the plain object writes its name alone. That
// loses nothing, because reading resets whatever the document leaves out to the same values.
TEST_F(FieldDomainInfoTest, XmlElementsAndRoundTrip) {
    ComPtr<IFieldDomainInfoImpl> plain = Info(u"NAME", nullptr, false);
    std::u16string xml = WriteXml(plain, c_xml_ns_kelo_10);
    EXPECT_EQ((Names{u"FieldName"}), ElementNames(xml));
    // The type is in the document's own namespace.
    EXPECT_NE(std::u16string::npos, xml.find(u"urn:kelo:tolvar:schemas:10.0")) << String(xml.c_str()).ToUtf8();
    EXPECT_EQ(std::u16string::npos, xml.find(c_xml_ns_kelo));

    ComPtr<IFieldDomainInfoImpl> full = Info(u"SURFACE", Codes(u"Surface"), true);
    xml = WriteXml(full);
    EXPECT_EQ((Names{u"FieldName", u"Domain", u"IsInherited"}), ElementNames(xml));
    ComPtr<IFieldDomainInfo> back;
    ASSERT_EQ(S_OK, ReadXml(xml, nullptr, back));
    EXPECT_EQ(u"SURFACE", FieldName(back));
    EXPECT_EQ(u"Surface", DomainName(back));
    EXPECT_EQ(VARIANT_TRUE, Inherited(back));
    // Writing the object that was read gives the same text again, which also covers the codes
    // inside the domain.
    EXPECT_EQ(xml, WriteXml(back));
    EXPECT_EQ(S_FALSE, IsDirty(back));

    // Deserialize empties what a document leaves out; the dirty flag stays.
    TestStream s;
    // Clears the flag that Info's setters set, so that S_FALSE after Deserialize shows that
    // reading XML does not mark the object.
    ASSERT_EQ(S_OK, Save(full, s));
    ASSERT_EQ(S_OK, DeserializeInto(full, Document(u"FieldDomainInfo", u"<FieldName>X</FieldName>")));
    EXPECT_EQ(u"X", FieldName(full));
    EXPECT_EQ(u"(none)", DomainName(full));
    EXPECT_EQ(VARIANT_FALSE, Inherited(full));
    EXPECT_EQ(S_FALSE, IsDirty(full));
    // A domain element of another kind leaves none; a bad boolean fails.
    ASSERT_EQ(S_OK, DeserializeInto(full, Document(u"FieldDomainInfo",
                                                   u"<Domain xsi:type=\"typens:RgbColor\"><Red>1</Red></Domain>")));
    // An object that is not a domain is dropped and the call still returns S_OK, so a caller
    // cannot tell this case from a document without a domain by the result alone.
    EXPECT_EQ(u"(none)", DomainName(full));
    EXPECT_EQ(XML_E_BADVALUE,
              DeserializeInto(full, Document(u"FieldDomainInfo", u"<IsInherited>perhaps</IsInherited>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(full.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(full.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
