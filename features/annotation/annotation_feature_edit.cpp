// The annotation feature's drawing (the annotation and its selection), its
// invalid areas, the set-wise moves and turns of the elements of its class's
// features, and its projection. Each works on a fresh element read from the
// element blob and writes it back through putref_Annotation.
#include <new>
#include <vector>

#include "features/annotation/annotation_feature.h"
#include "framework/value_object.h"
#include "platform/pendrow.h"

namespace grivex {

namespace {

constexpr LONG kPhaseSelection = 4;

// Whether a colour's null flag is set: such a colour paints nothing.
bool IsNullColor(IColor* color) {
    VARIANT_BOOL none = VARIANT_FALSE;
    return color && SUCCEEDED(color->get_NullColor(&none)) && none;
}

// Whether a symbol answers IFillSymbolColor. Its table is the fill
// symbol's, so it is only asked for, never called through (the pointer
// handed out is released as the IUnknown it also is).
bool AnswersFillColor(IUnknown* symbol) {
    IUnknown* answered = nullptr;
    if (!symbol || FAILED(symbol->QueryInterface(IID_IFillSymbolColor, reinterpret_cast<void**>(&answered))) ||
        !answered)
        return false;
    answered->Release();
    return true;
}

// The feature's shape as a polygon of no fill, outlined in colour and width.
void DrawHollowOutline(IFeature* feature, IDisplay* display, IColor* color, double width) {
    // Asked for as the solid fill it is; its IFillSymbolColor table is the
    // same as its IFillSymbol's, through which it is called.
    ComPtr<IFillSymbol> hollow;
    ComPtr<IColor> none;
    TsCreateInstance(CLSID_SolidFillSymbol, nullptr, CLSCTX_INPROC_SERVER, IID_IFillSymbol, hollow.out());
    TsCreateInstance(CLSID_RgbColor, nullptr, CLSCTX_INPROC_SERVER, IID_IColor, none.out());
    if (!hollow || !none) return;
    none->put_NullColor(VARIANT_TRUE);
    hollow->put_Color(none.get());
    // A new fill symbol of the stand-in has no outline to be given the
    // colour and width: it gets a line symbol.
    ComPtr<ILineSymbol> line;
    hollow->get_Outline(&line);
    if (!line) TsCreateInstance(CLSID_LineSymbol, nullptr, CLSCTX_INPROC_SERVER, IID_ILineSymbol, line.out());
    if (line) {
        line->put_Width(width);
        line->put_Color(color);
        hollow->put_Outline(line.get());
    }
    ComPtr<IGeometry> shape;
    feature->get_Shape(&shape);
    display->SetSymbol(QueryAs<ISymbol>(hollow.get()).get());
    if (shape) display->DrawPolygon(shape.get());
}

}  // namespace

// What differs between a move and a turn of a set.
struct AnnotationFeature::SetEdit {
    ILine* vector = nullptr;  // a move; else a turn about origin
    IUnknown* vectorObject = nullptr;
    IPoint* origin = nullptr;
    double angle = 0;
    bool Move() const { return vectorObject != nullptr; }
};

// ---------------------------------------------------------------- drawing
HRESULT STDMETHODCALLTYPE AnnotationFeature::Draw(LONG phase, IDisplay* display, ISymbol* symbol, VARIANT_BOOL,
                                                  IGeometry*, LONG) {
    if (!display) return E_POINTER;
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;
    if (phase == 1 || phase == 2) return extension->Draw(Self(), display, symbol);
    if (phase == kPhaseSelection) return DrawSelection(extension.get(), display, symbol);
    return S_OK;
}

HRESULT AnnotationFeature::DrawSelection(IAnnotationClassExtension* extension, IDisplay* display, ISymbol* symbol) {
    if (!symbol) return S_OK;
    ComPtr<IElement> element;
    if (QueryAs<IFillSymbol>(symbol)) get_Annotation(&element);
    EnsureClassSpatialReference();
    return DrawAnnotationSelection(element.get(), symbol, display, extension, classReference_.get(), feature_, false);
}

// The outline of outlineFrom's shape, hollow, in the selection outline's
// colour and width; then the text in the selection's fill (its colour
// through the element's colour override, or the fill symbol as the text
// symbol's fill on a copy of the element). The element read from the blob
// is not stored. Without a selection symbol nothing is drawn.
HRESULT DrawAnnotationSelection(IElement* element, ISymbol* selection, IDisplay* display,
                                IAnnotationClassExtension* extension, ISpatialReference* classReference,
                                IFeature* outlineFrom, bool groupColour) {
    if (!selection || !display) return selection ? E_POINTER : S_OK;
    const bool colored = AnswersFillColor(selection);
    ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(selection);
    ComPtr<IColor> fillColor, outlineColor;
    double outlineWidth = 0;
    ComPtr<ITextElement> text;
    if (fill) {
        fill->get_Color(&fillColor);
        if (IsNullColor(fillColor.get())) fillColor.Reset();
        ComPtr<ILineSymbol> outline;
        fill->get_Outline(&outline);
        if (outline) {
            outline->get_Color(&outlineColor);
            if (IsNullColor(outlineColor.get())) outlineColor.Reset();
            outline->get_Width(&outlineWidth);
        }
        text = QueryAs<ITextElement>(element);
    }
    if (outlineColor && outlineFrom) DrawHollowOutline(outlineFrom, display, outlineColor.get(), outlineWidth);
    if (!fillColor && colored) return S_OK;
    if (!text || !fill) return S_OK;
    ComPtr<IElement> drawn(element);
    if (fillColor && colored) {
        if (groupColour) {
            if (ComPtr<IGroupSymbolElement> e = QueryAs<IGroupSymbolElement>(element)) e->putref_Color(fillColor.get());
        } else if (ComPtr<ISymbolCollectionElement> e = QueryAs<ISymbolCollectionElement>(element)) {
            e->putref_Color(fillColor.get());
        }
    } else {
        drawn = CloneOf<IElement>(element);
        ComPtr<ITextElement> copy = QueryAs<ITextElement>(drawn.get());
        if (!copy) return E_FAIL;
        ComPtr<ITextSymbol> textSymbol;
        copy->get_Symbol(&textSymbol);
        if (ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(textSymbol.get())) {
            formatting->putref_FillSymbol(fill.get());
            copy->put_Symbol(textSymbol.get());
        }
    }
    if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(drawn.get()))
        graphic->putref_SpatialReference(classReference);
    double scale = 0;
    if (extension) extension->get_ReferenceScale(&scale);
    DisplayHelper helper(display, scale);
    drawn->Activate(helper.Display());
    drawn->Draw(helper.Display(), nullptr);
    drawn->Deactivate();
    return S_OK;
}

// ---------------------------------------------------------------- invalid areas
// The area an element covers on a display: its selection tracker's geometry
// there (null for an element without a tracker), or the feature's shape
// without a display.
ComPtr<IGeometry> AnnotationFeature::ScreenArea(IElement* element, IDisplay* display) {
    ComPtr<IGeometry> geometry;
    if (!display) {
        feature_->get_Shape(&geometry);
        return geometry;
    }
    element->Activate(display);
    ComPtr<ISelectionTracker> tracker;
    element->get_SelectionTracker(&tracker);
    if (tracker) tracker->QueryDisplayGeometry(display, &geometry);
    element->Deactivate();
    return geometry;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::put_InvalidArea(IInvalidArea* area) {
    draw_->put_InvalidArea(area);
    if (!area) return S_OK;
    ComPtr<IElement> element;
    if (get_Annotation(&element) != S_OK || !element) return S_OK;
    EnsureClassSpatialReference();
    if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(element.get()))
        graphic->putref_SpatialReference(classReference_.get());
    ComPtr<IDisplay> display;
    area->get_Display(&display);
    if (ComPtr<IGeometry> geometry = ScreenArea(element.get(), display.get())) area->Add(geometry.get());
    return S_OK;
}

void AnnotationFeature::InvalidateElement(IElement* element) {
    if (!element) return;
    ComPtr<IInvalidArea> area;
    draw_->get_InvalidArea(&area);
    ComPtr<IDisplay> display;
    if (area) area->get_Display(&display);
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return;
    double scale = 0;
    extension->get_ReferenceScale(&scale);
    DisplayHelper helper(display.get(), scale);
    ComPtr<IGeometry> geometry = ScreenArea(element, display ? helper.Display() : nullptr);
    if (area && geometry) area->Add(geometry.get());
}

// ---------------------------------------------------------------- set edits
// The members of this feature's own class are collected first and only then
// moved from the caller's set into the new one, so a member that cannot be
// read leaves the caller's set whole.
bool AnnotationFeature::SplitAnnotationSet(ISet* set, ComPtr<ISet>& annotations) {
    ComPtr<ITable> table;
    if (FAILED(feature_->get_Table(&table)) || !table) return false;
    annotations.Reset();
    if (FAILED(set->Reset())) return false;
    ComPtr<ISet> own;
    if (FAILED(TsCreateInstance(CLSID_RowEditHelper, nullptr, 23, IID_ISetData, own.out())) || !own) return false;
    std::vector<ComPtr<IUnknown>> members;
    try {
        ComPtr<IUnknown> member;
        while (set->Next(&member) == S_OK) {
            ComPtr<IRow> row = QueryAs<IRow>(member.get());
            ComPtr<ITable> memberTable;
            if (!row || FAILED(row->get_Table(&memberTable)) || !memberTable) return false;
            if (memberTable.get() == table.get() || SameObject(memberTable.get(), table.get()))
                members.push_back(member);
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    for (const ComPtr<IUnknown>& m : members)
        if (FAILED(own->Add(m.get()))) return false;
    for (const ComPtr<IUnknown>& m : members) set->Remove(m.get());
    if (FAILED(set->Reset())) {
        for (const ComPtr<IUnknown>& m : members) set->Add(m.get());
        return false;
    }
    own->Reset();
    annotations = own;
    return true;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::MoveSet(ISet* set, IUnknown* vector) {
    if (!set || !vector) return E_POINTER;
    ComPtr<ILine> line = QueryAs<ILine>(vector);
    SetEdit edit;
    edit.vector = line.get();
    edit.vectorObject = vector;
    return EditSet(set, edit);
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::RotateSet(ISet* set, IPoint* origin, double angle) {
    if (!set) return E_POINTER;
    SetEdit edit;
    edit.origin = origin;
    edit.angle = angle;
    return EditSet(set, edit);
}

// The callout anchor of an element without symbol id, or the offset point
// of one that refers to a symbol, follows the element's move.
HRESULT AnnotationFeature::MoveAlongWithElement(IElement* element, ILine* vector) {
    ComPtr<ISymbolCollectionElement> compact = QueryAs<ISymbolCollectionElement>(element);
    if (!compact) return S_OK;
    LONG id = -1;
    compact->get_SymbolID(&id);
    if (id == -1) {
        ComPtr<ITextElement> text = QueryAs<ITextElement>(element);
        ComPtr<ITextSymbol> symbol;
        if (text) text->get_Symbol(&symbol);
        ComPtr<ITextSymbolFormatting> formatting = QueryAs<ITextSymbolFormatting>(symbol.get());
        ComPtr<IUnknown> path;
        if (formatting) formatting->get_Callout(&path);
        ComPtr<ITextPathGeometry> anchorOf = QueryAs<ITextPathGeometry>(path.get());
        if (!anchorOf) return S_OK;
        ComPtr<IGeometry> anchor;
        anchorOf->get_Geometry(&anchor);
        if (ComPtr<ITransform2D> move = QueryAs<ITransform2D>(anchor.get())) {
            HRESULT hr = move->MoveVector(vector);
            if (FAILED(hr)) return hr;
        }
        anchorOf->putref_Geometry(anchor.get());
        formatting->put_Callout(path.get());
        return text->put_Symbol(symbol.get());
    }
    ComPtr<IPoint> offset;
    compact->get_OffsetPoint(&offset);
    if (!offset) return S_OK;
    offset->putref_SpatialReference(classReference_.get());
    ComPtr<ITransform2D> move = QueryAs<ITransform2D>(offset.get());
    HRESULT hr = move ? move->MoveVector(vector) : E_NOINTERFACE;
    return FAILED(hr) ? hr : compact->putref_OffsetPoint(offset.get());
}

// The elements of this class's features in the set are moved or turned and
// written back here; the database's feature then edits the rest. Every
// failure after the check rolls the edit back when the check opened one;
// every failure after the split gives the caller's set its members back.
HRESULT AnnotationFeature::EditSet(ISet* set, const SetEdit& edit) {
    ComPtr<IFeatureEditSupport> support = QueryAs<IFeatureEditSupport>(inner_.get());
    SHORT flag = 0;
    HRESULT hr = support ? support->CheckSet(set, &flag) : E_NOINTERFACE;
    auto rolledBack = [&] {
        ComPtr<ISetEditRollback> rollback = QueryAs<ISetEditRollback>(inner_.get());
        if (flag && rollback) rollback->Rollback();
        return E_FAIL;
    };
    if (FAILED(hr)) return rolledBack();
    ComPtr<ISet> own;
    if (!SplitAnnotationSet(set, own)) return rolledBack();
    auto putBack = [&](HRESULT code) {
        own->Reset();
        ComPtr<IUnknown> member;
        while (own->Next(&member) == S_OK) set->Add(member.get());
        set->Reset();
        return code;
    };
    EnsureClassSpatialReference();
    own->Reset();
    ComPtr<IUnknown> member;
    while (own->Next(&member) == S_OK) {
        ComPtr<IAnnotationFeature> annotation = QueryAs<IAnnotationFeature>(member.get());
        if (!annotation) return putBack(rolledBack());
        ComPtr<IElement> element;
        if (annotation->get_Annotation(&element) != S_OK || !element) continue;
        InvalidateElement(element.get());
        ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(element.get());
        ComPtr<ITransform2D> transform = QueryAs<ITransform2D>(element.get());
        if (!graphic || !transform) return putBack(rolledBack());
        graphic->putref_SpatialReference(classReference_.get());
        if (edit.Move()) {
            if (!edit.vector || FAILED(transform->MoveVector(edit.vector))) return putBack(rolledBack());
            if (FAILED(MoveAlongWithElement(element.get(), edit.vector))) return putBack(rolledBack());
        } else {
            transform->Rotate(edit.origin, edit.angle);
        }
        InvalidateElement(element.get());
        hr = annotation->putref_Annotation(element.get());
        if (FAILED(hr)) return putBack(hr);
    }
    ComPtr<ITable> table;
    feature_->get_Table(&table);
    ComPtr<IFeatureSplitSet> split = QueryAs<IFeatureSplitSet>(table.get());
    own->Reset();
    hr = !split ? E_NOINTERFACE
         : edit.Move() ? split->SplitMoveSet(own.get(), edit.vectorObject)
                       : split->SplitRotateSet(own.get(), edit.origin, edit.angle);
    if (FAILED(hr)) return putBack(rolledBack());
    set->Reset();
    hr = edit.Move() ? edit_->MoveSet(set, edit.vectorObject) : edit_->RotateSet(set, edit.origin, edit.angle);
    return FAILED(hr) ? putBack(hr) : hr;
}

// ---------------------------------------------------------------- projection
// The element is projected only when a geometry has arrived in another
// spatial reference than the target. Without an element only the spatial
// references change; a failed read or store is answered and leaves them as
// they were.
HRESULT STDMETHODCALLTYPE AnnotationFeature::Project(ISpatialReference* reference) {
    if (!reference) return E_POINTER;
    if (!classReference_ && !projectReference_) {
        EnsureClassSpatialReference();
        if (!shapeReference_) {
            shapeReference_ = reference;
            geometryArrived_ = false;
        }
    }
    if (shapeReference_ && shapeReference_.get() != reference && !SameObject(shapeReference_.get(), reference) &&
        geometryArrived_) {
        ComPtr<ISpatialReference> before = classReference_;
        classReference_ = shapeReference_;
        ComPtr<IElement> element;
        HRESULT hr = get_Annotation(&element);
        if (FAILED(hr)) {
            classReference_ = before;
            return hr;
        }
        if (element) {
            if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(element.get()))
                graphic->putref_SpatialReference(reference);
            classReference_ = reference;
            hr = SetAnnotation(element.get(), 0);
            if (FAILED(hr)) {
                classReference_ = before;
                return hr;
            }
        }
        classReference_ = reference;
        shapeReference_ = reference;
    }
    projectReference_ = reference;
    if (ComPtr<IFeatureProject> inner = QueryAs<IFeatureProject>(inner_.get())) inner->Project(reference);
    return S_OK;
}

}  // namespace grivex
