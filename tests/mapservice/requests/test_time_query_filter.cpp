// The time query filter: the aggregated query filter and the identity of
// the whole, the streams at every document version (the inner filter's
// stream from version 2 on), the XML with the inner filter's elements, its
// own clone support, and a filter whose inner filter could not be made.
#include <gtest/gtest.h>

#include <string>

#include "../../framework/module_lock_test.h"
#include "counting_outer.h"
#include "failing_class.h"
#include "mapservice/requests/time_query_filter.h"
#include "platform/data.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Builds time query filters through COM and compares what they store, write and answer with values
// worked out by hand. FullFilter makes the usual subject, with a time, a zone, a relation and a
// where clause that all differ from a new filter's. The small readers (WhereOf, RelationOf,
// HoldsTime) turn interface calls into plain values, and FilterBytes composes the stream that
// Saved and LoadExactly are checked against. The where clause belongs to an aggregated inner
// filter, so it shows whether a call reached that part too. Several tests reuse one filter across
// steps, so a step's starting state is what the previous one left.
ComPtr<ITimeValue> Instant(DATE time) {
    ComPtr<ITimeInstant> i = Create<ITimeInstant>(CLSID_TimeInstant);
    EXPECT_EQ(S_OK, i->put_Time(time));
    return QueryAs<ITimeValue>(i.get());
}
ComPtr<ITimeReference> Zone(const char16_t* zone) {
    ComPtr<ITimeReference> r = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(S_OK, r->put_TimeZoneID(BString(zone)));
    return r;
}
// The relation is deliberately not keloTimeRelationOverlaps, which a new filter already has, so a
// load or clone that skips the field is noticed. The where clause goes in through IQueryFilter
// asked from the same object, which places it in the inner filter.
ComPtr<ITimeQueryFilter> FullFilter() {
    ComPtr<ITimeQueryFilter> f = Create<ITimeQueryFilter>(CLSID_TimeQueryFilter);
    EXPECT_EQ(S_OK, f->putref_TimeValue(Instant(40000.5)));
    EXPECT_EQ(S_OK, f->putref_OutputTimeReference(Zone(u"UTC")));
    EXPECT_EQ(S_OK, f->put_TimeRelation(keloTimeRelationAfterStartOverlapsEnd));
    ComPtr<IQueryFilter> q = QueryAs<IQueryFilter>(f.get());
    EXPECT_TRUE(q);
    // EXPECT_TRUE records a failure but runs on, so the null check is what keeps a missing
    // interface from being called through.
    if (q) {
        EXPECT_EQ(S_OK, q->put_WhereClause(BString(u"POP > 5")));
    }
    return f;
}
std::u16string WhereOf(IUnknown* f) {
    // The temporary ComPtr lives until the end of the full expression, so the raw pointer stays
    // valid for the whole TextOf call.
    return TextOf(QueryAs<IQueryFilter>(f).get(), &IQueryFilter::get_WhereClause);
}
keloTimeRelation RelationOf(ITimeQueryFilter* f) {
    keloTimeRelation r{};
    EXPECT_EQ(S_OK, f->get_TimeRelation(&r));
    return r;
}
// Demands that the time value and the output reference are both present or both absent; a filter
// holding just one of them fails here. A test that expects only one must read the getters itself.
bool HoldsTime(ITimeQueryFilter* f) {
    ComPtr<ITimeValue> v;
    ComPtr<ITimeReference> r;
    EXPECT_EQ(S_OK, f->get_TimeValue(&v));
    EXPECT_EQ(S_OK, f->get_OutputTimeReference(&r));
    EXPECT_EQ(bool(v), bool(r));
    return bool(v);
}
// Release returns the count after the decrement, so the pair gives the current count and leaves it
// unchanged.
ULONG Refs(IUnknown* o) {
    o->AddRef();
    return o->Release();
}

class TimeQueryFilterTest : public ModuleLockTest {};

TEST_F(TimeQueryFilterTest, InnerInterfacesAnswerAsTheFilter) {
    ComPtr<IUnknown> f = Create<IUnknown>(CLSID_TimeQueryFilter);
    for (const IID* iid : {&IID_ITimeQueryFilter, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupport, &IID_IClone,
                           &IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, f->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(f.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    // Taken once the loop's temporaries are gone, so it is the baseline for the counts below: one
    // more while q is held, the same again after q is reset.
    ULONG before = Refs(f);
    // The inner filter's interface, with one reference more on the filter,
    // and the filter's identity.
    ComPtr<IQueryFilter> q;
    ASSERT_EQ(S_OK, f->QueryInterface(IID_IQueryFilter, q.out()));
    EXPECT_EQ(before + 1, Refs(f));
    EXPECT_EQ(f.get(), QueryAs<IUnknown>(q.get()).get());
    EXPECT_TRUE(QueryAs<ITimeQueryFilter>(q.get()));
    // The filter's own persistence, not the inner filter's.
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(q.get())->GetClassID(&clsid));
    EXPECT_TRUE(clsid == CLSID_TimeQueryFilter);
    q.Reset();
    EXPECT_EQ(before, Refs(f));
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IDocumentVersionSupportGEN, none.out()));

    ExpectVersionAnswers<IDocumentVersionSupport>(f, keloOndrelVersion10, c_xml_ns_kelo_10, S_OK);

    ComPtr<ITimeQueryFilter> t = QueryAs<ITimeQueryFilter>(f.get());
    EXPECT_FALSE(HoldsTime(t));
    EXPECT_EQ(keloTimeRelationOverlaps, RelationOf(t));
    // The setter stores the number without a range check, so 9 comes back as it went in. The XML
    // test relies on this to put a relation that has no word.
    EXPECT_EQ(S_OK, t->put_TimeRelation(keloTimeRelation(9)));
    EXPECT_EQ(9, RelationOf(t));
    EXPECT_EQ(E_POINTER, t->get_TimeValue(nullptr));
    EXPECT_EQ(E_POINTER, t->get_OutputTimeReference(nullptr));
    EXPECT_EQ(E_POINTER, t->get_TimeRelation(nullptr));
}

// Aggregated itself, the filter's interfaces and its inner filter's all
// answer as the outer object.
TEST_F(TimeQueryFilterTest, AggregatedByAnOuterObject) {
    ComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, CoGetClassObject(CLSID_TimeQueryFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                                     factory.out()));
    CountingOuter* outer = new CountingOuter;
    IUnknown* inner = nullptr;
    // COM lets an aggregated object be created only with IID_IUnknown. The pointer that comes back
    // is the object's own unknown, which does not delegate to the outer one; the outer object
    // needs it to reach the inner interfaces.
    ASSERT_EQ(S_OK, factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)));
    outer->Aggregate(inner);
    IQueryFilter* q = nullptr;
    ASSERT_EQ(S_OK, outer->QueryInterface(IID_IQueryFilter, reinterpret_cast<void**>(&q)));
    // One reference is the creator's and one is q's. q was handed out by the filter's inner
    // filter, so a count of 2 here shows that its AddRef travels all the way to the outermost
    // object.
    EXPECT_EQ(2u, outer->Count());
    IUnknown* identity = nullptr;
    ASSERT_EQ(S_OK, q->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
    EXPECT_EQ(static_cast<IUnknown*>(outer), identity);
    // These are raw pointers, so each is released by hand. After both, only the creator's
    // reference is left, and the next Release must answer 0 and destroy the outer object.
    identity->Release();
    q->Release();
    EXPECT_EQ(1u, outer->Count());
    EXPECT_EQ(0u, outer->Release());
    EXPECT_EQ(0, CountingOuter::Alive());
}

// ---------------------------------------------------------------- streams
Bytes FilterBytes(ITimeQueryFilter* f, LONG doc) {
    ComPtr<ITimeValue> v;
    ComPtr<ITimeReference> r;
    f->get_TimeValue(&v);
    f->get_OutputTimeReference(&r);
    Bytes own = Record(v, doc) + Record(r, doc) + I32(RelationOf(f));
    // Returning before WhereOf also lets this serve a filter that has no inner filter, as the last
    // test does for an older document.
    if (doc < 4) return I16(-1) + own;
    // The inner filter's own stream follows.
    return I16(2) + own + I16(1) + Str(WhereOf(f).c_str()) + Str(u"*") + Str(u"") + Record(nullptr);
}

TEST_F(TimeQueryFilterTest, StreamsAtEveryDocumentVersion) {
    ComPtr<ITimeQueryFilter> f = FullFilter();
    // The range crosses the change of layout between 3 and 4, so both forms are written and read
    // back.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes expected = FilterBytes(f, doc);
        EXPECT_EQ(expected, Saved(f, doc));
        EXPECT_EQ(S_OK, IsDirty(f));  // no dirty flag: always changed
        // A fresh target for each version: its where clause can only come from the stream, which
        // is why it must be empty for documents 0 to 3 and "POP > 5" from 4 on.
        ComPtr<ITimeQueryFilter> back = Create<ITimeQueryFilter>(CLSID_TimeQueryFilter);
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(back, expected, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(S_OK, IsDirty(back));
        EXPECT_TRUE(HoldsTime(back));
        EXPECT_EQ(keloTimeRelationAfterStartOverlapsEnd, RelationOf(back));
        EXPECT_EQ(doc >= 4 ? u"POP > 5" : u"", WhereOf(back));
        ComPtr<IUnknown> held = HeldRoundTrip(f, doc);
        ASSERT_TRUE(held);
        EXPECT_EQ(expected, Saved(held, doc));
        // One document version for each layout is enough here: 0 has the short stream, 5 the one
        // with the inner filter's part.
        if (doc == 0 || doc == 5) ExpectEveryPrefixRefused(CLSID_TimeQueryFilter, expected);
    }
}

TEST_F(TimeQueryFilterTest, OlderAndNewerStreams) {
    // Version 1: the time fields only; the inner filter stays as it was.
    ComPtr<ITimeQueryFilter> f = FullFilter();
    bool exact = false;
    // The target starts full, so what the load replaces can be told from what it leaves. The
    // stream carries a null time, a zone and relation 1, and the where clause must survive.
    ASSERT_EQ(S_OK, LoadExactly(f, I16(1) + Record(nullptr) + Record(Zone(u"CET")) + I32(1), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"POP > 5", WhereOf(f));
    EXPECT_EQ(keloTimeRelationOverlapsStartWithinEnd, RelationOf(f));
    // HoldsTime cannot be used here, because this stream leaves a reference without a time value.
    ComPtr<ITimeValue> v;
    EXPECT_EQ(S_OK, f->get_TimeValue(&v));
    EXPECT_FALSE(v);

    // A newer word, or none at all, is E_FAIL and changes nothing.
    f = FullFilter();
    // Three ways to fail at the version word: an unknown word 3, an empty stream, and a single
    // byte where two are needed. The fields are checked after all three, so the word has to be
    // judged before anything is assigned.
    EXPECT_EQ(E_FAIL, LoadExactly(f, I16(3) + Record(nullptr) + Record(nullptr) + I32(0)));
    EXPECT_EQ(E_FAIL, QueryAs<IPersistStream>(f.get())->Load(TestStream()));
    EXPECT_EQ(E_FAIL, LoadExactly(f, Bytes{1}));
    EXPECT_TRUE(HoldsTime(f));
    EXPECT_EQ(keloTimeRelationAfterStartOverlapsEnd, RelationOf(f));
    // A failure inside the inner filter's stream is the answer.
    EXPECT_EQ(E_FAIL, LoadExactly(f, I16(2) + Record(nullptr) + Record(nullptr) + I32(0) + I16(9)));
    // The version word is good here and the stream ends where the relation should be, so the
    // stream's own read error comes back instead of E_FAIL. The filter's content is not checked
    // after these last two loads.
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(f, I16(2) + Record(nullptr) + Record(nullptr)));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(f.get())->GetSizeMax(&size));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(f.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(f.get())->Save(nullptr, FALSE));
}

// ---------------------------------------------------------------- XML
TEST_F(TimeQueryFilterTest, XmlHoldsTheInnerFilterAndTheTime) {
    for (const WCHAR* ns : {c_xml_ns_kelo_10, c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        std::u16string xml = WriteXml(FullFilter(), ns);
        // The order matters as well as the set: the inner filter's elements come first, then the
        // three time elements.
        EXPECT_EQ((Names{u"WhereClause", u"SubFields", u"TimeValue", u"OutputTimeReference", u"TimeRelation"}),
                  ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:TimeQueryFilter\"")) << String(xml).ToUtf8();
        EXPECT_NE(std::u16string::npos,
                  xml.find(u"<TimeRelation>keloTimeRelationAfterStartOverlapsEnd</TimeRelation>"));
        ComPtr<IUnknown> back;
        // Reading uses c_xml_ns_kelo for all three written namespaces. Writing the result again in
        // the original namespace must give the identical text, which covers the fields not
        // compared one by one.
        ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, u"", IID_IUnknown, back.out()));
        EXPECT_EQ(u"POP > 5", WhereOf(back));
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    // Reading starts the time fields anew; the words are read without
    // regard to case, an unknown one fails.
    ComPtr<ITimeQueryFilter> f = FullFilter();
    // The document holds the relation alone, so everything else must come from the reset: no time,
    // no reference, and an empty where clause in the inner filter.
    ASSERT_EQ(S_OK, DeserializeInto(f, u"<F><TimeRelation>KELOTIMERELATIONOVERLAPSSTARTWITHINEND</TimeRelation></F>"));
    EXPECT_FALSE(HoldsTime(f));
    EXPECT_EQ(keloTimeRelationOverlapsStartWithinEnd, RelationOf(f));
    EXPECT_EQ(u"", WhereOf(f));
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(f, u"<F><TimeRelation>keloTimeRelationBefore</TimeRelation></F>"));
    // The relation was OverlapsStartWithinEnd before the failing read and is Overlaps after it.
    // Unlike a stream with a bad version word, a failed XML read has already reset the fields.
    EXPECT_EQ(keloTimeRelationOverlaps, RelationOf(f));
    ASSERT_EQ(S_OK, f->put_TimeRelation(keloTimeRelation(3)));
    // Relation 3 has no word, and writing it yields an empty element rather than an error.
    EXPECT_NE(std::u16string::npos, WriteXml(f, c_xml_ns_kelo_101).find(u"<TimeRelation/>"));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(f.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(f.get())->Deserialize(nullptr));
}

// ---------------------------------------------------------------- IClone
TEST_F(TimeQueryFilterTest, CloneAssignEqualityIdentity) {
    // The filter returned by FullFilter is a temporary; the IClone reference taken here is what
    // keeps the object alive afterwards.
    ComPtr<IClone> f = QueryAs<IClone>(FullFilter().get());
    ComPtr<IClone> copy;
    ASSERT_EQ(S_OK, f->Clone(&copy));
    ASSERT_TRUE(copy);
    EXPECT_EQ(u"POP > 5", WhereOf(copy));
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(S_OK, f->IsEqual(copy, &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    EXPECT_EQ(S_OK, f->IsEqual(f, &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
    VARIANT_BOOL identical = VARIANT_FALSE;
    EXPECT_EQ(S_OK, f->IsIdentical(f, &identical));
    EXPECT_EQ(VARIANT_TRUE, identical);
    // The copy has equal content but is another object, so IsEqual accepts it and IsIdentical does
    // not. A null argument is also just "not identical" (S_FALSE), whereas IsEqual further down
    // answers E_FAIL for null.
    EXPECT_EQ(S_FALSE, f->IsIdentical(copy, &identical));
    EXPECT_EQ(VARIANT_FALSE, identical);
    EXPECT_EQ(S_FALSE, f->IsIdentical(nullptr, &identical));
    // A change on either side, the time or the inner filter, tells them apart.
    ASSERT_EQ(S_OK, QueryAs<ITimeQueryFilter>(copy.get())->put_TimeRelation(keloTimeRelationOverlaps));
    EXPECT_EQ(S_FALSE, f->IsEqual(copy, &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    // Assign makes the two equal again, so the next difference comes from the inner filter's
    // SubFields alone.
    ASSERT_EQ(S_OK, copy->Assign(f));
    EXPECT_EQ(S_OK, copy->IsEqual(f, &equal));
    ASSERT_EQ(S_OK, QueryAs<IQueryFilter>(copy.get())->put_SubFields(BString(u"NAME")));
    EXPECT_EQ(S_FALSE, f->IsEqual(copy, &equal));

    // Another class, nothing, a null out-pointer.
    ComPtr<IClone> other = Create<IClone>(CLSID_QueryFilter);
    // Starts as true so that the false seen afterwards must have been written by the failing call.
    equal = VARIANT_TRUE;
    EXPECT_EQ(E_FAIL, f->IsEqual(other, &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    EXPECT_EQ(E_FAIL, f->IsEqual(nullptr, &equal));
    EXPECT_EQ(E_POINTER, f->IsEqual(copy, nullptr));
    EXPECT_EQ(E_POINTER, f->IsIdentical(copy, nullptr));
    EXPECT_EQ(E_POINTER, f->Clone(nullptr));
    EXPECT_EQ(E_INVALIDARG, copy->Assign(nullptr));
    EXPECT_EQ(E_INVALIDARG, copy->Assign(other));
    // Both refused assignments must leave the copy as it was, still with the subfields set above.
    EXPECT_EQ(u"NAME", TextOf(QueryAs<IQueryFilter>(copy.get()).get(), &IQueryFilter::get_SubFields));

    // A failure on the way is no answer: its code comes back, not "unequal".
    TsTestFailStreamWriteAfter(1);
    // The two filters differ at this point, so S_FALSE would be the ordinary answer; the write
    // error must win over it. That a failing stream write surfaces here shows that the comparison
    // works by writing streams. The hook is switched off again before the results are checked.
    HRESULT hr = f->IsEqual(copy, &equal);
    TsTestFailStreamWriteAfter(0);
    EXPECT_EQ(STG_E_MEDIUMFULL, hr);
    EXPECT_EQ(VARIANT_FALSE, equal);
}

// ---------------------------------------------------------------- no inner filter
TEST_F(TimeQueryFilterTest, WithoutItsInnerFilter) {
    ComPtr<ITimeQueryFilter> f;
    {
        // The failing class is in force only while this filter is created. Later FullFilter calls
        // in the test run after the block and get their inner filter normally.
        ScopedFailingClass failing(CLSID_QueryFilter, 0, E_OUTOFMEMORY);
        ASSERT_EQ(S_OK, failing.result());
        f = Create<ITimeQueryFilter>(CLSID_TimeQueryFilter);
    }
    ASSERT_TRUE(f);
    // Its own interfaces answer; the inner filter's do not.
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, f->QueryInterface(IID_IQueryFilter, none.out()));
    EXPECT_TRUE(QueryAs<IClone>(f.get()));
    EXPECT_EQ(S_OK, f->putref_TimeValue(Instant(1)));

    // What needs the inner filter answers the code of its creation.
    TestStream s(keloOndrelVersion101);
    EXPECT_EQ(E_OUTOFMEMORY, QueryAs<IPersistStream>(f.get())->Save(s, FALSE));
    // The bytes come from a complete filter, because composing them for f would need the where
    // clause it cannot give.
    EXPECT_EQ(E_OUTOFMEMORY, LoadExactly(f, FilterBytes(FullFilter(), keloOndrelVersion101)));
    BString xml;
    EXPECT_EQ(E_OUTOFMEMORY, XmlWriteObject(f, nullptr, c_xml_ns_kelo_101, &xml));
    EXPECT_EQ(E_OUTOFMEMORY, DeserializeInto(f, u"<F/>"));
    VARIANT_BOOL equal = VARIANT_TRUE;
    EXPECT_EQ(E_OUTOFMEMORY, QueryAs<IClone>(f.get())->IsEqual(QueryAs<IClone>(FullFilter().get()), &equal));
    EXPECT_EQ(VARIANT_FALSE, equal);
    // What does not, works: the documents before 10.0 and version 1.
    EXPECT_EQ(FilterBytes(f, keloOndrelVersion93), Saved(f, keloOndrelVersion93));
    // A version 1 stream ends after the relation, so loading it never touches the inner filter;
    // relation 2 is AfterStartOverlapsEnd.
    EXPECT_EQ(S_OK, LoadExactly(f, I16(1) + Record(nullptr) + Record(nullptr) + I32(2)));
    EXPECT_EQ(keloTimeRelationAfterStartOverlapsEnd, RelationOf(f));
}

}  // namespace
}  // namespace grivex
