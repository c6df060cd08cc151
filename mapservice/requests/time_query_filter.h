// TimeQueryFilter: a query filter with a time condition (a time value, the
// time reference results come in, and the relation of the features' time to
// the value). It aggregates a QueryFilter of the object model and answers
// every interface of that inner filter as its own; its stream and XML hold
// the inner filter's together with its own fields. It keeps no dirty flag.
#pragma once

#include "framework/unknown.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/query_options.h"
#include "platform/objects.h"

namespace grivex {

class TimeQueryFilter
    : public ComClass<TimeQueryFilter, ITimeQueryFilter, XmlVersionSupportImpl<keloOndrelVersion10>,
                      DocumentVersionSupportImpl<IDocumentVersionSupport, keloOndrelVersion10, false, true>, IClone,
                      PersistStreamImpl<TimeQueryFilter>, IXMLSerialize> {
public:
    static constexpr const WCHAR* kClassName = u"TimeQueryFilter";
    static constexpr const CLSID& kClsid = CLSID_TimeQueryFilter;
    static constexpr SHORT kSaveVersions[] = {-1, -1, -1, -1, 2};
    static constexpr SHORT kNewestStreamVersion = 2;
    static constexpr bool kWithoutDirtyFlag = true;
    static constexpr HRESULT kVersionReadFailure = E_FAIL;

    explicit TimeQueryFilter(IUnknown* outer);

    // ITimeQueryFilter
    STDMETHOD(get_TimeValue)(ITimeValue** value) override { return GetRef(timeValue_, value); }
    STDMETHOD(putref_TimeValue)(ITimeValue* value) override { return PutValue(timeValue_, value); }
    STDMETHOD(get_OutputTimeReference)(ITimeReference** reference) override {
        return GetRef(outputTimeReference_, reference);
    }
    STDMETHOD(putref_OutputTimeReference)(ITimeReference* reference) override {
        return PutValue(outputTimeReference_, reference);
    }
    STDMETHOD(get_TimeRelation)(keloTimeRelation* relation) override { return GetValue(timeRelation_, relation); }
    STDMETHOD(put_TimeRelation)(keloTimeRelation relation) override { return PutValue(timeRelation_, relation); }

    // IClone, of its own: a copy is a new time filter assigned from this one.
    STDMETHOD(Clone)(IClone** clone) override;
    STDMETHOD(Assign)(IClone* source) override;
    STDMETHOD(IsEqual)(IClone* other, VARIANT_BOOL* equal) override;
    STDMETHOD(IsIdentical)(IClone* other, VARIANT_BOOL* identical) override;

    // IXMLSerialize: the inner filter's elements, then the time fields.
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;

    // PersistStreamImpl: the time fields, then (from version 2) the inner
    // filter's own stream.
    void ResetForLoad();
    HRESULT PersistRows(StreamIO& io);

protected:
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    // The inner filter asked for I, for the length of one call: a pointer
    // kept would hold this object itself alive. The code of the inner
    // filter's creation when there is none.
    template <class I>
    HRESULT Inner(ComPtr<I>& out) {
        if (!inner_) return innerCreation_;
        return inner_->QueryInterface(KCOM_UUIDOF(I), out.out());
    }

    ComPtr<IUnknown> inner_;  // the inner filter's non-delegating unknown
    HRESULT innerCreation_ = S_OK;
    ComPtr<ITimeValue> timeValue_;
    ComPtr<ITimeReference> outputTimeReference_;
    keloTimeRelation timeRelation_ = keloTimeRelationOverlaps;
};

}  // namespace grivex
