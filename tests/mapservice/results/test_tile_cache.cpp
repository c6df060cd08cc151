// Cache dataset information: an extent held by reference, no dirty flag, a
// stream of version 1 at every document version, and an XML form typed
// "Extent" that a reader finds from the document's root.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/tile_cache.h"
#include "test_stream.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

ComPtr<ICacheDatasetInfo> Dataset(IEnvelope* extent) {
    ComPtr<ICacheDatasetInfo> info = Create<ICacheDatasetInfo>(CLSID_CacheDatasetInfo);
    EXPECT_EQ(S_OK, info->putref_Extent(extent));
    return info;
}
ComPtr<IEnvelope> ExtentOf(IUnknown* info) {
    ComPtr<IEnvelope> extent;
    EXPECT_EQ(S_OK, QueryAs<ICacheDatasetInfo>(info)->get_Extent(&extent));
    return extent;
}

class CacheDatasetInfoTest : public ModuleLockTest {};

TEST_F(CacheDatasetInfoTest, HoldsItsExtentAndIsAlwaysDirty) {
    ComPtr<ICacheDatasetInfo> info = Create<ICacheDatasetInfo>(CLSID_CacheDatasetInfo);
    ASSERT_TRUE(info);
    for (const IID* iid : {&IID_ICacheDatasetInfo, &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist,
                           &IID_IDocumentVersionSupportGEN, &IID_IXMLVersionSupport, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ExpectVersionAnswers<IDocumentVersionSupportGEN>(info, keloOndrelVersion10, c_xml_ns_kelo_10);
    EXPECT_FALSE(ExtentOf(info));
    EXPECT_EQ(E_POINTER, info->get_Extent(nullptr));
    EXPECT_EQ(S_OK, IsDirty(info));
    ComPtr<IEnvelope> extent = Envelope(1, 2, 3, 4);
    EXPECT_EQ(S_OK, info->putref_Extent(extent));
    EXPECT_EQ(extent.get(), ExtentOf(info).get());
    TestStream s;
    ASSERT_EQ(S_OK, Save(info, s, TRUE));
    EXPECT_EQ(S_OK, IsDirty(info));
    EXPECT_EQ(S_OK, info->putref_Extent(nullptr));
    EXPECT_FALSE(ExtentOf(info));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));
}

TEST_F(CacheDatasetInfoTest, StreamsAtEveryDocumentVersion) {
    ComPtr<IEnvelope> extent = Envelope(-180, -90, 180, 90);
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(I16(1) + Record(extent, doc), Saved(Dataset(extent), doc));
        EXPECT_EQ(I16(1) + kNullRecord, Saved(Dataset(nullptr), doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(Dataset(extent), doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ((WKSEnvelope{-180, -90, 180, 90}), CoordsOf(ExtentOf(loaded)));
    }
    // A null record releases the held extent.
    ComPtr<ICacheDatasetInfo> info = Dataset(extent);
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(info, I16(1) + kNullRecord, &exact));
    EXPECT_TRUE(exact);
    EXPECT_FALSE(ExtentOf(info));
}

TEST_F(CacheDatasetInfoTest, NewerCutAndForeignStreamsAreRefused) {
    ComPtr<IEnvelope> extent = Envelope(1, 2, 3, 4);
    ComPtr<ICacheDatasetInfo> info = Dataset(extent);
    EXPECT_EQ(E_FAIL, LoadExactly(info, I16(2) + kNullRecord));
    EXPECT_EQ(extent.get(), ExtentOf(info).get());
    ExpectEveryPrefixRefused(CLSID_CacheDatasetInfo, Saved(Dataset(extent), 5));
    // A record of something that is not an envelope fails, and no extent is
    // held afterwards.
    EXPECT_EQ(E_NOINTERFACE, LoadExactly(info, I16(1) + Record(Rgb(0x10))));
    EXPECT_FALSE(ExtentOf(info));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
}

// The document is typed "Extent" in its own namespace with one member, also
// "Extent", written as a nil element when no extent is held; a reader finds
// the class from the root, while a member without a recorded type is read
// as the envelope that "Extent" names in the fixed namespace.
TEST_F(CacheDatasetInfoTest, XmlTypedExtent) {
    for (const WCHAR* ns : {c_xml_ns_kelo_10, c_xml_ns_kelo_101}) {
        SCOPED_TRACE(String(ns).ToUtf8());
        std::u16string empty = WriteXml(Dataset(nullptr), ns);
        EXPECT_EQ((Names{u"Extent"}), ElementNames(empty));
        EXPECT_NE(std::u16string::npos, empty.find(u"xsi:nil=\"true\"")) << String(empty.c_str()).ToUtf8();
        EXPECT_NE(std::u16string::npos, empty.find(u":Extent\"")) << String(empty.c_str()).ToUtf8();
        EXPECT_EQ(std::u16string::npos, empty.find(u"CacheDatasetInfo"));
        ComPtr<ICacheDatasetInfo> back;
        ASSERT_EQ(S_OK, ReadXml(empty, nullptr, back));
        EXPECT_FALSE(ExtentOf(back));

        ComPtr<ICacheDatasetInfo> full = XmlCopy<ICacheDatasetInfo>(Dataset(Envelope(5, 6, 7, 8)), nullptr, ns);
        ASSERT_TRUE(full);
        EXPECT_EQ((WKSEnvelope{5, 6, 7, 8}), CoordsOf(ExtentOf(full)));
    }
    ComPtr<ICacheDatasetInfo> info = Dataset(Envelope(1, 2, 3, 4));
    ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"Extent", u"<Extent><XMin>9</XMin><YMin>9</YMin>"
                                                                u"<XMax>10</XMax><YMax>10</YMax></Extent>")));
    EXPECT_EQ((WKSEnvelope{9, 9, 10, 10}), CoordsOf(ExtentOf(info)));
    // Without the element the held extent stays; a member of another kind
    // leaves none; a member that cannot be read fails the read.
    ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"Extent", u"")));
    EXPECT_TRUE(ExtentOf(info));
    ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"Extent", u"<Extent xsi:type=\"typens:RgbColor\"/>")));
    EXPECT_FALSE(ExtentOf(info));
    EXPECT_EQ(XML_E_UNKNOWNTYPE, DeserializeInto(info, Document(u"Extent", u"<Extent xsi:type=\"typens:Nothing\"/>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
}

}  // namespace
}  // namespace grivex
