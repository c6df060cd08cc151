// The extent and feature bookmarks (see platform/carto_bookmarks.h).
#include "internal.h"

namespace ksys {
namespace {

// Keeps two kinds of bookmark, a name with an envelope and a name with a feature id and its class.
// Property calls read and write a plain state struct, and Persist picks the parts of it that go
// through a stream. Envelopes cross the interface as copies, while the feature class is shared by
// reference.
struct ExtentState {
    String name;
    ComPtr<IEnvelope> extent;
};

class ExtentBookmark final : public ValueObject<ExtentBookmark, ExtentState, ISpatialBookmark, IExtentBookmark> {
public:
    static constexpr const CLSID& kClsid = CLSID_ExtentBookmark;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The order of these calls is the stream layout, so swapping them would misread bookmarks
    // already saved.
    static void Persist(StreamIO& io, State& s) { io.Text(s.name).Object(s.extent); }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_Extent(IEnvelope** extent) override {
        if (!extent) return E_POINTER;
        // Changing the returned envelope does not move the bookmark; that takes put_Extent.
        return CopyOf(state_.extent.get()).CopyTo(extent);
    }
    HRESULT STDMETHODCALLTYPE put_Extent(IEnvelope* extent) override {
        state_.extent = CopyOf(extent);
        return S_OK;
    }
};

struct FeatureState {
    String name;
    LONG id = -1;
    ComPtr<IFeatureClass> featureClass;  // not stored
};

class FeatureBookmark final
    : public ValueObject<FeatureBookmark, FeatureState, ISpatialBookmark, IFeatureBookmark> {
public:
    static constexpr const CLSID& kClsid = CLSID_FeatureBookmark;
    static constexpr const WCHAR* kTypeName = nullptr;

    // Only the name and id travel, so the class has to be supplied separately through
    // putref_FeatureClass.
    static void Persist(StreamIO& io, State& s) { io.Text(s.name).Value(s.id); }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_FeatureId(LONG* id) override { return Answer(id, state_.id); }
    // Any id is accepted, unchecked against the feature class, so the two can be set in either
    // order.
    HRESULT STDMETHODCALLTYPE put_FeatureId(LONG id) override {
        state_.id = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_FeatureClass(IFeatureClass** featureClass) override {
        return state_.featureClass.CopyTo(featureClass);
    }
    HRESULT STDMETHODCALLTYPE putref_FeatureClass(IFeatureClass* featureClass) override {
        state_.featureClass.Reset(featureClass);
        return S_OK;
    }
};

const Classes<ExtentBookmark, FeatureBookmark> registered;

}  // namespace
}  // namespace ksys
