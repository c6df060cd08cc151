// Straight access to an object record's bytes (TsRecordAccess): the inline
// writes and reads, the calls they fall back to where the bytes run out,
// and the record stream seeing every change whichever way it was made.
#include <functional>

#include "fake_object.h"
#include "tessum_test_util.h"
#include "test_class.h"

namespace {

KCOM_DEFINE_GUID(CLSID_ScriptedRecord, "{2E7C0B52-5D0E-4C7B-9A11-6F3C0D9E8B41}");

// An object whose Save and Load do what the running test says, so that the
// test works inside a record stream as an object does.
std::function<HRESULT(IStream*)> g_save;
std::function<HRESULT(IStream*)> g_load;

class ScriptedRecord final : public FakeObject<IPersistStream> {
public:
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override {
        *clsid = CLSID_ScriptedRecord;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Load(IStream* stream) override { return g_load ? g_load(stream) : S_OK; }
    HRESULT STDMETHODCALLTYPE Save(IStream* stream, BOOL) override { return g_save ? g_save(stream) : S_OK; }
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};
struct MakeScriptedRecord {
    ScriptedRecord* operator()() const { return new (std::nothrow) ScriptedRecord(); }
};
StaticTestFactory<MakeScriptedRecord> g_scriptedFactory;

const BYTE* ClsidBytes() { return reinterpret_cast<const BYTE*>(&CLSID_ScriptedRecord); }
Bytes Header(ULONG count) {
    Bytes head(ClsidBytes(), ClsidBytes() + 16);
    for (int i = 0; i < 4; ++i) head.push_back(BYTE(count >> (8 * i)));
    return head;
}
// The record of a scripted object whose data is data.
Bytes RecordOf(const Bytes& data) { return Concat({Header(ULONG(data.size())), data}); }

// What the stream itself says of its position and size.
uint64_t StreamSize(IStream* s) {
    STATSTG st{};
    EXPECT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
    return st.cbSize.QuadPart;
}

class RecordAccess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(registration_.result(), S_OK);
        alive_ = FakeObjectsAlive();
    }
    void TearDown() override {
        g_save = nullptr;
        g_load = nullptr;
        EXPECT_EQ(FakeObjectsAlive(), alive_);
    }

    // Saves a scripted object whose Save is save into a new stream.
    static Bytes Saved(std::function<HRESULT(IStream*)> save, HRESULT expected = S_OK) {
        g_save = std::move(save);
        Ref<IObjectStream> s = NewStream();
        Ref<IPersistStream> object(new ScriptedRecord());
        EXPECT_EQ(SaveObject(object.get(), s.get(), FALSE), expected);
        g_save = nullptr;
        return Contents(s.get());
    }
    // Loads stored with load as the object's Load; the stream's position
    // after it goes to *end.
    static HRESULT Loaded(const Bytes& stored, std::function<HRESULT(IStream*)> load, uint64_t* end = nullptr) {
        g_load = std::move(load);
        Ref<IObjectStream> s = StreamOf(stored);
        Ref<IUnknown> back;
        HRESULT hr = LoadObject(&back, IID_IUnknown, s.get(), nullptr);
        if (end) *end = Position(s.get());
        g_load = nullptr;
        return hr;
    }

    TestClassRegistration registration_{CLSID_ScriptedRecord, u"ScriptedRecord", &g_scriptedFactory};
    LONG alive_ = 0;
};

// Values written past the record's room grow it, across several doublings,
// with every byte in its place; the stream, the access and the record's
// count agree on position and size after each write, whichever way it went.
TEST_F(RecordAccess, WritesGrowTheRecordAtTheEndOfItsRoom) {
    constexpr ULONG kValues = 5000;
    Bytes expected;
    const Bytes saved = Saved([&](IStream* s) {
        TsRecordAccess* access = TsStreamRecordAccess(s);
        if (!access) return E_FAIL;
        for (ULONG i = 0; i < kValues; ++i) {
            const size_t room = access->room;
            HRESULT hr = S_OK;
            if (i % 3 == 2) {
                ULONG v = i;
                hr = s->Write(&v, sizeof v, nullptr);  // through the stream now and then
            } else {
                const ULONG v = i;
                hr = TsRecordPut(access, &v, sizeof v);
            }
            if (FAILED(hr)) return hr;
            for (int b = 0; b < 4; ++b) expected.push_back(BYTE(i >> (8 * b)));
            EXPECT_EQ(access->position, Position(s));
            EXPECT_EQ(access->size, StreamSize(s));
            EXPECT_GE(access->room, access->size);
            if (access->room != room) {
                EXPECT_NE(room, 0u);  // grown only when it ran out
            }
        }
        return S_OK;
    });
    EXPECT_EQ(saved, RecordOf(expected));
}

// A write that starts past the record's end (after a seek) leaves zeros in
// the gap, and later inline writes append after it. (An object's stream
// shows the record's header before its data.)
TEST_F(RecordAccess, WritePastTheEndFillsTheGap) {
    const Bytes saved = Saved([](IStream* s) {
        TsRecordAccess* access = TsStreamRecordAccess(s);
        const SHORT a = 0x0102, b = 0x0304;
        HRESULT hr = TsRecordPut(access, &a, sizeof a);
        SeekTo(s, int64_t(Position(s)) + 3);
        if (SUCCEEDED(hr)) hr = TsRecordPut(access, &b, sizeof b);
        if (SUCCEEDED(hr)) hr = TsRecordPut(access, &a, sizeof a);
        return hr;
    });
    EXPECT_EQ(saved, RecordOf({0x02, 0x01, 0, 0, 0, 0x04, 0x03, 0x02, 0x01}));
}

// Records nested among inline values: each inner record goes where the
// values before it ended, and the values after it follow it; loading reads
// them back in the same order from the record's bytes.
TEST_F(RecordAccess, NestedRecordsFollowInlineValues) {
    int level = 0;
    const Bytes saved = Saved([&](IStream* s) {
        TsRecordAccess* access = TsStreamRecordAccess(s);
        const LONG before = 0x11223344 + level, after = 0x55667788 + level;
        HRESULT hr = TsRecordPut(access, &before, sizeof before);
        if (SUCCEEDED(hr) && level < 2) {
            ++level;
            Ref<IPersistStream> inner(new ScriptedRecord());
            hr = SaveObject(inner.get(), s, FALSE);
        }
        if (SUCCEEDED(hr)) hr = TsRecordPut(access, &after, sizeof after);
        return hr;
    });
    const Bytes innermost = RecordOf({0x46, 0x33, 0x22, 0x11, 0x8A, 0x77, 0x66, 0x55});
    const Bytes middle = RecordOf(Concat({{0x45, 0x33, 0x22, 0x11}, innermost, {0x89, 0x77, 0x66, 0x55}}));
    EXPECT_EQ(saved, RecordOf(Concat({{0x44, 0x33, 0x22, 0x11}, middle, {0x88, 0x77, 0x66, 0x55}})));

    std::vector<LONG> read;
    uint64_t end = 0;
    EXPECT_EQ(Loaded(
                  saved,
                  [&](IStream* s) {
                      TsRecordAccess* access = TsStreamRecordAccess(s);
                      LONG v = 0;
                      HRESULT hr = TsRecordGet(access, &v, sizeof v);
                      read.push_back(v);
                      if (SUCCEEDED(hr) && access->size > 8) {
                          Ref<IUnknown> inner;
                          hr = LoadObject(&inner, IID_IUnknown, s, nullptr);
                          EXPECT_EQ(access->position, Position(s));
                      }
                      if (SUCCEEDED(hr)) hr = TsRecordGet(access, &v, sizeof v);
                      read.push_back(v);
                      return hr;
                  },
                  &end),
              S_OK);
    EXPECT_EQ(read, (std::vector<LONG>{0x11223344, 0x11223345, 0x11223346, 0x55667788 + 2, 0x55667788 + 1,
                                       0x55667788}));
    EXPECT_EQ(end, saved.size());
}

// A read at the record's end: one that fits takes the last bytes, one that
// wants more reads nothing, moves nothing and fails, and the load then
// counts the record as corrupt (the object wanted more than it holds).
TEST_F(RecordAccess, ShortReadAtTheEndReadsNothing) {
    const Bytes stored = Concat({RecordOf({1, 2, 3, 4, 5, 6}), {0xEE, 0xEE}});
    struct Case {
        ULONG first, second;
        HRESULT read, load;
    };
    for (const Case& c : {Case{4, 2, S_OK, S_OK}, Case{4, 4, STG_E_READFAULT, TS_E_STREAMCORRUPT},
                          Case{6, 1, STG_E_READFAULT, TS_E_STREAMCORRUPT}, Case{0, 7, STG_E_READFAULT,
                                                                                 TS_E_STREAMCORRUPT}}) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.second);
        uint64_t end = 0;
        EXPECT_EQ(Loaded(
                      stored,
                      [&](IStream* s) {
                          TsRecordAccess* access = TsStreamRecordAccess(s);
                          BYTE got[8] = {};
                          EXPECT_EQ(TsRecordGet(access, got, c.first), S_OK);
                          BYTE rest[8];
                          std::memset(rest, 0xCD, sizeof rest);
                          HRESULT hr = TsRecordGet(access, rest, c.second);
                          EXPECT_EQ(hr, c.read);
                          if (FAILED(hr)) {
                              EXPECT_EQ(rest[0], 0xCD);  // nothing read
                              EXPECT_EQ(access->position, c.first);
                              EXPECT_EQ(Position(s), c.first);
                          } else {
                              EXPECT_EQ(Bytes(rest, rest + c.second), (Bytes{5, 6}));
                          }
                          return S_OK;  // the object goes on as if nothing had happened
                      },
                      &end),
                  c.load);
        EXPECT_EQ(end, 20u + 6u);  // the holder is at the record's end either way
    }
}

// A record being read refuses writes through its access, even of nothing,
// and keeps its bytes, size and position.
TEST_F(RecordAccess, RecordBeingReadRefusesWrites) {
    const Bytes stored = RecordOf({1, 2, 3, 4});
    EXPECT_EQ(Loaded(stored,
                     [](IStream* s) {
                         TsRecordAccess* access = TsStreamRecordAccess(s);
                         BYTE first = 0;
                         EXPECT_EQ(TsRecordGet(access, &first, 1), S_OK);
                         const ULONG v = 0xFFFFFFFF;
                         for (ULONG bytes : {0u, 1u, 3u, 4u}) EXPECT_EQ(TsRecordPut(access, &v, bytes), STG_E_ACCESSDENIED);
                         EXPECT_EQ(s->Write(&v, 1, nullptr), STG_E_ACCESSDENIED);
                         EXPECT_EQ(access->position, 1u);
                         EXPECT_EQ(access->size, 4u);
                         BYTE rest[3] = {};
                         EXPECT_EQ(TsRecordGet(access, rest, 3), S_OK);
                         EXPECT_EQ(Bytes(rest, rest + 3), (Bytes{2, 3, 4}));
                         return S_OK;
                     }),
              S_OK);
}

// An object that keeps the stream it loaded from can still read its record
// after the load, when nothing else holds the bytes any more: the kept
// stream holds what it reads from (a nested record's holder too).
TEST_F(RecordAccess, StreamKeptPastItsLoadStillReads) {
    const Bytes inner = RecordOf({9, 8, 7});
    const Bytes stored = RecordOf(Concat({{1, 2}, inner, {3}}));
    std::vector<Ref<IStream>> kept;
    g_load = [&](IStream* s) {
        s->AddRef();
        kept.emplace_back(s);
        TsRecordAccess* access = TsStreamRecordAccess(s);
        BYTE first = 0;
        HRESULT hr = TsRecordGet(access, &first, 1);
        if (SUCCEEDED(hr) && first == 1) {
            SeekTo(s, 2);
            Ref<IUnknown> object;
            hr = LoadObject(&object, IID_IUnknown, s, nullptr);
        }
        return hr;
    };
    {
        Ref<IObjectStream> s = StreamOf(stored);
        Ref<IUnknown> back;
        ASSERT_EQ(LoadObject(&back, IID_IUnknown, s.get(), nullptr), S_OK);
    }
    g_load = nullptr;
    ASSERT_EQ(kept.size(), 2u);
    const Bytes expected[] = {Concat({{1, 2}, inner, {3}}), {9, 8, 7}};
    for (size_t i = 0; i < 2; ++i) {
        SeekTo(kept[i].get(), 0);
        Bytes read(expected[i].size() + 1, 0xCD);
        ULONG got = 0;
        EXPECT_EQ(kept[i]->Read(read.data(), ULONG(read.size()), &got), S_OK);
        EXPECT_EQ(got, expected[i].size());
        read.resize(got);
        EXPECT_EQ(read, expected[i]);
    }
}

// Texts through the access store what String::Write stores and read back
// what String::Read reads, growing the record as values do; a text whose
// count says more than the record holds fails as String::Read fails, and
// a stream that is no record's goes to the stream.
TEST_F(RecordAccess, TextsThroughTheAccess) {
    const String texts[] = {String(u""), String(u"ab"), String(std::u16string(300, u'x'))};
    Bytes expected;
    for (const String& t : texts) {
        Ref<IObjectStream> plain = NewStream();
        ASSERT_EQ(t.Write(plain.get()), S_OK);
        expected = Concat({expected, Contents(plain.get())});
    }
    const Bytes saved = Saved([&](IStream* s) {
        TsRecordAccess* access = TsStreamRecordAccess(s);
        for (const String& t : texts) {
            HRESULT hr = TsRecordPutText(access, s, t);
            if (FAILED(hr)) return hr;
            EXPECT_EQ(access->position, Position(s));
        }
        return S_OK;
    });
    EXPECT_EQ(saved, RecordOf(expected));
    EXPECT_EQ(Loaded(saved,
                     [&](IStream* s) {
                         TsRecordAccess* access = TsStreamRecordAccess(s);
                         for (const String& t : texts) {
                             String read(u"old text that is longer");
                             HRESULT hr = TsRecordGetText(access, s, read);
                             if (FAILED(hr)) return hr;
                             EXPECT_EQ(read, t);
                         }
                         return S_OK;
                     }),
              S_OK);

    // Count 3 with two units: nothing of the units is read, the text keeps
    // what it held, the record is corrupt.
    const Bytes cut = RecordOf({3, 0, 0, 0, 'a', 0, 'b', 0});
    EXPECT_EQ(Loaded(cut,
                     [](IStream* s) {
                         String read(u"kept");
                         EXPECT_EQ(TsRecordGetText(TsStreamRecordAccess(s), s, read), STG_E_READFAULT);
                         EXPECT_EQ(read, String(u"kept"));
                         return S_OK;
                     }),
              TS_E_STREAMCORRUPT);

    Ref<IObjectStream> plain = NewStream();
    ASSERT_EQ(TsRecordPutText(nullptr, plain.get(), texts[1]), S_OK);
    EXPECT_EQ(Contents(plain.get()), (Bytes{2, 0, 0, 0, 'a', 0, 'b', 0}));
    SeekTo(plain.get(), 0);
    String read;
    EXPECT_EQ(TsRecordGetText(nullptr, plain.get(), read), S_OK);
    EXPECT_EQ(read, texts[1]);
}

}  // namespace
