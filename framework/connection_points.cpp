/*
 * Lets clients receive an object's events: a container keeps points for its outgoing interfaces,
 * and a point keeps the advised sinks under their cookies. A client finds or enumerates points,
 * passes a sink to Advise and later gives the cookie to Unadvise. An enumerator over connections
 * raises a count on its point, which turns removals into marks until the last such enumerator is
 * destroyed. New objects go through TryNew and HandOut, so lack of memory comes back as
 * E_OUTOFMEMORY and not as an exception.
 */
#include "framework/connection_points.h"

#include <new>
#include <utility>

namespace grivex {

namespace {

// The enumerators and points made here come back null when memory runs out
// (their arrays throw while they are built).
template <class T, class... Args> T* TryNew(Args&&... args) {
    try {
        return new T(std::forward<Args>(args)...);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

// Hands out obj for I and drops the creation reference, so the caller holds
// the only one.
template <class I, class T> HRESULT HandOut(T* obj, I** out) {
    if (!obj) return E_OUTOFMEMORY;
    IUnknown* unknown = obj->InternalUnknown();
    HRESULT hr = unknown->QueryInterface(KCOM_UUIDOF(I), reinterpret_cast<void**>(out));
    unknown->Release();
    return hr;
}

bool Live(const ConnectionEntry& e) { return !e.removed && e.sink; }

}  // namespace

// ---------------------------------------------------------------- ConnectionPoint

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* container, REFIID iid)
    : ComClass(nullptr), container_(container), iid_(iid) {}

ConnectionPoint::~ConnectionPoint() {
    for (LONG i = 0; i < connections_.count; ++i)
        if (connections_.data[i].sink) connections_.data[i].sink->Release();
}

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (!iid) return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (!container) return E_POINTER;
    *container = nullptr;
    if (!container_) return E_UNEXPECTED;
    return container_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(container));
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    // The query both tests that the sink supports iid_ and yields the reference the entry keeps,
    // so a failed insert must give it back. The cookie counter moves only after a successful
    // insert, so a failure uses up no number.
    IUnknown* queried = nullptr;
    if (FAILED(sink->QueryInterface(iid_, reinterpret_cast<void**>(&queried))) || !queried)
        return CONNECT_E_CANNOTCONNECT;
    if (!connections_.Insert(ConnectionEntry{queried, nextCookie_, 0})) {
        queried->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    if (cookie == 0) return E_INVALIDARG;
    for (LONG i = 0; i < connections_.count; ++i) {
        ConnectionEntry& e = connections_.data[i];
        if (e.cookie != cookie) continue;
        // An enumerator's index_ is a position in this list. With index_ at 2, taking out entry 0
        // would move entry 2 to position 1 and the enumerator would miss it. A marked entry keeps
        // its sink reference until PurgeRemoved, so the sink is released later than this call.
        if (enumeratorCount_ > 0) {
            e.removed = 1;
        } else {
            // Out of the list before the sink hears its last release.
            IUnknown* sink = e.sink;
            connections_.Remove(1, i);
            if (sink) sink->Release();
        }
        return S_OK;
    }
    return CONNECT_E_NOCONNECTION;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (!connections) return E_POINTER;
    *connections = nullptr;
    if (connections_.count == 0) return OLE_E_NOCONNECTION;
    return HandOut(TryNew<CEnumConnections_>(this), connections);
}

void ConnectionPoint::PurgeRemoved() {
    for (LONG i = 0; i < connections_.count;) {
        ConnectionEntry& e = connections_.data[i];
        if (!e.removed) {
            ++i;
            continue;
        }
        // After Remove this slot holds the next entry, so the sink is read first and i stays put.
        // With 100 and 101 marked and 102 live, position 0 is taken out twice before i moves on.
        IUnknown* sink = e.sink;
        connections_.Remove(1, i);
        if (sink) sink->Release();
    }
}

// ---------------------------------------------------------------- CEnumConnections_

CEnumConnections_::CEnumConnections_(ConnectionPoint* point, LONG index)
    : ComClass(nullptr), index_(index), point_(point) {
    ++point_->enumeratorCount_;
    point_->InternalUnknown()->AddRef();
}

CEnumConnections_::~CEnumConnections_() {
    // Purging comes before the release, which may be the last one and destroy the point together
    // with its list.
    if (--point_->enumeratorCount_ == 0) point_->PurgeRemoved();
    point_->InternalUnknown()->Release();
}

HRESULT CEnumConnections_::Next(ULONG celt, CONNECTDATA* items, ULONG* fetched) {
    if (!items || (!fetched && celt > 1)) return E_POINTER;
    if (fetched) *fetched = 0;
    const BaseArray<ConnectionEntry>& list = point_->connections_;
    ULONG got = 0;
    while (got < celt && index_ < list.count) {
        const ConnectionEntry& e = list.data[index_++];
        // Marked entries do not count towards celt. With cookies 100, 101 (marked) and 102,
        // Next(2) from the start gives 100 and 102, leaves index_ at 3 and answers S_OK.
        if (!Live(e)) continue;
        e.sink->AddRef();
        items[got++] = CONNECTDATA{e.sink, e.cookie};
    }
    if (fetched) *fetched = got;
    return got == celt ? S_OK : S_FALSE;
}

HRESULT CEnumConnections_::Skip(ULONG celt) {
    const BaseArray<ConnectionEntry>& list = point_->connections_;
    ULONG skipped = 0;
    while (skipped < celt && index_ < list.count)
        if (Live(list.data[index_++])) ++skipped;
    return skipped == celt ? S_OK : S_FALSE;
}

HRESULT CEnumConnections_::Reset() {
    index_ = 0;
    return S_OK;
}

HRESULT CEnumConnections_::Clone(IEnumConnections** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    return HandOut(TryNew<CEnumConnections_>(point_, index_), clone);
}

// ---------------------------------------------------------------- Enumerator

template <class EnumItf, class Item>
Enumerator<EnumItf, Item>::Enumerator(IUnknown* owner, const BaseArray<Item>& items, bool ownsReferences,
                                      LONG index)
    : Enumerator::ComClass(nullptr), owner_(owner), index_(index), items_(items), ownsReferences_(ownsReferences) {
    // The members are already built here, so a copy of the items that throws leaves no stray
    // reference on the owner.
    if (owner_) owner_->AddRef();
}

template <class EnumItf, class Item> Enumerator<EnumItf, Item>::~Enumerator() {
    if (ownsReferences_)
        for (LONG i = 0; i < items_.count; ++i)
            if (items_.data[i]) items_.data[i]->Release();
    if (owner_) owner_->Release();
}

template <class EnumItf, class Item>
HRESULT Enumerator<EnumItf, Item>::Next(ULONG celt, Item* items, ULONG* fetched) {
    if (!items || !fetched) return E_POINTER;
    for (ULONG i = 0; i < celt; ++i) items[i] = nullptr;
    ULONG got = 0;
    for (; got < celt && index_ < items_.count; ++got, ++index_) {
        items[got] = items_.data[index_];
        if (items[got]) items[got]->AddRef();
    }
    *fetched = got;
    return got == celt ? S_OK : S_FALSE;
}

template <class EnumItf, class Item> HRESULT Enumerator<EnumItf, Item>::Skip(ULONG celt) {
    // Comparing before the cast keeps a huge celt from becoming a negative step. With 5 items and
    // index_ at 3, Skip(2) lands on 5 with S_OK, while Skip(3) lands there with S_FALSE.
    ULONG left = ULONG(items_.count - index_);
    if (celt > left) {
        index_ = items_.count;
        return S_FALSE;
    }
    index_ += LONG(celt);
    return S_OK;
}

template <class EnumItf, class Item> HRESULT Enumerator<EnumItf, Item>::Reset() {
    index_ = 0;
    return S_OK;
}

template <class EnumItf, class Item> HRESULT Enumerator<EnumItf, Item>::Clone(EnumItf** clone) {
    if (!clone) return E_POINTER;
    *clone = nullptr;
    return HandOut(TryNew<Enumerator>(owner_, items_, false, index_), clone);
}

// The member bodies are defined in this source and the header declares this instance extern, so a
// further item type needs its own line here to link.
template class Enumerator<IEnumConnectionPoints, IConnectionPoint*>;

// ---------------------------------------------------------------- ConnectionPointContainer

ConnectionPointContainer::~ConnectionPointContainer() {
    // A client may keep a point beyond its container.
    for (LONG i = 0; i < points.count; ++i)
        if (points.data[i]) static_cast<ConnectionPoint*>(points.data[i])->ForgetContainer();
    // This waits until each point has lost its back pointer, because a release can destroy the
    // point.
    points.ReleaseAll();
}

// The reference HandOut obtains becomes the list's own. A second point for the same iid is
// accepted, but FindConnectionPoint reaches only the one earlier in the list.
HRESULT ConnectionPointContainer::AddConnectionPoint(REFIID iid) {
    ConnectionPoint* point = TryNew<ConnectionPoint>(this, iid);
    IConnectionPoint* itf = nullptr;
    HRESULT hr = HandOut(point, &itf);
    if (SUCCEEDED(hr) && !points.Insert(itf)) {
        itf->Release();
        hr = E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT ConnectionPointContainer::EnumConnectionPoints(IEnumConnectionPoints** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (points.count == 0) return OLE_E_NOCONNECTION;
    using PointEnumerator = Enumerator<IEnumConnectionPoints, IConnectionPoint*>;
    // The enumerator walks its own copy, so points added to the container later do not show up in
    // it.
    return HandOut(TryNew<PointEnumerator>(static_cast<IConnectionPointContainer*>(this), points, false), out);
}

HRESULT ConnectionPointContainer::FindConnectionPoint(REFIID iid, IConnectionPoint** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    for (LONG i = 0; i < points.count; ++i) {
        IID own = IID_NULL;
        if (SUCCEEDED(points.data[i]->GetConnectionInterface(&own)) && own == iid)
            return points.data[i]->QueryInterface(IID_IConnectionPoint, reinterpret_cast<void**>(out));
    }
    return E_NOINTERFACE;
}

}  // namespace grivex
