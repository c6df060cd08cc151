// DimensionClassExtension: the class extension of a dimension feature
// class. It reads the class's styles, reference scale and units from the
// extension properties and writes them back, looks the twenty dimension
// fields up once and lends that table to every feature of the class, keeps
// one display transformation at the reference scale, and writes and reads
// the custom-feature records of dimension features. The object model's
// dimension inspector is aggregated on first need; four of its interfaces
// answer as the extension's own.
#pragma once

#include "framework/unknown.h"
#include "grivex/classes.h"
#include "grivex/dimension.h"
#include "platform/data.h"
#include "platform/display.h"

namespace grivex {

// The dimension fields of a class, in the slot order of the field table.
enum DimensionFieldSlot : int {
    kDimFieldObjectId, kDimFieldShape, kDimFieldLength, kDimFieldBeginX, kDimFieldBeginY, kDimFieldEndX,
    kDimFieldEndY, kDimFieldDimX, kDimFieldDimY, kDimFieldTextX, kDimFieldTextY, kDimFieldStyleId,
    kDimFieldCustomLength, kDimFieldUseCustomLength, kDimFieldDimDisplay, kDimFieldExtDisplay,
    kDimFieldMarkerDisplay, kDimFieldDimType, kDimFieldExtAngle, kDimFieldTextAngle, kDimFieldCount
};

// The expected schema of a dimension class: only the name and the slot are
// used to look the fields up; type and flags record what the class holds.
struct DimensionFieldRow {
    const WCHAR* name;
    int32_t fieldType;  // keloFieldType
    int16_t flagA;
    int16_t flagB;
    int32_t slot;
};
extern const DimensionFieldRow kDimensionFields[kDimFieldCount];

class DimensionClassExtension final
    : public ComClass<DimensionClassExtension, IClassExtension, IDimensionClassExtension, IDimensionClassExtension2,
                      IFeatureClassExtension, IObjectClassExtension, IDimensionClassExtensionImpl,
                      IPersistCustomFeaturesExtension> {
public:
    static constexpr const WCHAR* kClassName = u"DimensionClassExtension";
    static constexpr const CLSID& kClsid = CLSID_DimensionClassExtension;

    explicit DimensionClassExtension(IUnknown* outer);
    ~DimensionClassExtension() override;

    // IClassExtension
    STDMETHOD(Init)(IClassHelper* helper, IPropertySet* properties) override;
    STDMETHOD(Shutdown)() override { return S_OK; }

    // IDimensionClassExtension
    STDMETHOD(get_DimensionStyles)(IDimensionStyles** styles) override;
    STDMETHOD(UpdateProperties)() override;
    STDMETHOD(ReloadProperties)() override;
    STDMETHOD(get_ReferenceScale)(double* scale) override;
    STDMETHOD(put_ReferenceScale)(double scale) override;
    STDMETHOD(get_ReferenceScaleUnits)(LONG* units) override;
    STDMETHOD(put_ReferenceScaleUnits)(LONG units) override;
    STDMETHOD(get_ReferenceScaleTransformation)(ITransformation** transformation) override;

    // IDimensionClassExtension2
    STDMETHOD(GetReferenceScaleTransformation)(IUnknown* source, ITransformation** transformation) override;

    // IDimensionClassExtensionImpl
    STDMETHOD(GetFieldIndexTable)(LONG** table) override;

    // IPersistCustomFeaturesExtension
    STDMETHOD(WriteHeader)(IStream* stream) override;
    STDMETHOD(ReadHeader)(IStream* stream, VARIANT_BOOL* ours) override;
    STDMETHOD(SaveFeature)(IStream* stream, IFeature* feature) override;
    STDMETHOD(LoadFeature)(IStream* stream, IFeature* feature) override;

protected:
    // The inspector's four interfaces, from the aggregated inspector.
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    HRESULT ReadProperties(IPropertySet* set);
    void LookUpFieldIndexes();
    HRESULT CheckWorkspaceRelease();
    bool HasPythonExpressionStyle();
    LONG GetClassUnitCode();
    HRESULT EnsureInspector();
    // The point a source's dimension is anchored at, projected into sr
    // (false: no anchor).
    bool FindAnchor(IUnknown* source, ISpatialReference* sr);

    IFeatureClass* featureClass_ = nullptr;  // not held: the class holds us
    ComPtr<IDimensionStyles> styles_;
    LONG fieldIndexes_[kDimFieldCount] = {};
    LONG units_ = keloMeters;
    double referenceScale_ = 100.0;
    ComPtr<IPropertySet> properties_;
    ComPtr<IPoint> anchor_;
    ComPtr<IUnknown> inspector_;  // the inner unknown
    LONG classUnits_ = 0;
    ComPtr<ITransformation> transformation_;
    LONG releaseMajor_ = -1;
    LONG releaseMinor_ = -1;
};

}  // namespace grivex
