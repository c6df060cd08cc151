// The query result options (and, further on, the relate description):
// identity and version answers, the dirty rules, the streams at every
// document version and the older ones they still read, and the XML.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/query_result_options.h"
#include "platform/objects.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

ComPtr<IPropertySet> Properties(const char16_t* name, LONG value) {
    ComPtr<IPropertySet> p = Create<IPropertySet>(CLSID_PropertySet);
    EXPECT_EQ(S_OK, p->SetProperty(BString(name), Variant(value)));
    return p;
}
ComPtr<IGeoTransformation> Geo(LONG code) {
    ComPtr<IGeoTransformation> g = Create<IGeoTransformation>(CLSID_GeoTransformation);
    EXPECT_EQ(S_OK, g->put_FactoryCode(code));
    return g;
}
LONG CodeOf(IGeoTransformation* g) {
    LONG code = -1;
    if (g) g->get_FactoryCode(&code);
    return code;
}

class QueryOptionsTest : public ModuleLockTest {};

// ---------------------------------------------------------------- QueryResultOptions
ComPtr<IQueryResultOptions> FullOptions() {
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    EXPECT_EQ(S_OK, o->put_Format(keloQueryResultJsonAsMime));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(Properties(u"Pretty", 1)));
    EXPECT_EQ(S_OK, o->putref_GeoTransformation(Geo(1173)));
    return o;
}
struct OptionsState {
    keloQueryResultFormat format;
    bool properties;
    LONG geo;
    bool operator==(const OptionsState&) const = default;
};
OptionsState StateOf(IQueryResultOptions* o) {
    OptionsState s{};
    EXPECT_EQ(S_OK, o->get_Format(&s.format));
    ComPtr<IPropertySet> p;
    ComPtr<IGeoTransformation> g;
    EXPECT_EQ(S_OK, o->get_FormatProperties(&p));
    EXPECT_EQ(S_OK, o->get_GeoTransformation(&g));
    s.properties = bool(p);
    s.geo = CodeOf(g);
    return s;
}

TEST_F(QueryOptionsTest, ResultOptionsIdentityAndVersionAnswers) {
    ComPtr<IUnknown> o = Create<IUnknown>(CLSID_QueryResultOptions);
    for (const IID* iid : {&IID_IQueryResultOptions, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist,
                           &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, o->QueryInterface(*iid, itf.out()));
        EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDocumentVersionSupport, none.out()));
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(o, keloOndrelVersion93, c_xml_ns_kelo_93);

    ComPtr<IQueryResultOptions> q = QueryAs<IQueryResultOptions>(o.get());
    EXPECT_EQ((OptionsState{keloQueryResultRecordSetAsObject, false, -1}), StateOf(q));
    EXPECT_EQ(E_POINTER, q->get_Format(nullptr));
    EXPECT_EQ(E_POINTER, q->get_FormatProperties(nullptr));
    EXPECT_EQ(E_POINTER, q->get_GeoTransformation(nullptr));
}

// Clean whatever its setters are given; only Load touches the flag.
TEST_F(QueryOptionsTest, ResultOptionsStayClean) {
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    EXPECT_EQ(S_OK, o->put_Format(keloQueryResultFormat(42)));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(Properties(u"a", 1)));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(nullptr));
    EXPECT_EQ(S_OK, o->putref_GeoTransformation(Geo(1)));
    EXPECT_EQ(S_FALSE, IsDirty(o));
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q><Format>keloQueryResultKMLAsURL</Format></Q>"));
    EXPECT_EQ(S_FALSE, IsDirty(o));
}

TEST_F(QueryOptionsTest, ResultOptionsStreams) {
    ComPtr<IQueryResultOptions> o = FullOptions();
    ComPtr<IPropertySet> p;
    ComPtr<IGeoTransformation> g;
    ASSERT_EQ(S_OK, o->get_FormatProperties(&p));
    ASSERT_EQ(S_OK, o->get_GeoTransformation(&g));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Always version 2, whatever the document.
        Bytes expected = I16(2) + I32(3) + Record(p, doc) + Record(g, doc);
        EXPECT_EQ(expected, Saved(o, doc));
        ComPtr<IQueryResultOptions> back = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(back));
        ComPtr<IQueryResultOptions> held = QueryAs<IQueryResultOptions>(HeldRoundTrip(o, doc).get());
        ASSERT_TRUE(held);
        EXPECT_EQ(StateOf(o), StateOf(held));
    }
    // Version 1 holds the format and properties only: the transformation
    // held before stays.
    ComPtr<IQueryResultOptions> back = FullOptions();
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(back, I16(1) + I32(5) + Record(nullptr), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsMime, false, 1173}), StateOf(back));
    // A newer version changes nothing.
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(3) + I32(0) + Record(nullptr) + Record(nullptr)));
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsMime, false, 1173}), StateOf(back));
    // Each object is released before its record is read: a record that
    // cannot be loaded leaves none.
    static constexpr GUID kNoClass = MakeGuid("{6A0C8E3B-5F7D-4B53-9C0E-2B8B0E2D9A11}");
    Bytes unknown = Raw(kNoClass) + I32(0);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, LoadExactly(back, I16(2) + I32(1) + Record(p) + unknown));
    EXPECT_EQ((OptionsState{keloQueryResultKMLAsMime, true, -1}), StateOf(back));
}

TEST_F(QueryOptionsTest, ResultOptionsXml) {
    for (const WCHAR* ns : {c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        std::u16string xml = WriteXml(FullOptions(), ns);
        EXPECT_EQ((Names{u"Format", u"FormatProperties", u"GeoTransformation"}), ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:QueryResultOptions\""));
        EXPECT_NE(std::u16string::npos, xml.find(u"<Format>keloQueryResultJsonAsMime</Format>"));
        ComPtr<IQueryResultOptions> back = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
        ASSERT_EQ(S_OK, DeserializeInto(back, xml));
        EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(back));
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    EXPECT_EQ((Names{u"Format"}), ElementNames(WriteXml(o, c_xml_ns_kelo_101)));
    // Reading resets nothing: what the document lacks stays.
    o = FullOptions();
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q/>"));
    EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(o));
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q><Format>KELOQUERYRESULTAMFASURL</Format></Q>"));
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsURL, true, 1173}), StateOf(o));
    // An unknown word fails and leaves the format; a format outside the
    // table is written as an empty word.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(o, u"<Q><Format>keloQueryResultCsv</Format></Q>"));
    EXPECT_EQ(keloQueryResultAmfAsURL, StateOf(o).format);
    ASSERT_EQ(S_OK, o->put_Format(keloQueryResultFormat(7)));
    std::u16string xml = WriteXml(o, c_xml_ns_kelo_101);
    EXPECT_NE(std::u16string::npos, xml.find(u"<Format/>"));
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(o, xml));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
