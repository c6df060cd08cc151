// The core library's memory stream.
#include "tessum_test_util.h"

namespace {

// The position starts as all ones, so a Seek that succeeds without storing one cannot pass for a
// real position.
HRESULT SeekBy(IStream* s, int64_t move, DWORD origin, uint64_t* pos = nullptr) {
    LARGE_INTEGER li;
    li.QuadPart = move;
    ULARGE_INTEGER at;
    at.QuadPart = ~0ull;
    HRESULT hr = s->Seek(li, origin, &at);
    if (pos) *pos = at.QuadPart;
    return hr;
}

// The struct is filled with 0xCD first, so the checks on type and name hold only if Stat has
// written those fields itself.
uint64_t Size(IStream* s) {
    STATSTG st;
    std::memset(&st, 0xCD, sizeof st);
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(st.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(st.pwcsName, nullptr);
    return st.cbSize.QuadPart;
}

// COM identity: asking for IUnknown through any interface of one object must give the same
// pointer, so unk and unk2 are compared as raw pointers.
TEST(MemoryStream, AnswersItsInterfacesOnOneIdentity) {
    Ref<IObjectStream> s = NewStream();
    Ref<IUnknown> unk, unk2;
    Ref<IStream> stm;
    Ref<ISequentialStream> seq;
    Ref<IDocumentVersion> dv;
    ASSERT_EQ(s->QueryInterface(IID_IUnknown, unk.out()), S_OK);
    ASSERT_EQ(s->QueryInterface(IID_IStream, stm.out()), S_OK);
    ASSERT_EQ(s->QueryInterface(IID_ISequentialStream, seq.out()), S_OK);
    ASSERT_EQ(s->QueryInterface(IID_IDocumentVersion, dv.out()), S_OK);
    ASSERT_EQ(dv->QueryInterface(IID_IUnknown, unk2.out()), S_OK);
    EXPECT_EQ(unk.get(), unk2.get());
    // Starts non-null, so the null check below proves that the refused query cleared it.
    void* p = &p;
    EXPECT_EQ(s->QueryInterface(IID_IPersistStream, &p), E_NOINTERFACE);
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(CreateMemoryStream(nullptr, nullptr, TRUE), E_POINTER);
}

TEST(MemoryStream, ReadWriteAndSeekFromEveryOrigin) {
    Ref<IObjectStream> s = NewStream();
    ULONG n = 0;
    ASSERT_EQ(s->Write("abcdef", 6, &n), S_OK);
    EXPECT_EQ(n, 6u);
    uint64_t pos = 0;
    EXPECT_EQ(SeekBy(s.get(), 2, STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos, 2u);
    char buf[16] = {};
    // A read past the end gives what there is, and succeeds.
    EXPECT_EQ(s->Read(buf, 10, &n), S_OK);
    EXPECT_EQ(n, 4u);
    EXPECT_EQ(std::string(buf, n), "cdef");
    // At the end a read still returns S_OK; only the count of 0 tells the caller that nothing
    // came.
    EXPECT_EQ(s->Read(buf, 10, &n), S_OK);
    EXPECT_EQ(n, 0u);

    EXPECT_EQ(SeekBy(s.get(), -2, STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos, 4u);
    EXPECT_EQ(SeekBy(s.get(), -1, STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos, 3u);
    // The count pointer may be null. This read moves the position from 3 to 4, which the refused
    // seeks below must leave alone.
    EXPECT_EQ(s->Read(buf, 1, nullptr), S_OK);
    EXPECT_EQ(buf[0], 'd');

    // Negative positions and unknown origins are refused and move nothing.
    EXPECT_EQ(SeekBy(s.get(), -5, STREAM_SEEK_CUR), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(SeekBy(s.get(), -1, STREAM_SEEK_SET), STG_E_INVALIDFUNCTION);
    // 7 is none of the three origins, which are 0, 1 and 2.
    EXPECT_EQ(SeekBy(s.get(), 0, 7), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(s.get()), 4u);

    // Writing past the end fills the gap with zeros.
    EXPECT_EQ(SeekBy(s.get(), 8, STREAM_SEEK_SET), S_OK);
    // The seek to 8 passes the size of 6 without growing the stream. This write does: bytes 6 and
    // 7 become zeros, 'z' lands at 8 and the size is 9.
    ASSERT_EQ(s->Write("z", 1, nullptr), S_OK);
    EXPECT_EQ(Contents(s.get()), (Bytes{'a', 'b', 'c', 'd', 'e', 'f', 0, 0, 'z'}));
    EXPECT_EQ(Size(s.get()), 9u);

    EXPECT_EQ(s->Read(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->Write(nullptr, 1, &n), STG_E_INVALIDPOINTER);
    EXPECT_EQ(s->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
}

TEST(MemoryStream, SetSizeKeepsThePosition) {
    Ref<IObjectStream> s = StreamOf({1, 2, 3, 4, 5});
    SeekTo(s.get(), 4);
    ULARGE_INTEGER size;
    size.QuadPart = 2;
    ASSERT_EQ(s->SetSize(size), S_OK);
    EXPECT_EQ(Contents(s.get()), (Bytes{1, 2}));
    // The position may lie past the end: it stays 4 in a stream cut to 2 bytes.
    EXPECT_EQ(Position(s.get()), 4u);
    // Growing again must give a zero, not the 3 that was cut off.
    size.QuadPart = 3;
    ASSERT_EQ(s->SetSize(size), S_OK);
    EXPECT_EQ(Contents(s.get()), (Bytes{1, 2, 0}));
}

TEST(MemoryStream, CloneCopiesBytesPositionAndVersion) {
    Ref<IObjectStream> s = StreamOf({1, 2, 3});
    SeekTo(s.get(), 1);
    Ref<IDocumentVersion> dv;
    ASSERT_EQ(s->QueryInterface(IID_IDocumentVersion, dv.out()), S_OK);
    dv->put_DocumentVersion(keloOndrelVersion92);
    Ref<IStream> c;
    ASSERT_EQ(s->Clone(&c), S_OK);
    EXPECT_EQ(Position(c.get()), 1u);
    EXPECT_EQ(TsStreamGetDocumentVersion(c.get()), keloOndrelVersion92);
    // The clone writes at its copied position 1, so 9 replaces the 2 in its own bytes.
    ASSERT_EQ(c->Write("\x09", 1, nullptr), S_OK);
    EXPECT_EQ(Contents(s.get()), (Bytes{1, 2, 3}));  // the clone holds its own bytes
    Ref<IObjectStream> co;
    ASSERT_EQ(c->QueryInterface(IID_IObjectStream, co.out()), S_OK);
    EXPECT_EQ(Contents(co.get()), (Bytes{1, 9, 3}));
}

TEST(MemoryStream, CopyToFromThePosition) {
    Ref<IObjectStream> s = StreamOf({1, 2, 3, 4});
    SeekTo(s.get(), 1);
    Ref<IObjectStream> dest = NewStream();
    ULARGE_INTEGER cb, read, written;
    // More than the 3 bytes left after position 1: the copy stops at the end, succeeds and reports
    // 3 both read and written.
    cb.QuadPart = 100;
    ASSERT_EQ(s->CopyTo(dest.get(), cb, &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(written.QuadPart, 3u);
    EXPECT_EQ(Contents(dest.get()), (Bytes{2, 3, 4}));
    EXPECT_EQ(Position(s.get()), 4u);
}

// The n-th following write on any memory stream fails once, writing nothing.
TEST(MemoryStream, WriteFailureInjection) {
    Ref<IObjectStream> a = NewStream();
    Ref<IObjectStream> b = NewStream();
    // One count is shared by all streams: a takes the first write, b the second, and a's next is
    // the third and fails. The call returns the count still pending, 0 when none was set.
    EXPECT_EQ(TsTestFailStreamWriteAfter(3), 0);
    ULONG n = 9;
    EXPECT_EQ(a->Write("1", 1, &n), S_OK);
    EXPECT_EQ(b->Write("2", 1, &n), S_OK);
    EXPECT_EQ(a->Write("34", 2, &n), STG_E_MEDIUMFULL);
    EXPECT_EQ(n, 0u);
    // The failure has switched itself off, and '5' follows '1' directly because the failed write
    // did not move the position.
    EXPECT_EQ(a->Write("5", 1, &n), S_OK);
    EXPECT_EQ(Contents(a.get()), (Bytes{'1', '5'}));
    EXPECT_EQ(Contents(b.get()), (Bytes{'2'}));

    EXPECT_EQ(TsTestFailStreamWriteAfter(1), 0);
    EXPECT_EQ(TsTestFailStreamWriteAfter(0), 1);  // turned off before it fired
    EXPECT_EQ(a->Write("6", 1, &n), S_OK);
}

}  // namespace
