// Connection points for objects that fire events. An event source lists
// ConnectionPointContainer among its interfaces and adds one point per
// outgoing interface in its constructor; clients advise their sinks on a
// point and get cookies 100, 101, ... (never reused). A sink unadvised while
// an enumerator of the point's connections lives is only marked, and the
// last such enumerator takes it out, so enumerations never see the list
// move under them.
#pragma once

#include <cstddef>

#include "framework/base_array.h"
#include "framework/unknown.h"
#include "platform/ocidl.h"

namespace grivex {

// One connection; its first two fields are laid out as CONNECTDATA.
struct ConnectionEntry {
    IUnknown* sink;  // the sink as queried for the point's interface; one reference
    DWORD cookie;
    LONG removed;  // 1 once unadvised while an enumerator lived
};
static_assert(sizeof(ConnectionEntry) == 16);
static_assert(offsetof(ConnectionEntry, cookie) == offsetof(CONNECTDATA, dwCookie));

class ConnectionPoint final : public ComClass<ConnectionPoint, IConnectionPoint> {
public:
    static constexpr const WCHAR* kClassName = u"ConnectionPoint";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    // container: the owner, which holds the point; no reference is taken.
    ConnectionPoint(IConnectionPointContainer* container, REFIID iid);
    ~ConnectionPoint() override;

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* iid) override;
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** container) override;
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD cookie) override;
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** connections) override;

    // The owner is going: from now on the point answers E_UNEXPECTED for its
    // container.
    void ForgetContainer() { container_ = nullptr; }

private:
    friend class CEnumConnections_;
    // Takes out the entries marked while enumerators lived.
    void PurgeRemoved();

    IConnectionPointContainer* container_;
    IID iid_;
    DWORD nextCookie_ = 100;
    BaseArray<ConnectionEntry> connections_;
    LONG enumeratorCount_ = 0;
};

// The enumerator of one point's live connections; it keeps the point alive.
class CEnumConnections_ final : public ComClass<CEnumConnections_, IEnumConnections> {
public:
    static constexpr const WCHAR* kClassName = u"EnumConnections";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    explicit CEnumConnections_(ConnectionPoint* point, LONG index = 0);
    ~CEnumConnections_() override;

    // S_OK when celt connections were handed out, S_FALSE when the list
    // ended first; each sink comes with a reference for the caller.
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, CONNECTDATA* items, ULONG* fetched) override;
    // Skips celt live connections: S_OK, or S_FALSE at the end of the list.
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(IEnumConnections** clone) override;

private:
    LONG index_;
    ConnectionPoint* point_;
};

// An enumerator over a copy of a list of interface pointers; the owner's
// reference keeps the items alive, so the items get none of their own
// unless ownsReferences is given.
template <class EnumItf, class Item>
class Enumerator final : public ComClass<Enumerator<EnumItf, Item>, EnumItf> {
public:
    static constexpr const WCHAR* kClassName = u"ENUM_TYPE";
    static constexpr const CLSID& kClsid = CLSID_NULL;

    // Throws std::bad_alloc when the copy cannot be had.
    Enumerator(IUnknown* owner, const BaseArray<Item>& items, bool ownsReferences, LONG index = 0);
    ~Enumerator() override;

    // S_OK for a full batch of celt items, S_FALSE when fewer were left.
    HRESULT STDMETHODCALLTYPE Next(ULONG celt, Item* items, ULONG* fetched) override;
    // S_OK when celt items were skipped, else S_FALSE at the end.
    HRESULT STDMETHODCALLTYPE Skip(ULONG celt) override;
    HRESULT STDMETHODCALLTYPE Reset() override;
    HRESULT STDMETHODCALLTYPE Clone(EnumItf** clone) override;

private:
    IUnknown* owner_;
    LONG index_;
    BaseArray<Item> items_;
    bool ownsReferences_;
};
extern template class Enumerator<IEnumConnectionPoints, IConnectionPoint*>;

// The connection-point half of an event source: list it after the class's
// own interfaces, so they are asked first, and call AddConnectionPoint from
// the constructor.
class ConnectionPointContainer : public IConnectionPointContainer {
public:
    using KcomInterface = IConnectionPointContainer;

    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** points) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID iid, IConnectionPoint** point) override;

    // A new point for the outgoing interface iid; E_OUTOFMEMORY, adding
    // nothing, when it cannot be made or kept.
    HRESULT AddConnectionPoint(REFIID iid);

protected:
    ConnectionPointContainer() = default;
    ~ConnectionPointContainer();

    // One reference per point; every point is one AddConnectionPoint made.
    BaseArray<IConnectionPoint*> points;
};

}  // namespace grivex
