/*
 * Drives connection points through their COM interfaces: a small event source is given points,
 * stack sinks are advised on them, and cookies, enumerator positions, result codes and reference
 * counts are checked. The fixture's helpers build a source, fetch a point from it, advise a sink
 * and drain an enumerator. Each sink counts its own references, so a test can see when a point
 * takes or drops one. The out-of-memory tests arm a failure in the framework's allocator, which
 * the fixture clears again at teardown.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "framework/connection_points.h"
#include "framework/unknown.h"
#include "module_lock_test.h"

KCOM_INTERFACE_IID(ITestEvents, "{7A1F3C55-2E0B-4D9A-8C61-0F4B5E2D9A01}");
struct ITestEvents : IUnknown {
    // No test fires an event; the method only gives the sinks an outgoing interface to implement.
    STDMETHOD(Fired)(LONG what) = 0;
};
// These two ids have no interface declared, because points are added and looked up by id alone.
// Only a sink that is to be advised needs a real interface.
KCOM_DEFINE_GUID(IID_IOtherEvents, "{7A1F3C55-2E0B-4D9A-8C61-0F4B5E2D9A02}");
KCOM_DEFINE_GUID(IID_IThirdEvents, "{7A1F3C55-2E0B-4D9A-8C61-0F4B5E2D9A03}");

namespace grivex {
namespace {

// A sink on the stack that counts its references; it answers ITestEvents
// unless told not to.
class Sink final : public ITestEvents {
public:
    explicit Sink(bool answers = true) : answers_(answers) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || (answers_ && riid == IID_ITestEvents)) {
            *ppv = static_cast<ITestEvents*>(this);
            // The pointer handed out carries its own reference. This is the one a point keeps
            // after Advise, taking refs from 1 to 2.
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    // Nothing is deleted at zero, since the sink lives on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE Fired(LONG) override { return S_OK; }
    // Starts at 1 for the test itself, so 2 means one connection or caller holds the sink, and 1
    // means everybody has let go.
    ULONG refs = 1;

private:
    bool answers_;
};

// An event source with one point per outgoing interface it is given.
class EventSource final : public ComClass<EventSource, ConnectionPointContainer> {
public:
    static constexpr const WCHAR* kClassName = u"EventSource";
    static constexpr const CLSID& kClsid = CLSID_NULL;
    EventSource() : ComClass(nullptr) {}
    // Reads the container's own list, so a test can tell that a failed add left no entry behind.
    LONG PointCount() const { return points.count; }
};

// The helpers that return values use EXPECT, because a fatal ASSERT is only allowed in a function
// returning void. After a failure they carry on and return whatever they have.
class ConnectionPointTest : public ModuleLockTest {
protected:
    void TearDown() override {
        // A failure still armed when a test ends early would otherwise hit an allocation in a
        // later test.
        KcomTestFailAllocationAfter(0);
        ModuleLockTest::TearDown();
    }

    // A source holding points for iids; the test holds its only reference.
    static EventSource* NewSource(std::initializer_list<const IID*> iids, ComPtr<IConnectionPointContainer>& held) {
        // Attach takes over the reference the new object starts with, without adding one. The raw
        // pointer returned is therefore borrowed and valid only while held, or another reference,
        // keeps the source alive.
        auto* source = new EventSource;
        // The order of iids matters: the points enumerator is expected to hand the points out in
        // the order they were added.
        for (const IID* iid : iids) EXPECT_EQ(source->AddConnectionPoint(*iid), S_OK);
        held.Attach(static_cast<IConnectionPointContainer*>(source));
        return source;
    }
    // A source with the one point for ITestEvents, and that point.
    static ComPtr<IConnectionPoint> NewPoint(ComPtr<IConnectionPointContainer>& held) {
        NewSource({&IID_ITestEvents}, held);
        return Point(held);
    }
    static ComPtr<IConnectionPoint> Point(IConnectionPointContainer* c, REFIID iid = IID_ITestEvents) {
        ComPtr<IConnectionPoint> p;
        EXPECT_EQ(c->FindConnectionPoint(iid, &p), S_OK);
        return p;
    }
    static DWORD Advise(IConnectionPoint* p, Sink& sink) {
        // Stays 0 if Advise fails, and 0 is no usable cookie: Unadvise answers it with
        // E_INVALIDARG.
        DWORD cookie = 0;
        EXPECT_EQ(p->Advise(&sink, &cookie), S_OK);
        return cookie;
    }
    static ComPtr<IEnumConnections> Connections(IConnectionPoint* p) {
        ComPtr<IEnumConnections> e;
        EXPECT_EQ(p->EnumConnections(&e), S_OK);
        return e;
    }
    // The cookies the enumerator hands out from where it stands.
    static std::vector<DWORD> Cookies(IEnumConnections* e) {
        std::vector<DWORD> cookies;
        CONNECTDATA cd[8];
        ULONG fetched = 0;
        HRESULT hr;
        // The batch is read before hr is tested, because the last one may be short and still hold
        // entries. With three connections, a single call answers S_FALSE with fetched at 3. With
        // exactly eight, a second call returns nothing and ends the loop.
        do {
            hr = e->Next(8, cd, &fetched);
            for (ULONG i = 0; i < fetched; ++i) {
                cookies.push_back(cd[i].dwCookie);
                // Each entry comes with a reference for the caller. Keeping it would upset the
                // refs counts the tests compare.
                cd[i].pUnk->Release();
            }
        } while (hr == S_OK);
        return cookies;
    }
};

TEST_F(ConnectionPointTest, CookiesCountFrom100AndAreNeverReused) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink a, b, d, e;
    EXPECT_EQ(Advise(p, a), 100u);
    EXPECT_EQ(Advise(p, b), 101u);
    EXPECT_EQ(Advise(p, d), 102u);
    EXPECT_EQ(b.refs, 2u);
    // No enumerator is open, so the entry goes at once and the sink is released.
    EXPECT_EQ(p->Unadvise(101), S_OK);
    EXPECT_EQ(b.refs, 1u);
    // The freed 101 is not handed out again, so an old cookie can't come to mean a newer
    // connection.
    EXPECT_EQ(Advise(p, e), 103u);
    // The temporary enumerator dies at the end of this statement, so it defers no later removal.
    EXPECT_EQ(Cookies(Connections(p)), (std::vector<DWORD>{100, 102, 103}));
    c.Reset();
    p.Reset();
    // The point released every sink when it went.
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(d.refs, 1u);
    EXPECT_EQ(e.refs, 1u);
}

TEST_F(ConnectionPointTest, UnadviseWhileEnumeratingOnlyMarksTheEntry) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink a, b, d;
    Advise(p, a);
    Advise(p, b);
    Advise(p, d);
    ComPtr<IEnumConnections> first = Connections(p);
    EXPECT_EQ(p->Unadvise(101), S_OK);
    EXPECT_EQ(b.refs, 2u);  // still held until the last enumerator goes
    // The enumerator was opened before the Unadvise, yet it passes over the marked entry.
    EXPECT_EQ(Cookies(first), (std::vector<DWORD>{100, 102}));
    ComPtr<IEnumConnections> second = Connections(p);
    EXPECT_EQ(Cookies(second), (std::vector<DWORD>{100, 102}));
    EXPECT_EQ(p->Unadvise(101), S_OK);  // the marked entry is still found
    // One of two enumerators goes. The other still defers the removal, so b keeps its reference
    // until that one is released too.
    first.Reset();
    EXPECT_EQ(b.refs, 2u);
    second.Reset();
    EXPECT_EQ(b.refs, 1u);
    EXPECT_EQ(p->Unadvise(101), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(Cookies(Connections(p)), (std::vector<DWORD>{100, 102}));
}

TEST_F(ConnectionPointTest, AClonedEnumeratorKeepsRemovalDeferred) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink a, b;
    Advise(p, a);
    Advise(p, b);
    ComPtr<IEnumConnections> e = Connections(p);
    CONNECTDATA cd{};
    // Moves the enumerator past cookie 100, so the clone has a position to copy.
    ASSERT_EQ(e->Next(1, &cd, nullptr), S_OK);
    cd.pUnk->Release();
    ComPtr<IEnumConnections> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    // From here the clone alone must hold back the removal of 100.
    e.Reset();
    EXPECT_EQ(p->Unadvise(100), S_OK);
    EXPECT_EQ(a.refs, 2u);
    EXPECT_EQ(Cookies(clone), (std::vector<DWORD>{101}));  // from where the original stood
    clone.Reset();
    EXPECT_EQ(a.refs, 1u);
}

TEST_F(ConnectionPointTest, ConnectionsNextAnswersSFalseForAShortBatch) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink s[3];
    for (Sink& x : s) Advise(p, x);
    ComPtr<IEnumConnections> e = Connections(p);

    CONNECTDATA cd[5] = {};
    // The fetched count may be null only when one entry is asked for; with more, the caller could
    // not tell how many arrived. The refused call doesn't move the position, as the next read
    // still gives 100.
    EXPECT_EQ(e->Next(2, cd, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(1, cd, nullptr), S_OK);
    EXPECT_EQ(cd[0].dwCookie, 100u);
    EXPECT_EQ(cd[0].pUnk, static_cast<IUnknown*>(&s[0]));
    EXPECT_EQ(s[0].refs, 3u);  // the point's and the caller's
    cd[0].pUnk->Release();

    // Zero asked: nothing written.
    CONNECTDATA untouched{reinterpret_cast<IUnknown*>(1), 7};
    ULONG fetched = 9;
    EXPECT_EQ(e->Next(0, &untouched, &fetched), S_OK);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(untouched.dwCookie, 7u);

    // The arrow calls the enumerator's own Reset, which rewinds it. The dot form, e.Reset(), would
    // release the pointer instead.
    EXPECT_EQ(e->Reset(), S_OK);
    EXPECT_EQ(e->Next(5, cd, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
    EXPECT_EQ(e->Next(1, cd, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    EXPECT_EQ(e->Reset(), S_OK);
    // Asking for exactly the three that are left is a full batch, so the answer is S_OK although
    // the end is reached.
    EXPECT_EQ(e->Next(3, cd, &fetched), S_OK);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < fetched; ++i) cd[i].pUnk->Release();
}

TEST_F(ConnectionPointTest, ConnectionsSkipCountsOnlyLiveEntries) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink s[4];
    for (Sink& x : s) Advise(p, x);
    ComPtr<IEnumConnections> e = Connections(p);
    EXPECT_EQ(p->Unadvise(101), S_OK);  // marked: 100, [101], 102, 103

    EXPECT_EQ(e->Skip(0), S_OK);
    EXPECT_EQ(Cookies(e), (std::vector<DWORD>{100, 102, 103}));
    e->Reset();
    // Passes 100 and 102, stepping over the marked 101 without counting it, which leaves 103.
    EXPECT_EQ(e->Skip(2), S_OK);
    EXPECT_EQ(Cookies(e), (std::vector<DWORD>{103}));
    e->Reset();
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(Cookies(e), (std::vector<DWORD>{}));
    e->Reset();
    // Only three live entries exist, so the fourth step falls short and the position stays at the
    // end.
    EXPECT_EQ(e->Skip(4), S_FALSE);
    EXPECT_EQ(Cookies(e), (std::vector<DWORD>{}));
    e->Reset();
    EXPECT_EQ(e->Skip(0xFFFFFFFFu), S_FALSE);
    e->Reset();
    EXPECT_EQ(e->Skip(1), S_OK);
    EXPECT_EQ(Cookies(e), (std::vector<DWORD>{102, 103}));
}

TEST_F(ConnectionPointTest, PointsEnumeratorAnswersSFalseForAShortBatch) {
    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents, &IID_IOtherEvents, &IID_IThirdEvents}, c);
    ComPtr<IEnumConnectionPoints> e;
    ASSERT_EQ(c->EnumConnectionPoints(&e), S_OK);

    IConnectionPoint* got[5];
    ULONG fetched = 9;
    // Unlike the connections enumerator, this one wants a fetched count even for a single item.
    EXPECT_EQ(e->Next(1, got, nullptr), E_POINTER);
    EXPECT_EQ(e->Next(1, nullptr, &fetched), E_POINTER);
    EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 3u);
    // The array was never initialised, so these nulls show that Next clears the slots it can't
    // fill.
    EXPECT_EQ(got[3], nullptr);
    EXPECT_EQ(got[4], nullptr);
    const IID* expected[] = {&IID_ITestEvents, &IID_IOtherEvents, &IID_IThirdEvents};
    for (ULONG i = 0; i < 3; ++i) {
        IID iid = IID_NULL;
        EXPECT_EQ(got[i]->GetConnectionInterface(&iid), S_OK);
        EXPECT_EQ(iid, *expected[i]);
        // Looking the point up by id must give the very object the enumerator handed out, not a
        // second one for the same interface.
        EXPECT_EQ(got[i], Point(c, iid).get());
        got[i]->Release();
    }
    EXPECT_EQ(e->Next(5, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);
    EXPECT_EQ(e->Next(0, got, &fetched), S_OK);

    e->Reset();
    EXPECT_EQ(e->Next(3, got, &fetched), S_OK);
    EXPECT_EQ(fetched, 3u);
    for (ULONG i = 0; i < 3; ++i) got[i]->Release();
}

TEST_F(ConnectionPointTest, PointsEnumeratorSkipClampsAtTheEnd) {
    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents, &IID_IOtherEvents, &IID_IThirdEvents}, c);
    ComPtr<IEnumConnectionPoints> e;
    ASSERT_EQ(c->EnumConnectionPoints(&e), S_OK);
    IConnectionPoint* got[3];
    ULONG fetched = 0;

    EXPECT_EQ(e->Skip(3), S_OK);  // exactly what was left
    EXPECT_EQ(e->Next(1, got, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 0u);

    // From position 1 of 3, a 32-bit sum with these counts could go wrong: 1 + 0x7FFFFFFF passes
    // the largest signed value, and 1 + 0xFFFFFFFF wraps to 0. Each must stop at the end instead.
    for (ULONG n : {4u, 0x7FFFFFFFu, 0xFFFFFFFFu}) {
        e->Reset();
        EXPECT_EQ(e->Skip(1), S_OK);
        EXPECT_EQ(e->Skip(n), S_FALSE);
        EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
        EXPECT_EQ(fetched, 0u);
        EXPECT_EQ(e->Skip(0), S_OK);
        EXPECT_EQ(e->Skip(1), S_FALSE);
    }

    e->Reset();
    EXPECT_EQ(e->Skip(2), S_OK);
    ComPtr<IEnumConnectionPoints> clone;
    ASSERT_EQ(e->Clone(&clone), S_OK);
    EXPECT_EQ(e->Clone(nullptr), E_POINTER);
    // The clone starts at position 2 of 3, so one point is left and the batch of three is short.
    EXPECT_EQ(clone->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 1u);
    IID iid = IID_NULL;
    got[0]->GetConnectionInterface(&iid);
    EXPECT_EQ(iid, IID_IThirdEvents);
    got[0]->Release();
}

TEST_F(ConnectionPointTest, APointsEnumeratorKeepsItsContainerAlive) {
    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents}, c);
    ComPtr<IEnumConnectionPoints> e;
    ASSERT_EQ(c->EnumConnectionPoints(&e), S_OK);
    // Drops the test's only reference to the source; the enumerator's own must now keep it alive
    // for the calls below.
    c.Reset();
    IConnectionPoint* got = nullptr;
    ULONG fetched = 0;
    ASSERT_EQ(e->Next(1, &got, &fetched), S_OK);
    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(got->GetConnectionPointContainer(&back), S_OK);
    EXPECT_TRUE(back);
    got->Release();
}

TEST_F(ConnectionPointTest, FindConnectionPoint) {
    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents, &IID_IOtherEvents}, c);
    ComPtr<IConnectionPoint> p = Point(c, IID_IOtherEvents);
    IID iid = IID_NULL;
    EXPECT_EQ(p->GetConnectionInterface(&iid), S_OK);
    EXPECT_EQ(iid, IID_IOtherEvents);
    EXPECT_EQ(p->GetConnectionInterface(nullptr), E_POINTER);

    // A non-null marker, so the null check below proves that a failed lookup clears the output.
    IConnectionPoint* none = reinterpret_cast<IConnectionPoint*>(1);
    EXPECT_EQ(c->FindConnectionPoint(IID_IThirdEvents, &none), E_NOINTERFACE);
    EXPECT_EQ(none, nullptr);
    EXPECT_EQ(c->FindConnectionPoint(IID_ITestEvents, nullptr), E_POINTER);

    ComPtr<IConnectionPointContainer> back;
    EXPECT_EQ(p->GetConnectionPointContainer(&back), S_OK);
    // COM promises a stable pointer only for IUnknown, so identity is compared through it and not
    // through the container interface.
    EXPECT_EQ(QueryAs<IUnknown>(back.get()).get(), QueryAs<IUnknown>(c.get()).get());
    EXPECT_EQ(p->GetConnectionPointContainer(nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, NothingToEnumerate) {
    ComPtr<IConnectionPointContainer> empty;
    NewSource({}, empty);
    IEnumConnectionPoints* points = reinterpret_cast<IEnumConnectionPoints*>(1);
    // An empty list is reported as an error with a null output, not as an enumerator with no
    // items. A point without connections does the same below.
    EXPECT_EQ(empty->EnumConnectionPoints(&points), OLE_E_NOCONNECTION);
    EXPECT_EQ(points, nullptr);
    EXPECT_EQ(empty->EnumConnectionPoints(nullptr), E_POINTER);

    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents}, c);
    IEnumConnections* connections = reinterpret_cast<IEnumConnections*>(1);
    ComPtr<IConnectionPoint> p = Point(c);
    EXPECT_EQ(p->EnumConnections(&connections), OLE_E_NOCONNECTION);
    EXPECT_EQ(connections, nullptr);
    EXPECT_EQ(p->EnumConnections(nullptr), E_POINTER);
}

TEST_F(ConnectionPointTest, BadAdviseAndUnadvise) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink deaf(false);
    DWORD cookie = 55;
    // The sink refuses ITestEvents, so the point can't connect; the cookie is cleared and no
    // reference is kept.
    EXPECT_EQ(p->Advise(&deaf, &cookie), CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(deaf.refs, 1u);
    cookie = 55;
    EXPECT_EQ(p->Advise(nullptr, &cookie), E_POINTER);
    EXPECT_EQ(cookie, 0u);
    Sink s;
    EXPECT_EQ(p->Advise(&s, nullptr), E_POINTER);
    EXPECT_EQ(s.refs, 1u);

    EXPECT_EQ(p->Unadvise(100), CONNECT_E_NOCONNECTION);  // no connections
    // The refused calls above used up no cookie, so the first real connection still gets 100.
    EXPECT_EQ(Advise(p, s), 100u);
    EXPECT_EQ(p->Unadvise(0), E_INVALIDARG);
    EXPECT_EQ(p->Unadvise(999), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(p->Unadvise(100), S_OK);
}

TEST_F(ConnectionPointTest, APointKeptBeyondItsContainerAnswersUnexpected) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink s;
    Advise(p, s);
    c.Reset();  // the source goes; the client still holds the point
    IConnectionPointContainer* back = reinterpret_cast<IConnectionPointContainer*>(1);
    // A point doesn't keep its container alive. Once the source is gone it has none to hand out,
    // and it clears the output.
    EXPECT_EQ(p->GetConnectionPointContainer(&back), E_UNEXPECTED);
    EXPECT_EQ(back, nullptr);
    // The rest of the point still works.
    EXPECT_EQ(Advise(p, s), 101u);
    EXPECT_EQ(Cookies(Connections(p)), (std::vector<DWORD>{100, 101}));
    p.Reset();
    EXPECT_EQ(s.refs, 1u);
}

TEST_F(ConnectionPointTest, AFailedAppendInAdviseTakesNothing) {
    ComPtr<IConnectionPointContainer> c;
    ComPtr<IConnectionPoint> p = NewPoint(c);
    Sink s[4], late;
    for (Sink& x : s) Advise(p, x);  // the first block holds 4 entries
    // The fifth entry needs a bigger block, so the next allocation is the one that fails.
    KcomTestFailAllocationAfter(1);
    DWORD cookie = 55;
    EXPECT_EQ(p->Advise(&late, &cookie), E_OUTOFMEMORY);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(late.refs, 1u);
    // The failed call used up no cookie, so 104 follows 103. The armed failure strikes once, so
    // this append gets its memory without disarming.
    EXPECT_EQ(Advise(p, late), 104u);
    EXPECT_EQ(Cookies(Connections(p)), (std::vector<DWORD>{100, 101, 102, 103, 104}));
}

TEST_F(ConnectionPointTest, AddConnectionPointWithoutMemoryAddsNothing) {
    ComPtr<IConnectionPointContainer> c;
    EventSource* source = NewSource({}, c);
    // The point's own list cannot be had.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(source->AddConnectionPoint(IID_ITestEvents), E_OUTOFMEMORY);
    EXPECT_EQ(source->PointCount(), 0);
    // The point is made but the full list of 8 cannot grow.
    for (int i = 0; i < 8; ++i) ASSERT_EQ(source->AddConnectionPoint(IID_IOtherEvents), S_OK);
    // Taken after the eight adds, so an equal count later shows that the point made for the failed
    // add was destroyed again.
    LONG alive = ModuleLockCount.load();
    // The first allocation, the new point's own list, succeeds; the second, growing the
    // container's list, fails. The eight points share one id, which the container accepts.
    KcomTestFailAllocationAfter(2);
    EXPECT_EQ(source->AddConnectionPoint(IID_ITestEvents), E_OUTOFMEMORY);
    EXPECT_EQ(source->PointCount(), 8);
    EXPECT_EQ(ModuleLockCount.load(), alive);
    IConnectionPoint* none = nullptr;
    EXPECT_EQ(c->FindConnectionPoint(IID_ITestEvents, &none), E_NOINTERFACE);
}

TEST_F(ConnectionPointTest, EnumeratorsWithoutMemoryAnswerOutOfMemory) {
    ComPtr<IConnectionPointContainer> c;
    NewSource({&IID_ITestEvents}, c);
    IEnumConnectionPoints* e = reinterpret_cast<IEnumConnectionPoints*>(1);
    KcomTestFailAllocationAfter(1);  // the copy of the point list
    EXPECT_EQ(c->EnumConnectionPoints(&e), E_OUTOFMEMORY);
    EXPECT_EQ(e, nullptr);

    ComPtr<IEnumConnectionPoints> ok;
    ASSERT_EQ(c->EnumConnectionPoints(&ok), S_OK);
    // Clone needs an allocation of its own. When that fails it must clear its output, just as
    // EnumConnectionPoints does.
    KcomTestFailAllocationAfter(1);
    e = reinterpret_cast<IEnumConnectionPoints*>(1);
    EXPECT_EQ(ok->Clone(&e), E_OUTOFMEMORY);
    EXPECT_EQ(e, nullptr);
}

}  // namespace
}  // namespace grivex
