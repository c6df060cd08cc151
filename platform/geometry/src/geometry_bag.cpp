// The geometry bag: geometries of any kind in order, held by reference, and
// the multi-part text geometry, a bag of the word paths of a text (see
// platform/geometry_relations.h).
#include <vector>

#include "geometry_object.h"

namespace ksys {
namespace {

// Keeps an ordered list of geometry references beside one spatial reference, and answers list,
// envelope, projection and persistence calls over them. BagObject holds this logic over BagState
// for both classes; GeometryBag adds an enumeration cursor and transforms passed to the parts in
// turn. The parts are shared with the caller, not copied, so projecting or moving the bag changes
// the very geometries that others may hold. The bag's spatial reference is separate from those of
// its parts, and adding a part neither compares nor changes them.
struct BagState {
    std::vector<ComPtr<IGeometry>> parts;
    ComPtr<ISpatialReference> reference;
};

template <class Derived, class... Extra>
class BagObject : public ValueObject<Derived, BagState, IGeometry, IGeometryCollection, Extra..., IXMLSerialize> {
protected:
    using Base = ValueObject<Derived, BagState, IGeometry, IGeometryCollection, Extra..., IXMLSerialize>;
    using Base::state_;

public:
    // The stream: the parts (a count, then an object record each) and the
    // spatial reference's record; the XML: one "Geometry" element per part.
    static void Persist(StreamIO& io, BagState& s) { io.Items(s.parts).Object(s.reference); }
    static void Xml(XmlIO& io, BagState& s) { io.Items(u"Geometry", s.parts, u"Geometry"); }

    // IGeometry
    HRESULT STDMETHODCALLTYPE get_GeometryType(keloGeometryType* type) override { return Answer(type, keloGeometryBag); }
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return state_.reference.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        state_.reference.Reset(reference);
        return S_OK;
    }
    // Counts parts without looking into them: a bag holding one empty point is not empty.
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override {
        return AnswerFlag(empty, state_.parts.empty());
    }
    // Drops the parts but keeps the spatial reference, as GeometryObject::SetEmpty does.
    HRESULT STDMETHODCALLTYPE SetEmpty() override {
        state_.parts.clear();
        return S_OK;
    }
    // Starts from an empty envelope and unites the parts' boxes into it, so a bag without parts
    // leaves the caller's envelope empty. The coordinates are united as they stand, with no
    // projection between parts in different systems.
    HRESULT STDMETHODCALLTYPE QueryEnvelope(IEnvelope* envelope) override {
        if (!envelope) return E_POINTER;
        HRESULT hr = envelope->SetEmpty();
        if (SUCCEEDED(hr)) hr = envelope->putref_SpatialReference(state_.reference.get());
        ComPtr<IEnvelope> one;
        // One scratch envelope serves all parts, since each query overwrites it; without parts
        // none is made.
        if (SUCCEEDED(hr) && !state_.parts.empty()) hr = NewEnvelope(&one);
        for (const ComPtr<IGeometry>& g : state_.parts) {
            if (FAILED(hr)) break;
            // A part that cannot give its envelope is passed over and the rest still count; a
            // failing Union ends the loop.
            if (SUCCEEDED(g->QueryEnvelope(one.get()))) hr = envelope->Union(one.get());
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE get_Envelope(IEnvelope** envelope) override {
        if (!envelope) return E_POINTER;
        *envelope = nullptr;
        ComPtr<IEnvelope> made;
        HRESULT hr = NewEnvelope(&made);
        if (SUCCEEDED(hr)) hr = QueryEnvelope(made.get());
        if (FAILED(hr)) return hr;
        *envelope = made.Detach();
        return S_OK;
    }
    // Tries every part even after a failure and answers the first error. If the first of two parts
    // projects and the second answers E_NOTIMPL, the first stays projected.
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference* reference) override {
        HRESULT answer = S_OK;
        for (const ComPtr<IGeometry>& g : state_.parts) {
            HRESULT hr = g->Project(reference);
            if (FAILED(hr) && SUCCEEDED(answer)) answer = hr;
        }
        // The bag takes the new reference only when no part failed, so after a partial projection
        // it still names the old system.
        if (SUCCEEDED(answer) && reference) state_.reference.Reset(reference);
        return answer;
    }
    HRESULT STDMETHODCALLTYPE SnapToSpatialReference() override { return S_OK; }
    KELO_RESERVED_BODY(13)
    KELO_RESERVED_BODY(14)

    // IGeometryCollection
    HRESULT STDMETHODCALLTYPE get_GeometryCount(LONG* count) override {
        return Answer(count, LONG(state_.parts.size()));
    }
    HRESULT STDMETHODCALLTYPE get_Geometry(LONG index, IGeometry** part) override {
        if (!part) return E_POINTER;
        *part = nullptr;
        if (index < 0 || size_t(index) >= state_.parts.size()) return E_INVALIDARG;
        return state_.parts[size_t(index)].CopyTo(part);
    }
    // At most one position counts: before is read first, and after only when before is missing,
    // VT_EMPTY or VT_ERROR (an omitted optional argument). With neither, the part goes to the end.
    // Positions must be VT_I4.
    HRESULT STDMETHODCALLTYPE AddGeometry(IGeometry* part, VARIANT* before, VARIANT* after) override {
        if (!part) return E_POINTER;
        std::vector<ComPtr<IGeometry>>& parts = state_.parts;
        size_t at = parts.size();
        for (int i = 0; i < 2; ++i) {
            const VARIANT* v = i == 0 ? before : after;
            if (!v || v->vt == VT_ERROR || v->vt == VT_EMPTY) continue;
            // Before the count itself: after the last, as appending.
            const size_t limit = i == 0 ? parts.size() + 1 : parts.size();
            if (v->vt != VT_I4 || v->lVal < 0 || size_t(v->lVal) >= limit) return E_INVALIDARG;
            // With three parts, before = 0 inserts at 0 and before = 3 appends; after = 0 inserts
            // at 1 and after = 2 appends, while after = 3 is refused.
            at = size_t(v->lVal) + (i == 0 ? 0 : 1);
            break;
        }
        return GuardAlloc([&] {
            parts.insert(parts.begin() + std::ptrdiff_t(at), ComPtr<IGeometry>(part));
            return S_OK;
        });
    }
    KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE AddGeometries(LONG count, IGeometry** parts) override {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !parts) return E_POINTER;
        // All pointers are checked before the first insertion, so a null among them leaves the bag
        // unchanged.
        for (LONG i = 0; i < count; ++i)
            if (!parts[i]) return E_POINTER;
        return GuardAlloc([&] {
            state_.parts.insert(state_.parts.end(), parts, parts + count);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE RemoveGeometries(LONG index, LONG count) override {
        std::vector<ComPtr<IGeometry>>& parts = state_.parts;
        // The sum is taken in size_t, because two large LONG values could overflow. A count of 0
        // is accepted even at the index just past the last part.
        if (index < 0 || count < 0 || size_t(index) + size_t(count) > parts.size()) return E_INVALIDARG;
        parts.erase(parts.begin() + index, parts.begin() + index + count);
        return S_OK;
    }
};

class GeometryBag final : public BagObject<GeometryBag, IGeometryEnum, ITransform2D> {
public:
    static constexpr const CLSID& kClsid = CLSID_GeometryBag;
    static constexpr const WCHAR* kTypeName = u"GeometryBag";

    // The cursor counts positions in the old list, so it goes back to the start with the new
    // state.
    void Replace(BagState&& s) {
        state_ = std::move(s);
        cursor_ = 0;
    }
    HRESULT STDMETHODCALLTYPE SetEmpty() override {
        cursor_ = 0;
        return BagObject::SetEmpty();
    }

    // IGeometryEnum
    HRESULT STDMETHODCALLTYPE Next(IGeometry** part) override {
        if (!part) return E_POINTER;
        *part = nullptr;
        // The cursor is an index compared with the current size, so it outlives a reallocation of
        // the vector, and S_FALSE marks the end until Reset, SetEmpty or new parts.
        if (cursor_ >= state_.parts.size()) return S_FALSE;
        return state_.parts[cursor_++].CopyTo(part);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        cursor_ = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return get_GeometryCount(count); }

    // ITransform2D: every geometry held.
    HRESULT STDMETHODCALLTYPE Move(double dx, double dy) override {
        return Each([&](ITransform2D* t) { return t->Move(dx, dy); });
    }
    HRESULT STDMETHODCALLTYPE MoveVector(ILine* vector) override {
        if (!vector) return E_POINTER;
        return Each([&](ITransform2D* t) { return t->MoveVector(vector); });
    }
    HRESULT STDMETHODCALLTYPE Scale(IPoint* origin, double sx, double sy) override {
        // One origin for all: the bag's own centre when none is given.
        ComPtr<IPoint> centre(origin);
        if (!centre) {
            ComPtr<IEnvelope> e;
            double x0, y0, x1, y1;
            // Only S_OK gives usable coordinates; another success code, as for an empty envelope,
            // leaves centre null. Each part then falls back on its own default origin.
            if (SUCCEEDED(get_Envelope(&e)) && e->QueryCoords(&x0, &y0, &x1, &y1) == S_OK &&
                SUCCEEDED(NewPoint(&centre)))
                centre->PutCoords((x0 + x1) / 2, (y0 + y1) / 2);
        }
        // Points at x = 0 and x = 10 scaled by 2 share the centre 5 and land at -5 and 15, so the
        // gaps between parts scale too.
        return Each([&](ITransform2D* t) { return t->Scale(centre.get(), sx, sy); });
    }
    // The origin is passed on as given; a null one leaves the choice to each part, without the
    // common centre that Scale works out.
    HRESULT STDMETHODCALLTYPE Rotate(IPoint* origin, double angle) override {
        return Each([&](ITransform2D* t) { return t->Rotate(origin, angle); });
    }
    HRESULT STDMETHODCALLTYPE Transform(LONG direction, ICoordinateTransformation* how) override {
        if (!how) return E_POINTER;
        return Each([&](ITransform2D* t) { return t->Transform(direction, how); });
    }

private:
    // Stops at the first part that fails or has no ITransform2D (E_NOTIMPL). Parts before it keep
    // their change, as nothing is rolled back.
    template <class F> HRESULT Each(F&& f) {
        for (const ComPtr<IGeometry>& g : state_.parts) {
            ComPtr<ITransform2D> t = QueryAs<ITransform2D>(g.get());
            HRESULT hr = t ? f(t.get()) : E_NOTIMPL;
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    }
    size_t cursor_ = 0;
};

class MultiPartTextGeometry final : public BagObject<MultiPartTextGeometry, IMultiPartTextGeometry> {
public:
    static constexpr const CLSID& kClsid = CLSID_MultiPartTextGeometry;
    static constexpr const WCHAR* kTypeName = u"MultiPartTextGeometry";
};

const Classes<GeometryBag, MultiPartTextGeometry> registered;

}  // namespace
}  // namespace ksys
