// The paragraph text element: a text element laid out inside a frame (an
// envelope, a polygon or a bag of them), its text flowing through columns
// cut out of the frame, each inset by a margin, with a border, a background
// and a shadow drawn behind it.
#pragma once

#include "elements/text_element.h"

namespace grivex {

// Upper bound of the columns a frame is cut into: a larger count (a count
// kept from a stream or set by a caller) makes no column, as a column of no
// width does; the count stays stored.
constexpr LONG kMostColumns = 1000;

// Whether two line segments of a collection are parallel: both straight,
// and their directions (taken within a half turn) differ by less than 1e-6
// radians either way round.
bool AreSegmentsParallel(ISegmentCollection* segments, LONG i, LONG j);
// Whether a polygon has four segments, the opposite ones parallel.
bool IsParallelogramFrame(IUnknown* polygon);
// A device context's dots per inch: from the monitor height for a window's
// context, else its logical pixels per inch; 300 for a device that reports
// none.
LONG GetDeviceResolution(HDC dc);
// Test support: forgets the monitor height read so far, so that the next
// resolution request reads the setting again.
void ParagraphTextElementTestForgetMonitorHeight();

// The interfaces the paragraph element adds to the text element's.
namespace detail {
class ParagraphInterfaces : public Delegating<IFrameProperties>,
                            public Delegating<IColumnProperties>,
                            public Delegating<IMarginProperties>,
                            public Delegating<IParagraphTextElement> {
protected:
    explicit ParagraphInterfaces(IUnknown* target) : target_(target) {}
    ~ParagraphInterfaces() = default;
    IUnknown* DelegationTarget() final { return target_; }

private:
    IUnknown* target_;
};
}  // namespace detail

class ParagraphTextElement : public TextElement, public detail::ParagraphInterfaces {
public:
    static constexpr const WCHAR* kClassName = u"ParagraphTextElement";
    static constexpr const CLSID& kClsid = CLSID_ParagraphTextElement;
    explicit ParagraphTextElement(IUnknown* outer);
    ~ParagraphTextElement() override;

    const WCHAR* GetClassName() override { return kClassName; }

    // The frame: its decorations are drawn shadows first, then backgrounds,
    // then borders, each over every part of the frame.
    virtual HRESULT DrawFrame(IDisplay* display, ITrackCancel* cancel);
    virtual void DrawShadow(IDisplay* display, IShadow* shadow, IBackground* background, IBorder* border,
                            IGeometry* geometry);
    // The geometry grown by the larger positive gap of background and border
    // on every side (the geometry itself when there is none).
    virtual void GetShadowGeometry(IDisplay* display, IShadow* shadow, IBackground* background, IBorder* border,
                                   IGeometry* geometry, IGeometry** shadowGeometry);

    // IFrameProperties
    STDMETHOD(get_Border)(IBorder** border) override;
    STDMETHOD(putref_Border)(IBorder* border) override;
    STDMETHOD(get_Background)(IBackground** background) override;
    STDMETHOD(putref_Background)(IBackground* background) override;
    STDMETHOD(get_Shadow)(IShadow** shadow) override;
    STDMETHOD(putref_Shadow)(IShadow* shadow) override;
    // IColumnProperties, IMarginProperties
    STDMETHOD(get_Count)(LONG* count) override { return GetLongMember(columnCount_, count); }
    STDMETHOD(put_Count)(LONG count) override { return PutLongMember(count, &columnCount_); }
    STDMETHOD(get_Gap)(double* gap) override { return GetDoubleMember(columnGap_, gap); }
    STDMETHOD(put_Gap)(double gap) override { return PutDoubleMember(gap, &columnGap_); }
    STDMETHOD(get_Margin)(double* margin) override { return GetDoubleMember(margin_, margin); }
    STDMETHOD(put_Margin)(double margin) override { return PutDoubleMember(margin, &margin_); }

    // What the paragraph element does in place of the text element.
    STDMETHOD(put_Geometry)(IGeometry* geometry) override;
    STDMETHOD(QueryOutline)(IDisplay* display, IPolygon* outline) override;
    STDMETHOD(get_SelectionTracker)(ISelectionTracker** tracker) override;
    STDMETHOD(Draw)(IDisplay* display, ITrackCancel* cancel) override;
    STDMETHOD(GetClassID)(CLSID* clsid) override;
    STDMETHOD(Load)(IStream* stream) override;
    STDMETHOD(Save)(IStream* stream, BOOL clearDirty) override;
    STDMETHOD(get_FixedAspectRatio)(VARIANT_BOOL* fixed) override;
    STDMETHOD(get_FixedSize)(VARIANT_BOOL* fixed) override;
    STDMETHOD(Applies)(IUnknown* object, VARIANT_BOOL* applies) override;
    STDMETHOD(CanApply)(IUnknown* object, VARIANT_BOOL* canApply) override;
    STDMETHOD(get_Current)(IUnknown* object, IUnknown** current) override;
    STDMETHOD(Apply)(IUnknown* object, IUnknown** previous) override;
    STDMETHOD(get_MovingVerticesFeedback)(IEnvelopeTracker** feedback) override;
    STDMETHOD(Serialize)(IXMLSerializeData* data) override;
    STDMETHOD(Deserialize)(IXMLSerializeData* data) override;
    STDMETHOD(IsSupportedAtVersion)(keloOndrelVersion version, VARIANT_BOOL* supported) override;
    STDMETHOD(ConvertToSupportedObject)(keloOndrelVersion version, IUnknown** converted) override;

    // The geometry the text is drawn into: the column bag, or the frame
    // itself for one column.
    ComPtr<IGeometry> BuildColumns(IGeometry* frame);

protected:
    HRESULT QueryOwnInterface(REFIID riid, void** ppv) override;

private:
    void AddColumns(IGeometry* geometry, keloGeometryType type, IGeometryCollection* bag);
    void AddEnvelopeColumns(IEnvelope* envelope, IGeometryCollection* bag);
    void AddPolygonColumns(IPolygon* polygon, IGeometryCollection* bag);
    // The left and right edges of the columns of a frame of this width,
    // from its left side, in the order the text fills them; false when no
    // column is made.
    bool ColumnEdges(double width, std::vector<std::pair<double, double>>* edges);
    void UpdateTrackerGeometry();
    // The frame as one polygon: a bag's polygons and envelopes merged.
    ComPtr<IGeometry> MergedFrame(IGeometry* frame);
    // Whether an object of one of the kinds the frame takes is applied.
    bool AppliesToFrame(IUnknown* object);

    ComPtr<IBorder> border_;
    ComPtr<IBackground> background_;
    ComPtr<IShadow> shadow_;
    double columnGap_ = 5.0;
    LONG columnCount_ = 1;
    double margin_ = 5.0;
    ComPtr<IEnvelopeTracker> frameVertexFeedback_;
    ComPtr<IPolygon> frameOutlinePolygon_;
};

}  // namespace grivex
