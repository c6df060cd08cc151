// The memory blob stream and the object stream laid over it.
#include "objects_test_util.h"

namespace {

// Covers a stream that keeps its bytes in memory and a second stream that holds none of its own
// and passes calls to the one set beneath it. Memory reads the blob's bytes by address, which lets
// the tests see what arrived through the upper layer. That layer has to be given a stream before
// use, and it refuses one that would lead back to itself.
Bytes Memory(IMemoryBlobStream* blob) {
    BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(blob->get_Memory(&data, &size), S_OK);
    // With a size of 0 the address is not used at all, so it may be null.
    return size ? Bytes(data, data + size) : Bytes();
}

TEST(MemoryBlobStream, HandsOutTheAddressAndSizeOfItsBytes) {
    Ref<IMemoryBlobStream> blob = Make<IMemoryBlobStream>(CLSID_MemoryBlobStream);
    ASSERT_TRUE(blob);
    EXPECT_TRUE(Memory(blob.get()).empty());
    const BYTE bytes[] = {1, 2, 3, 4, 5};
    ULONG written = 0;
    ASSERT_EQ(blob->Write(bytes, 5, &written), S_OK);
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(Memory(blob.get()), (Bytes{1, 2, 3, 4, 5}));
    EXPECT_EQ(Position(blob.get()), 5u);

    // The write left the position at 5, so reading needs a seek first. From 1, a request for 8
    // bytes yields the remaining 4, starting with the value 2.
    SeekTo(blob.get(), 1);
    BYTE back[8] = {};
    ULONG read = 0;
    ASSERT_EQ(blob->Read(back, 8, &read), S_OK);  // past the end: what there is
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(back[0], 2);

    BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(blob->get_Memory(nullptr, &size), E_POINTER);
    EXPECT_EQ(blob->get_Memory(&data, nullptr), E_POINTER);
    // The same object answers IStream and ISequentialStream.
    EXPECT_TRUE(As<IStream>(blob.get()));
    EXPECT_TRUE(As<ISequentialStream>(blob.get()));
    EXPECT_FALSE(As<IPersistStream>(blob.get()));
}

TEST(ObjectStream, GoesToTheStreamBeneath) {
    Ref<ILayeredStream> layer = Make<ILayeredStream>(CLSID_ObjectStream);
    ASSERT_TRUE(layer);
    // Nothing beneath: every operation fails.
    BYTE b = 7;
    // Starts at 9 so that the 0 below proves the failed write set the count.
    ULONG n = 9;
    EXPECT_EQ(layer->Write(&b, 1, &n), E_UNEXPECTED);
    EXPECT_EQ(n, 0u);
    EXPECT_EQ(layer->Read(&b, 1, &n), E_UNEXPECTED);
    LARGE_INTEGER zero{};
    EXPECT_EQ(layer->Seek(zero, STREAM_SEEK_SET, nullptr), E_UNEXPECTED);
    // A made-up address that must never be followed; it shows that a failing Clone clears its out
    // argument.
    IStream* clone = reinterpret_cast<IStream*>(0x1);
    EXPECT_EQ(layer->Clone(&clone), E_UNEXPECTED);
    EXPECT_EQ(clone, nullptr);

    Ref<IMemoryBlobStream> blob = Make<IMemoryBlobStream>(CLSID_MemoryBlobStream);
    ASSERT_EQ(layer->putref_Stream(blob.get()), S_OK);
    Ref<IStream> beneath;
    ASSERT_EQ(layer->get_Stream(&beneath), S_OK);
    // COM identity is decided by the IUnknown pointer, as other interface pointers of one object
    // may differ.
    EXPECT_EQ(As<IUnknown>(beneath.get()).get(), As<IUnknown>(blob.get()).get());
    EXPECT_EQ(layer->get_Stream(nullptr), E_POINTER);

    // An object saved into the object stream lands in the blob's memory.
    Ref<IGeoTransformation> geo = Make<IGeoTransformation>(CLSID_GeoTransformation);
    ASSERT_EQ(geo->put_FactoryCode(1173), S_OK);
    ASSERT_EQ(As<IPersistStream>(geo.get())->Save(layer.get(), FALSE), S_OK);
    EXPECT_EQ(Memory(blob.get()), Saved(geo.get()));
    EXPECT_EQ(Position(layer.get()), Memory(blob.get()).size());
    STATSTG stat{};
    EXPECT_EQ(layer->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, Memory(blob.get()).size());

    ASSERT_EQ(layer->putref_Stream(nullptr), S_OK);
    EXPECT_EQ(layer->Write(&b, 1, nullptr), E_UNEXPECTED);
}

TEST(ObjectStream, RefusesAStreamThatLeadsBackToItself) {
    Ref<ILayeredStream> a = Make<ILayeredStream>(CLSID_ObjectStream);
    Ref<ILayeredStream> b = Make<ILayeredStream>(CLSID_ObjectStream);
    EXPECT_EQ(a->putref_Stream(a.get()), E_INVALIDARG);
    ASSERT_EQ(b->putref_Stream(a.get()), S_OK);
    // b already lies over a, so putting a over b would close a ring in which a write never reached
    // an end.
    EXPECT_EQ(a->putref_Stream(b.get()), E_INVALIDARG);
    Ref<IStream> beneath;
    EXPECT_EQ(a->get_Stream(&beneath), S_OK);
    EXPECT_FALSE(beneath);
    // Nothing went round: a still answers that it has no stream.
    BYTE x = 0;
    EXPECT_EQ(b->Write(&x, 1, nullptr), E_UNEXPECTED);
    // Takes the remaining link apart before both references go.
    ASSERT_EQ(b->putref_Stream(nullptr), S_OK);
}

}  // namespace
