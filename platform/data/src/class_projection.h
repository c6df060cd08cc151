// What a class of this library answers for its features' drawing and
// projection (see platform/data_projection.h): IClassProjectionSetup holds
// the state; the two other interfaces reach it through the class.
#pragma once

#include <vector>

#include "platform/data.h"
#include "value_object.h"

namespace ksys {

// Keeps one class object's state for invalid areas and projections, and lets two further
// interfaces reach it without state of their own. The class derives from ClassProjectionSetup and
// from the two templates, naming itself as Derived; a call on either template is cast to that
// class and ends in PutInvalidArea or GetProjection here. AnswersProjection only reports the two
// flags, so a query has to ask it before handing an interface out. The IUnknown methods are left
// to the deriving class.
class ClassProjectionSetup : public IClassProjectionSetup {
public:
    HRESULT STDMETHODCALLTYPE put_AnswersInvalidArea(VARIANT_BOOL answers) override;
    HRESULT STDMETHODCALLTYPE put_AnswersGeometryProjection(VARIANT_BOOL answers) override;
    HRESULT STDMETHODCALLTYPE put_ProjectionFailure(HRESULT failure) override;
    HRESULT STDMETHODCALLTYPE putref_GeoTransformation(IUnknown* transformation) override;
    HRESULT STDMETHODCALLTYPE get_InvalidAreaCount(LONG* count) override;
    HRESULT STDMETHODCALLTYPE GetInvalidArea(LONG index, IInvalidArea** area) override;
    HRESULT STDMETHODCALLTYPE get_ProjectionCount(LONG* count) override;

    // Whether the class answers riid now (false only for one of the two
    // interfaces while set up not to).
    bool AnswersProjection(REFIID riid) const;
    HRESULT PutInvalidArea(IInvalidArea* area);
    HRESULT GetProjection(ISpatialReference* from, ISpatialReference* to, LONG* direction, IUnknown** transformation,
                          LONG* extra);

private:
    bool answersArea_ = true;
    bool answersProjection_ = true;
    // S_OK, or any other success code, means that projections succeed.
    HRESULT failure_ = S_OK;
    ComPtr<IUnknown> transformation_;
    // In order of arrival, duplicates included; the position is the index GetInvalidArea takes.
    std::vector<ComPtr<IInvalidArea>> areas_;
    LONG projections_ = 0;
};

template <class Derived> class ClassInvalidAreaOf : public IClassInvalidArea {
public:
    HRESULT STDMETHODCALLTYPE put_InvalidArea(IInvalidArea* area) override {
        // The cast is resolved at compile time, so Derived must really be the class deriving from
        // this template.
        return static_cast<Derived*>(this)->PutInvalidArea(area);
    }
};

template <class Derived> class ClassGeometryProjectionOf : public IGeometryProjection {
public:
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11) KELO_RESERVED_BODY(12)
    HRESULT STDMETHODCALLTYPE GetProjection(ISpatialReference* from, ISpatialReference* to, LONG* direction,
                                            IUnknown** transformation, LONG* extra) override {
        // The qualifier picks the setup's method: Derived inherits a GetProjection from this
        // template too, and the bare name could be ambiguous or lead back here.
        return static_cast<Derived*>(this)->ClassProjectionSetup::GetProjection(from, to, direction, transformation,
                                                                                extra);
    }
};

}  // namespace ksys

template <class Derived> struct KcomIID<ksys::ClassInvalidAreaOf<Derived>> {
    // Ties the template to the interface it implements, for whichever class it is instantiated
    // with.
    static constexpr const GUID& value = IID_IClassInvalidArea;
};
template <class Derived> struct KcomIID<ksys::ClassGeometryProjectionOf<Derived>> {
    static constexpr const GUID& value = IID_IGeometryProjection;
};
template <> struct KcomIID<ksys::ClassProjectionSetup> {
    static constexpr const GUID& value = IID_IClassProjectionSetup;
};
