// Map areas: identity, the copies a map extent keeps and hands out, the
// streams (version word 1 at every document version; older words read as 1,
// newer refused), unreadable and truncated streams, and the XML forms.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/map_areas.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace test;

class MapAreasTest : public ModuleLockTest {};

// Every area answers these, and none of the version-support interfaces.
void ExpectIdentity(REFCLSID clsid, std::vector<const IID*> own) {
    ComPtr<IUnknown> object = Create<IUnknown>(clsid);
    ASSERT_TRUE(object);
    own.insert(own.end(), {&IID_IMapArea, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist, &IID_IClassID});
    for (const IID* iid : own) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(object.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    for (const IID* iid : {&IID_IXMLVersionSupport, &IID_IDocumentVersionSupport, &IID_IDocumentVersionSupportGEN,
                           &IID_IClone, &IID_ISupportErrorInfo}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, object->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(object.get());
    CLSID got = CLSID_NULL;
    EXPECT_EQ(S_OK, persist->GetClassID(&got));
    EXPECT_EQ(clsid, got);
    EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&size));
    EXPECT_EQ(S_FALSE, persist->IsDirty());
    EXPECT_EQ(E_POINTER, persist->Load(nullptr));
    EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object.get())->Deserialize(nullptr));
}

// The stream is the version word 1 and rows at every document version and
// one past the last; it loads back exactly.
void ExpectVersionOneEverywhere(IUnknown* object, const Bytes& rows, REFCLSID clsid) {
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes saved = Saved(object, doc);
        EXPECT_EQ(I16(1) + rows, saved);
        ComPtr<IUnknown> back = Create<IUnknown>(clsid);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(saved, Saved(back, doc));
    }
}

WKSEnvelope ExtentOf(IMapArea* area) {
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, area->get_Extent(&extent));
    return extent ? CoordsOf(extent) : WKSEnvelope{-1, -1, -1, -1};
}
const WKSEnvelope kNone{-1, -1, -1, -1};

// ---------------------------------------------------------------- MapExtent
TEST_F(MapAreasTest, MapExtentIdentity) { ExpectIdentity(CLSID_MapExtent, {&IID_IMapExtent}); }

TEST_F(MapAreasTest, MapExtentKeepsAndHandsOutCopies) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    ComPtr<IEnvelope> none;
    EXPECT_EQ(S_OK, asArea->get_Extent(&none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_POINTER, asArea->get_Extent(nullptr));

    ComPtr<IEnvelope> given = Envelope(1, 2, 3, 4);
    EXPECT_EQ(S_OK, area->putref_Extent(given));
    EXPECT_EQ(S_OK, IsDirty(area));
    given->PutCoords(10, 20, 30, 40);
    ComPtr<IEnvelope> first, second;
    EXPECT_EQ(S_OK, asArea->get_Extent(&first));
    EXPECT_EQ(S_OK, asArea->get_Extent(&second));
    EXPECT_NE(first.get(), second.get());
    EXPECT_NE(given.get(), first.get());
    first->PutCoords(0, 0, 9, 9);
    EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), ExtentOf(asArea));

    Saved(area, keloOndrelVersionCurrent);
    EXPECT_EQ(S_FALSE, IsDirty(area));
    EXPECT_EQ(S_OK, area->putref_Extent(nullptr));
    EXPECT_EQ(S_OK, IsDirty(area));
    EXPECT_EQ(kNone, ExtentOf(asArea));
}

TEST_F(MapAreasTest, MapExtentStream) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    ExpectVersionOneEverywhere(area, kNullRecord, CLSID_MapExtent);
    ComPtr<IEnvelope> envelope = Envelope(-5, -6, 7, 8);
    area->putref_Extent(envelope);
    ExpectVersionOneEverywhere(area, Record(envelope), CLSID_MapExtent);

    // Older words read as 1; a newer one is refused and changes nothing.
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    for (SHORT word : {SHORT(0), SHORT(-1), SHORT(-300)}) {
        ComPtr<IMapExtent> older = Create<IMapExtent>(CLSID_MapExtent);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(older, I16(word) + Record(Envelope(1, 1, 2, 2)), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ((WKSEnvelope{1, 1, 2, 2}), ExtentOf(QueryAs<IMapArea>(older.get())));
    }
    area->putref_Extent(envelope);  // dirty
    EXPECT_EQ(E_FAIL, LoadExactly(area, I16(2) + kNullRecord));
    EXPECT_EQ((WKSEnvelope{-5, -6, 7, 8}), ExtentOf(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));

    // An unreadable version word gives the read's own code, and changes
    // nothing; a record cut short releases the extent and keeps the flag.
    TestStream empty;
    EXPECT_EQ(STG_E_READFAULT, QueryAs<IPersistStream>(area.get())->Load(empty));
    EXPECT_EQ((WKSEnvelope{-5, -6, 7, 8}), ExtentOf(asArea));
    Bytes cut = I16(1) + Record(envelope);
    cut.resize(cut.size() - 3);
    EXPECT_EQ(STG_E_READFAULT, LoadExactly(area, cut));
    EXPECT_EQ(kNone, ExtentOf(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));
}

TEST_F(MapAreasTest, MapExtentXml) {
    ComPtr<IMapExtent> area = Create<IMapExtent>(CLSID_MapExtent);
    EXPECT_EQ(Names{}, ElementNames(WriteXml(area)));
    area->putref_Extent(Envelope(1, 2, 3, 4));
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(area, ns);
        EXPECT_EQ(Names{u"Extent"}, ElementNames(xml));
        ComPtr<IMapArea> back;
        ASSERT_EQ(S_OK, ReadXml(xml, u"MapExtent", back));
        EXPECT_EQ((WKSEnvelope{1, 2, 3, 4}), ExtentOf(back));
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
    // The type is in the fixed namespace whatever the document's.
    EXPECT_NE(std::u16string::npos, WriteXml(area, c_xml_ns_kelo_90).find(u"xsi:type=\"ns1:MapExtent\""));

    // Reading releases the held extent first; an element of another kind
    // leaves none; Deserialize does not touch the dirty flag.
    ComPtr<IMapArea> asArea = QueryAs<IMapArea>(area.get());
    EXPECT_EQ(S_OK, DeserializeInto(area, Document(u"MapExtent", u"")));
    EXPECT_EQ(kNone, ExtentOf(asArea));
    area->putref_Extent(Envelope(1, 2, 3, 4));
    EXPECT_EQ(S_OK,
              DeserializeInto(area, Document(u"MapExtent", u"<Extent xsi:type=\"typens:Point\"><X>1</X></Extent>")));
    EXPECT_EQ(kNone, ExtentOf(asArea));
    EXPECT_EQ(S_OK, IsDirty(area));
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(area, Document(u"MapExtent", u"<Extent xsi:type=\"typens:NoSuchType\"/>")));
}

}  // namespace
}  // namespace grivex
