// DimensionFeature: the row object of a dimension feature class. It
// aggregates the database's Feature, which keeps the row, and passes it
// every row and feature operation it does not replace. The dimension's
// geometry lives in numeric fields (handed out and taken in as a
// DimensionShape), its style is an id into the class's style collection
// with three display selectors the feature may override, and its SHAPE and
// DIMLENGTH are the outline and length the dimension graphic measures at
// the class's reference scale, stored again whenever the shape changes.
#pragma once

#include "features/annotation/aggregated_feature.h"
#include "features/dimension/dimension_class_extension.h"
#include "framework/unknown.h"
#include "grivex/classes.h"
#include "grivex/dimension.h"

namespace grivex {

class DimensionFeature final
    : public ComClass<DimensionFeature, IDimensionFeature, IFeatureDraw, IFeatureEdit, IRowEvents, IFeature,
                      IFeatureBuffer, IFeatureProject> {
public:
    static constexpr const WCHAR* kClassName = u"DimensionFeature";
    static constexpr const CLSID& kClsid = CLSID_DimensionFeature;

    // Throws (the factory answers E_FAIL) when the database's feature
    // cannot be made or lacks one of the interfaces passed to it.
    explicit DimensionFeature(IUnknown* outer);
    ~DimensionFeature() override;

    // IDimensionFeature
    STDMETHOD(putref_DimensionShape)(IDimensionShape* shape) override;
    STDMETHOD(get_DimensionShape)(IDimensionShape** shape) override;
    STDMETHOD(get_StyleID)(LONG* id) override;
    STDMETHOD(put_StyleID)(LONG id) override;
    STDMETHOD(get_DimensionLength)(double* length) override;
    STDMETHOD(get_CustomLength)(double* length) override;
    STDMETHOD(put_CustomLength)(double length) override;
    STDMETHOD(get_UseCustomLength)(VARIANT_BOOL* use) override;
    STDMETHOD(put_UseCustomLength)(VARIANT_BOOL use) override;
    STDMETHOD(put_DimensionLineDisplay)(LONG display) override;
    STDMETHOD(get_DimensionLineDisplay)(LONG* display) override;
    STDMETHOD(put_ExtensionLineDisplay)(LONG display) override;
    STDMETHOD(get_ExtensionLineDisplay)(LONG* display) override;
    STDMETHOD(put_MarkerDisplay)(LONG display) override;
    STDMETHOD(get_MarkerDisplay)(LONG* display) override;
    STDMETHOD(get_DimensionType)(LONG* type) override;
    STDMETHOD(put_DimensionType)(LONG type) override;

    // IFeatureDraw
    STDMETHOD(Draw)(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL symbolInstalled, IGeometry* geometry,
                    LONG style) override;
    STDMETHOD(put_InvalidArea)(IInvalidArea* area) override;
    STDMETHOD(get_InvalidArea)(IInvalidArea** area) override { return draw_->get_InvalidArea(area); }

    // IFeatureEdit (and IRowEdit): 3 and 4 are the database feature's.
    STDMETHOD(Reserved3)() override { return edit_->Reserved3(); }
    STDMETHOD(Reserved4)() override { return edit_->Reserved4(); }
    STDMETHOD(MoveSet)(ISet* set, IUnknown* vector) override;
    STDMETHOD(RotateSet)(ISet* set, IPoint* origin, double angle) override;
    STDMETHOD(Reserved7)() override { return E_FAIL; }
    STDMETHOD(Reserved8)() override { return E_FAIL; }

    // IRowEvents
    STDMETHOD(OnNew)() override;
    STDMETHOD(OnChanged)() override { return events_->OnChanged(); }
    STDMETHOD(OnDelete)() override;
    STDMETHOD(OnInitialize)() override;
    STDMETHOD(OnValidate)() override { return events_->OnValidate(); }

    // IFeature and IFeatureBuffer
    GRIVEX_FORWARDED_FEATURE_SLOTS(feature_)
    STDMETHOD(put_Value)(LONG index, VARIANT value) override;
    STDMETHOD(putref_Shape)(IGeometry* shape) override;

    // IFeatureProject
    STDMETHOD(Project)(ISpatialReference* reference) override;

protected:
    // Every other identifier goes to the database's feature.
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    IFeature* Self() { return As<IFeature>(); }

    // Binding to the class and its extension.
    HRESULT Bind();
    HRESULT EnsureFieldIndexes();

    // Field access by dimension-field slot: S_FALSE (nothing written) for
    // a NULL field.
    HRESULT ReadField(int slot, VARTYPE type, VARIANT* value);
    HRESULT ReadDoubleField(int slot, double* value);
    HRESULT ReadLongField(int slot, LONG* value);
    HRESULT ReadShortField(int slot, SHORT* value);
    HRESULT WriteVariantField(int slot, const VARIANT& value);
    HRESULT WriteDoubleField(int slot, double value);
    HRESULT WriteLongField(int slot, LONG value);
    HRESULT WriteShortField(int slot, SHORT value);
    HRESULT WriteNullField(int slot);

    bool HasRequiredValues();
    HRESULT MakePoint(int xSlot, int ySlot, IPoint** point);
    HRESULT WritePoint(int xSlot, int ySlot, IPoint* point);
    // The stored style of an id (null and S_OK when there is none).
    HRESULT StyleOf(LONG id, ComPtr<IDimensionStyleDisplay>& style);
    // A display selector: the field, else the style's value.
    HRESULT GetDisplay(int slot, HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*get)(LONG*), LONG* display);
    HRESULT PutDisplay(int slot, HRESULT (STDMETHODCALLTYPE IDimensionStyleDisplay::*get)(LONG*), LONG display);
    HRESULT BuildGraphic();
    HRESULT StoreShape();
    void KeepPreviousShape();

    // Drawing, moving and projecting.
    HRESULT BuildOverrideStyle(ISymbol* symbol, IDimensionStyle** copy);
    HRESULT DrawAtReferenceScale(IDisplay* display);
    // Moves or turns this class's members of the set (edit) and hands the
    // other tables' members, as a new set, to the database's feature.
    template <class Edit, class Inner> HRESULT EditSet(ISet* set, Edit edit, Inner inner);

    // The database's feature: its interfaces without references of their
    // own, and its non-delegating unknown.
    ComPtr<IUnknown> inner_;
    IFeature* feature_ = nullptr;
    IFeatureDraw* draw_ = nullptr;
    IRowEvents* events_ = nullptr;
    IRowEdit* edit_ = nullptr;
    IFeatureEditSupport* support_ = nullptr;

    LONG* fieldIndexes_ = nullptr;  // the class extension's table, borrowed
    ComPtr<IObjectClass> class_;
    ComPtr<IDimensionClassExtension> extension_;
    ComPtr<ISpatialReference> pointReference_;
    LONG referenceScaleUnits_ = 0;
    double referenceScale_ = 0.0;
    ComPtr<IDimensionGraphic> graphic_;
    ComPtr<IDimensionStylesImpl> styles_;
    bool styleMissing_ = false;
    ComPtr<IGeometry> previousShape_;
    ComPtr<ITransformation> transformation_;
    ComPtr<ISpatialReference> shapeReference_;
    LONG shapeFieldIndex_ = -1;
};

}  // namespace grivex
