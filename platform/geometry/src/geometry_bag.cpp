// The geometry bag: geometries of any kind in order, held by reference (see
// platform/geometry_relations.h).
#include <vector>

#include "geometry_object.h"

namespace ksys {
namespace {

class GeometryBag final : public ComObject<GeometryBag, IGeometry, IGeometryCollection> {
public:
    static constexpr const CLSID& kClsid = CLSID_GeometryBag;
    static constexpr const WCHAR* kTypeName = nullptr;

    // IGeometry
    HRESULT STDMETHODCALLTYPE get_GeometryType(keloGeometryType* type) override { return Answer(type, keloGeometryBag); }
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE get_SpatialReference(ISpatialReference** reference) override {
        return reference_.CopyTo(reference);
    }
    HRESULT STDMETHODCALLTYPE putref_SpatialReference(ISpatialReference* reference) override {
        reference_.Reset(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override { return AnswerFlag(empty, parts_.empty()); }
    HRESULT STDMETHODCALLTYPE SetEmpty() override {
        parts_.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryEnvelope(IEnvelope* envelope) override {
        if (!envelope) return E_POINTER;
        HRESULT hr = envelope->SetEmpty();
        if (SUCCEEDED(hr)) hr = envelope->putref_SpatialReference(reference_.get());
        ComPtr<IEnvelope> one;
        if (SUCCEEDED(hr) && !parts_.empty()) hr = NewEnvelope(&one);
        for (const ComPtr<IGeometry>& g : parts_) {
            if (FAILED(hr)) break;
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
    HRESULT STDMETHODCALLTYPE Project(ISpatialReference* reference) override {
        HRESULT answer = S_OK;
        for (const ComPtr<IGeometry>& g : parts_) {
            HRESULT hr = g->Project(reference);
            if (FAILED(hr) && SUCCEEDED(answer)) answer = hr;
        }
        if (SUCCEEDED(answer) && reference) reference_.Reset(reference);
        return answer;
    }
    HRESULT STDMETHODCALLTYPE SnapToSpatialReference() override { return S_OK; }
    KELO_RESERVED_BODY(13)
    KELO_RESERVED_BODY(14)

    // IGeometryCollection
    HRESULT STDMETHODCALLTYPE get_GeometryCount(LONG* count) override { return Answer(count, LONG(parts_.size())); }
    HRESULT STDMETHODCALLTYPE get_Geometry(LONG index, IGeometry** part) override {
        if (!part) return E_POINTER;
        *part = nullptr;
        if (index < 0 || size_t(index) >= parts_.size()) return E_INVALIDARG;
        return parts_[size_t(index)].CopyTo(part);
    }
    HRESULT STDMETHODCALLTYPE AddGeometry(IGeometry* part, VARIANT* before, VARIANT* after) override {
        if (!part) return E_POINTER;
        size_t at = parts_.size();
        for (int i = 0; i < 2; ++i) {
            const VARIANT* v = i == 0 ? before : after;
            if (!v || v->vt == VT_ERROR || v->vt == VT_EMPTY) continue;
            if (v->vt != VT_I4 || v->lVal < 0 || size_t(v->lVal) >= parts_.size()) return E_INVALIDARG;
            at = size_t(v->lVal) + (i == 0 ? 0 : 1);
            break;
        }
        return GuardAlloc([&] {
            parts_.insert(parts_.begin() + std::ptrdiff_t(at), ComPtr<IGeometry>(part));
            return S_OK;
        });
    }
    KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE AddGeometries(LONG count, IGeometry** parts) override {
        if (count < 0) return E_INVALIDARG;
        if (count > 0 && !parts) return E_POINTER;
        for (LONG i = 0; i < count; ++i)
            if (!parts[i]) return E_POINTER;
        return GuardAlloc([&] {
            parts_.insert(parts_.end(), parts, parts + count);
            return S_OK;
        });
    }

private:
    std::vector<ComPtr<IGeometry>> parts_;
    ComPtr<ISpatialReference> reference_;
};

const Classes<GeometryBag> registered;

}  // namespace
}  // namespace ksys
