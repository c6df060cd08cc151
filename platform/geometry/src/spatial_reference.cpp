// The simple spatial reference (see platform/geometry.h).
#include <cmath>

#include "platform/geometry.h"
#include "value_object.h"

namespace ksys {
namespace {

// Four coordinates as the setup gives them (any NaN: none).
struct Area {
    // NaN marks a coordinate as not given, which leaves 0 and negative numbers free as real
    // values.
    double a = NAN, b = NAN, c = NAN, d = NAN;
    // Needs isnan, since NaN compares unequal even to itself. One NaN among the four makes the
    // whole area count as absent.
    bool Held() const { return !std::isnan(a) && !std::isnan(b) && !std::isnan(c) && !std::isnan(d); }
};

// Code 0 stands for no factory code: the XML treats it as absent, and SameSystem then turns to the
// WKT texts.
struct ReferenceState {
    LONG code = 0;
    String name;
    String wkt;
    // Set up, never persisted.
    Area domain;      // x min, x max, y min, y max
    Area extent;      // ISpatialReference3: x min, y min, x max, y max
    Area resolution;  // ISpatialReferenceResolution: the same order
    bool projected = false;
};

// One object answers several interfaces, some of them only after setup. ISpatialReferenceSetup
// fills the areas and the projected flag, Answers reads these to decide which interfaces are
// offered, and the getters return them. Code, name and WKT are independent: setting one neither
// checks nor updates the others.
class SpatialReference final
    : public ValueObject<SpatialReference, ReferenceState, ISpatialReference3, ISpatialReferenceResolution,
                         IProjectedCoordinateSystem, ISpatialReferenceSetup, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SpatialReference;
    static constexpr const WCHAR* kTypeName = u"SpatialReference";

    // The order code, name, WKT is the stream's layout, so changing it would make streams already
    // written unreadable.
    static void Persist(StreamIO& io, State& s) { io.Value(s.code).Text(s.name).Text(s.wkt); }
    static void Xml(XmlIO& io, State& s) {
        // The last argument tells whether there is a value to write: code 0 and empty texts count
        // as none.
        io.Integer(u"WKID", s.code, s.code != 0);
        io.Text(u"Name", s.name, !s.name.IsEmpty());
        io.Text(u"WKT", s.wkt, !s.wkt.IsEmpty());
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_FactoryCode(LONG* code) override { return Answer(code, state_.code); }
    // Any number is accepted. The code matters beyond display: ProjectionBetween computes only
    // between 4326 and 3857, and SameSystem compares non-zero codes before it looks at WKT.
    HRESULT STDMETHODCALLTYPE put_FactoryCode(LONG code) override {
        state_.code = code;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WKT(BSTR* wkt) override { return CopyText(state_.wkt, wkt); }
    // This text identifies the system when there is no factory code to compare; SameSystem never
    // matches on an empty one.
    HRESULT STDMETHODCALLTYPE put_WKT(BSTR wkt) override { return PutText(&state_.wkt, wkt); }
    // The sequence of these bodies has no effect, which is why 21 can follow 34: the slot order
    // comes from the interface declarations.
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    KELO_RESERVED_BODY(5)
    KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7)
    KELO_RESERVED_BODY(8)
    KELO_RESERVED_BODY(9)
    KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11)
    KELO_RESERVED_BODY(12)
    KELO_RESERVED_BODY(13)
    KELO_RESERVED_BODY(14)
    KELO_RESERVED_BODY(15)
    KELO_RESERVED_BODY(16)
    KELO_RESERVED_BODY(17)
    KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19)
    KELO_RESERVED_BODY(20)
    KELO_RESERVED_BODY(22)
    KELO_RESERVED_BODY(23)
    KELO_RESERVED_BODY(24)
    KELO_RESERVED_BODY(25)
    KELO_RESERVED_BODY(26)
    KELO_RESERVED_BODY(27)
    KELO_RESERVED_BODY(28)
    KELO_RESERVED_BODY(29)
    KELO_RESERVED_BODY(30)
    KELO_RESERVED_BODY(31)
    KELO_RESERVED_BODY(32)
    KELO_RESERVED_BODY(33)
    KELO_RESERVED_BODY(34)
    KELO_RESERVED_BODY(21)
    KELO_RESERVED_BODY(35)
    KELO_RESERVED_BODY(36)
    KELO_RESERVED_BODY(37)
    KELO_RESERVED_BODY(38)
    KELO_RESERVED_BODY(39)
    KELO_RESERVED_BODY(40)
    KELO_RESERVED_BODY(41)
    KELO_RESERVED_BODY(42)
    KELO_RESERVED_BODY(43)
    KELO_RESERVED_BODY(44)
    KELO_RESERVED_BODY(45)
    KELO_RESERVED_BODY(46)
    KELO_RESERVED_BODY(47)
    KELO_RESERVED_BODY(48)
    KELO_RESERVED_BODY(49)
    KELO_RESERVED_BODY(50)
    KELO_RESERVED_BODY(51)
    KELO_RESERVED_BODY(52)
    KELO_RESERVED_BODY(53)
    KELO_RESERVED_BODY(54)
    KELO_RESERVED_BODY(55)
    KELO_RESERVED_BODY(56)
    KELO_RESERVED_BODY(57)
    KELO_RESERVED_BODY(58)
    KELO_RESERVED_BODY(59)
    KELO_RESERVED_BODY(60)
    KELO_RESERVED_BODY(61)
    KELO_RESERVED_BODY(62)
    KELO_RESERVED_BODY(63)
    KELO_RESERVED_BODY(64)
    KELO_RESERVED_BODY(65)
    KELO_RESERVED_BODY(66)
    KELO_RESERVED_BODY(67)
    KELO_RESERVED_BODY(68)
    KELO_RESERVED_BODY(69)
    KELO_RESERVED_BODY(70)
    KELO_RESERVED_BODY(71)
    KELO_RESERVED_BODY(72)
    KELO_RESERVED_BODY(73)
    KELO_RESERVED_BODY(74)
    KELO_RESERVED_BODY(75)
    KELO_RESERVED_BODY(76)
    KELO_RESERVED_BODY(77)
    KELO_RESERVED_BODY(78)
    KELO_RESERVED_BODY(79)
    KELO_RESERVED_BODY(80)
    KELO_RESERVED_BODY(81)
    KELO_RESERVED_BODY(82)
    KELO_RESERVED_BODY(83)
    KELO_RESERVED_BODY(84)
    KELO_RESERVED_BODY(85)
    KELO_RESERVED_BODY(86)

    HRESULT STDMETHODCALLTYPE GetDomain(double* xMin, double* xMax, double* yMin, double* yMax) override {
        // All four pointers are checked before any is written, so a failing call leaves the
        // caller's values untouched.
        if (!xMin || !xMax || !yMin || !yMax) return E_POINTER;
        if (!state_.domain.Held()) return E_FAIL;
        *xMin = state_.domain.a;
        *xMax = state_.domain.b;
        *yMin = state_.domain.c;
        *yMax = state_.domain.d;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Extent(IEnvelope** extent) override { return EnvelopeOf(state_.extent, extent); }
    // Answers from the resolution area, not from domain; the two are set separately and may
    // differ.
    HRESULT STDMETHODCALLTYPE get_DomainExtent(IEnvelope** extent) override {
        return EnvelopeOf(state_.resolution, extent);
    }

    HRESULT STDMETHODCALLTYPE SetDomain(double xMin, double xMax, double yMin, double yMax) override {
        // The order here is x min, x max, y min, y max, unlike the other two areas. SetDomain(0,
        // 100, -50, 50) puts 100 in b, where an extent keeps its y min.
        state_.domain = {xMin, xMax, yMin, yMax};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetExtent(double xMin, double yMin, double xMax, double yMax) override {
        // Four real numbers make Answers offer ISpatialReference3; passing a NaN withdraws it
        // again.
        state_.extent = {xMin, yMin, xMax, yMax};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetResolutionDomain(double xMin, double yMin, double xMax, double yMax) override {
        state_.resolution = {xMin, yMin, xMax, yMax};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Projected(VARIANT_BOOL projected) override {
        // Any non-zero value counts as true, not just VARIANT_TRUE.
        state_.projected = projected != VARIANT_FALSE;
        return S_OK;
    }

    // The interfaces a reference answers only once set up.
    bool Answers(REFIID riid) const {
        if (riid == IID_ISpatialReference3) return state_.extent.Held();
        if (riid == IID_ISpatialReferenceResolution) return state_.resolution.Held();
        if (riid == IID_IProjectedCoordinateSystem) return state_.projected;
        // Everything else is offered from the start, ISpatialReferenceSetup included, as it must
        // be reachable before the setup. An absent domain hides no interface; GetDomain answers
        // E_FAIL instead.
        return true;
    }

private:
    // Builds a new envelope on each call, so a caller may change it without touching the stored
    // area. The area must be ordered x min, y min, x max, y max to suit PutCoords; domain is not,
    // and must not be passed here.
    HRESULT EnvelopeOf(const Area& area, IEnvelope** extent) {
        if (!extent) return E_POINTER;
        *extent = nullptr;
        if (!area.Held()) return E_FAIL;
        ComPtr<IEnvelope> made;
        HRESULT hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IID_IEnvelope, made.out());
        if (SUCCEEDED(hr)) hr = made->PutCoords(area.a, area.b, area.c, area.d);
        // The envelope refers back to this object, so keeping it in the state would tie the two in
        // a reference cycle.
        if (SUCCEEDED(hr)) hr = made->putref_SpatialReference(this);
        // The output stays null on failure, and made releases the half-prepared envelope.
        if (FAILED(hr)) return hr;
        *extent = made.Detach();
        return S_OK;
    }
};

const Classes<SpatialReference> registered;

}  // namespace
}  // namespace ksys
