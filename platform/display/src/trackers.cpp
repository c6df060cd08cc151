// The selection tracker and the two editing feedbacks (see platform/display.h):
// they keep what they are given. None of them is persisted.
#include "platform/display.h"
#include "platform/frame_decorations.h"
#include "value_object.h"

namespace ksys {
namespace {

// Shared body of the four classes below: a geometry and two flags that the put methods store and
// the get methods hand back. Derived is the concrete class, passed up to ComObject, and Itf is the
// interface it implements, so one set of overrides serves both IEnvelopeTracker and
// ICalloutFeedback.
template <class Derived, class Itf> class Tracker : public ComObject<Derived, Itf> {
public:
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** geometry) override { return geometry_.CopyTo(geometry); }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry* geometry) override {
        geometry_.Reset(geometry);
        return S_OK;
    }
    KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8)
    HRESULT STDMETHODCALLTYPE QueryDisplayGeometry(IDisplay*, IGeometry** geometry) override {
        // The out pointer is cleared before anything can fail, so the caller sees null on every
        // path that yields no geometry.
        if (!geometry) return E_POINTER;
        *geometry = nullptr;
        // S_FALSE passes a SUCCEEDED test, so callers must check the returned pointer as well as
        // the result.
        if (!geometry_) return S_FALSE;
        // Unlike get_Geometry, which hands out the held object itself, this goes through CopyOf; a
        // null result is reported as E_OUTOFMEMORY.
        ComPtr<IGeometry> copy = CopyOf(geometry_.get());
        return copy ? copy.CopyTo(geometry) : E_OUTOFMEMORY;
    }
    KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10) KELO_RESERVED_BODY(11) KELO_RESERVED_BODY(12)
    KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    HRESULT STDMETHODCALLTYPE get_FirstOption(VARIANT_BOOL* value) override { return Answer(value, first_); }
    HRESULT STDMETHODCALLTYPE put_FirstOption(VARIANT_BOOL value) override { return Keep(&first_, value); }
    HRESULT STDMETHODCALLTYPE get_SecondOption(VARIANT_BOOL* value) override { return Answer(value, second_); }
    HRESULT STDMETHODCALLTYPE put_SecondOption(VARIANT_BOOL value) override { return Keep(&second_, value); }

private:
    // Stores the value as given, without normalising it: putting 1 leaves 1 in the field, not
    // VARIANT_TRUE, which is -1.
    static HRESULT Keep(VARIANT_BOOL* field, VARIANT_BOOL value) {
        *field = value;
        return S_OK;
    }
    ComPtr<IGeometry> geometry_;
    VARIANT_BOOL first_ = VARIANT_FALSE, second_ = VARIANT_FALSE;
};

// This class and the next two share all behaviour and differ only in their CLSID.
class EnvelopeTracker final : public Tracker<EnvelopeTracker, IEnvelopeTracker> {
public:
    static constexpr const CLSID& kClsid = CLSID_EnvelopeTracker;
};
class PolygonTracker final : public Tracker<PolygonTracker, IEnvelopeTracker> {
public:
    static constexpr const CLSID& kClsid = CLSID_PolygonTracker;
};
class VertexFeedback final : public Tracker<VertexFeedback, IEnvelopeTracker> {
public:
    static constexpr const CLSID& kClsid = CLSID_VertexFeedback;
};
class CalloutFeedback final : public Tracker<CalloutFeedback, ICalloutFeedback> {
public:
    static constexpr const CLSID& kClsid = CLSID_CalloutFeedback;

    HRESULT STDMETHODCALLTYPE putref_Symbol(ISymbol* symbol) override {
        symbol_.Reset(symbol);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Symbol(ISymbol** symbol) override { return symbol_.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE put_TextGeometry(IGeometry* geometry) override {
        text_.Reset(geometry);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_TextGeometry(IGeometry** geometry) override { return text_.CopyTo(geometry); }

private:
    ComPtr<ISymbol> symbol_;
    // Held apart from the base class's geometry_, so setting one leaves the other as it was.
    ComPtr<IGeometry> text_;
};

// A namespace-scope object, so it is set up during static initialisation; its type lists the
// concrete classes, each supplying its own kClsid.
const Classes<EnvelopeTracker, PolygonTracker, VertexFeedback, CalloutFeedback> registered;

}  // namespace
}  // namespace ksys
