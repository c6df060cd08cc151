// The geometry result options (see platform/result_options.h).
#include "platform/result_options.h"
#include "value_object.h"

namespace ksys {
namespace {

// Keeps two settings, each a flag with a double beside it, and offers them as COM properties, as a
// binary stream and as XML. The property methods work directly on the object's state, while
// Persist and Xml each describe the fields once for both reading and writing.
struct ResultOptionsState {
    bool densify = false;
    double segmentLength = 0.0;
    bool generalize = false;
    double allowableOffset = 0.0;
};

class GeometryResultOptions final
    : public ValueObject<GeometryResultOptions, ResultOptionsState, IGeometryResultOptions, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_GeometryResultOptions;
    static constexpr const WCHAR* kTypeName = u"GeometryResultOptions";

    static void Persist(StreamIO& io, State& s) {
        // The order of this chain is the stream's layout: flag, double, flag, double. Changing it
        // would make streams saved earlier load into the wrong fields.
        io.Flag(s.densify).Value(s.segmentLength).Flag(s.generalize).Value(s.allowableOffset);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Flag(u"DensifyGeometries", s.densify);
        io.Double(u"MaximumSegmentLength", s.segmentLength);
        io.Flag(u"GeneralizeGeometries", s.generalize);
        io.Double(u"MaximumAllowableOffset", s.allowableOffset);
    }

    HRESULT STDMETHODCALLTYPE get_DensifyGeometries(VARIANT_BOOL* densify) override {
        return AnswerFlag(densify, state_.densify);
    }
    HRESULT STDMETHODCALLTYPE put_DensifyGeometries(VARIANT_BOOL densify) override {
        // Any nonzero value counts as true: VARIANT_TRUE is -1, but a caller that passes 1 sets
        // the flag as well.
        state_.densify = densify != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MaximumSegmentLength(double* length) override {
        return Answer(length, state_.segmentLength);
    }
    HRESULT STDMETHODCALLTYPE put_MaximumSegmentLength(double length) override {
        // The length is independent of its flag: setting it does not turn densifying on, and
        // clearing the flag does not reset it.
        state_.segmentLength = length;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_GeneralizeGeometries(VARIANT_BOOL* generalize) override {
        return AnswerFlag(generalize, state_.generalize);
    }
    HRESULT STDMETHODCALLTYPE put_GeneralizeGeometries(VARIANT_BOOL generalize) override {
        state_.generalize = generalize != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_MaximumAllowableOffset(double* offset) override {
        return Answer(offset, state_.allowableOffset);
    }
    HRESULT STDMETHODCALLTYPE put_MaximumAllowableOffset(double offset) override {
        state_.allowableOffset = offset;
        return S_OK;
    }
};

const Classes<GeometryResultOptions> registered;

}  // namespace
}  // namespace ksys
