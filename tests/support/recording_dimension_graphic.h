// A dimension graphic for the dimension feature's tests, registered over
// the object model's class while a RecordingGraphicScope lives: it logs
// the calls it is given, in order ("shape style units:9 transformation
// prepare outline length use custom:12.5 draw "), keeps the styles it is
// given (so a test sees whether it got the stored style or a copy), and
// measures simply: the length is the distance from the begin point to the
// end point of the shape it holds, the outline the rectangle around the
// shape's begin, end and dimension-line points. Prepare or the style put
// can be made to fail.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "fake_object.h"
#include "platform/dimension.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/tessum.h"
#include "test_class.h"

class RecordingGraphic final : public FakeObject<IDimensionGraphic> {
public:
    // One record serves all graphics, since the class factory makes them out of the test's reach.
    // Calls on several graphics therefore mix in one log, and the log can still be read after a
    // graphic is gone.
    struct Record {
        std::string log;
        std::vector<IDimensionStyle*> styles;  // each with a reference
        HRESULT failPrepare = S_OK;
        HRESULT failStyle = S_OK;
        LONG created = 0;
        double scaleAtPrepare = -1;  // the reference scale of the last transformation prepared with
        ~Record() { Clear(); }
        // Gives back the style references and empties the log, but leaves the chosen failures, the
        // count and the scale as they are; RecordingGraphicScope::Reset sets those back too.
        void Clear() {
            for (IDimensionStyle* s : styles) s->Release();
            styles.clear();
            log.clear();
        }
    };
    static Record& Shared() {
        static Record record;
        return record;
    }

    RecordingGraphic() { ++Shared().created; }
    ~RecordingGraphic() override {
        if (shape_) shape_->Release();
        if (style_) style_->Release();
    }

    HRESULT STDMETHODCALLTYPE putref_DimensionShape(IDimensionShape* shape) override {
        Log("shape");
        Hold(shape_, shape);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_DimensionShape(IDimensionShape** shape) override { return Give(shape_, shape); }
    HRESULT STDMETHODCALLTYPE get_Style(IDimensionStyle** style) override { return Give(style_, style); }
    // The call is logged before the chosen failure is answered, so a refused style still shows in
    // the log, while the graphic keeps its former style. An accepted style gets two references,
    // one for the record and one for the graphic, so it can be examined after the graphic is
    // destroyed. A null style clears the held one and adds nothing to the record's list.
    HRESULT STDMETHODCALLTYPE putref_Style(IDimensionStyle* style) override {
        Log("style");
        if (FAILED(Shared().failStyle)) return Shared().failStyle;
        if (style) {
            style->AddRef();
            Shared().styles.push_back(style);
        }
        Hold(style_, style);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Draw(LONG, ITransformation*) override {
        Log("draw");
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved8() override { return E_NOTIMPL; }
    // Measured from the shape alone: begin (0, 0) and end (3, 4) give 5. A custom length put
    // earlier is only logged and does not change this answer. Without both points the call fails
    // and leaves the output unwritten.
    HRESULT STDMETHODCALLTYPE get_Length(double* length) override {
        Log("length");
        WKSPoint b{}, e{};
        if (!Coords(&IDimensionShape::get_BeginDimensionPoint, &b) || !Coords(&IDimensionShape::get_EndDimensionPoint, &e))
            return E_FAIL;
        *length = std::hypot(e.X - b.X, e.Y - b.Y);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_CustomLength(double*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CustomLength(double length) override {
        char text[64];
        // %g keeps six significant digits, so 12.5 is logged as "custom:12.5" but 1234567 as
        // "custom:1.23457e+06".
        std::snprintf(text, sizeof text, "custom:%g", length);
        Log(text);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_UseCustomLength(VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_UseCustomLength(VARIANT_BOOL use) override {
        Log(use ? "use" : "use:false");
        return S_OK;
    }
    // With begin (0, 0), end (10, 0) and dimension-line point (5, 3) the outline is the rectangle
    // from (0, 0) to (10, 3). All three points are needed; if one is missing the call fails with a
    // null outline.
    HRESULT STDMETHODCALLTYPE QueryOutline(LONG, ITransformation*, IGeometry** outline) override {
        Log("outline");
        *outline = nullptr;
        WKSPoint p[3];
        if (!Coords(&IDimensionShape::get_BeginDimensionPoint, &p[0]) ||
            !Coords(&IDimensionShape::get_EndDimensionPoint, &p[1]) ||
            !Coords(&IDimensionShape::get_DimensionLinePoint, &p[2]))
            return E_FAIL;
        IEnvelope* box = nullptr;
        IGeometry* polygon = nullptr;
        TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IID_IEnvelope, reinterpret_cast<void**>(&box));
        TsCreateInstance(CLSID_Polygon, nullptr, CLSCTX_ALL, IID_IGeometry, reinterpret_cast<void**>(&polygon));
        box->PutCoords(std::fmin(p[0].X, std::fmin(p[1].X, p[2].X)), std::fmin(p[0].Y, std::fmin(p[1].Y, p[2].Y)),
                       std::fmax(p[0].X, std::fmax(p[1].X, p[2].X)), std::fmax(p[0].Y, std::fmax(p[1].Y, p[2].Y)));
        ISegmentCollection* segments = nullptr;
        // This is a second reference to the same polygon, used to fill it and then released. The
        // reference from its creation is the one the caller receives and must release.
        polygon->QueryInterface(IID_ISegmentCollection, reinterpret_cast<void**>(&segments));
        segments->SetRectangle(box);
        segments->Release();
        box->Release();
        *outline = polygon;
        return S_OK;
    }
    // "prepare:null" means that the transformation, the feature or both were null. The scale is
    // read before the chosen failure is answered, so it is recorded for a failing Prepare as well.
    // A transformation without IDisplayTransformation leaves the earlier scale standing.
    HRESULT STDMETHODCALLTYPE Prepare(LONG, ITransformation* transformation, IFeature* feature) override {
        Log(transformation && feature ? "prepare" : "prepare:null");
        IDisplayTransformation* display = nullptr;
        if (transformation &&
            SUCCEEDED(transformation->QueryInterface(IID_IDisplayTransformation, reinterpret_cast<void**>(&display)))) {
            display->get_ReferenceScale(&Shared().scaleAtPrepare);
            display->Release();
        }
        return Shared().failPrepare;
    }
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleUnits(LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_ReferenceScaleUnits(LONG units) override {
        Log("units:" + std::to_string(units));
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Reserved18() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_ReferenceScaleTransformation(ITransformation**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE putref_ReferenceScaleTransformation(ITransformation* t) override {
        Log(t ? "transformation" : "transformation:null");
        return S_OK;
    }

private:
    // Each entry ends in a space, the last one too, so an expected log must read "shape style "
    // and not "shape style".
    static void Log(const std::string& what) { Shared().log += what + " "; }
    // The new value gains its reference before the old one loses its own: when the same object is
    // put again, releasing first could destroy it.
    template <class I> static void Hold(I*& field, I* value) {
        if (value) value->AddRef();
        if (field) field->Release();
        field = value;
    }
    // Nothing held is no error: the caller gets null with S_OK. These reads are not logged.
    template <class I> static HRESULT Give(I* field, I** out) {
        *out = field;
        if (field) field->AddRef();
        return S_OK;
    }
    // The member pointer picks which of the shape's points to read, so one helper serves the
    // length and the outline. It returns false without a shape, when the getter fails or gives no
    // point, and when QueryCoords answers anything but S_OK, even another success code.
    bool Coords(HRESULT (STDMETHODCALLTYPE IDimensionShape::*get)(IPoint**), WKSPoint* p) {
        IPoint* point = nullptr;
        if (!shape_ || FAILED((shape_->*get)(&point)) || !point) return false;
        bool ok = point->QueryCoords(&p->X, &p->Y) == S_OK;
        point->Release();
        return ok;
    }

    IDimensionShape* shape_ = nullptr;
    IDimensionStyle* style_ = nullptr;
};

struct MakeRecordingGraphic {
    RecordingGraphic* operator()() const { return new RecordingGraphic; }
};

// While alive, CLSID_DimensionGraphic makes recording graphics; the shared
// record starts empty.
class RecordingGraphicScope {
public:
    RecordingGraphicScope() : registration_(CLSID_DimensionGraphic, u"RecordingDimensionGraphic", &factory_) {
        Reset();
    }
    // This body runs before registration_ is destroyed, so the recorded styles are released while
    // the class is still registered.
    ~RecordingGraphicScope() { Reset(); }
    // Can also be called in mid-test to start a fresh log. Graphics that already exist keep their
    // shape and style, and are no longer included in the created count.
    static void Reset() {
        RecordingGraphic::Record& r = RecordingGraphic::Shared();
        r.Clear();
        r.failPrepare = S_OK;
        r.failStyle = S_OK;
        r.created = 0;
        r.scaleAtPrepare = -1;
    }
    static RecordingGraphic::Record& record() { return RecordingGraphic::Shared(); }
    HRESULT result() const { return registration_.result(); }

private:
    static inline StaticTestFactory<MakeRecordingGraphic> factory_;
    TestClassRegistration registration_;
};
