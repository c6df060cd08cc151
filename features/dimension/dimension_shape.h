// DimensionShape: the geometry of one dimension (begin, end, dimension-line
// and text points, extension-line and text angles), kept in a dimension
// feature's fields and in the class's custom-feature records.
#pragma once

#include "framework/clone.h"
#include "framework/value_object.h"
#include "grivex/classes.h"
#include "grivex/dimension.h"

namespace grivex {

class DimensionShape final : public TSClone<DimensionShape, IDimensionShape, ITransform2D> {
public:
    static constexpr const WCHAR* kClassName = u"DimensionShape";
    static constexpr const CLSID& kClsid = CLSID_DimensionShape;
    static constexpr SHORT kSaveVersions[] = {1};
    static constexpr SHORT kNewestStreamVersion = 1;

    explicit DimensionShape(IUnknown* outer);

    // IDimensionShape
    STDMETHOD(putref_BeginDimensionPoint)(IPoint* point) override { return PutPoint(begin_, point, false); }
    STDMETHOD(get_BeginDimensionPoint)(IPoint** point) override { return GetRef(begin_, point); }
    STDMETHOD(putref_EndDimensionPoint)(IPoint* point) override { return PutPoint(end_, point, false); }
    STDMETHOD(get_EndDimensionPoint)(IPoint** point) override { return GetRef(end_, point); }
    STDMETHOD(get_DimensionLinePoint)(IPoint** point) override { return GetRef(dimensionLine_, point); }
    STDMETHOD(putref_DimensionLinePoint)(IPoint* point) override { return PutPoint(dimensionLine_, point, true); }
    STDMETHOD(get_TextPoint)(IPoint** point) override { return GetRef(text_, point); }
    STDMETHOD(putref_TextPoint)(IPoint* point) override { return PutPoint(text_, point, false); }
    STDMETHOD(get_ExtensionLineAngle)(double* angle) override { return GetValue(extensionLineAngle_, angle); }
    STDMETHOD(put_ExtensionLineAngle)(double angle) override { return PutValue(extensionLineAngle_, angle); }
    STDMETHOD(get_TextAngle)(double* angle) override { return GetValue(textAngle_, angle); }
    STDMETHOD(put_TextAngle)(double angle) override { return PutValue(textAngle_, angle); }

    // ITransform2D: the same operation on each point the shape holds (the
    // text point only while it is not empty); the angles never change.
    STDMETHOD(Move)(double dx, double dy) override;
    STDMETHOD(MoveVector)(ILine* vector) override;
    STDMETHOD(Scale)(IPoint* origin, double sx, double sy) override;
    STDMETHOD(Rotate)(IPoint* origin, double angle) override;
    STDMETHOD(Transform)(LONG direction, ICoordinateTransformation* transformation) override;

    // IPersistStream
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(GetSizeMax)(ULARGE_INTEGER*) override { return E_NOTIMPL; }

private:
    HRESULT PutPoint(ComPtr<IPoint>& field, IPoint* point, bool nullAccepted);
    template <class Op> HRESULT EachPoint(Op&& op);
    void PersistRows(StreamIO& io);

    ComPtr<IPoint> begin_;
    ComPtr<IPoint> end_;
    ComPtr<IPoint> text_;
    ComPtr<IPoint> dimensionLine_;
    double extensionLineAngle_ = 1.5707963267948966;
    double textAngle_ = 0.0;
};

}  // namespace grivex
