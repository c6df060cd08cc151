// What the custom features of annotation and dimension classes share: the
// database's standard Feature as their inner object. Each custom feature
// creates it with its own controlling unknown as the outer object, keeps
// the inner interfaces it calls without references of their own (the
// reference each query added to the outer object is given back at once, so
// the pair does not keep itself alive), passes every row and feature
// operation it does not replace to it, and lets it go exactly once.
#pragma once

#include <atomic>

#include "framework/unknown.h"
#include "platform/data.h"

namespace grivex {

// Why a custom feature cannot be made (its factory answers E_FAIL): the
// database's feature is missing or lacks an interface passed to it.
struct NoInnerFeature {};

// Creates the database's feature aggregated by controlling; throws
// NoInnerFeature when it cannot be made.
ComPtr<IUnknown> CreateInnerFeature(IUnknown* controlling);

// The inner object's I without a reference of its own: the one its query
// added to controlling (the outer object) is given back. Throws
// NoInnerFeature when the inner object does not answer I.
template <class I>
I* BorrowInner(IUnknown* inner, IUnknown* controlling) {
    I* p = nullptr;
    if (FAILED(inner->QueryInterface(KCOM_UUIDOF(I), reinterpret_cast<void**>(&p))) || !p) throw NoInnerFeature{};
    controlling->Release();
    return p;
}

// The inner interfaces every custom feature calls.
struct InnerFeatureInterfaces {
    IFeature*& feature;
    IFeatureDraw*& draw;
    IRowEvents*& events;
    IRowEdit*& edit;
};
// Creates the inner feature of controlling and borrows those interfaces
// (throws NoInnerFeature as the two calls above do).
ComPtr<IUnknown> AggregateFeature(IUnknown* controlling, const InnerFeatureInterfaces& borrowed);

// Lets the inner feature go, once. While it goes it may still call the
// outer object through the interfaces it delegates; the outer's count is
// raised first so that such calls cannot destroy it a second time.
void ReleaseInnerFeature(ComPtr<IUnknown>& inner, std::atomic<ULONG>& outerCount);

// The index of the class's shape field in a feature's fields, looked up
// once by name (cached in *cache; -1 while it cannot be had).
LONG ShapeFieldIndexOf(IFeature* feature, LONG* cache);

}  // namespace grivex

// The IFeature and IFeatureBuffer operations a custom feature passes
// unchanged to the database's feature (feature: its IFeature). put_Value
// and putref_Shape are each class's own.
#define GRIVEX_FORWARDED_FEATURE_SLOTS(feature)                                                                   \
    STDMETHOD(get_Value)(LONG index, VARIANT* value) override { return (feature)->get_Value(index, value); }      \
    STDMETHOD(get_Fields)(IFields** fields) override { return (feature)->get_Fields(fields); }                    \
    STDMETHOD(get_HasOID)(VARIANT_BOOL* has) override { return (feature)->get_HasOID(has); }                      \
    STDMETHOD(get_OID)(LONG* oid) override { return (feature)->get_OID(oid); }                                    \
    STDMETHOD(get_Table)(ITable** table) override { return (feature)->get_Table(table); }                         \
    STDMETHOD(Store)() override { return (feature)->Store(); }                                                    \
    STDMETHOD(Delete)() override { return (feature)->Delete(); }                                                  \
    STDMETHOD(get_Class)(IObjectClass** objectClass) override { return (feature)->get_Class(objectClass); }       \
    STDMETHOD(get_ShapeCopy)(IGeometry** shape) override { return (feature)->get_ShapeCopy(shape); }              \
    STDMETHOD(get_Shape)(IGeometry** shape) override { return (feature)->get_Shape(shape); }                      \
    STDMETHOD(get_Extent)(IEnvelope** extent) override { return (feature)->get_Extent(extent); }                  \
    STDMETHOD(get_FeatureType)(keloFeatureType* type) override { return (feature)->get_FeatureType(type); }
