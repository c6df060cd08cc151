// The labeling stand-in's classes (see platform/label.h).
#include "platform/label.h"

#include "grivex/classes.h"
#include "grivex/elements.h"
#include "platform/arrays.h"
#include "platform/comcat.h"
#include "platform/curves.h"
#include "platform/data.h"
#include "value_object.h"

namespace ksys {
namespace {

// Keeps the settings of label classes, gathers them in ordered collections, and turns one feature
// plus one label class into a text element. The engine takes expression, parser and symbol from
// the label class passed in, gets the text from the parser (or from EvaluateOn when there is
// none), finds an anchor on the feature's shape and returns the element as placed or unplaced,
// depending on the display's visible bounds. The converter fills a new collection with copies of
// another's label classes. The engine holds no state between calls, so whatever affects a label
// arrives in its arguments.
struct LabelClassState {
    String whereClause;
    String className;
    ComPtr<ITextSymbol> symbol;
    LONG symbolId = -1;
    String expression;
    ComPtr<IUnknown> parser;
    double referenceScale = 0.0;
    LONG units = 0;
    String placementField;
};

// A plain value behind five interfaces that all work on the same state_. Setters store what they
// get without range checks or parsing, so a bad expression shows up only when a label is made. The
// engine below reads just the expression, parser and symbol; where clause, scale, units and
// placement field are only kept for callers.
class LabelEngineLayerProperties final
    : public ValueObject<LabelEngineLayerProperties, LabelClassState, IAnnotateLayerProperties,
                         ILabelEngineLayerProperties, ILabelClassScaleProperties, ILabelPlacementField,
                         ILabelPlacementProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_LabelEngineLayerProperties;
    static constexpr const WCHAR* kTypeName = nullptr;

    static void Persist(StreamIO& io, State& s) {
        // The order of these calls is the layout of the stream, so moving, adding or dropping a
        // field changes the stored form.
        io.Text(s.whereClause).Text(s.className).Object(s.symbol).Value(s.symbolId).Text(s.expression);
        io.Object(s.parser).Value(s.referenceScale).Value(s.units).Text(s.placementField);
    }

    HRESULT STDMETHODCALLTYPE get_WhereClause(BSTR* clause) override { return CopyText(state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE put_WhereClause(BSTR clause) override { return PutText(&state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE get_Class(BSTR* name) override { return CopyText(state_.className, name); }
    HRESULT STDMETHODCALLTYPE put_Class(BSTR name) override { return PutText(&state_.className, name); }

    HRESULT STDMETHODCALLTYPE get_Symbol(ITextSymbol** symbol) override { return state_.symbol.CopyTo(symbol); }
    HRESULT STDMETHODCALLTYPE putref_Symbol(ITextSymbol* symbol) override {
        // The caller's object itself is held, not a copy. Null is accepted and means the engine
        // leaves the text element with whatever symbol it already has.
        state_.symbol.Reset(symbol);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_SymbolID(LONG* id) override { return Answer(id, state_.symbolId); }
    HRESULT STDMETHODCALLTYPE put_SymbolID(LONG id) override {
        state_.symbolId = id;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Expression(BSTR* expression) override {
        return CopyText(state_.expression, expression);
    }
    HRESULT STDMETHODCALLTYPE put_Expression(BSTR expression) override {
        return PutText(&state_.expression, expression);
    }
    HRESULT STDMETHODCALLTYPE get_ExpressionParser(IUnknown** parser) override { return state_.parser.CopyTo(parser); }
    HRESULT STDMETHODCALLTYPE putref_ExpressionParser(IUnknown* parser) override {
        // Null is accepted here too: the engine then evaluates the expression itself through
        // EvaluateOn.
        state_.parser.Reset(parser);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_ReferenceScale(double* scale) override { return Answer(scale, state_.referenceScale); }
    HRESULT STDMETHODCALLTYPE put_ReferenceScale(double scale) override {
        state_.referenceScale = scale;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Units(LONG* units) override { return Answer(units, state_.units); }
    HRESULT STDMETHODCALLTYPE put_Units(LONG units) override {
        state_.units = units;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_FieldName(BSTR* name) override { return CopyText(state_.placementField, name); }
    HRESULT STDMETHODCALLTYPE put_FieldName(BSTR name) override { return PutText(&state_.placementField, name); }
};

struct Entry {
    // The id is separate from the entry's position. Add picks it, put_ClassID may change it, and
    // nothing keeps it unique.
    LONG classId = 0;
    ComPtr<IAnnotateLayerProperties> item;
};
struct CollectionState {
    std::vector<Entry> entries;
};

// Entries are reached in two ways: QueryItem and put_ClassID take a position from 0 to count - 1,
// while get_Properties takes a class id. Mixing them up works by chance as long as no id has been
// changed, because Add on an empty collection numbers from 0.
class AnnotateLayerPropertiesCollection final
    : public ValueObject<AnnotateLayerPropertiesCollection, CollectionState, IAnnotateLayerPropertiesCollection,
                         IAnnotateLayerPropertiesCollection2> {
public:
    static constexpr const CLSID& kClsid = CLSID_AnnotateLayerPropertiesCollection;
    static constexpr const WCHAR* kTypeName = nullptr;

    // A count, then per label class its annotation class id and its record.
    static void Persist(StreamIO& io, State& s) {
        io.List(s.entries, [](StreamIO& io, Entry& e) { io.Value(e.classId).Object(e.item); });
    }

    // Both interfaces' count (one operation under two slots).
    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(state_.entries.size())); }

    HRESULT STDMETHODCALLTYPE Add(IAnnotateLayerProperties* item) override {
        if (!item) return E_POINTER;
        return GuardAlloc([&] {
            LONG next = 0;
            // The new id is one above the highest in use, and at least 0. With ids 0 and 7 the
            // next is 8; after Clear, numbering starts again at 0.
            for (const Entry& e : state_.entries) next = std::max(next, e.classId + 1);
            // The entry refers to the caller's own object, so later changes to that object are
            // seen through the collection. Clone and the converter are the places that copy.
            state_.entries.push_back({next, ComPtr<IAnnotateLayerProperties>(item)});
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE QueryItem(LONG index, IAnnotateLayerProperties** item, IUnknown** placed,
                                        IUnknown** unplaced) override {
        // No label elements are kept here, so both element outputs are optional and come back
        // null. The rest is left to the overload with a class id, which also checks item and
        // index.
        if (placed) *placed = nullptr;
        if (unplaced) *unplaced = nullptr;
        LONG id = 0;
        return QueryItem(index, item, &id);
    }
    HRESULT STDMETHODCALLTYPE Clear() override {
        state_.entries.clear();
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE QueryItem(LONG index, IAnnotateLayerProperties** item, LONG* classId) override {
        if (!item || !classId) return E_POINTER;
        *item = nullptr;
        // The sign is tested first because a negative index cast to size_t would become a huge
        // number.
        if (index < 0 || size_t(index) >= state_.entries.size()) return E_INVALIDARG;
        *classId = state_.entries[size_t(index)].classId;
        return state_.entries[size_t(index)].item.CopyTo(item);
    }
    HRESULT STDMETHODCALLTYPE get_Properties(LONG classId, IAnnotateLayerProperties** item) override {
        if (!item) return E_POINTER;
        *item = nullptr;
        // With duplicate ids the first entry in order wins.
        for (const Entry& e : state_.entries)
            if (e.classId == classId) return e.item.CopyTo(item);
        // An unknown id is not an error: the answer is a success code with a null item, so callers
        // must test the pointer and not only FAILED.
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE put_ClassID(LONG index, LONG classId) override {
        if (index < 0 || size_t(index) >= state_.entries.size()) return E_INVALIDARG;
        // The id is stored as given, duplicates included. The position of the entry does not
        // change.
        state_.entries[size_t(index)].classId = classId;
        return S_OK;
    }

    // A copy holds copies of the label classes: what the copy's holder
    // changes in them stays its own.
    HRESULT STDMETHODCALLTYPE Clone(IClone** clone) override {
        if (!clone) return E_POINTER;
        *clone = nullptr;
        return GuardAlloc([&] {
            AnnotateLayerPropertiesCollection* copy = new AnnotateLayerPropertiesCollection;
            ComPtr<IClone> held;
            // The new object starts with a reference of its own. Once held has taken another, that
            // first one is released, so held is the sole owner and the copy is freed if filling it
            // throws.
            held.Reset(static_cast<IClone*>(copy));
            copy->Release();
            // Ids are copied along with the items, so get_Properties finds the same classes in the
            // clone, even where put_ClassID has changed the numbering.
            for (const Entry& e : state_.entries) copy->state_.entries.push_back({e.classId, CopyOf(e.item.get())});
            *clone = held.Detach();
            return S_OK;
        });
    }
};

// The [FIELD] names of an expression, in order, repeats kept.
std::vector<String> FieldsOf(const String& expression) {
    std::vector<String> names;
    const std::u16string& text = expression.str();
    // The step searches from at, which the body has already moved past the closing bracket. For
    // "[A] - [B]" it yields A, then B.
    for (size_t at = text.find(u'['); at != std::u16string::npos; at = text.find(u'[', at)) {
        size_t end = text.find(u']', at + 1);
        // An opening bracket that is never closed names no field: "[A] [B" gives only A.
        if (end == std::u16string::npos) break;
        // The name runs to the first "]", without trimming, and a second "[" inside belongs to it:
        // "[A[B]" gives "A[B".
        names.push_back(String(text.c_str() + at + 1, end - at - 1));
        at = end + 1;
    }
    return names;
}

// The expression with each [FIELD] replaced by the row's value as text.
HRESULT EvaluateOn(IUnknown* source, const String& expression, String* result) {
    // Anything that offers IRowBuffer will do, so a feature can be passed as it is. Other objects,
    // null included, fail here even if the expression has no fields.
    ComPtr<IRowBuffer> row = QueryAs<IRowBuffer>(source);
    ComPtr<IFields> fields;
    if (!row || FAILED(row->get_Fields(&fields)) || !fields) return E_FAIL;
    const std::u16string& text = expression.str();
    std::u16string out;
    // Everything before from is already in out. For "No [NUM]!" with the value 12, the bracket is
    // found at 3, "No " and "12" are appended, from becomes 8, and the final append adds "!".
    size_t from = 0;
    for (size_t at = text.find(u'['); at != std::u16string::npos; at = text.find(u'[', from)) {
        size_t end = text.find(u']', at + 1);
        // from still points behind the last complete field, so the unclosed bracket and what
        // follows are copied as plain text after the loop.
        if (end == std::u16string::npos) break;
        out.append(text, from, at - from);
        BString name(text.substr(at + 1, end - at - 1).c_str());
        LONG index = -1;
        Variant value;
        // One unknown field or unreadable value fails the whole label text; no partial text is
        // returned.
        if (FAILED(fields->FindField(name, &index)) || index < 0 || FAILED(row->get_Value(index, &value)))
            return E_FAIL;
        // A null or empty value adds nothing, while the text around it stays: "No [NUM]!" becomes
        // "No !".
        if (value.vt != VT_NULL && value.vt != VT_EMPTY) {
            Variant converted;
            if (FAILED(VariantChangeType(&converted, &value, 0, VT_BSTR))) return E_FAIL;
            out += TextOf(converted.bstrVal).str();
        }
        from = end + 1;
    }
    out.append(text, from, std::u16string::npos);
    *result = String(std::move(out));
    return S_OK;
}

// The two parsers keep nothing; they are told apart by their class and
// read expressions alike.
struct NoState {};
// The class id is the template argument, so each id gives a separate class with its own kClsid and
// the same code.
template <const CLSID& kId>
class ExpressionParser final : public ValueObject<ExpressionParser<kId>, NoState, IExpressionParser> {
public:
    static constexpr const CLSID& kClsid = kId;
    static constexpr const WCHAR* kTypeName = nullptr;
    // With no state there is nothing to write, but ValueObject's users still need the method to
    // exist.
    static void Persist(StreamIO&, NoState&) {}

    HRESULT STDMETHODCALLTYPE ListFields(LONG, BSTR expression, IStringArray** names) override {
        if (!names) return E_POINTER;
        *names = nullptr;
        return GuardAlloc([&] {
            ComPtr<IStringArray> list;
            HRESULT hr = TsCreateInstance(CLSID_StringArrayObject, nullptr, CLSCTX_ALL, IID_IStringArray, list.out());
            if (FAILED(hr)) return hr;
            // Repeats are passed on, so "[A] [A]" lists A twice.
            for (const String& name : FieldsOf(TextOf(expression))) {
                BString b(name.c_str());
                hr = list->Add(b);
                // The list is handed over only after the loop, so a failure part way leaves the
                // caller with the null set above.
                if (FAILED(hr)) return hr;
            }
            *names = list.Detach();
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE Evaluate(IUnknown* row, BSTR expression, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        if (!row) return E_POINTER;
        return GuardAlloc([&] {
            String result;
            HRESULT hr = EvaluateOn(row, TextOf(expression), &result);
            // The text is allocated for the caller only when evaluation succeeded; on failure the
            // output stays null.
            return FAILED(hr) ? hr : CopyText(result, text);
        });
    }
};

struct OverposterState {
    // The defaults name two classes registered at the end of this code: the engine that places
    // labels and the record it reads its settings from. There are no setters for them here.
    GUID engine = CLSID_StandardLabelEngine;
    GUID properties = CLSID_LabelEngineLayerProperties;
};
class DefaultOverposterProperties final
    : public ValueObject<DefaultOverposterProperties, OverposterState, IOverposterProperties> {
public:
    static constexpr const CLSID& kClsid = CLSID_DefaultOverposterProperties;
    static constexpr const WCHAR* kTypeName = nullptr;

    static void Persist(StreamIO& io, State& s) { io.Value(s.engine).Value(s.properties); }

    HRESULT STDMETHODCALLTYPE get_EngineClassID(GUID* clsid) override { return Answer(clsid, state_.engine); }
    HRESULT STDMETHODCALLTYPE get_PropertiesClassID(GUID* clsid) override { return Answer(clsid, state_.properties); }
};

// ---------------------------------------------------------------- engine
// Where a label goes on a shape: the point, a curve's midpoint, else the
// centre of the envelope (null for an empty shape).
ComPtr<IPoint> AnchorOf(IGeometry* shape) {
    VARIANT_BOOL empty = VARIANT_TRUE;
    // An empty result means there is nowhere to put a label, and Place treats that as no label
    // rather than as an error.
    if (!shape || FAILED(shape->get_IsEmpty(&empty)) || empty) return {};
    ComPtr<IPoint> anchor;
    if (FAILED(TsCreateInstance(CLSID_Point, nullptr, CLSCTX_ALL, IID_IPoint, anchor.out()))) return {};
    double x = 0, y = 0;
    // The first interface the shape answers to decides, so the order matters: a shape that offers
    // ICurve gets the point at half its length and never reaches the envelope branch.
    if (ComPtr<IPoint> point = QueryAs<IPoint>(shape)) {
        if (FAILED(point->QueryCoords(&x, &y))) return {};
    } else if (ComPtr<ICurve> curve = QueryAs<ICurve>(shape)) {
        if (FAILED(curve->QueryPoint(0, 0.5, VARIANT_TRUE, anchor.get()))) return {};
        if (FAILED(anchor->QueryCoords(&x, &y))) return {};
    } else {
        ComPtr<IEnvelope> envelope;
        double x0, y0, x1, y1;
        // The comparison with S_OK, not FAILED, also turns away success codes that come without
        // usable coordinates.
        if (FAILED(shape->get_Envelope(&envelope)) || !envelope || envelope->QueryCoords(&x0, &y0, &x1, &y1) != S_OK)
            return {};
        // An envelope from (0, 4) to (10, 8) gives the anchor (5, 6).
        x = (x0 + x1) / 2;
        y = (y0 + y1) / 2;
    }
    ComPtr<ISpatialReference> reference;
    // The result is not tested: a shape without a spatial reference gives an anchor without one.
    shape->get_SpatialReference(&reference);
    anchor->PutCoords(x, y);
    anchor->putref_SpatialReference(reference.get());
    return anchor;
}

// Whether the bounds lie within the display's visible bounds (a display
// without visible bounds takes every label).
bool Inside(IDisplay* display, IEnvelope* bounds) {
    ComPtr<IDisplayTransformation> t;
    ComPtr<IEnvelope> visible;
    double vx0, vy0, vx1, vy1, x0, y0, x1, y1;
    if (FAILED(display->get_DisplayTransformation(&t)) || !t || FAILED(t->get_VisibleBounds(&visible)) || !visible ||
        visible->QueryCoords(&vx0, &vy0, &vx1, &vy1) != S_OK)
        return true;
    // Unlike unknown visible bounds, unknown label bounds count as outside, so the label ends up
    // unplaced.
    if (bounds->QueryCoords(&x0, &y0, &x1, &y1) != S_OK) return false;
    // The whole label must fit, edges included. With visible x from 0 to 100, a label from 90 to
    // 100 is inside and one from 90 to 110 is not.
    return x0 >= vx0 && y0 >= vy0 && x1 <= vx1 && y1 <= vy1;
}

// Places labels one at a time and without regard to each other: overlaps are not looked for, and
// the overposter properties, the spatial reference and the number passed to PlaceLabel are not
// used.
class StandardLabelEngine final : public ComObject<StandardLabelEngine, ILabelEngine, ILabelFeaturePlacement> {
public:
    HRESULT STDMETHODCALLTYPE PlaceLabel(IOverposterProperties*, IUnknown* placement, IFeature* source,
                                         IDisplay* display, ISpatialReference*, LONG, IElement** placed,
                                         IElement** unplaced) override {
        // Both outputs are cleared before any check, so a caller never finds an old pointer in
        // them after an error.
        if (placed) *placed = nullptr;
        if (unplaced) *unplaced = nullptr;
        if (!placed || !unplaced || !source || !display) return E_POINTER;
        ComPtr<ILabelEngineLayerProperties> label = QueryAs<ILabelEngineLayerProperties>(placement);
        if (!label) return E_INVALIDARG;
        return GuardAlloc([&] { return Place(label.get(), source, display, placed, unplaced); });
    }

private:
    static HRESULT Place(ILabelEngineLayerProperties* label, IFeature* source, IDisplay* display, IElement** placed,
                         IElement** unplaced) {
        BString expression;
        ComPtr<IUnknown> parserObject;
        HRESULT hr = label->get_Expression(&expression);
        if (SUCCEEDED(hr)) hr = label->get_ExpressionParser(&parserObject);
        if (FAILED(hr)) return hr;
        String text;
        // A parser object without IExpressionParser is treated like a missing one. The parsers
        // above call EvaluateOn as well, so for them both ways give the same text.
        if (ComPtr<IExpressionParser> parser = parserObject.As<IExpressionParser>()) {
            BString evaluated;
            hr = parser->Evaluate(source, expression, &evaluated);
            text = TextOf(evaluated);
        } else {
            hr = EvaluateOn(source, TextOf(expression), &text);
        }
        if (FAILED(hr)) return hr;
        ComPtr<IGeometry> shape;
        // Empty text, an unreadable shape or a missing anchor answers S_OK with both outputs null.
        // Callers must allow for a label that is neither placed nor unplaced.
        if (text.IsEmpty() || FAILED(source->get_Shape(&shape))) return S_OK;
        ComPtr<IPoint> anchor = AnchorOf(shape.get());
        if (!anchor) return S_OK;

        ComPtr<ITextElement> element;
        hr = TsCreateInstance(CLSID_TextElement, nullptr, CLSCTX_ALL, IID_ITextElement, element.out());
        if (FAILED(hr)) return hr;
        ComPtr<IElement> graphic = element.As<IElement>();
        if (!graphic) return E_NOINTERFACE;
        ComPtr<ITextSymbol> symbol;
        label->get_Symbol(&symbol);
        BString b(text.c_str());
        // Without a symbol the element keeps its own. Text, symbol and geometry all have to be set
        // before QueryBounds, since the measured size and position depend on them.
        if (symbol) hr = element->put_Symbol(symbol.get());
        if (SUCCEEDED(hr)) hr = element->put_Text(b);
        if (SUCCEEDED(hr)) hr = graphic->put_Geometry(anchor.get());
        if (SUCCEEDED(hr)) hr = graphic->Activate(display);
        ComPtr<IEnvelope> bounds;
        if (SUCCEEDED(hr)) hr = TsCreateInstance(CLSID_Envelope, nullptr, CLSCTX_ALL, IID_IEnvelope, bounds.out());
        if (SUCCEEDED(hr)) hr = graphic->QueryBounds(display, bounds.get());
        // Past this point exactly one output receives the element, and its reference goes to the
        // caller.
        if (FAILED(hr)) return hr;
        *(Inside(display, bounds.get()) ? placed : unplaced) = graphic.Detach();
        return S_OK;
    }
};

// ---------------------------------------------------------------- converter
class LabelPropertiesConverter final : public ComObject<LabelPropertiesConverter, ILabelPropertiesConverter> {
public:
    HRESULT STDMETHODCALLTYPE CanConvert(const GUID* from, const GUID* to, VARIANT_BOOL* can) override {
        if (!can) return E_POINTER;
        *can = VARIANT_FALSE;
        if (!from || !to) return E_POINTER;
        return AnswerFlag(can, Handles(*from, *to));
    }
    HRESULT STDMETHODCALLTYPE Convert(LONG, IUnknown*, const GUID* from, IAnnotateLayerPropertiesCollection* properties,
                                      const GUID* to, IAnnotateLayerPropertiesCollection** converted) override {
        if (!converted) return E_POINTER;
        *converted = nullptr;
        if (!from || !to || !properties) return E_POINTER;
        // Convert applies the same test as CanConvert, so the two cannot disagree about a pair of
        // ids.
        if (!Handles(*from, *to)) return E_INVALIDARG;
        return GuardAlloc([&] {
            ComPtr<IAnnotateLayerPropertiesCollection> made;
            HRESULT hr = TsCreateInstance(CLSID_AnnotateLayerPropertiesCollection, nullptr, CLSCTX_ALL,
                                          IID_IAnnotateLayerPropertiesCollection, made.out());
            LONG count = 0;
            if (SUCCEEDED(hr)) hr = properties->get_Count(&count);
            for (LONG i = 0; SUCCEEDED(hr) && i < count; ++i) {
                ComPtr<IAnnotateLayerProperties> item;
                hr = properties->QueryItem(i, &item, nullptr, nullptr);
                // Copies keep the source collection and the result independent of each other. A
                // missing item or a failed copy ends the conversion with an error, and the
                // half-filled collection is dropped.
                ComPtr<IAnnotateLayerProperties> copy = CopyOf(item.get());
                if (SUCCEEDED(hr) && !copy) hr = E_FAIL;
                // Add gives out new ids, so source ids 5 and 9 become 0 and 1; the order of the
                // classes is kept.
                if (SUCCEEDED(hr)) hr = made->Add(copy.get());
            }
            if (SUCCEEDED(hr)) *converted = made.Detach();
            return hr;
        });
    }

private:
    static bool Handles(const GUID& from, const GUID& to) {
        // One direction only: the reverse pair, or the same id twice, is refused.
        return from == CLSID_StandardLabelEngineProperties && to == CLSID_LabelEngineLayerProperties;
    }
};

// These objects exist for their constructors, which run when the module is loaded. A new class in
// this code needs an entry here.
const Classes<LabelEngineLayerProperties, AnnotateLayerPropertiesCollection,
              ExpressionParser<CLSID_ScriptExpressionParser>, ExpressionParser<CLSID_PlainExpressionParser>,
              DefaultOverposterProperties>
    registered;
const ClassRegistration<StandardLabelEngine> engineRegistration(CLSID_StandardLabelEngine);
const ClassRegistration<LabelPropertiesConverter> converterRegistration(CLSID_LabelPropertiesConverter);

// Adds the converter to its component category, or takes it out, so that it can be found by
// category. COM must already be initialized on the calling thread.
HRESULT Categories(bool enter) {
    ComPtr<ICatRegister> categories;
    HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                  reinterpret_cast<void**>(categories.out()));
    if (FAILED(hr)) return hr;
    CATID id = CATID_LabelPropertiesConverters;
    return enter ? categories->RegisterClassImplCategories(CLSID_LabelPropertiesConverter, 1, &id)
                 : categories->UnRegisterClassImplCategories(CLSID_LabelPropertiesConverter, 1, &id);
}

}  // namespace
}  // namespace ksys

extern "C" KLABEL_API HRESULT KlabelRegisterConverters() { return ksys::Categories(true); }
extern "C" KLABEL_API HRESULT KlabelUnregisterConverters() { return ksys::Categories(false); }
