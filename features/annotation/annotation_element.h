// The annotation element wrapper: what an annotation feature hands its
// element out in. It reads the element blob of the row once, holds the
// element it read as an aggregated inner object, answers every interface of
// that element, and adds IAnnotationElement, which names the row. Made only
// by the annotation feature (never by class identifier).
#pragma once

#include "framework/unknown.h"
#include "grivex/annotation.h"
#include "grivex/classes.h"

namespace grivex {

KCOM_DEFINE_GUID(CLSID_AnnotationElement, "{C4E39A33-4E4C-4D1E-AF0D-FEBF5B0C8A9F}");

class AnnotationElement final : public ComClass<AnnotationElement, IAnnotationElement> {
public:
    static constexpr const WCHAR* kClassName = u"AnnotationElement";
    static constexpr const CLSID& kClsid = CLSID_AnnotationElement;

    // Loads the element from the element field of row; a wrapper whose load
    // failed holds no element (and answers no IElement).
    AnnotationElement(IUnknown* row, SHORT version, LONG fieldIndex, ISpatialReference* reference,
                      ISymbolCollection* symbols);
    ~AnnotationElement() override;

    STDMETHOD(get_Row)(IRow** row) override;

protected:
    // Every identifier the wrapper does not answer goes to the held element.
    HRESULT QueryAggregatedInterface(REFIID riid, void** ppv) override;

private:
    HRESULT Load(SHORT version, LONG fieldIndex, ISpatialReference* reference, ISymbolCollection* symbols);
    void DropElement();

    ComPtr<IUnknown> inner_;         // the held element's non-delegating unknown
    IElement* element_ = nullptr;    // cached without a reference of its own
    ComPtr<IFeature> row_;
};

// The blob of the element field: a memory blob stream holding the element,
// its persist version chosen by the workspace release (major 2, minor 0 or
// 1: 1; else 2), then, for a class version above 0, the header -1 and the
// compact form (an element that refers to a symbol of the symbol
// collection) or the header 1 and the element's object record; for version
// 0 (and below) the object record alone. On success *blob is VT_UNKNOWN of
// the stream, positioned after its last byte; on failure it is untouched.
HRESULT WriteElementBlob(SHORT version, IUnknown* element, LONG releaseMajor, LONG releaseMinor, VARIANT* blob);

}  // namespace grivex
