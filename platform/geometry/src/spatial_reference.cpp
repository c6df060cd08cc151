// The simple spatial reference (see platform/geometry.h).
#include "platform/geometry.h"
#include "value_object.h"

namespace ksys {
namespace {

struct ReferenceState {
    LONG code = 0;
    String name;
    String wkt;
};

class SpatialReference final : public ValueObject<SpatialReference, ReferenceState, ISpatialReference, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_SpatialReference;
    static constexpr const WCHAR* kTypeName = u"SpatialReference";

    static void Persist(StreamIO& io, State& s) { io.Value(s.code).Text(s.name).Text(s.wkt); }
    static void Xml(XmlIO& io, State& s) {
        io.Integer(u"WKID", s.code, s.code != 0);
        io.Text(u"Name", s.name, !s.name.IsEmpty());
        io.Text(u"WKT", s.wkt, !s.wkt.IsEmpty());
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_FactoryCode(LONG* code) override { return Answer(code, state_.code); }
    HRESULT STDMETHODCALLTYPE put_FactoryCode(LONG code) override {
        state_.code = code;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_WKT(BSTR* wkt) override { return CopyText(state_.wkt, wkt); }
    HRESULT STDMETHODCALLTYPE put_WKT(BSTR wkt) override { return PutText(&state_.wkt, wkt); }
};

const Classes<SpatialReference> registered;

}  // namespace
}  // namespace ksys
