/*
 * Creates the standard feature inside a custom one, lends out its interfaces, lets it go again,
 * and finds the shape field's position for the custom features.
 */
#include "features/annotation/aggregated_feature.h"

namespace grivex {

ComPtr<IUnknown> CreateInnerFeature(IUnknown* controlling) {
    ComPtr<IUnknown> inner;
    // COM requires an aggregated object to be asked for IUnknown at creation: that pointer alone
    // controls the inner object's own lifetime.
    HRESULT hr = TsCreateInstance(CLSID_Feature, controlling, CLSCTX_INPROC_SERVER, IID_IUnknown, inner.out());
    if (FAILED(hr) || !inner) throw NoInnerFeature{};
    return inner;
}

ComPtr<IUnknown> AggregateFeature(IUnknown* controlling, const InnerFeatureInterfaces& borrowed) {
    ComPtr<IUnknown> inner = CreateInnerFeature(controlling);
    borrowed.feature = BorrowInner<IFeature>(inner.get(), controlling);
    borrowed.draw = BorrowInner<IFeatureDraw>(inner.get(), controlling);
    borrowed.events = BorrowInner<IRowEvents>(inner.get(), controlling);
    borrowed.edit = BorrowInner<IRowEdit>(inner.get(), controlling);
    return inner;
}

void ReleaseInnerFeature(ComPtr<IUnknown>& inner, std::atomic<ULONG>& outerCount) {
    // This replaces the count instead of adding to it, so it belongs in the outer object's
    // destruction, when no one else holds a reference.
    outerCount.store(0x40000000u);
    inner.Reset();
}

LONG ShapeFieldIndexOf(IFeature* feature, LONG* cache) {
    if (*cache != -1) return *cache;
    ComPtr<IObjectClass> objectClass;
    feature->get_Class(&objectClass);
    ComPtr<IFeatureClass> featureClass = QueryAs<IFeatureClass>(objectClass.get());
    BString name;
    ComPtr<IFields> fields;
    if (!featureClass || FAILED(featureClass->get_ShapeFieldName(&name)) || FAILED(feature->get_Fields(&fields)) ||
        !fields)
        return -1;
    LONG at = -1;
    fields->FindField(name, &at);
    *cache = at;
    return at;
}

}  // namespace grivex
