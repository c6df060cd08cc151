// The page layout, its page and the map-frame element (see
// platform/carto_page.h).
#include <vector>

#include "platform/carto.h"
#include "value_object.h"

namespace ksys {
namespace {

// Models a printable layout: a page with a size and units, a layout that owns a page and a list of
// elements, and an element that frames a map. Elements are added to the layout and read back
// through one cursor stored in it, so all callers of the same layout share the reading position.
// The frame keeps its own geometry but shares the map object it was given. Drawing, outlines and
// hit testing are not implemented.
class Page final : public ComObject<Page, IPage, IPageSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_Page;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE QuerySize(double* width, double* height) override {
        // Both pointers are checked before either is written, so a failed call leaves the caller's
        // values as they were.
        if (!width || !height) return E_POINTER;
        *width = width_;
        *height = height_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Units(keloUnits* units) override { return Answer(units, units_); }
    HRESULT STDMETHODCALLTYPE get_Bounds(IEnvelope** bounds) override {
        if (!bounds) return E_POINTER;
        *bounds = nullptr;
        ComPtr<IEnvelope> envelope;
        // Each call makes a new envelope, so a caller may change the result without affecting the
        // page.
        HRESULT hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IID_IEnvelope, envelope.out());
        if (FAILED(hr)) return hr;
        if (!envelope) return E_FAIL;
        // The lower left corner is the origin: a page left at its defaults gives 0, 0, 8.5, 11.
        hr = envelope->PutCoords(0, 0, width_, height_);
        if (FAILED(hr)) return hr;
        *bounds = envelope.Detach();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE PutSize(double width, double height) override {
        // Written as a negated comparison so that NaN is refused along with negative sizes; width
        // < 0 would let NaN through. Zero is accepted.
        if (!(width >= 0) || !(height >= 0)) return E_INVALIDARG;
        width_ = width;
        height_ = height;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Units(keloUnits units) override {
        // Only the unit changes and the size is not converted: a page of 8.5 by 11 keeps those
        // numbers in the new unit, so a caller switching units also has to call PutSize.
        units_ = units;
        return S_OK;
    }

private:
    double width_ = 8.5;
    double height_ = 11.0;
    keloUnits units_ = keloInches;
};

class PageLayout final : public ComObject<PageLayout, IPageLayout, IPageLayoutElements, IPageLayoutSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_PageLayout;
    static constexpr const WCHAR* kTypeName = nullptr;

    // The layout starts with a default page of its own, which putref_Page can later replace.
    PageLayout() { Page::Create(IID_IPage, page_.out()); }

    HRESULT STDMETHODCALLTYPE get_Page(IPage** page) override { return page_.CopyTo(page); }

    HRESULT STDMETHODCALLTYPE Next(IElement** element) override {
        if (!element) return E_POINTER;
        *element = nullptr;
        // The cursor stays at the end rather than wrapping. With two elements the third call gives
        // S_FALSE and null, and an element added after that is returned by the following call
        // without a Reset.
        if (next_ >= elements_.size()) return S_FALSE;
        return elements_[next_++].CopyTo(element);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE AddElement(IElement* element) override {
        if (!element) return E_POINTER;
        return GuardAlloc([&] {
            elements_.push_back(ComPtr<IElement>(element));
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE putref_Page(IPage* page) override {
        page_.Reset(page);
        return S_OK;
    }

private:
    ComPtr<IPage> page_;
    std::vector<ComPtr<IElement>> elements_;
    size_t next_ = 0;
};

class MapFrame final : public ComObject<MapFrame, IElement, IMapFrameElement, IMapFrameSetup> {
public:
    static constexpr const CLSID& kClsid = CLSID_MapFrame;
    static constexpr const WCHAR* kTypeName = nullptr;

    // IElement
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** geometry) override { return geometry_.CopyTo(geometry); }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry* geometry) override {
        if (!geometry) return E_POINTER;
        // What is held is the result of CopyOf, not the caller's pointer, whereas putref_Map keeps
        // the very object passed in.
        geometry_ = CopyOf(geometry);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryBounds(IDisplay*, IEnvelope* bounds) override {
        if (!bounds) return E_POINTER;
        // A frame without geometry reports an empty envelope instead of an error, so the caller's
        // old coordinates do not survive.
        return geometry_ ? geometry_->QueryEnvelope(bounds) : bounds->SetEmpty();
    }
    // This and the next three methods leave their outputs unwritten, so callers must check the
    // result before using them.
    HRESULT STDMETHODCALLTYPE QueryOutline(IDisplay*, IPolygon*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SelectionTracker(ISelectionTracker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HitTest(double, double, double, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay*, ITrackCancel*) override { return E_NOTIMPL; }
    // Activation keeps no state, and both calls succeed in any order.
    HRESULT STDMETHODCALLTYPE Activate(IDisplay*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Locked(VARIANT_BOOL* locked) override { return AnswerFlag(locked, locked_); }
    HRESULT STDMETHODCALLTYPE put_Locked(VARIANT_BOOL locked) override {
        locked_ = locked != VARIANT_FALSE;
        return S_OK;
    }

    // IMapFrameElement and IMapFrameSetup
    HRESULT STDMETHODCALLTYPE get_Map(IMap** map) override { return map_.CopyTo(map); }
    HRESULT STDMETHODCALLTYPE putref_Map(IMap* map) override {
        map_.Reset(map);
        return S_OK;
    }

private:
    ComPtr<IGeometry> geometry_;
    bool locked_ = false;
    ComPtr<IMap> map_;
};

const Classes<Page, PageLayout, MapFrame> registered;

}  // namespace
}  // namespace ksys
