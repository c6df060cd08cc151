// The line and area patches (see platform/display.h).
#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

struct PatchState {
    String name;
    bool preserveAspectRatio = true;
    ComPtr<IGeometry> shape;
};

// What both patches share; Derived names its class, type and the fallback
// type of its shape.
template <class Derived, class Kind>
class Patch : public ValueObject<Derived, PatchState, Kind, IPatch, IXMLSerialize> {
public:
    static void Persist(StreamIO& io, PatchState& s) { io.Text(s.name).Flag(s.preserveAspectRatio).Object(s.shape); }
    static void Xml(XmlIO& io, PatchState& s) {
        io.Text(u"Name", s.name);
        io.Flag(u"PreserveAspectRatio", s.preserveAspectRatio);
        io.Object(u"Geometry", s.shape, Derived::kShapeType);
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(this->state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&this->state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_PreserveAspectRatio(VARIANT_BOOL* preserve) override {
        return AnswerFlag(preserve, this->state_.preserveAspectRatio);
    }
    HRESULT STDMETHODCALLTYPE put_PreserveAspectRatio(VARIANT_BOOL preserve) override {
        this->state_.preserveAspectRatio = preserve != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** shape) override {
        if (!shape) return E_POINTER;
        return CopyOf(this->state_.shape.get()).CopyTo(shape);
    }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry* shape) override {
        this->state_.shape = CopyOf(shape);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGeometry(IEnvelope* bounds, IGeometry** fitted) override {
        if (!fitted) return E_POINTER;
        *fitted = nullptr;
        (void)bounds;
        return E_NOTIMPL;
    }
};

class LinePatch final : public Patch<LinePatch, ILinePatch> {
public:
    static constexpr const CLSID& kClsid = CLSID_LinePatch;
    static constexpr const WCHAR* kTypeName = u"LinePatch";
    static constexpr const WCHAR* kShapeType = u"Polyline";
};

class AreaPatch final : public Patch<AreaPatch, IAreaPatch> {
public:
    static constexpr const CLSID& kClsid = CLSID_AreaPatch;
    static constexpr const WCHAR* kTypeName = u"AreaPatch";
    static constexpr const WCHAR* kShapeType = u"Polygon";
};

const Classes<LinePatch, AreaPatch> registered;

}  // namespace
}  // namespace ksys
