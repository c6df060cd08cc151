// The query filter: its fields, stream and XML, and its use as the inner
// object of an aggregate; and that the other stand-ins still refuse an
// outer object.
#include "counting_outer.h"
#include "objects_test_util.h"
#include "platform/data.h"

namespace {

// Drives a query filter through its COM interfaces: sets its sub-fields, where clause and output
// reference, then reads them back directly, from its saved bytes and from XML. The aggregation
// tests go through the class factory, because an outer object has to be given at creation. They
// follow the outer object's reference count as interfaces are taken and released, and end by
// checking that three other classes refuse an outer object.
Ref<ISpatialReference> NewReference(LONG code) {
    Ref<ISpatialReference> r = Make<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(r->put_FactoryCode(code), S_OK);
    return r;
}
std::u16string SubFields(IQueryFilter* f) {
    BString text;
    EXPECT_EQ(f->get_SubFields(&text), S_OK);
    return Text(text);
}
// Gives -1 when no reference is set for the field. The getter must still return S_OK then, so an
// unknown field name is an empty answer and not an error.
LONG OutputCode(IQueryFilter* f, const char16_t* field) {
    Ref<ISpatialReference> r;
    EXPECT_EQ(f->get_OutputSpatialReference(B(field), &r), S_OK);
    LONG code = -1;
    if (r) r->get_FactoryCode(&code);
    return code;
}

TEST(QueryFilterSlots, AreTheOnesCallersUse) {
    // IUnknown takes slots 0 to 2, so the first method of the interface itself is at 3. A method
    // added, removed or moved ahead of one of these shifts its number, and callers bound to the
    // old layout would then reach the wrong method.
    EXPECT_EQ(Slot(&IQueryFilter::get_SubFields), 3u);
    EXPECT_EQ(Slot(&IQueryFilter::put_SubFields), 4u);
    EXPECT_EQ(Slot(&IQueryFilter::AddField), 5u);
    EXPECT_EQ(Slot(&IQueryFilter::get_WhereClause), 6u);
    EXPECT_EQ(Slot(&IQueryFilter::put_OutputSpatialReference), 9u);
}

TEST(QueryFilter, FieldsAndOutputReference) {
    Ref<IQueryFilter> f = Make<IQueryFilter>(CLSID_QueryFilter);
    ASSERT_TRUE(f);
    EXPECT_EQ(SubFields(f.get()), u"*");
    // Adding to "*" names that field alone; a field already listed is not
    // added again, whatever its case.
    EXPECT_EQ(f->AddField(B(u"Shape")), S_OK);
    EXPECT_EQ(f->AddField(B(u"OBJECTID")), S_OK);
    EXPECT_EQ(f->AddField(B(u"shape")), S_OK);
    // A null name succeeds and adds nothing; the list read next still has two fields.
    EXPECT_EQ(f->AddField(nullptr), S_OK);
    EXPECT_EQ(SubFields(f.get()), u"Shape,OBJECTID");
    // Null clears the list to an empty text and does not bring back "*". The next field added then
    // stands alone, without a leading comma.
    EXPECT_EQ(f->put_SubFields(nullptr), S_OK);
    EXPECT_EQ(SubFields(f.get()), u"");
    EXPECT_EQ(f->AddField(B(u"A")), S_OK);
    EXPECT_EQ(SubFields(f.get()), u"A");

    EXPECT_EQ(OutputCode(f.get(), u"Shape"), -1);
    // The test's own reference to the new object ends with this statement, so reading 4326
    // afterwards shows that the filter keeps the object alive or holds a copy.
    EXPECT_EQ(f->put_OutputSpatialReference(B(u"Shape"), NewReference(4326).get()), S_OK);
    EXPECT_EQ(OutputCode(f.get(), u"SHAPE"), 4326);
    EXPECT_EQ(OutputCode(f.get(), u"Other"), -1);
    // Another field takes its place; null removes it.
    EXPECT_EQ(f->put_OutputSpatialReference(B(u"Geom"), NewReference(3857).get()), S_OK);
    EXPECT_EQ(OutputCode(f.get(), u"Shape"), -1);
    EXPECT_EQ(OutputCode(f.get(), u"Geom"), 3857);
    EXPECT_EQ(f->put_OutputSpatialReference(B(u"Geom"), nullptr), S_OK);
    EXPECT_EQ(OutputCode(f.get(), u"Geom"), -1);

    EXPECT_EQ(f->get_SubFields(nullptr), E_POINTER);
    EXPECT_EQ(f->get_WhereClause(nullptr), E_POINTER);
    EXPECT_EQ(f->get_OutputSpatialReference(B(u"Geom"), nullptr), E_POINTER);
}

TEST(QueryFilter, StreamAndXml) {
    Ref<IQueryFilter> f = Make<IQueryFilter>(CLSID_QueryFilter);
    // Pins the order in the stream: version, where clause, sub-fields, field of the output
    // reference, then the reference as an object record. A filter without a reference still writes
    // the null record.
    EXPECT_EQ(Saved(f.get()), Concat({kVersion1, TextRecord(u""), TextRecord(u"*"), TextRecord(u""), kNullRecord}));
    ASSERT_EQ(f->put_WhereClause(B(u"POP > 10")), S_OK);
    ASSERT_EQ(f->put_SubFields(B(u"NAME")), S_OK);
    Ref<ISpatialReference> r = NewReference(4326);
    ASSERT_EQ(f->put_OutputSpatialReference(B(u"Shape"), r.get()), S_OK);
    Bytes full = Saved(f.get());
    EXPECT_EQ(full, Concat({kVersion1, TextRecord(u"POP > 10"), TextRecord(u"NAME"), TextRecord(u"Shape"),
                            Record(CLSID_SpatialReference, Saved(r.get()))}));

    Ref<IQueryFilter> back = Loaded<IQueryFilter>(CLSID_QueryFilter, full);
    EXPECT_TRUE(Equal(back.get(), f.get()));
    EXPECT_EQ(OutputCode(back.get(), u"Shape"), 4326);
    Bytes newer = full;
    // The version comes first in little-endian order, so this turns version 1 into 2 and leaves
    // the rest valid. The load has to fail on the version alone.
    newer[0] = 2;
    EXPECT_EQ(LoadBytes(back.get(), newer), E_FAIL);

    std::string xml = XmlOf(f.get());
    EXPECT_NE(xml.find("xsi:type=\"ns1:QueryFilter\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("<WhereClause>POP &gt; 10</WhereClause>\n  <SubFields>NAME</SubFields>\n  "
                       "<OutputSpatialReferenceField>Shape</OutputSpatialReferenceField>\n  "
                       "<OutputSpatialReference xsi:type=\"ns1:SpatialReference\">"),
              std::string::npos)
        << xml;
    Ref<IQueryFilter> read;
    ASSERT_EQ(ReadXml(xml, read), S_OK);
    EXPECT_TRUE(Equal(read.get(), f.get()));
    // A new filter writes its sub-fields only and reads back as new.
    std::string plain = XmlOf(Make<IQueryFilter>(CLSID_QueryFilter).get());
    EXPECT_EQ(plain.find("WhereClause"), std::string::npos) << plain;
    ASSERT_EQ(ReadXml(plain, read), S_OK);
    EXPECT_EQ(SubFields(read.get()), u"*");
}

// The filter as the inner object of an aggregate: its non-delegating unknown
// is the outer object's one reference, and every interface it hands out
// counts on, and answers IUnknown as, the outer object.
TEST(QueryFilterAggregation, InterfacesGoToTheOuterObject) {
    Ref<IClassFactory> factory;
    ASSERT_EQ(CoGetClassObject(CLSID_QueryFilter, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.out()),
              S_OK);
    CountingOuter* outer = new CountingOuter;
    // Starts as a non-null value, so the null check after the call proves that the failing factory
    // cleared it.
    void* out = reinterpret_cast<void*>(0x1);
    // COM lets an aggregated object be created only through IUnknown, since the outer object needs
    // the non-delegating one. Asking for IQueryFilter directly is therefore refused, although the
    // class does support aggregation.
    EXPECT_EQ(factory->CreateInstance(outer, IID_IQueryFilter, &out), CLASS_E_NOAGGREGATION);
    EXPECT_EQ(out, nullptr);

    IUnknown* inner = nullptr;
    ASSERT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    // Passes the reference from creation to the outer object. From here on the test releases only
    // the references to inner that it takes itself.
    outer->Aggregate(inner);
    // The inner object must not hold a counted reference to its outer object: the two would keep
    // each other alive and the count would never reach 0.
    EXPECT_EQ(outer->Count(), 1u);
    // The inner unknown counts for itself and is its own IUnknown.
    EXPECT_EQ(inner->AddRef(), 2u);
    EXPECT_EQ(inner->Release(), 1u);
    IUnknown* self = nullptr;
    ASSERT_EQ(inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&self)), S_OK);
    EXPECT_EQ(self, inner);
    self->Release();

    IQueryFilter* filter = nullptr;
    ASSERT_EQ(outer->QueryInterface(IID_IQueryFilter, reinterpret_cast<void**>(&filter)), S_OK);
    EXPECT_EQ(outer->Count(), 2u);
    IUnknown* identity = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    // COM identity: asked for IUnknown, the filter must answer with the outer object's pointer,
    // where the inner unknown above answered with its own.
    EXPECT_EQ(identity, static_cast<IUnknown*>(outer));
    identity->Release();
    // Through the filter the outer object is asked for the others too.
    IPersistStream* persist = nullptr;
    ASSERT_EQ(filter->QueryInterface(IID_IPersistStream, reinterpret_cast<void**>(&persist)), S_OK);
    EXPECT_EQ(outer->Count(), 3u);
    EXPECT_EQ(filter->put_WhereClause(B(u"A = 1")), S_OK);
    // 46 bytes: 2 for the version, 4 + 10 for the five characters of the where clause, 4 + 2 for
    // "*", 4 for the empty field name and 20 for the null record, which is a 16-byte class
    // identifier and a 4-byte length.
    EXPECT_EQ(Saved(persist).size(), 2u + 4 + 10 + 4 + 2 + 4 + 20);
    persist->Release();
    filter->Release();
    EXPECT_EQ(outer->Count(), 1u);

    EXPECT_EQ(outer->Release(), 0u);
    EXPECT_EQ(CountingOuter::Alive(), 0);
}

TEST(QueryFilterAggregation, OtherStandInsRefuseAnOuterObject) {
    for (const CLSID* clsid : {&CLSID_SpatialReference, &CLSID_PropertySet, &CLSID_Envelope}) {
        Ref<IClassFactory> factory;
        ASSERT_EQ(CoGetClassObject(*clsid, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, factory.out()), S_OK);
        CountingOuter* outer = new CountingOuter;
        void* out = reinterpret_cast<void*>(0x1);
        EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
        EXPECT_EQ(out, nullptr);
        // Reaching 0 on the first release shows that the refused creation left no reference on the
        // outer object.
        EXPECT_EQ(outer->Release(), 0u);
    }
}

}  // namespace
