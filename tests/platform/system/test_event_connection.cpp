// The event connection helper: one sink advised on the point a source
// offers for an interface, unadvised on disconnect and when the helper
// goes, and the source's or the point's refusal answered.
#include <gtest/gtest.h>

#include <vector>

#include "com_ref.h"
#include "fake_object.h"
#include "platform/event_connection.h"

// Runs the helper made from CLSID_EventConnectionHelper against fakes that play both ends of a COM
// connection. Connect asks Source for a point, Point::Advise asks the sink for ITestEvents and
// holds the reference it gets, and Unadvise hands that reference back. Point logs each cookie it
// gives out and each one it is asked to end, so the tests read the order of calls from the log and
// ownership from the reference counts. Both tests count live fakes before and after an inner
// block, so a reference left over shows as a difference.
KCOM_INTERFACE_IID(ITestEvents, "{5D0C2B8E-7A51-4E37-9B0E-2F4C61A8D903}");
struct ITestEvents : IUnknown {};
KCOM_INTERFACE_IID(IOtherEvents, "{5D0C2B8E-7A51-4E37-9B0E-2F4C61A8D904}");
struct IOtherEvents : IUnknown {};

namespace {

class Sink final : public FakeObject<ITestEvents> {};
class NoSink final : public FakeObject<IOtherEvents> {};

// One point for ITestEvents; it logs what it is asked and keeps the sinks.
class Point final : public FakeObject<IConnectionPoint> {
public:
    STDMETHOD(GetConnectionInterface)(IID* iid) override {
        *iid = IID_ITestEvents;
        return S_OK;
    }
    STDMETHOD(GetConnectionPointContainer)(IConnectionPointContainer**) override { return E_NOTIMPL; }
    STDMETHOD(Advise)(IUnknown* sink, DWORD* cookie) override {
        IUnknown* events = nullptr;
        // The query both checks the sink and takes the reference kept in sinks, so no AddRef
        // follows. A sink that refuses leaves no entry and no cookie in the log.
        if (FAILED(sink->QueryInterface(IID_ITestEvents, reinterpret_cast<void**>(&events))))
            return CONNECT_E_CANNOTCONNECT;
        // The push comes before the cookie is worked out: the first sink makes the size 1 and the
        // cookie 99 + 1 = 100, at index 0.
        sinks.push_back(events);
        *cookie = DWORD(99 + sinks.size());
        log.push_back(int(*cookie));
        return S_OK;
    }
    STDMETHOD(Unadvise)(DWORD cookie) override {
        log.push_back(-int(cookie));
        size_t at = cookie - 100;
        // A cookie under 100 makes the unsigned subtraction wrap, so it is tested before at is
        // used as an index. A null slot is a cookie already ended.
        if (cookie < 100 || at >= sinks.size() || !sinks[at]) return CONNECT_E_NOCONNECTION;
        sinks[at]->Release();
        // The slot is emptied, not erased: erasing would shift later sinks away from their cookies
        // and let a cookie be given out twice.
        sinks[at] = nullptr;
        return S_OK;
    }
    STDMETHOD(EnumConnections)(IEnumConnections**) override { return E_NOTIMPL; }
    ~Point() override {
        for (IUnknown* s : sinks)
            if (s) s->Release();
    }

    std::vector<IUnknown*> sinks;
    std::vector<int> log;  // cookies advised, and unadvised (negative)
};

class Source final : public FakeObject<IConnectionPointContainer> {
public:
    Source() : point(new Point) {}
    ~Source() override { point->Release(); }
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints**) override { return E_NOTIMPL; }
    STDMETHOD(FindConnectionPoint)(REFIID iid, IConnectionPoint** out) override {
        *out = nullptr;
        if (iid != IID_ITestEvents) return CONNECT_E_NOCONNECTION;
        point->AddRef();
        *out = point;
        return S_OK;
    }
    Point* point;
};

Ref<IEventConnectionHelper> NewHelper() {
    Ref<IEventConnectionHelper> helper;
    // ASSERT macros need a function returning void, so a failure is only recorded here and callers
    // assert the helper themselves.
    EXPECT_EQ(S_OK, CoCreateInstance(CLSID_EventConnectionHelper, nullptr, CLSCTX_INPROC_SERVER,
                                     IID_IEventConnectionHelper, helper.out()));
    return helper;
}

TEST(EventConnectionHelper, ConnectsOneSinkAndLetsItGo) {
    const LONG alive = FakeObjectsAlive();
    {
        Ref<Source> source(new Source);
        Ref<Sink> sink(new Sink);
        Ref<IEventConnectionHelper> helper = NewHelper();
        ASSERT_TRUE(helper);
        EXPECT_EQ(S_FALSE, helper->Disconnect());
        EXPECT_EQ(S_OK, helper->Connect(source.get(), IID_ITestEvents, sink.get()));
        EXPECT_EQ(2u, sink->Refs());  // the point's
        EXPECT_EQ(1u, source->Refs());  // the helper keeps no source
        EXPECT_EQ(S_OK, helper->Disconnect());
        EXPECT_EQ(1u, sink->Refs());
        EXPECT_EQ(S_FALSE, helper->Disconnect());

        // Connecting again ends the connection held first; releasing the
        // helper ends the last.
        EXPECT_EQ(S_OK, helper->Connect(source.get(), IID_ITestEvents, sink.get()));
        EXPECT_EQ(S_OK, helper->Connect(source.get(), IID_ITestEvents, sink.get()));
        // The second Connect ends cookie 101 before it asks for 102; had it advised first, 102
        // would stand before -101.
        EXPECT_EQ((std::vector<int>{100, -100, 101, -101, 102}), source->point->log);
        helper.reset();
        EXPECT_EQ((std::vector<int>{100, -100, 101, -101, 102, -102}), source->point->log);
        EXPECT_EQ(1u, sink->Refs());
    }
    EXPECT_EQ(alive, FakeObjectsAlive());
}

TEST(EventConnectionHelper, RefusalsAreAnswered) {
    const LONG alive = FakeObjectsAlive();
    {
        Ref<Source> source(new Source);
        Ref<Sink> sink(new Sink);
        Ref<NoSink> wrong(new NoSink);
        Ref<IEventConnectionHelper> helper = NewHelper();
        ASSERT_TRUE(helper);
        EXPECT_EQ(E_POINTER, helper->Connect(nullptr, IID_ITestEvents, sink.get()));
        EXPECT_EQ(E_POINTER, helper->Connect(source.get(), IID_ITestEvents, nullptr));
        EXPECT_EQ(E_NOINTERFACE, helper->Connect(sink.get(), IID_ITestEvents, sink.get()));
        EXPECT_EQ(CONNECT_E_NOCONNECTION, helper->Connect(source.get(), IID_IOtherEvents, sink.get()));
        // Source hands out its point here; the refusal comes from Advise, where a NoSink has no
        // ITestEvents to give.
        EXPECT_EQ(CONNECT_E_CANNOTCONNECT, helper->Connect(source.get(), IID_ITestEvents, wrong.get()));
        EXPECT_EQ(S_FALSE, helper->Disconnect());
        // A failed connect leaves none held, the one before it ended.
        EXPECT_EQ(S_OK, helper->Connect(source.get(), IID_ITestEvents, sink.get()));
        EXPECT_EQ(CONNECT_E_NOCONNECTION, helper->Connect(source.get(), IID_IOtherEvents, sink.get()));
        EXPECT_EQ(S_FALSE, helper->Disconnect());
        EXPECT_EQ(1u, sink->Refs());
        EXPECT_EQ(1u, source->Refs());
    }
    EXPECT_EQ(alive, FakeObjectsAlive());
}

}  // namespace
