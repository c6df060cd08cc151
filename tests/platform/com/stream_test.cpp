// Memory streams from CreateStreamOnHGlobal.
#include <string>

#include "com_test_util.h"

namespace {

// Wraps a signed offset in the struct that Seek takes by value, so tests can pass negative moves
// directly.
LARGE_INTEGER Move(LONGLONG n) {
    LARGE_INTEGER m;
    m.QuadPart = n;
    return m;
}
ULARGE_INTEGER Size(ULONGLONG n) {
    ULARGE_INTEGER s;
    s.QuadPart = n;
    return s;
}

// A move of zero from the current position changes nothing but still reports the position, so this
// can be called between any two steps of a test.
ULONGLONG Position(IStream* s) {
    ULARGE_INTEGER pos{};
    EXPECT_EQ(s->Seek(Move(0), STREAM_SEEK_CUR, &pos), S_OK);
    return pos.QuadPart;
}

// Everything in the stream, read through a clone so the position stays.
std::string Contents(IStream* s) {
    // The clone starts with its own copy of the position, so rewinding it leaves s where it was.
    Ref<IStream> c;
    EXPECT_EQ(s->Clone(&c), S_OK);
    c->Seek(Move(0), STREAM_SEEK_SET, nullptr);
    // Reads at most 4096 bytes, and a longer stream comes back cut to that length without an
    // error.
    std::string all(4096, '\0');
    ULONG got = 0;
    EXPECT_EQ(c->Read(all.data(), ULONG(all.size()), &got), S_OK);
    all.resize(got);
    return all;
}

class ComStream : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &s), S_OK); }
    // The ASSERT macros end only this helper, not the test that called it; the failure is still
    // recorded.
    void Write(const std::string& bytes) {
        ULONG put = 0;
        ASSERT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), &put), S_OK);
        ASSERT_EQ(put, bytes.size());
    }
    Ref<IStream> s;
};

TEST_F(ComStream, ReadPastTheEndIsShortButSucceeds) {
    Write("hello");
    EXPECT_EQ(Position(s.get()), 5u);
    ASSERT_EQ(s->Seek(Move(0), STREAM_SEEK_SET, nullptr), S_OK);
    char buf[10] = {};
    // Starts at a value no read here can give, so the check for 5 proves that Read stored the
    // count.
    ULONG got = 99;
    EXPECT_EQ(s->Read(buf, 10, &got), S_OK);
    EXPECT_EQ(got, 5u);
    EXPECT_EQ(std::string(buf, got), "hello");
    EXPECT_EQ(s->Read(buf, 10, &got), S_OK);
    EXPECT_EQ(got, 0u);
    // The count pointer may be null, the buffer may not.
    EXPECT_EQ(s->Read(buf, 3, nullptr), S_OK);
    EXPECT_EQ(s->Read(nullptr, 3, &got), STG_E_INVALIDPOINTER);
}

TEST_F(ComStream, SeekFromEveryOrigin) {
    Write("0123456789");
    ULARGE_INTEGER pos{};
    // The stream holds 10 bytes, so the moves give 10 - 2 = 8, then 8 - 3 = 5, then 2 from the
    // start.
    EXPECT_EQ(s->Seek(Move(-2), STREAM_SEEK_END, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 8u);
    EXPECT_EQ(s->Seek(Move(-3), STREAM_SEEK_CUR, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 5u);
    EXPECT_EQ(s->Seek(Move(2), STREAM_SEEK_SET, &pos), S_OK);
    EXPECT_EQ(pos.QuadPart, 2u);
    // Before the start, or from no known origin: refused, position kept.
    EXPECT_EQ(s->Seek(Move(-3), STREAM_SEEK_CUR, &pos), STG_E_INVALIDFUNCTION);
    // The named origins are 0, 1 and 2, so 3 is the first unknown one.
    EXPECT_EQ(s->Seek(Move(0), 3, &pos), STG_E_INVALIDFUNCTION);
    EXPECT_EQ(Position(s.get()), 2u);
    char c;
    s->Read(&c, 1, nullptr);
    EXPECT_EQ(c, '2');
}

TEST_F(ComStream, WritingPastTheEndFillsTheGapWithZeros) {
    Write("ab");
    // Offset 5 lies past the 2 bytes written. The seek is accepted, and after the next write bytes
    // 2 to 4 read as zeros, with z at 5.
    ASSERT_EQ(s->Seek(Move(5), STREAM_SEEK_SET, nullptr), S_OK);
    Write("z");
    // The explicit length is needed because the literal has zeros inside, where a plain conversion
    // would stop.
    EXPECT_EQ(Contents(s.get()), std::string("ab\0\0\0z", 6));
    ASSERT_EQ(s->Seek(Move(1), STREAM_SEEK_SET, nullptr), S_OK);
    Write("XY");  // overwrites in the middle
    EXPECT_EQ(Contents(s.get()), std::string("aXY\0\0z", 6));
}

TEST_F(ComStream, SetSizeAndStat) {
    Write("abcdef");
    ASSERT_EQ(s->SetSize(Size(3)), S_OK);
    EXPECT_EQ(Position(s.get()), 6u);  // the position stays where it was
    ASSERT_EQ(s->SetSize(Size(5)), S_OK);
    EXPECT_EQ(Contents(s.get()), std::string("abc\0\0", 5));  // cut bytes do not come back
    STATSTG stat;
    // Filled with a nonzero pattern so that a field Stat leaves untouched, such as the null name,
    // cannot pass by accident.
    std::memset(&stat, 0xCD, sizeof stat);
    ASSERT_EQ(s->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.type, DWORD(STGTY_STREAM));
    EXPECT_EQ(stat.cbSize.QuadPart, 5u);
    EXPECT_EQ(stat.pwcsName, nullptr);
    EXPECT_EQ(s->Stat(nullptr, 0), STG_E_INVALIDPOINTER);
}

TEST_F(ComStream, ClonesShareBytesNotPositions) {
    Write("shared");
    Ref<IStream> clone;
    ASSERT_EQ(s->Clone(&clone), S_OK);
    EXPECT_EQ(Position(clone.get()), 6u);
    clone->Seek(Move(0), STREAM_SEEK_SET, nullptr);
    ULONG put = 0;
    // The clone was rewound, so this replaces byte 0, while s stays at 6.
    ASSERT_EQ(clone->Write("S", 1, &put), S_OK);
    EXPECT_EQ(Position(s.get()), 6u);
    EXPECT_EQ(Contents(s.get()), "Shared");
    s.reset();  // the clone keeps the bytes alive
    EXPECT_EQ(Contents(clone.get()), "Shared");
}

TEST_F(ComStream, CopyToAnotherStreamAndToItself) {
    Write("0123456789");
    // CopyTo starts at the current position: 5 bytes from 2 are "23456", and s ends at 7 with 3
    // bytes left.
    s->Seek(Move(2), STREAM_SEEK_SET, nullptr);
    Ref<IStream> other;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &other), S_OK);
    ULARGE_INTEGER read{}, written{};
    ASSERT_EQ(s->CopyTo(other.get(), Size(5), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 5u);
    EXPECT_EQ(written.QuadPart, 5u);
    EXPECT_EQ(Position(s.get()), 7u);
    EXPECT_EQ(Contents(other.get()), "23456");
    // Asking for more than is left copies what is left.
    ASSERT_EQ(s->CopyTo(other.get(), Size(100), &read, &written), S_OK);
    EXPECT_EQ(read.QuadPart, 3u);
    EXPECT_EQ(Contents(other.get()), "23456789");

    // Into a clone of the same block, at the end.
    Ref<IStream> tail;
    // The clone is taken while s stands at 10, the end. Only s is then rewound, so bytes 0 to 3
    // land at 10 to 13.
    ASSERT_EQ(s->Clone(&tail), S_OK);
    s->Seek(Move(0), STREAM_SEEK_SET, nullptr);
    ASSERT_EQ(s->CopyTo(tail.get(), Size(4), &read, &written), S_OK);
    EXPECT_EQ(Contents(s.get()), "01234567890123");
    EXPECT_EQ(s->CopyTo(nullptr, Size(1), nullptr, nullptr), STG_E_INVALIDPOINTER);
}

TEST_F(ComStream, InterfacesAndUnsupportedCalls) {
    Ref<ISequentialStream> seq;
    EXPECT_EQ(s->QueryInterface(IID_ISequentialStream, seq.out()), S_OK);
    Ref<IPersist> none;
    EXPECT_EQ(s->QueryInterface(IID_IPersist, none.out()), E_NOINTERFACE);
    EXPECT_EQ(s->Commit(STGC_DEFAULT), S_OK);
    EXPECT_EQ(s->LockRegion(Size(0), Size(1), 0), STG_E_INVALIDFUNCTION);

    // Only a new block is supported.
    int block = 0;
    Ref<IStream> onBlock;
    EXPECT_EQ(CreateStreamOnHGlobal(&block, TRUE, &onBlock), E_INVALIDARG);
    EXPECT_EQ(onBlock.get(), nullptr);
    EXPECT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, nullptr), E_INVALIDARG);
}

TEST_F(ComStream, FailedGrowthLeavesTheStreamAsItWas) {
    Write("keep");
    std::string big(100000, 'x');
    // Armed directly before the call under test, so that the failure hits the stream's growth and
    // not the test's own preparation.
    KcomTestFailAllocationAfter(1);
    ULONG put = 7;
    EXPECT_EQ(s->Write(big.data(), ULONG(big.size()), &put), STG_E_MEDIUMFULL);
    EXPECT_EQ(put, 0u);
    EXPECT_EQ(Position(s.get()), 4u);
    EXPECT_EQ(Contents(s.get()), "keep");
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(s->SetSize(Size(1000000)), E_OUTOFMEMORY);
    EXPECT_EQ(KcomTestFailAllocationAfter(0), 0);
    Write(big);
    // The stream now holds 100004 bytes, but Contents stops at its buffer size.
    EXPECT_EQ(Contents(s.get()).size(), 4096u);
}

}  // namespace
