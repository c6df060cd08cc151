// The statistic description and the statistics request: identity and
// version answers, the dirty rules, the streams at every document version
// (their texts as BSTR records), and the XML with the collection of
// descriptions.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/statistics.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// A WriteString record of a text: its bytes with the terminating NUL.
Bytes Bstr(const std::u16string& text) {
    // The length counts bytes with the terminating NUL, not characters: "POP" gives (3 + 1) * 2 =
    // 8, and an empty text gives 2. An empty text therefore differs from the null record, whose
    // length is 0.
    Bytes b = I32(LONG((text.size() + 1) * 2));
    // UTF-16 low byte first: 'P' (0x50) becomes 50 00.
    for (char16_t c : text) b = b + Bytes{BYTE(c), BYTE(c >> 8)};
    return b + Bytes{0, 0};
}
// A bare length of zero with no text after it. Load accepts it and the getters then answer an
// empty text, but Save writes empty texts as Bstr(u""), so this form does not come back out.
const Bytes kNullText = I32(0);

// Uses EXPECT rather than ASSERT because a function that returns a value cannot hold gtest's fatal
// assertions. The setters also leave the new object dirty, which the load tests rely on.
ComPtr<IStatisticDescription> Description(const char16_t* field, keloDataStatType type, const char16_t* result) {
    ComPtr<IStatisticDescription> d = Create<IStatisticDescription>(CLSID_StatisticDescription);
    EXPECT_EQ(S_OK, d->put_StatisticFieldName(BString(field)));
    EXPECT_EQ(S_OK, d->put_StatisticType(type));
    EXPECT_EQ(S_OK, d->put_ResultFieldName(BString(result)));
    return d;
}
// A snapshot for comparing a whole description at once. Initialisers go field, result, type,
// whereas the stream and the XML put the type between the two names.
struct DescriptionState {
    std::u16string field, result;
    // The defaults here are those of a new description, so DescriptionState{} stands for an object
    // nobody has set.
    keloDataStatType type = keloDataStatTypeCount;
    bool operator==(const DescriptionState&) const = default;
};
// Reads through the public getters, so a comparison sees what a client would see. The type starts
// as Count, and the S_OK check tells a getter that failed from one that answered Count.
DescriptionState StateOf(IStatisticDescription* d) {
    DescriptionState s;
    s.field = TextOf(d, &IStatisticDescription::get_StatisticFieldName);
    s.result = TextOf(d, &IStatisticDescription::get_ResultFieldName);
    EXPECT_EQ(S_OK, d->get_StatisticType(&s.type));
    return s;
}
// Tells three states apart: no collection (-1), an empty one (0) and a filled one. The getter is
// expected to succeed even when nothing is held, handing back null.
LONG CountOf(IStatisticsRequest* r) {
    ComPtr<IStatisticDescriptions> c;
    EXPECT_EQ(S_OK, r->get_StatisticDescriptions(&c));
    LONG n = -1;
    if (c) {
        EXPECT_EQ(S_OK, c->get_Count(&n));
    }
    return n;  // -1: no collection
}

class StatisticsTest : public ModuleLockTest {};

TEST_F(StatisticsTest, IdentityAndVersionAnswers) {
    for (const CLSID* clsid : {&CLSID_StatisticDescription, &CLSID_StatisticsRequest}) {
        ComPtr<IUnknown> o = Create<IUnknown>(*clsid);
        // Comparing pointers is enough here, since the loop walks the addresses of these same two
        // constants.
        const IID* own = clsid == &CLSID_StatisticDescription ? &IID_IStatisticDescription : &IID_IStatisticsRequest;
        for (const IID* iid : {own, &IID_IXMLSerialize, &IID_IXMLVersionSupport, &IID_IPersistStream, &IID_IPersist,
                               &IID_IDocumentVersionSupportGEN}) {
            ComPtr<IUnknown> itf;
            ASSERT_EQ(S_OK, o->QueryInterface(*iid, itf.out()));
            // COM's identity rule: asking any interface of an object for IUnknown must give the
            // same pointer, or clients could not tell whether two interfaces belong to one object.
            EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
        }
        // Both classes answer the GEN form of the version interface but refuse the plain one, and
        // they cannot be cloned.
        ComPtr<IUnknown> none;
        EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IDocumentVersionSupport, none.out()));
        EXPECT_EQ(E_NOINTERFACE, o->QueryInterface(IID_IClone, none.out()));

        CLSID got{};
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(o.get())->GetClassID(&got));
        EXPECT_TRUE(got == *clsid);
        // Left without a value because the call is expected to refuse and the result is not looked
        // at.
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(o.get())->GetSizeMax(&size));

        // Asked through the GEN interface, the one of the two version interfaces these objects
        // have.
        ExpectVersionAnswers<IDocumentVersionSupportGEN>(o, keloOndrelVersion101, c_xml_ns_kelo_101);
    }
}

TEST_F(StatisticsTest, DefaultsAndAccessors) {
    ComPtr<IStatisticDescription> d = Create<IStatisticDescription>(CLSID_StatisticDescription);
    EXPECT_EQ((DescriptionState{}), StateOf(d));
    EXPECT_EQ(E_POINTER, d->get_StatisticFieldName(nullptr));
    EXPECT_EQ(E_POINTER, d->get_StatisticType(nullptr));
    EXPECT_EQ(E_POINTER, d->get_ResultFieldName(nullptr));
    // No range check on the type.
    EXPECT_EQ(S_OK, d->put_StatisticType(keloDataStatType(99)));
    // Starts at zero, so the 99 below can only have come from the getter. The value is stored as
    // given; it matters later, when XML needs a word for it.
    keloDataStatType type{};
    EXPECT_EQ(S_OK, d->get_StatisticType(&type));
    EXPECT_EQ(99, type);

    // A new request holds an empty collection; null is refused.
    ComPtr<IStatisticsRequest> r = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
    // Zero and not -1: the collection exists from the start, so callers can add to it without
    // setting one first.
    EXPECT_EQ(0, CountOf(r));
    EXPECT_EQ(E_POINTER, r->putref_StatisticDescriptions(nullptr));
    // The refused null did not drop the collection already held.
    EXPECT_EQ(0, CountOf(r));
    EXPECT_EQ(E_POINTER, r->get_StatisticDescriptions(nullptr));
    EXPECT_EQ(E_POINTER, r->get_OrderByFields(nullptr));
    EXPECT_EQ(E_POINTER, r->get_GroupByFields(nullptr));
    ComPtr<IStatisticDescriptions> other = Create<IStatisticDescriptions>(CLSID_StatisticDescriptions);
    EXPECT_EQ(S_OK, r->putref_StatisticDescriptions(other));
    ComPtr<IStatisticDescriptions> held;
    EXPECT_EQ(S_OK, r->get_StatisticDescriptions(&held));
    // The same pointer comes back, so the request shares the caller's collection instead of
    // copying it, and later changes to that collection show in the request.
    EXPECT_EQ(other.get(), held.get());
}

TEST_F(StatisticsTest, DirtyRules) {
    using Set = std::function<HRESULT(IUnknown*)>;
    // One row per setter. A description counts every set as a change, even one that changes
    // nothing: the second row sets Count on an object whose type is already Count. The request's
    // three setters leave its flag alone. A null name is accepted by the first row.
    const struct {
        const char* name;
        const CLSID* clsid;
        Set set;
        bool dirties;
    } cases[] = {
        {"put_StatisticFieldName", &CLSID_StatisticDescription,
         [](IUnknown* o) { return QueryAs<IStatisticDescription>(o)->put_StatisticFieldName(nullptr); }, true},
        {"put_StatisticType", &CLSID_StatisticDescription,
         [](IUnknown* o) { return QueryAs<IStatisticDescription>(o)->put_StatisticType(keloDataStatTypeCount); }, true},
        {"put_ResultFieldName", &CLSID_StatisticDescription,
         [](IUnknown* o) { return QueryAs<IStatisticDescription>(o)->put_ResultFieldName(BString(u"r")); }, true},
        {"putref_StatisticDescriptions", &CLSID_StatisticsRequest,
         [](IUnknown* o) {
             // The new collection is a temporary that lives until the end of this call, so
             // afterwards the request's own reference is what keeps it alive.
             return QueryAs<IStatisticsRequest>(o)->putref_StatisticDescriptions(
                 Create<IStatisticDescriptions>(CLSID_StatisticDescriptions));
         },
         false},
        {"put_OrderByFields", &CLSID_StatisticsRequest,
         [](IUnknown* o) { return QueryAs<IStatisticsRequest>(o)->put_OrderByFields(BString(u"a")); }, false},
        {"put_GroupByFields", &CLSID_StatisticsRequest,
         [](IUnknown* o) { return QueryAs<IStatisticsRequest>(o)->put_GroupByFields(BString(u"b")); }, false},
    };
    for (const auto& c : cases) {
        // A new object for each row, so that no row starts with a flag set by the one before.
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
        EXPECT_EQ(S_OK, c.set(o)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
        // Save without clearing keeps the flag; with it, or a Load, clears it.
        Saved(o, keloOndrelVersion101, FALSE);
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
        // These bytes are also the input of the Load below, which keeps the stream valid for
        // whichever class the row names.
        Bytes bytes = Saved(o, keloOndrelVersion101, TRUE);
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
        // Set again so that a description is dirty when Load starts; otherwise the clean flag
        // after it would prove nothing.
        EXPECT_EQ(S_OK, c.set(o)) << c.name;
        EXPECT_EQ(S_OK, LoadExactly(o, bytes)) << c.name;
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
    }
}

// ---------------------------------------------------------------- streams
TEST_F(StatisticsTest, DescriptionStreamAtEveryDocumentVersion) {
    ComPtr<IStatisticDescription> d = Description(u"POP", keloDataStatTypeMax, u"");
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The leading word is the one part that depends on the version: -1 up to 4, 0 from 5 on.
        // The name, the type (Max is 3) and the result name are laid out alike throughout, and the
        // unset result is still written as an empty record.
        Bytes expected = I16(doc >= 5 ? 0 : -1) + Bstr(u"POP") + I32(3) + Bstr(u"");
        EXPECT_EQ(expected, Saved(d, doc));
        // The texts as the BSTR records fix them.
        if (doc == 5) {
            // Spelled out byte by byte so that a mistake shared by Save and the helpers would
            // show: word 0 (2 bytes), length 8, "POP" and its NUL (8 bytes), type 3, length 2, a
            // lone NUL. That makes 2 + 4 + 8 + 4 + 4 + 2 = 24 bytes.
            EXPECT_EQ((Bytes{0, 0, 0x08, 0, 0, 0, 'P', 0, 'O', 0, 'P', 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0}),
                      Saved(d, doc));
        }
        ComPtr<IStatisticDescription> back = Create<IStatisticDescription>(CLSID_StatisticDescription);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        // The inner parentheses keep the macro from splitting its arguments at the commas of the
        // braced list.
        EXPECT_EQ((DescriptionState{u"POP", u"", keloDataStatTypeMax}), StateOf(back));
        // Inside a holder, the stream goes on after it.
        ComPtr<IStatisticDescription> held = QueryAs<IStatisticDescription>(HeldRoundTrip(d, doc).get());
        // Fatal, because StateOf would call through a null pointer if the held object were
        // missing.
        ASSERT_TRUE(held);
        EXPECT_EQ(StateOf(d), StateOf(held));
    }
}

TEST_F(StatisticsTest, DescriptionLoadRules) {
    // Null text records read as empty texts.
    ComPtr<IStatisticDescription> d = Description(u"A", keloDataStatTypeSum, u"B");
    // Type 6 is Variance. The old "A" and "B" must be gone, so a null record replaces a text and
    // does not mean "keep what is there".
    EXPECT_EQ(S_OK, LoadExactly(d, I16(0) + kNullText + I32(6) + kNullText));
    EXPECT_EQ((DescriptionState{u"", u"", keloDataStatTypeVariance}), StateOf(d));

    // A newer word changes nothing.
    d = Description(u"A", keloDataStatTypeSum, u"B");
    // Everything after the word is complete and readable, so the refusal can only come from the
    // word 1, and it comes before any member is touched.
    EXPECT_EQ(E_FAIL, LoadExactly(d, I16(1) + Bstr(u"X") + I32(0) + Bstr(u"Y")));
    EXPECT_EQ((DescriptionState{u"A", u"B", keloDataStatTypeSum}), StateOf(d));
    // Still dirty from the setters in Description(): a refused Load does not clear the flag.
    EXPECT_EQ(S_OK, IsDirty(d));
    // A word that cannot be read is its read's failure.
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(d.get())->Load(TestStream()));

    // A stream that ends part-way: the names read until then are kept, the
    // rest reset, the flag as it was.
    HRESULT hr = LoadExactly(d, I16(-1) + Bstr(u"F") + I32(2));
    EXPECT_EQ(STG_E_READFAULT, hr);
    // Before the call the state was "A", Sum, "B". The stream gives "F" and type 2 (Min) and then
    // ends where the result name should start, so "B" has been reset to empty and is not left
    // over.
    EXPECT_EQ((DescriptionState{u"F", u"", keloDataStatTypeMin}), StateOf(d));
    EXPECT_EQ(S_OK, IsDirty(d));
    // A record that contradicts itself.
    EXPECT_EQ(TS_E_STREAMCORRUPT, LoadExactly(d, I16(0) + I32(3) + Bytes{0, 0, 0}));
}

TEST_F(StatisticsTest, RequestStreamAtEveryDocumentVersion) {
    ComPtr<IStatisticsRequest> r = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
    ComPtr<IStatisticDescriptions> c;
    ASSERT_EQ(S_OK, r->get_StatisticDescriptions(&c));
    // The collection fetched above is the request's own, so adding to it fills the request without
    // another putref.
    ASSERT_EQ(S_OK, c->Add(Description(u"POP", keloDataStatTypeSum, u"Total")));
    ASSERT_EQ(S_OK, c->Add(Description(u"AREA", keloDataStatTypeAverage, u"")));
    ASSERT_EQ(S_OK, r->put_OrderByFields(BString(u"NAME")));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Unlike a description's, the request's own word is 0 at each version tried; the version
        // is passed on to the collection's record. The order-by text comes before the group-by
        // text, which was not set and is written as an empty record, not a null one.
        Bytes expected = I16(0) + Record(c, doc) + Bstr(u"NAME") + Bstr(u"");
        EXPECT_EQ(expected, Saved(r, doc));
        ComPtr<IStatisticsRequest> back = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(2, CountOf(back));
        EXPECT_EQ(u"NAME", TextOf(back.get(), &IStatisticsRequest::get_OrderByFields));
        EXPECT_TRUE(HeldRoundTrip(r, doc));
    }
    ExpectEveryPrefixRefused(CLSID_StatisticsRequest, Saved(r, keloOndrelVersion101));
    // Both names are filled here so that the stream has text bytes to cut in each of its two text
    // records.
    ExpectEveryPrefixRefused(CLSID_StatisticDescription,
                             Saved(Description(u"F", keloDataStatTypeSum, u"R"), keloOndrelVersion101));
    // A null collection record leaves none; a newer word is refused.
    ComPtr<IStatisticsRequest> back = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
    // The order-by text arrives as a null record but is saved below as an empty one of length 2,
    // so such a stream does not come back byte for byte.
    EXPECT_EQ(S_OK, LoadExactly(back, I16(0) + Record(nullptr) + kNullText + Bstr(u"G")));
    EXPECT_EQ(-1, CountOf(back));
    EXPECT_EQ(u"G", TextOf(back.get(), &IStatisticsRequest::get_GroupByFields));
    EXPECT_EQ(E_FAIL, LoadExactly(back, I16(1) + Record(nullptr) + kNullText + kNullText));
    // The refused stream had a null group-by record, which would have emptied this text, so "G"
    // shows that the word is checked before anything is stored.
    EXPECT_EQ(u"G", TextOf(back.get(), &IStatisticsRequest::get_GroupByFields));
    // A request without a collection saves the null record.
    EXPECT_EQ(I16(0) + Record(nullptr) + Bstr(u"") + Bstr(u"G"), Saved(back, keloOndrelVersion10));
}

// ---------------------------------------------------------------- XML
TEST_F(StatisticsTest, DescriptionXml) {
    // The same three elements are expected under each of these namespaces, with the type as a word
    // and not as a number.
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_93, c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        std::u16string xml = WriteXml(Description(u"POP", keloDataStatTypeStdDev, u"S"), ns);
        EXPECT_EQ((Names{u"StatisticFieldName", u"StatisticType", u"ResultFieldName"}), ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"<StatisticType>keloDataStatTypeStdDev</StatisticType>"));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:StatisticDescription\"")) << String(ns).ToUtf8();
    }
    // No result name, no element; an unknown type writes an empty word.
    std::u16string xml = WriteXml(Description(u"", keloDataStatType(7), u""), c_xml_ns_kelo_101);
    // An empty field name still gets its element, while an empty result name drops out.
    EXPECT_EQ((Names{u"StatisticFieldName", u"StatisticType"}), ElementNames(xml));
    ComPtr<IStatisticDescription> d = Description(u"old", keloDataStatTypeMax, u"old");
    // The empty word written for type 7 matches no known word, so a description with such a type
    // can be written but not read back.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(d, xml));

    // Words are read without regard to case; an unknown one keeps the name
    // read before it; Deserialize leaves the flag alone.
    d = Create<IStatisticDescription>(CLSID_StatisticDescription);
    // The root is called D and carries no type: reading goes by the child elements, not by the
    // root's name.
    std::u16string doc = u"<D><StatisticFieldName>F</StatisticFieldName>"
                         u"<StatisticType>KELODATASTATTYPEMIN</StatisticType></D>";
    EXPECT_EQ(S_OK, DeserializeInto(d, doc));
    EXPECT_EQ((DescriptionState{u"F", u"", keloDataStatTypeMin}), StateOf(d));
    EXPECT_EQ(S_FALSE, IsDirty(d));
    doc = u"<D><StatisticFieldName>G</StatisticFieldName><StatisticType>Median</StatisticType>"
          u"<ResultFieldName>R</ResultFieldName></D>";
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(d, doc));
    // The object held "F" and Min before. "G" was read, the type is back at Count and not Min, so
    // it was reset first, and "R" was not reached because reading stops at the unknown word.
    EXPECT_EQ((DescriptionState{u"G", u"", keloDataStatTypeCount}), StateOf(d));
    // With no elements at all the read succeeds and leaves a new description's values; "G" does
    // not survive.
    EXPECT_EQ(S_OK, DeserializeInto(d, u"<D/>"));
    EXPECT_EQ((DescriptionState{}), StateOf(d));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(d.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(d.get())->Deserialize(nullptr));
}

TEST_F(StatisticsTest, RequestXmlReadsTheRecordedCollection) {
    ComPtr<IStatisticsRequest> r = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
    ComPtr<IStatisticDescriptions> c;
    ASSERT_EQ(S_OK, r->get_StatisticDescriptions(&c));
    ASSERT_EQ(S_OK, c->Add(Description(u"POP", keloDataStatTypeSum, u"Total")));
    ASSERT_EQ(S_OK, c->Add(Description(u"AREA", keloDataStatTypeMax, u"")));
    ASSERT_EQ(S_OK, r->put_GroupByFields(BString(u"STATE")));
    std::u16string xml = WriteXml(r, c_xml_ns_kelo_101);
    // The order-by text is empty and gets no element. The names inside the two descriptions do not
    // appear, as only the root's own children are listed.
    EXPECT_EQ((Names{u"StatisticDescriptions", u"GroupByFields"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"ArrayOfStatisticDescription")) << String(xml).ToUtf8();

    // Read under the name "StatisticDescriptions", but made from the
    // recorded type: both descriptions come back.
    ComPtr<IStatisticsRequest> back = Create<IStatisticsRequest>(CLSID_StatisticsRequest);
    ASSERT_EQ(S_OK, DeserializeInto(back, xml));
    ComPtr<IStatisticDescriptions> read;
    ASSERT_EQ(S_OK, back->get_StatisticDescriptions(&read));
    // Fatal, since fetching element 1 below makes sense only if two came back.
    ASSERT_EQ(2, CountOf(back));
    ComPtr<IStatisticDescription> second;
    ASSERT_EQ(S_OK, read->get_Element(1, &second));
    EXPECT_EQ((DescriptionState{u"AREA", u"", keloDataStatTypeMax}), StateOf(second));
    // Writing the copy gives the same text again, so nothing the XML carries was lost or reordered
    // on the way.
    EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_101));

    // Without the element no collection is held; empty lists write nothing.
    ASSERT_EQ(S_OK, DeserializeInto(back, u"<R><OrderByFields>A</OrderByFields></R>"));
    // This object held two descriptions and the group-by text "STATE" until now; reading a
    // document resets what the document leaves out.
    EXPECT_EQ(-1, CountOf(back));
    EXPECT_EQ(u"", TextOf(back.get(), &IStatisticsRequest::get_GroupByFields));
    // A missing collection writes no element, while the empty one of a new request below does
    // write its element. That keeps the two states apart in XML as well.
    EXPECT_EQ((Names{u"OrderByFields"}), ElementNames(WriteXml(back, c_xml_ns_kelo_101)));
    EXPECT_EQ((Names{u"StatisticDescriptions"}),
              ElementNames(WriteXml(Create<IStatisticsRequest>(CLSID_StatisticsRequest), c_xml_ns_kelo_10)));
}

}  // namespace
}  // namespace grivex
