// The time-value transformer: the times of a row's start and end fields
// expressed in another time reference.
#pragma once

#include "framework/base_array.h"
#include "framework/unknown.h"
#include "grivex/classes.h"
#include "grivex/time_value_transformer.h"
#include "platform/data.h"
#include "platform/objects.h"

namespace grivex {

// One instant and one converter serve every value, so the conversions of
// one transformer run one after the other. The fields to convert are
// looked up by name for the table of the row at hand and kept until Setup,
// another alias set or a row of another table asks for them again.
class TimeValueTransformer
    : public ComClass<TimeValueTransformer, AlsoAnsweredAs<ITimeValueTransformer, IID_ITimeValueTransformer2>,
                      ISupportErrorInfo> {
public:
    static constexpr const WCHAR* kClassName = u"TimeValueTransformer";
    static constexpr const CLSID& kClsid = CLSID_TimeValueTransformer;

    explicit TimeValueTransformer(IUnknown* outer);

    // ITimeValueTransformer
    STDMETHOD(TransformToNewRow)(IRow* row, IRow** newRow) override;
    STDMETHOD(Transform)(IRow* row) override;
    STDMETHOD(putref_FieldAliases)(IPropertySet* aliases) override;
    STDMETHOD(Setup)(BSTR startField, BSTR endField, ITimeReference* from, ITimeReference* to,
                     BSTR timeFormat) override;

    // ISupportErrorInfo: the object sets no error information, yet answers
    // for every interface as its callers expect.
    STDMETHOD(InterfaceSupportsErrorInfo)(REFIID) override { return S_OK; }

private:
    // The guard of both transforms: S_FALSE when there is nothing to do.
    HRESULT Guard(IRow* row);
    void Convert(IRowValues* values);
    // Finds the time fields of the row's table (when not known for it yet).
    void Resolve(IRow* row);
    void Resolve(IFields* fields, const String& name);
    void ConvertField(IRow* row, IRowValues* values, LONG index);
    HRESULT NewValue(const VARIANT& old, Variant* value);
    HRESULT ConvertedInstant(ComPtr<ITimeInstantFormat>& converted);

    String startField_;
    String endField_;
    ComPtr<ITimeReference> from_;
    ComPtr<ITimeReference> to_;
    String timeFormat_;
    keloTimeStringFormat format_ = keloTimeStringFormatISO8601;
    ComPtr<ITimeReferenceConverter> converter_;
    BaseArray<LONG> copyList_;
    BaseArray<LONG> timeFields_;
    ComPtr<IUnknown> resolvedFor_;  // the table the time fields were found for
    bool resolved_ = false;
    ComPtr<ITimeInstant> instant_;
    ComPtr<ITimeInstantFormat> instantFormat_;
    ComPtr<IPropertySet> aliases_;
};

}  // namespace grivex
