// The query result options and the relate description:
// identity and version answers, the dirty rules, the streams at every
// document version and the older ones they still read, and the XML.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/query_result_options.h"
#include "platform/geometry.h"
#include "platform/objects.h"
#include "platform/result_options.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Builds a property set with a single entry, so a test has a non-null object to store and compare.
// The checks are EXPECT rather than ASSERT because ASSERT returns without a value and cannot be
// used in a function that returns one.
ComPtr<IPropertySet> Properties(const char16_t* name, LONG value) {
    ComPtr<IPropertySet> p = Create<IPropertySet>(CLSID_PropertySet);
    EXPECT_EQ(S_OK, p->SetProperty(BString(name), Variant(value)));
    return p;
}
// The factory code is what CodeOf later reads back, so a test can tell which transformation an
// object holds and not just that it holds one.
ComPtr<IGeoTransformation> Geo(LONG code) {
    ComPtr<IGeoTransformation> g = Create<IGeoTransformation>(CLSID_GeoTransformation);
    EXPECT_EQ(S_OK, g->put_FactoryCode(code));
    return g;
}
// Gives -1 for a null pointer, so a state with geo -1 means that no transformation is held. The
// tests must therefore not use -1 as a real code.
LONG CodeOf(IGeoTransformation* g) {
    LONG code = -1;
    if (g) g->get_FactoryCode(&code);
    return code;
}

class QueryOptionsTest : public ModuleLockTest {};

// ---------------------------------------------------------------- QueryResultOptions
ComPtr<IQueryResultOptions> FullOptions() {
    // Each value differs from what a new object holds (record set format, no properties, no
    // transformation). A load or read that skips a field therefore shows up in StateOf, and so
    // does one that wrongly resets it.
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    EXPECT_EQ(S_OK, o->put_Format(keloQueryResultJsonAsMime));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(Properties(u"Pretty", 1)));
    EXPECT_EQ(S_OK, o->putref_GeoTransformation(Geo(1173)));
    return o;
}
// A snapshot that can be compared in one EXPECT_EQ. The properties are reduced to held or not
// held, so a changed value inside the set is not seen here; the comparisons of bytes and XML text
// cover the contents. Member order matters because the tests fill it by position.
struct OptionsState {
    keloQueryResultFormat format;
    bool properties;
    LONG geo;
    bool operator==(const OptionsState&) const = default;
};
// Reads through the public getters, and requires them to return S_OK even when no object is held.
// The ComPtr locals release the references that the getters hand out.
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
        // COM requires one object to give the same IUnknown pointer whichever interface is asked,
        // so each interface is led back to IUnknown and compared with the first pointer.
        EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    ComPtr<IUnknown> none;
    // This class answers the GEN variant of the version interface and refuses the plain one.
    // RelateDescription does the reverse, so the two interfaces cannot be swapped between the
    // classes.
    EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDocumentVersionSupport, none.out()));
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(o, keloOndrelVersion93, c_xml_ns_kelo_93);

    ComPtr<IQueryResultOptions> q = QueryAs<IQueryResultOptions>(o.get());
    // The state of a new object. The stream and XML tests rely on it when they load into a freshly
    // created object.
    EXPECT_EQ((OptionsState{keloQueryResultRecordSetAsObject, false, -1}), StateOf(q));
    EXPECT_EQ(E_POINTER, q->get_Format(nullptr));
    EXPECT_EQ(E_POINTER, q->get_FormatProperties(nullptr));
    EXPECT_EQ(E_POINTER, q->get_GeoTransformation(nullptr));
}

// Clean whatever its setters are given; only Load touches the flag.
TEST_F(QueryOptionsTest, ResultOptionsStayClean) {
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    // The setter accepts a number without checking it against the known formats; the value causes
    // trouble only later, when XML is written and read back.
    EXPECT_EQ(S_OK, o->put_Format(keloQueryResultFormat(42)));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(Properties(u"a", 1)));
    EXPECT_EQ(S_OK, o->putref_FormatProperties(nullptr));
    EXPECT_EQ(S_OK, o->putref_GeoTransformation(Geo(1)));
    EXPECT_EQ(S_FALSE, IsDirty(o));
    // The read does change the format, yet IsDirty must still answer S_FALSE, the COM answer for
    // unchanged.
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q><Format>keloQueryResultKMLAsURL</Format></Q>"));
    EXPECT_EQ(S_FALSE, IsDirty(o));
}

TEST_F(QueryOptionsTest, ResultOptionsStreams) {
    ComPtr<IQueryResultOptions> o = FullOptions();
    ComPtr<IPropertySet> p;
    ComPtr<IGeoTransformation> g;
    ASSERT_EQ(S_OK, o->get_FormatProperties(&p));
    ASSERT_EQ(S_OK, o->get_GeoTransformation(&g));
    // The document version does not alter this object's own layout, but it is passed on to the two
    // nested records, whose bytes may depend on it. That is why the expected bytes are rebuilt on
    // each pass.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Always version 2, whatever the document.
        Bytes expected = I16(2) + I32(3) + Record(p, doc) + Record(g, doc);
        // The bytes are a 16-bit version 2, the format as 32 bits (3 is
        // keloQueryResultJsonAsMime), then the property set and the transformation. Saving is
        // checked against bytes put together by hand, and the load below reads those same bytes,
        // so a matching mistake in Save and Load cannot hide.
        EXPECT_EQ(expected, Saved(o, doc));
        ComPtr<IQueryResultOptions> back = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(back));
        ComPtr<IQueryResultOptions> held = QueryAs<IQueryResultOptions>(HeldRoundTrip(o, doc).get());
        ASSERT_TRUE(held);
        // The expected state comes from the source object, because every document version must
        // carry all three fields. RelateStreams differs here: its older documents lose fields.
        EXPECT_EQ(StateOf(o), StateOf(held));
    }
    ExpectEveryPrefixRefused(CLSID_QueryResultOptions, Saved(o, keloOndrelVersion101));
    // Version 1 holds the format and properties only: the transformation
    // held before stays.
    ComPtr<IQueryResultOptions> back = FullOptions();
    bool exact = false;
    // The target starts full, which separates fields that were read from fields left alone. Format
    // 5 becomes keloQueryResultAmfAsMime, the null record clears the properties, and 1173 survives
    // because version 1 has no place for it.
    ASSERT_EQ(S_OK, LoadExactly(back, I16(1) + I32(5) + Record(nullptr), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsMime, false, 1173}), StateOf(back));
    // A newer version changes nothing.
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(3) + I32(0) + Record(nullptr) + Record(nullptr)));
    // The stream carried format 0 and two null records, yet the state from the version 1 load is
    // intact. The version word must be checked before any field is assigned or released.
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsMime, false, 1173}), StateOf(back));
    // Each object is released before its record is read: a record that
    // cannot be loaded leaves none.
    static constexpr GUID kNoClass = MakeGuid("{6A0C8E3B-5F7D-4B53-9C0E-2B8B0E2D9A11}");
    // A record begins with the class identifier of its object. This one names a class that is not
    // registered, so creating the object fails with REGDB_E_CLASSNOTREG.
    Bytes unknown = Raw(kNoClass) + I32(0);
    EXPECT_EQ(REGDB_E_CLASSNOTREG, LoadExactly(back, I16(2) + I32(1) + Record(p) + unknown));
    // A failed load is not rolled back. Format 1 and the property set were already read and stay,
    // while the old transformation 1173 is gone and nothing has replaced it, hence -1.
    EXPECT_EQ((OptionsState{keloQueryResultKMLAsMime, true, -1}), StateOf(back));
}

TEST_F(QueryOptionsTest, ResultOptionsXml) {
    for (const WCHAR* ns : {c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        std::u16string xml = WriteXml(FullOptions(), ns);
        // The element list and its order are the same for all four namespaces; no element is
        // dropped for the older ones.
        EXPECT_EQ((Names{u"Format", u"FormatProperties", u"GeoTransformation"}), ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:QueryResultOptions\""));
        EXPECT_NE(std::u16string::npos, xml.find(u"<Format>keloQueryResultJsonAsMime</Format>"));
        ComPtr<IQueryResultOptions> back = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
        ASSERT_EQ(S_OK, DeserializeInto(back, xml));
        EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(back));
        // Writing the object again must give the same text. This also covers what StateOf cannot
        // see, such as the value inside the property set.
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    ComPtr<IQueryResultOptions> o = Create<IQueryResultOptions>(CLSID_QueryResultOptions);
    // Objects that are not held are left out of the XML altogether, not written as empty elements.
    EXPECT_EQ((Names{u"Format"}), ElementNames(WriteXml(o, c_xml_ns_kelo_101)));
    // Reading resets nothing: what the document lacks stays.
    o = FullOptions();
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q/>"));
    EXPECT_EQ((OptionsState{keloQueryResultJsonAsMime, true, 1173}), StateOf(o));
    // The word is in capitals on purpose: format words are matched without regard to case. The
    // properties and the transformation stay because the document does not mention them.
    ASSERT_EQ(S_OK, DeserializeInto(o, u"<Q><Format>KELOQUERYRESULTAMFASURL</Format></Q>"));
    EXPECT_EQ((OptionsState{keloQueryResultAmfAsURL, true, 1173}), StateOf(o));
    // An unknown word fails and leaves the format; a format outside the
    // table is written as an empty word.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(o, u"<Q><Format>keloQueryResultCsv</Format></Q>"));
    EXPECT_EQ(keloQueryResultAmfAsURL, StateOf(o).format);
    ASSERT_EQ(S_OK, o->put_Format(keloQueryResultFormat(7)));
    std::u16string xml = WriteXml(o, c_xml_ns_kelo_101);
    EXPECT_NE(std::u16string::npos, xml.find(u"<Format/>"));
    // An object with such a format can be written but not read back, since the empty word is as
    // unknown to the reader as a misspelt one.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(o, xml));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Deserialize(nullptr));
}

// ---------------------------------------------------------------- RelateDescription
ComPtr<IGeometryResultOptions> GeometryOptions(double offset) {
    ComPtr<IGeometryResultOptions> g = Create<IGeometryResultOptions>(CLSID_GeometryResultOptions);
    EXPECT_EQ(S_OK, g->put_GeneralizeGeometries(VARIANT_TRUE));
    EXPECT_EQ(S_OK, g->put_MaximumAllowableOffset(offset));
    return g;
}
ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> r = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, r->put_FactoryCode(code));
    return r;
}
ComPtr<ITimeReference> Zone(const char16_t* zone) {
    ComPtr<ITimeReference> r = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(S_OK, r->put_TimeZoneID(BString(zone)));
    return r;
}
// Every field is set to something other than its value in kNewRelate, so kept, loaded and reset
// fields can be told apart. kFullRelate must be changed along with these values.
ComPtr<IRelateDescription> FullRelate() {
    ComPtr<IRelateDescription> r = Create<IRelateDescription>(CLSID_RelateDescription);
    EXPECT_EQ(S_OK, r->put_RelationshipID(7));
    EXPECT_EQ(S_OK, r->put_RelatedTableDefinitionExpression(BString(u"STATUS = 1")));
    EXPECT_EQ(S_OK, r->put_RelatedTableFields(BString(u"A,B")));
    EXPECT_EQ(S_OK, r->putref_OutputSpatialReference(Reference(4326)));
    EXPECT_EQ(S_OK, r->putref_GeoTransformation(Geo(1173)));
    EXPECT_EQ(S_OK, r->put_ResultFormat(keloRelateResultJsonAsURL));
    EXPECT_EQ(S_OK, r->put_IncludeGeometry(VARIANT_FALSE));
    EXPECT_EQ(S_OK, r->putref_GeometryResultOptions(GeometryOptions(2.5)));
    EXPECT_EQ(S_OK, r->putref_OutputTimeReference(Zone(u"UTC")));
    return r;
}
// The tests fill this by position: identifier, expression, fields, format, include, then options,
// spatial, geo and time. That is neither the stream order nor the XML order. The four objects are
// recorded as held or not held, without their contents.
struct RelateState {
    LONG id;
    std::u16string expression, fields;
    keloRelateResultFormat format;
    VARIANT_BOOL include;
    bool options, spatial, geo, time;
    bool operator==(const RelateState&) const = default;
};
// The overload for the relate description. The two texts are read through TextOf with pointers to
// the getters, which gives strings that can be compared by value.
RelateState StateOf(IRelateDescription* r) {
    RelateState s{};
    EXPECT_EQ(S_OK, r->get_RelationshipID(&s.id));
    s.expression = TextOf(r, &IRelateDescription::get_RelatedTableDefinitionExpression);
    s.fields = TextOf(r, &IRelateDescription::get_RelatedTableFields);
    EXPECT_EQ(S_OK, r->get_ResultFormat(&s.format));
    EXPECT_EQ(S_OK, r->get_IncludeGeometry(&s.include));
    ComPtr<IGeometryResultOptions> o;
    ComPtr<ISpatialReference> sr;
    ComPtr<IGeoTransformation> g;
    ComPtr<ITimeReference> t;
    EXPECT_EQ(S_OK, r->get_GeometryResultOptions(&o));
    EXPECT_EQ(S_OK, r->get_OutputSpatialReference(&sr));
    EXPECT_EQ(S_OK, r->get_GeoTransformation(&g));
    EXPECT_EQ(S_OK, r->get_OutputTimeReference(&t));
    s.options = bool(o);
    s.spatial = bool(sr);
    s.geo = bool(g);
    s.time = bool(t);
    return s;
}
// What FullRelate must read back as. Every stream of document version 4 or later and every XML
// namespace tested below has to reproduce it.
const RelateState kFullRelate{7, u"STATUS = 1", u"A,B", keloRelateResultJsonAsURL, VARIANT_FALSE, true, true, true, true};
// A new description has identifier -1 and includes geometry. The -1 also shows in later tests that
// a failed load has reset the identifier.
const RelateState kNewRelate{-1, u"", u"", keloRelateResultRelatedRecordSetAsObject, VARIANT_TRUE,
                             false, false, false, false};

// An operation called by its slot number, as the suite's callers do.
template <class... A> HRESULT CallSlot(void* itf, size_t slot, A... args) {
    using Fn = HRESULT (*)(void*, A...);
    // A COM interface pointer points to an object whose first word is the address of its function
    // table. Slots 0 to 2 belong to IUnknown, so the interface's own operations start at 3. The
    // argument types are deduced from the call and nothing checks them against the slot, so
    // callers must pass exactly the type that the operation takes.
    void** vtable = *reinterpret_cast<void***>(itf);
    return reinterpret_cast<Fn>(vtable[slot])(itf, args...);
}

TEST_F(QueryOptionsTest, RelateIdentityAndVersionAnswers) {
    ComPtr<IUnknown> o = Create<IUnknown>(CLSID_RelateDescription);
    for (const IID* iid : {&IID_IRelateDescription, &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize,
                           &IID_IDocumentVersionSupport, &IID_IXMLVersionSupport}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, o->QueryInterface(*iid, itf.out()));
        EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    ComPtr<IUnknown> none;
    // The reverse of QueryResultOptions: here the plain version interface is answered and the GEN
    // variant refused.
    EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDocumentVersionSupportGEN, none.out()));
    ExpectVersionAnswers<IDocumentVersionSupport>(o, keloOndrelVersion10, c_xml_ns_kelo_10);
    EXPECT_EQ(kNewRelate, StateOf(QueryAs<IRelateDescription>(o.get())));
}

// The setters come first for the output spatial reference, IncludeGeometry,
// the geometry result options and the output time reference.
TEST_F(QueryOptionsTest, RelateSlots) {
    ComPtr<IRelateDescription> r = Create<IRelateDescription>(CLSID_RelateDescription);
    IRelateDescription* itf = r.get();
    LONG id = 0;
    // For the identifier the getter has slot 3 and the setter slot 4. Reordering the declarations
    // in the interface would still compile, but would break callers that go by slot number; this
    // test catches that.
    EXPECT_EQ(S_OK, CallSlot(itf, 4, LONG(12)));
    EXPECT_EQ(S_OK, CallSlot(itf, 3, &id));
    EXPECT_EQ(12, id);
    ComPtr<ISpatialReference> sr = Reference(3857);
    // Here the setter has the lower slot, 9, and the getter has 10. The comparison by pointer
    // below shows that the same object is kept, not a copy.
    EXPECT_EQ(S_OK, CallSlot(itf, 9, sr.get()));
    ISpatialReference* gotSr = nullptr;
    EXPECT_EQ(S_OK, CallSlot(itf, 10, &gotSr));
    EXPECT_EQ(sr.get(), gotSr);
    // The getter adds a reference for its caller. The result sits in a raw pointer, so the
    // reference must be released by hand or the object would leak.
    gotSr->Release();
    // The format follows the usual order again, with the getter in slot 13 and the setter in slot
    // 14.
    EXPECT_EQ(S_OK, CallSlot(itf, 14, keloRelateResultAmfAsMime));
    keloRelateResultFormat format{};
    EXPECT_EQ(S_OK, CallSlot(itf, 13, &format));
    EXPECT_EQ(keloRelateResultAmfAsMime, format);
    // The cast fixes the deduced argument type to the 16-bit VARIANT_BOOL that the operation
    // takes, instead of whatever type the constant has.
    EXPECT_EQ(S_OK, CallSlot(itf, 15, VARIANT_BOOL(VARIANT_FALSE)));
    // Starts as the opposite of the value just set, so the check fails if the getter writes
    // nothing.
    VARIANT_BOOL include = VARIANT_TRUE;
    EXPECT_EQ(S_OK, CallSlot(itf, 16, &include));
    EXPECT_EQ(VARIANT_FALSE, include);
    ComPtr<IGeometryResultOptions> options = GeometryOptions(1);
    EXPECT_EQ(S_OK, CallSlot(itf, 17, options.get()));
    IGeometryResultOptions* gotOptions = nullptr;
    EXPECT_EQ(S_OK, CallSlot(itf, 18, &gotOptions));
    EXPECT_EQ(options.get(), gotOptions);
    gotOptions->Release();
    ComPtr<ITimeReference> zone = Zone(u"CET");
    EXPECT_EQ(S_OK, CallSlot(itf, 19, zone.get()));
    ITimeReference* gotZone = nullptr;
    EXPECT_EQ(S_OK, CallSlot(itf, 20, &gotZone));
    EXPECT_EQ(zone.get(), gotZone);
    gotZone->Release();
    // The casts give the null a real pointer type; a bare nullptr would be deduced as nullptr_t
    // and the call would have the wrong signature. Slot 17 refuses a null object and slot 20 a
    // null place for the result.
    EXPECT_EQ(E_POINTER, CallSlot(itf, 17, static_cast<IGeometryResultOptions*>(nullptr)));
    EXPECT_EQ(E_POINTER, CallSlot(itf, 20, static_cast<ITimeReference**>(nullptr)));
}

// Only the geometry result options mark the description dirty.
TEST_F(QueryOptionsTest, RelateDirtyRules) {
    using Set = std::function<HRESULT(IRelateDescription*)>;
    // One object shared by all passes, so that the second call of the setter hands over the very
    // pointer already held.
    ComPtr<IGeometryResultOptions> options = GeometryOptions(1);
    // Each row holds a setter call and whether it should mark the object dirty. Some rows pass
    // null, an unknown format or an empty zone name, and the setters must accept those with S_OK
    // as well.
    const struct {
        const char* name;
        Set set;
        bool dirties;
    } cases[] = {
        {"put_RelationshipID", [](IRelateDescription* r) { return r->put_RelationshipID(3); }, false},
        {"put_RelatedTableDefinitionExpression",
         [](IRelateDescription* r) { return r->put_RelatedTableDefinitionExpression(BString(u"x")); }, false},
        {"put_RelatedTableFields", [](IRelateDescription* r) { return r->put_RelatedTableFields(nullptr); }, false},
        {"putref_OutputSpatialReference",
         [](IRelateDescription* r) { return r->putref_OutputSpatialReference(Reference(1)); }, false},
        {"putref_GeoTransformation", [](IRelateDescription* r) { return r->putref_GeoTransformation(nullptr); },
         false},
        {"put_ResultFormat", [](IRelateDescription* r) { return r->put_ResultFormat(keloRelateResultFormat(9)); },
         false},
        {"put_IncludeGeometry", [](IRelateDescription* r) { return r->put_IncludeGeometry(VARIANT_FALSE); }, false},
        {"putref_GeometryResultOptions",
         [&](IRelateDescription* r) { return r->putref_GeometryResultOptions(options); }, true},
        {"putref_OutputTimeReference", [](IRelateDescription* r) { return r->putref_OutputTimeReference(Zone(u"")); },
         false},
    };
    for (const auto& c : cases) {
        ComPtr<IRelateDescription> r = Create<IRelateDescription>(CLSID_RelateDescription);
        EXPECT_EQ(S_OK, c.set(r)) << c.name;
        // IsDirty answers S_OK for changed and S_FALSE for unchanged, so both answers count as
        // success and must be compared exactly.
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(r)) << c.name;
        // Saving with TRUE clears the flag. Without this step the second call could not show
        // whether it marks the object itself or the mark is left from the first.
        Saved(r, keloOndrelVersion101, TRUE);
        EXPECT_EQ(S_FALSE, IsDirty(r)) << c.name;
        EXPECT_EQ(S_OK, c.set(r)) << c.name;  // the same again
        // Setting the same options object again marks the description dirty once more: the setter
        // does not compare the new pointer with the one it holds.
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(r)) << c.name;
    }
    // Null is refused and changes nothing.
    ComPtr<IRelateDescription> r = Create<IRelateDescription>(CLSID_RelateDescription);
    ASSERT_EQ(S_OK, r->putref_GeometryResultOptions(options));
    // The flag is cleared first, so that the refused null below would be noticed if it marked the
    // object.
    Saved(r, keloOndrelVersion101, TRUE);
    EXPECT_EQ(E_POINTER, r->putref_GeometryResultOptions(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(r));
    EXPECT_TRUE(StateOf(r).options);
    // Deserialize leaves the flag as it is.
    ASSERT_EQ(S_OK, DeserializeInto(r, u"<R/>"));
    // The empty document does drop the geometry result options, as RelateXml shows, and even that
    // change does not mark the description.
    EXPECT_EQ(S_FALSE, IsDirty(r));
}

// Puts together the expected stream from the getters, independently of Save. Nested records get
// the same document version, since their own layout may depend on it.
Bytes RelateBytes(IRelateDescription* r, LONG doc) {
    ComPtr<IGeometryResultOptions> o;
    ComPtr<ISpatialReference> sr;
    ComPtr<IGeoTransformation> g;
    ComPtr<ITimeReference> t;
    r->get_GeometryResultOptions(&o);
    r->get_OutputSpatialReference(&sr);
    r->get_GeoTransformation(&g);
    r->get_OutputTimeReference(&t);
    RelateState s = StateOf(r);
    // Behind the word -1 only the three rows that version 1 holds.
    Bytes head = I32(s.id) + Str(s.fields.c_str()) + I32(s.format);
    // Documents before version 4 get the short form. FullRelate at document 3 becomes the word -1,
    // identifier 7, the text A,B and the format; the expression, IncludeGeometry and all four
    // objects are lost.
    if (doc < 4) return I16(-1) + head;
    // The long form starts with the same three rows and then adds the expression, the 16-bit flag
    // and the records for options, spatial reference, transformation and time reference. This
    // order is the file format, and it differs from the order of the XML elements.
    return I16(3) + head + Str(s.expression.c_str()) + I16(s.include) + Record(o, doc) + Record(sr, doc) +
           Record(g, doc) + Record(t, doc);
}

TEST_F(QueryOptionsTest, RelateStreams) {
    ComPtr<IRelateDescription> r = FullRelate();
    // Documents 0 to 3 use the short form and 4 to 6 the long one, so the range covers both sides
    // of the change.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes expected = RelateBytes(r, doc);
        EXPECT_EQ(expected, Saved(r, doc));
        ComPtr<IRelateDescription> back = Create<IRelateDescription>(CLSID_RelateDescription);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        // The short form is loaded into a new object, so whatever it lacks shows the starting
        // values: an empty expression, VARIANT_TRUE for IncludeGeometry although the source had
        // VARIANT_FALSE, and no objects.
        RelateState want = doc < 4 ? RelateState{7, u"", u"A,B", keloRelateResultJsonAsURL, VARIANT_TRUE,
                                                  false, false, false, false}
                                   : kFullRelate;
        EXPECT_EQ(want, StateOf(back));
        ComPtr<IRelateDescription> held = QueryAs<IRelateDescription>(HeldRoundTrip(r, doc).get());
        ASSERT_TRUE(held);
        EXPECT_EQ(want, StateOf(held));
        // One document version for each layout is enough here: 0 for the short form and 5 for the
        // long one.
        if (doc == 0 || doc == 5) ExpectEveryPrefixRefused(CLSID_RelateDescription, expected);
    }
    // IncludeGeometry travels as 16 bits, -1 for true.
    ComPtr<IRelateDescription> fresh = Create<IRelateDescription>(CLSID_RelateDescription);
    Bytes bytes = Saved(fresh, keloOndrelVersion101);
    // The offset of the flag in a new object's stream: 2 bytes of version, 4 of identifier, 4 for
    // the empty fields text, 4 of format and 4 for the empty expression, 18 in all. It holds only
    // while both texts are empty.
    size_t at = 2 + 4 + 4 + 4 + 4;
    // The flag takes bytes 18 and 19, and the four null records follow it, so the stream must be
    // longer than 20 bytes.
    ASSERT_GT(bytes.size(), at + 2);
    EXPECT_EQ(I16(-1), Bytes(bytes.begin() + long(at), bytes.begin() + long(at) + 2));
}

TEST_F(QueryOptionsTest, RelateOlderAndNewerStreams) {
    // Version 1: identifier, fields and format only; the rest stays.
    ComPtr<IRelateDescription> r = FullRelate();
    bool exact = false;
    // A positive 1 is read just like the word -1 that Save writes for old documents: both are
    // followed by the same three rows. The full target shows that the other six fields are left
    // alone.
    ASSERT_EQ(S_OK, LoadExactly(r, I16(1) + I32(2) + Str(u"F") + I32(1), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ((RelateState{2, u"STATUS = 1", u"F", keloRelateResultJsonAsMime, VARIANT_FALSE, true, true, true, true}),
              StateOf(r));
    // Version 2: everything but the output time reference, which stays.
    ASSERT_EQ(S_OK, LoadExactly(r, I16(2) + I32(3) + Str(u"G") + I32(0) + Str(u"E") + I16(-1) + Record(nullptr) +
                                       Record(nullptr) + Record(nullptr), &exact));
    EXPECT_TRUE(exact);
    // The three null records clear the options, the spatial reference and the transformation. The
    // time reference is still the one from FullRelate, kept through both loads.
    EXPECT_EQ((RelateState{3, u"E", u"G", keloRelateResultRelatedRecordSetAsObject, VARIANT_TRUE, false, false, false,
                           true}),
              StateOf(r));
    // A newer word: refused after the identifier, fields and format were
    // reset; the rest stays.
    r = FullRelate();
    // Identifier 9 in the stream never arrives; the -1 below comes from the reset. In
    // QueryResultOptions, by contrast, a newer version leaves every field as it was.
    EXPECT_EQ(E_FAIL, LoadExactly(r, I16(4) + I32(9) + Str(u"") + I32(0)));
    EXPECT_EQ((RelateState{-1, u"STATUS = 1", u"", keloRelateResultRelatedRecordSetAsObject, VARIANT_FALSE, true,
                           true, true, true}),
              StateOf(r));
    r = FullRelate();
    // No version word can be read from this stream, yet the identifier is -1 afterwards, so the
    // reset happens before the first read.
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(r.get())->Load(TestStream()));
    EXPECT_EQ(-1, StateOf(r).id);
    // Each object is released before its record is read.
    r = FullRelate();
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(r, I16(3) + I32(1) + Str(u"") + I32(0) + Str(u"") + I16(0) +
                                                  Bytes{1, 2, 3}));
    // Three bytes are too few for a record. The options come first among the records, so they are
    // already released, while the spatial reference is not reached and stays.
    EXPECT_FALSE(StateOf(r).options);
    EXPECT_TRUE(StateOf(r).spatial);
}

TEST_F(QueryOptionsTest, RelateXml) {
    // The order in which the elements must be written. The expression comes second here but fourth
    // among the values of the stream.
    const Names all{u"RelationshipID",        u"RelatedTableDefinitionExpression",
                    u"RelatedTableFields",    u"OutputSpatialReference",
                    u"GeoTransformation",     u"ResultFormat",
                    u"IncludeGeometry",       u"GeometryResultOptions",
                    u"OutputTimeReference"};
    // Unlike the streams, the XML loses nothing for older releases: all nine elements are written
    // in every namespace, including 9.0.
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        std::u16string xml = WriteXml(FullRelate(), ns);
        EXPECT_EQ(all, ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:RelateDescription\""));
        EXPECT_NE(std::u16string::npos, xml.find(u"<ResultFormat>keloRelateResultJsonAsURL</ResultFormat>"));
        ComPtr<IRelateDescription> back = Create<IRelateDescription>(CLSID_RelateDescription);
        ASSERT_EQ(S_OK, DeserializeInto(back, xml));
        EXPECT_EQ(kFullRelate, StateOf(back));
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    // Empty texts are still written as elements, while the four objects that are not held are left
    // out.
    EXPECT_EQ((Names{u"RelationshipID", u"RelatedTableDefinitionExpression", u"RelatedTableFields", u"ResultFormat",
                     u"IncludeGeometry"}),
              ElementNames(WriteXml(Create<IRelateDescription>(CLSID_RelateDescription))));

    // Reading a document without elements: the reset fields take their new
    // values, the definition expression and the references stay.
    ComPtr<IRelateDescription> r = FullRelate();
    // Unlike QueryResultOptions, whose read resets nothing, this one first resets the identifier,
    // the fields, the format, IncludeGeometry and the geometry result options.
    ASSERT_EQ(S_OK, DeserializeInto(r, u"<R/>"));
    EXPECT_EQ((RelateState{-1, u"STATUS = 1", u"", keloRelateResultRelatedRecordSetAsObject, VARIANT_TRUE, false,
                           true, true, true}),
              StateOf(r));
    ASSERT_EQ(S_OK, DeserializeInto(r, u"<R><ResultFormat>KELORELATERESULTAMFASURL</ResultFormat></R>"));
    EXPECT_EQ(keloRelateResultAmfAsURL, StateOf(r).format);
    // The identifier comes before the format and is already stored when the unknown word stops the
    // read, so a failed read leaves a partly changed object.
    EXPECT_EQ(E_XML_UNKNOWN_WORD,
              DeserializeInto(r, u"<R><RelationshipID>4</RelationshipID><ResultFormat>Csv</ResultFormat></R>"));
    EXPECT_EQ(4, StateOf(r).id);
    ASSERT_EQ(S_OK, r->put_ResultFormat(keloRelateResultFormat(5)));
    // As with the query options, a format without a word is written as an empty element, and
    // writing itself does not fail.
    EXPECT_NE(std::u16string::npos, WriteXml(r).find(u"<ResultFormat/>"));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(r.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(r.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
