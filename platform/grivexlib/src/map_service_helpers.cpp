// The words of the relationship roles and cardinalities, the extent of a
// centre and a scale, and the filling of a selection set.
#include <iterator>

#include "platform/arrays.h"
#include "platform/data.h"
#include "platform/data_selection.h"
#include "platform/display.h"
#include "platform/grivexlib.h"
#include "words.h"

namespace {

// Owns one interface reference.
template <class T> struct Held {
    T* p = nullptr;
    ~Held() {
        if (p) p->Release();
    }
    // Gives a creating call the slot to fill. It does not release what p already holds, so use it
    // once, on an empty holder.
    void** out() { return reinterpret_cast<void**>(&p); }
    T* operator->() const { return p; }
};

// Indexed by value from the first one.
constexpr const WCHAR* kRoleWords[] = {u"keloRelRoleAny", u"keloRelRoleOrigin", u"keloRelRoleDestination"};
// The count follows the array, but the order does not check itself: the words must stand in the
// order of consecutive enum values, starting at the one given here as the first.
constexpr grivexlib::WordTable kRoles = {kRoleWords, LONG(std::size(kRoleWords)), keloRelRoleAny};
constexpr const WCHAR* kCardinalityWords[] = {u"keloRelCardinalityOneToOne", u"keloRelCardinalityOneToMany",
                                              u"keloRelCardinalityManyToMany"};
constexpr grivexlib::WordTable kCardinalities = {kCardinalityWords, LONG(std::size(kCardinalityWords)),
                                                 keloRelCardinalityOneToOne};

}  // namespace

BString MapServiceHelpers::ConvertRelRoleToXMLString(keloRelRole role) {
    return grivexlib::WordOf(kRoles, role);
}
BString MapServiceHelpers::ConvertCardinalityToXMLString(keloRelCardinality cardinality) {
    return grivexlib::WordOf(kCardinalities, cardinality);
}
LONG MapServiceHelpers::ConvertXMLStringToRelRoleType(BSTR word) {
    return grivexlib::ValueOfWord(kRoles, word);
}
LONG MapServiceHelpers::ConvertXMLStringToCardinalityType(BSTR word) {
    return grivexlib::ValueOfWord(kCardinalities, word);
}

// One computation for the helper and the maps' own views: the display
// transformation's fitted bounds, so that the two agree.
HRESULT MapServiceHelpers::GetCenterAndScaleExtent(IPoint* center, double scale, const tagRECT* deviceFrame,
                                                   double dpi, ISpatialReference* reference, IEnvelope** extent) {
    // The out pointer is tested and cleared before the other arguments, so that each later failure
    // return leaves the caller a null extent.
    if (!extent) return E_POINTER;
    *extent = nullptr;
    if (!center || !deviceFrame) return E_POINTER;
    double x = 0, y = 0;
    // An answer other than S_OK counts as no usable centre, even a success code. The negated
    // comparisons also turn away a scale or dpi that is not a number, which a test for <= 0 would
    // let through.
    if (center->QueryCoords(&x, &y) != S_OK || !(scale > 0) || !(dpi > 0)) return E_INVALIDARG;
    const keloUnits units = LookupUnitCode(reference);
    if (units == keloUnknownUnits) return E_FAIL;

    Held<IDisplayTransformation> transformation;
    Held<IEnvelope> bounds;
    HRESULT hr = TsCreateInstance(CLSID_DisplayTransformation, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IDisplayTransformation, transformation.out());
    if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_INPROC_SERVER, IID_IEnvelope, bounds.out());
    if (FAILED(hr)) return hr;
    // Guards the calls below against a creation that reports success but hands out no object.
    if (!transformation.p || !bounds.p) return E_FAIL;
    RECT frame = *deviceFrame;
    // A box without width or height marks only the centre; frame, dpi, units and scale decide the
    // size. A frame 960 pixels wide at 96 dpi is 10 inches, which at a scale of 1000 stands for
    // 10000 inches, or 254 metres.
    bounds->PutCoords(x, y, x, y);
    bounds->putref_SpatialReference(reference);
    // From here the first setter to fail skips the rest, and its code is returned.
    if (SUCCEEDED(hr)) hr = transformation->put_DeviceFrame(&frame);
    if (SUCCEEDED(hr)) hr = transformation->put_Resolution(dpi);
    if (SUCCEEDED(hr)) hr = transformation->put_Units(units);
    if (SUCCEEDED(hr)) hr = transformation->put_ScaleRatio(scale);
    if (SUCCEEDED(hr)) hr = transformation->put_Bounds(bounds.p);
    if (SUCCEEDED(hr)) hr = transformation->get_FittedBounds(extent);
    // The transformation keeps copies: the extent takes the reference given.
    if (SUCCEEDED(hr) && *extent) (*extent)->putref_SpatialReference(reference);
    return hr;
}

HRESULT GrivexLib::AddFIDsToSelectionSet(IFIDSet* ids, ISelectionSet* set) {
    if (!ids || !set) return E_POINTER;
    // Starts from the first id even if the caller has already read part of the set.
    HRESULT hr = ids->Reset();
    LONG id = -1;
    while (SUCCEEDED(hr) && ids->Next(&id) == S_OK) hr = set->Add(id);
    // Folds other success codes, such as S_FALSE from the last Add, into S_OK.
    return FAILED(hr) ? hr : S_OK;
}
