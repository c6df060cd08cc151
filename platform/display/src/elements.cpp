// The rectangle element and the graphic-element collection (see
// platform/display.h).
#include <vector>

#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- rectangle element
struct ElementState {
    String name;
    String type;
    bool autoTransform = true;
    bool locked = false;
    ComPtr<IEnvelope> geometry;
};

// A value object whose whole state is one ElementState. Drawing, outlines, hit tests, selection
// trackers and custom properties answer E_NOTIMPL, so the element can be held, moved, stored and
// measured but not shown.
class RectangleElement final : public ValueObject<RectangleElement, ElementState, IElement, IElementProperties,
                                                  ITransform2D, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_RectangleElement;
    static constexpr const WCHAR* kTypeName = u"RectangleElement";

    // The order of these calls is the order of the fields in the stream, so reordering them
    // changes the stored form.
    static void Persist(StreamIO& io, State& s) {
        io.Text(s.name).Text(s.type).Flags(s.autoTransform, s.locked).Object(s.geometry);
    }
    static void Xml(XmlIO& io, State& s) {
        // Name, Type and Locked pass a condition that is false for an empty text or an unlocked
        // element; AutoTransform passes none.
        io.Text(u"Name", s.name, !s.name.IsEmpty());
        io.Text(u"Type", s.type, !s.type.IsEmpty());
        io.Flag(u"AutoTransform", s.autoTransform);
        io.Flag(u"Locked", s.locked, s.locked);
        io.Object(u"Geometry", s.geometry, u"Envelope");
    }

    // IElement
    HRESULT STDMETHODCALLTYPE get_Geometry(IGeometry** geometry) override {
        if (!geometry) return E_POINTER;
        // Unlike put_Geometry this makes no copy: the caller gets the held envelope, and changing
        // it changes the element.
        return ComPtr<IGeometry>(state_.geometry.get()).CopyTo(geometry);
    }
    HRESULT STDMETHODCALLTYPE put_Geometry(IGeometry* geometry) override {
        if (!geometry) return E_POINTER;
        // A geometry that does not answer IEnvelope is refused and the held one stays. The copy
        // keeps later changes to the caller's envelope out of the element.
        ComPtr<IEnvelope> envelope = QueryAs<IEnvelope>(geometry);
        if (!envelope) return E_INVALIDARG;
        state_.geometry = CopyOf(envelope.get());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryBounds(IDisplay*, IEnvelope* bounds) override {
        if (!bounds) return E_POINTER;
        // The result goes into the caller's envelope, which is emptied when the element has no
        // geometry, so that old bounds are not taken for its own.
        return state_.geometry ? state_.geometry->QueryEnvelope(bounds) : bounds->SetEmpty();
    }
    HRESULT STDMETHODCALLTYPE QueryOutline(IDisplay*, IPolygon*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_SelectionTracker(ISelectionTracker**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE HitTest(double, double, double, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Draw(IDisplay*, ITrackCancel*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Activate(IDisplay*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Deactivate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE get_Locked(VARIANT_BOOL* locked) override { return AnswerFlag(locked, state_.locked); }
    HRESULT STDMETHODCALLTYPE put_Locked(VARIANT_BOOL locked) override { return SetFlag(&state_.locked, locked); }

    // IElementProperties
    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_Type(BSTR* type) override { return CopyText(state_.type, type); }
    HRESULT STDMETHODCALLTYPE put_Type(BSTR type) override { return PutText(&state_.type, type); }
    HRESULT STDMETHODCALLTYPE get_AutoTransform(VARIANT_BOOL* value) override {
        return AnswerFlag(value, state_.autoTransform);
    }
    HRESULT STDMETHODCALLTYPE put_AutoTransform(VARIANT_BOOL value) override {
        return SetFlag(&state_.autoTransform, value);
    }
    HRESULT STDMETHODCALLTYPE get_CustomProperty(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE put_CustomProperty(VARIANT) override { return E_NOTIMPL; }

    // ITransform2D: the held envelope moves.
    HRESULT STDMETHODCALLTYPE Move(double dx, double dy) override {
        return OnGeometry([&](ITransform2D* t) { return t->Move(dx, dy); });
    }
    HRESULT STDMETHODCALLTYPE MoveVector(ILine* vector) override {
        return OnGeometry([&](ITransform2D* t) { return t->MoveVector(vector); });
    }
    HRESULT STDMETHODCALLTYPE Scale(IPoint* origin, double sx, double sy) override {
        return OnGeometry([&](ITransform2D* t) { return t->Scale(origin, sx, sy); });
    }
    HRESULT STDMETHODCALLTYPE Rotate(IPoint* origin, double angle) override {
        return OnGeometry([&](ITransform2D* t) { return t->Rotate(origin, angle); });
    }
    HRESULT STDMETHODCALLTYPE Transform(LONG direction, ICoordinateTransformation* how) override {
        return OnGeometry([&](ITransform2D* t) { return t->Transform(direction, how); });
    }

private:
    // Any value but VARIANT_FALSE counts as true, so a caller passing 1 instead of VARIANT_TRUE
    // (-1) also sets the flag.
    static HRESULT SetFlag(bool* field, VARIANT_BOOL v) {
        *field = v != VARIANT_FALSE;
        return S_OK;
    }
    // Common path of the five ITransform2D methods. Without a geometry there is nothing to move
    // and the call succeeds, its arguments unread; an envelope that does not answer ITransform2D
    // gives E_NOTIMPL. Otherwise the envelope's own result is returned.
    template <class F> HRESULT OnGeometry(F&& f) {
        if (!state_.geometry) return S_OK;
        ComPtr<ITransform2D> t = state_.geometry.As<ITransform2D>();
        return t ? f(t.get()) : E_NOTIMPL;
    }
};

// ---------------------------------------------------------------- collection
struct ElementsState {
    // Position in the vector is the index callers use. The pointers hold references to the
    // elements, not copies, and the same element may appear twice.
    std::vector<ComPtr<IElement>> items;
};

class GraphicElements final
    : public ValueObject<GraphicElements, ElementsState, IGraphicElements, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_GraphicElements;
    static constexpr const WCHAR* kTypeName = u"ArrayOfGraphicElement";

    static void Persist(StreamIO& io, State& s) { io.Items(s.items); }
    static void Xml(XmlIO& io, State& s) { io.Items(u"GraphicElement", s.items, u"GraphicElement"); }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, items().size()); }
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, IElement** element) override {
        if (!element) return E_POINTER;
        *element = nullptr;
        // The result is already null here, so a refused index leaves no stale pointer with the
        // caller.
        if (!Holds(index)) return E_INVALIDARG;
        return items()[size_t(index)].CopyTo(element);
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
        if (!Holds(index)) return E_INVALIDARG;
        // Later elements move down by one: removing 1 from A, B, C leaves C at 1. Removing several
        // by index therefore has to go from the highest down.
        items().erase(items().begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        items().clear();
        return S_OK;
    }
    // Appending is inserting at the count, so the checks for null, size and memory are all in
    // Insert.
    HRESULT STDMETHODCALLTYPE Add(IElement* element) override { return Insert(LONG(items().size()), element); }
    HRESULT STDMETHODCALLTYPE Insert(LONG index, IElement* element) override {
        // The index may equal the count, which Holds would refuse: with three elements 0 to 3 are
        // valid, and 3 appends.
        if (!element || index < 0 || size_t(index) > items().size()) return E_INVALIDARG;
        if (items().size() >= size_t(0x7FFFFFFF)) return E_OUTOFMEMORY;  // the count must stay a LONG
        return GuardAlloc([&] {
            items().insert(items().begin() + index, ComPtr<IElement>(element));
            return S_OK;
        });
    }

private:
    std::vector<ComPtr<IElement>>& items() { return state_.items; }
    bool Holds(LONG index) { return index >= 0 && size_t(index) < items().size(); }
};

// Constructed during static initialisation; both classes are named in its type, and nothing else
// here refers to it.
const Classes<RectangleElement, GraphicElements> registered;

}  // namespace
}  // namespace ksys
