// Feature-linked annotation on the annotation feature: a changed source
// feature relabels the annotation made for it (its text, its label class
// and symbol, and its place when the label engine has to place it anew).
#include "features/annotation/annotation_feature.h"
#include "platform/tessum.h"
#include "framework/value_object.h"
#include "platform/arrays.h"
#include "platform/wistane_annotation.h"

namespace grivex {

namespace {

// A text that is empty or none.
bool Blank(ITextElement* element) {
    // A null element and a text that cannot be read both count as blank, so RelatedObjectChanged
    // treats them like an empty label and stores no element.
    BString text;
    return !element || FAILED(element->get_Text(&text)) || TextOfBstr(text).IsEmpty();
}

// The geometry type a label engine is told of: the source's shape's, else
// its class's shape type, else 1 (a point).
LONG GeometryTypeOf(IFeature* source) {
    // The null type stands for "not known yet": a source without a shape whose class says polygon
    // gives polygon, and one whose class says nothing usable falls through to the point.
    keloGeometryType type = keloGeometryNull;
    ComPtr<IGeometry> shape;
    if (SUCCEEDED(source->get_Shape(&shape)) && shape && SUCCEEDED(shape->get_GeometryType(&type)) &&
        type != keloGeometryNull)
        return type;
    ComPtr<IObjectClass> objectClass;
    source->get_Class(&objectClass);
    if (ComPtr<IFeatureClass> fc = QueryAs<IFeatureClass>(objectClass.get()))
        if (SUCCEEDED(fc->get_ShapeType(&type)) && type != keloGeometryNull) return type;
    return keloGeometryPoint;
}

}  // namespace

// Every missing piece (interface, field name, class, field) answers false, which Relabel takes as
// no reason to place the label anew.
bool AnnotationFeature::IsLabelFieldChanged(IUnknown* source, IUnknown* labelObject) {
    ComPtr<ILabelPlacementField> field = QueryAs<ILabelPlacementField>(labelObject);
    ComPtr<IObject> row = QueryAs<IObject>(source);
    if (!field || !row) return false;
    BString name;
    if (FAILED(field->get_FieldName(&name)) || TextOfBstr(name).IsEmpty()) return false;
    ComPtr<IObjectClass> objectClass;
    row->get_Class(&objectClass);
    ComPtr<IFeatureClass> fc = QueryAs<IFeatureClass>(objectClass.get());
    ComPtr<IFields> fields;
    LONG index = -1;
    // The index is tested as well as the result, because a field that is not found leaves it at -1
    // and the query below needs a real field index.
    if (!fc || FAILED(fc->get_Fields(&fields)) || !fields || FAILED(fields->FindField(name, &index)) || index < 0)
        return false;
    ComPtr<IFieldsInfo> info = QueryAs<IFieldsInfo>(source);
    // Stays false when the row does not answer IFieldsInfo or the query fails.
    VARIANT_BOOL changed = VARIANT_FALSE;
    if (info) info->get_ValueChanged(index, &changed);
    return changed != VARIANT_FALSE;
}

// S_OK does not promise an engine or placement properties: either can still be null, so the caller
// has to test both. A failure is answered only when there is no class extension or the default
// overposter properties cannot be made.
HRESULT AnnotationFeature::CreateLabelEngine(IFeature* source, IAnnotateLayerProperties* labelClass,
                                             ComPtr<ILabelEngine>& engine, ComPtr<IOverposterProperties>& overposter,
                                             ComPtr<IUnknown>& placement) {
    engine.Reset();
    overposter.Reset();
    placement.Reset();
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    if (!extension) return E_FAIL;

    ComPtr<IOverposterProperties> properties;
    extension->get_OverposterProperties(&properties);
    // Gives null for null properties, an unreadable class ID or an engine that cannot be created.
    // That null is what sends the code below to the default properties.
    auto engineOf = [&](IOverposterProperties* from) {
        GUID id{};
        ComPtr<ILabelEngine> made;
        if (from && SUCCEEDED(from->get_EngineClassID(&id)))
            TsCreateInstance(id, nullptr, CLSCTX_ALL, IID_ILabelEngine, made.out());
        return made;
    };
    // The result of the query is not looked at: a label class without placement properties leaves
    // placement null, and Relabel then gives up.
    auto labelClassPlacement = [&] { labelClass->QueryInterface(IID_ILabelPlacementProperties, placement.out()); };

    engine = engineOf(properties.get());
    if (engine) {
        labelClassPlacement();
    } else {
        // The class's engine cannot be made: the default overposter
        // properties for this call, and the label class converted to their
        // kind of properties when a converter can.
        GUID remembered = GUID_NULL;
        // The kind of the class's own properties has to be read here, before the Reset below drops
        // them. A null GUID counts as not remembered, and the label class is then used without
        // conversion.
        bool haveRemembered = properties && SUCCEEDED(properties->get_PropertiesClassID(&remembered)) &&
                              remembered != GUID_NULL;
        properties.Reset();
        HRESULT hr = TsCreateInstance(CLSID_DefaultOverposterProperties, nullptr, CLSCTX_ALL, IID_IOverposterProperties,
                                      properties.out());
        if (FAILED(hr)) return hr;
        engine = engineOf(properties.get());
        if (!haveRemembered) {
            labelClassPlacement();
        } else {
            GUID target = GUID_NULL;
            properties->get_PropertiesClassID(&target);
            CategoryMgr converters(CATID_LabelPropertiesConverters);
            ComPtr<ILabelPropertiesConverter> converter;
            // The first converter that can go from the remembered kind to the default one is
            // taken. One that cannot be created or asked is passed over, and the loop ends when
            // the category has no more.
            for (;;) {
                ComPtr<ILabelPropertiesConverter> next;
                if (!converters.CreateNext(IID_ILabelPropertiesConverter, reinterpret_cast<void**>(next.out()))) break;
                VARIANT_BOOL can = VARIANT_FALSE;
                if (next && SUCCEEDED(next->CanConvert(&remembered, &target, &can)) && can) {
                    converter = next;
                    break;
                }
            }
            if (converter) {
                // The transformation stays null when the extension gives no display, and the
                // conversion is tried all the same.
                ComPtr<IDisplay> display;
                ComPtr<IDisplayTransformation> transformation;
                if (SUCCEEDED(extension->get_ReferenceScaleTransformation(&display)) && display)
                    display->get_DisplayTransformation(&transformation);
                ComPtr<IAnnotateLayerPropertiesCollection> given, converted;
                // Convert takes a collection, so the single label class is wrapped in one of its
                // own. The class's list of label classes is not touched.
                hr = TsCreateInstance(CLSID_AnnotateLayerPropertiesCollection, nullptr, CLSCTX_ALL,
                                      IID_IAnnotateLayerPropertiesCollection, given.out());
                if (SUCCEEDED(hr)) hr = given->Add(labelClass);
                if (SUCCEEDED(hr))
                    hr = converter->Convert(GeometryTypeOf(source), transformation.get(), &remembered, given.get(),
                                            &target, &converted);
                // Only the first item of a conversion that worked: a failed
                // or empty one gives nothing to take.
                LONG count = 0;
                ComPtr<IAnnotateLayerProperties> first;
                if (SUCCEEDED(hr) && converted && SUCCEEDED(converted->get_Count(&count)) && count > 0 &&
                    SUCCEEDED(converted->QueryItem(0, &first, nullptr, nullptr)) && first)
                    first->QueryInterface(IID_ILabelPlacementProperties, placement.out());
            }
            // Reached without a result when no converter fits or the conversion gave no placement
            // properties: a new object of the remembered class is used, which carries none of the
            // label class's settings.
            if (!placement)
                TsCreateInstance(remembered, nullptr, CLSCTX_ALL, IID_ILabelPlacementProperties, placement.out());
        }
    }
    // These are the properties the engine was made from, the class's own or the defaults, so
    // PlaceLabel gets a matching pair. The extension keeps its own properties.
    overposter = properties;
    return S_OK;
}

// Works in this order: find the label class for the source, put its ID on the row, then either
// give the current element a new text or have the engine place a label. The current element is
// changed in memory, and false can be returned after that; the caller then neither stores the
// element nor calls Store.
bool AnnotationFeature::Relabel(IFeature* source, ITextElement* current, bool shapeChanged,
                                ComPtr<ITextElement>& result, LONG* status) {
    result.Reset();
    ComPtr<IAnnotationClassExtension> extension = GetClassExtension();
    ComPtr<IAnnotationClassExtension2> extension2 = QueryAs<IAnnotationClassExtension2>(extension.get());
    if (!extension || !extension2) return false;

    // Stays 0 when the class has no such field or its value is null, empty or not convertible to a
    // long.
    LONG oldClassId = 0;
    LONG classIdIndex = -1;
    extension->get_AnnotationClassIDFieldIndex(&classIdIndex);
    Variant value;
    if (classIdIndex >= 0 && SUCCEEDED(feature_->get_Value(classIdIndex, &value)) && value.vt != VT_NULL &&
        value.vt != VT_EMPTY && SUCCEEDED(value.ChangeType(VT_I4)))
        oldClassId = value.lVal;

    ComPtr<IAnnotateLayerPropertiesCollection> labelClasses;
    LONG count = 0;
    extension->get_AnnoProperties(&labelClasses);
    if (!labelClasses || FAILED(labelClasses->get_Count(&count)) || count < 1) return false;

    bool found = false;
    LONG newClassId = -1;
    if (FAILED(AnnotationHelper::FindAnnotationClass(oldClassId, labelClasses.get(), source, &found, &newClassId)))
        return false;
    // This clears the element in memory only. It reaches the row only if this same element is
    // later handed back in result.
    if (!found && current) current->put_Text(BString(u""));
    ComPtr<IAnnotationFeature2> self = QueryAs<IAnnotationFeature2>(Self());
    if (self) self->put_AnnotationClassID(newClassId);
    // The ID -1 has already been put on the row here. With result still null, the caller goes on
    // to store a null element, and the status stays as it came in.
    if (newClassId == -1) return true;

    // Stays null when the source's class does not answer the interface; PlaceLabel is then called
    // with a null reference.
    ComPtr<ISpatialReference> sourceReference;
    {
        ComPtr<IObjectClass> sourceClass;
        source->get_Class(&sourceClass);
        if (ComPtr<IClassSpatialReference> r = QueryAs<IClassSpatialReference>(sourceClass.get()))
            r->get_SpatialReference(&sourceReference);
    }
    ComPtr<IElement> currentElement = QueryAs<IElement>(current);
    ComPtr<IDisplay> display;
    // The display is needed both to place the label and to activate the element at the end. The
    // current element may be null here, when the feature has no annotation yet.
    if (FAILED(extension2->GetReferenceScaleTransformation(currentElement.get(), &display)) || !display) return false;

    // A label that followed a path is placed straight: the element gets a
    // new, empty text path.
    if (current) {
        ComPtr<ITextSymbol> symbol;
        ComPtr<ISymbolObject> path;
        ComPtr<ISimpleTextSymbol> simple;
        if (SUCCEEDED(current->get_Symbol(&symbol)) && (simple = QueryAs<ISimpleTextSymbol>(symbol.get())) &&
            SUCCEEDED(simple->get_TextPath(&path)) && QueryAs<ITextPath>(path.get())) {
            ComPtr<ISymbolObject> fresh;
            // An element that does not answer this interface, or a text path that cannot be made,
            // leaves the old path in place and relabelling goes on.
            ComPtr<ISymbolCollectionElement> symbolElement = QueryAs<ISymbolCollectionElement>(current);
            if (symbolElement &&
                SUCCEEDED(TsCreateInstance(CLSID_TextPath, nullptr, CLSCTX_ALL, IID_ISymbolObject, fresh.out())))
                symbolElement->putref_SymbolObject(fresh.get());
        }
    }

    ComPtr<IAnnotateLayerPropertiesCollection2> byId = QueryAs<IAnnotateLayerPropertiesCollection2>(labelClasses.get());
    ComPtr<IAnnotateLayerProperties> labelClass;
    if (!byId || FAILED(byId->get_Properties(newClassId, &labelClass)) || !labelClass) return false;
    ComPtr<IOverposterProperties> overposter;
    extension->get_OverposterProperties(&overposter);

    // A moved source or a changed placement field makes the old place worthless, so the engine
    // must run. With neither, the current element keeps its place and only its text is renewed.
    bool placementNeeded = shapeChanged || IsLabelFieldChanged(source, labelClass.get());
    BString text;
    ComPtr<ILabelEngineLayerProperties> engineProperties = QueryAs<ILabelEngineLayerProperties>(labelClass.get());
    // The cheap way, without an engine: it needs an existing element and an exact S_OK, so a
    // success code such as S_FALSE also leads to the engine below.
    bool textFound = current && !placementNeeded && engineProperties &&
                     AnnotationHelper::FindNewLabel(overposter.get(), source, engineProperties.get(), &text) == S_OK;
    ComPtr<ITextElement> made;
    if (!textFound) {
        ComPtr<ILabelEngine> engine;
        ComPtr<IOverposterProperties> inUse;
        ComPtr<IUnknown> placement;
        // Without an engine or placement properties nothing can be placed.
        if (FAILED(CreateLabelEngine(source, labelClass.get(), engine, inUse, placement)) || !engine || !placement)
            return false;
        ComPtr<ILabelFeaturePlacement> placer = QueryAs<ILabelFeaturePlacement>(engine.get());
        ComPtr<IElement> placed, unplaced;
        if (!placer || FAILED(placer->PlaceLabel(inUse.get(), placement.get(), source, display.get(),
                                                 sourceReference.get(), 0, &placed, &unplaced)))
            return false;
        if (placed) {
            made = QueryAs<ITextElement>(placed.get());
            // Placed now after an earlier placement failed: no longer
            // marked unplaced.
            if (made && *status == 1) *status = 0;
        } else if (unplaced) {
            // The engine could not fit the label but still gives an element for it. It is kept and
            // marked unplaced rather than lost.
            made = QueryAs<ITextElement>(unplaced.get());
            if (made) *status = 1;
        }
        if (!made) return false;
        // The engine ran only because the text could not be found directly. Its text is taken and
        // its position dropped, so the annotation stays where it was.
        if (current && !placementNeeded) {
            BString placedText;
            made->get_Text(&placedText);
            current->put_Text(placedText);
            made = current;
        }
    } else {
        // A source that moved from label class 0 to 2, say, takes the symbol of class 2; with the
        // same class the element's symbol is left alone.
        if (newClassId != oldClassId) {
            LONG symbolId = -1;
            ComPtr<ISymbol> symbol;
            engineProperties->get_SymbolID(&symbolId);
            extension->get_Symbol(symbolId, &symbol);
            if (ComPtr<ISymbolCollectionElement> element = QueryAs<ISymbolCollectionElement>(current)) {
                // Read before SetSymbol and put back after it, so the element keeps its offset
                // point whatever the new symbol brings.
                ComPtr<IPoint> offset;
                element->get_OffsetPoint(&offset);
                element->SetSymbol(symbolId, symbol.get());
                if (offset) element->putref_OffsetPoint(offset.get());
            }
        }
        current->put_Text(text);
        made = current;
    }

    if (ComPtr<IElement> element = QueryAs<IElement>(made.get())) element->Activate(display.get());
    // Without a class reference the element keeps the spatial reference it has.
    if (EnsureClassSpatialReference())
        if (ComPtr<IGraphicElement> graphic = QueryAs<IGraphicElement>(made.get()))
            graphic->putref_SpatialReference(classReference_.get());
    result = made;
    return true;
}

HRESULT STDMETHODCALLTYPE AnnotationFeature::RelatedObjectChanged(IRelationshipClass* relationship, IObject* changed) {
    if (!relationship || !changed) return E_POINTER;
    ComPtr<IFeature> source = QueryAs<IFeature>(changed);
    // A changed source that is not a feature has no shape to label, so the annotation is left
    // alone and the call succeeds.
    if (!source) return S_OK;
    ComPtr<IAnnoClassAdmin2> admin = QueryAs<IAnnoClassAdmin2>(GetClassExtension().get());
    if (!admin) return E_FAIL;
    return GuardAlloc([&]() -> HRESULT {
        bool shapeChanged = false;
        // A failing answer counts as asking for updates.
        VARIANT_BOOL update = VARIANT_TRUE;
        if (FAILED(admin->get_UpdateOnShapeChange(&update))) update = VARIANT_TRUE;
        // When the class does not want updates on shape change, shapeChanged stays false even for
        // a moved source. A changed placement field can still cause a new placement.
        if (update) {
            ComPtr<IShapeChangedInfo> info = QueryAs<IShapeChangedInfo>(source.get());
            VARIANT_BOOL moved = VARIANT_FALSE;
            shapeChanged = info && SUCCEEDED(info->get_ShapeChanged(&moved)) && moved;
        }

        // A failed read leaves the element null and is treated like a feature without annotation:
        // the engine places a first label.
        ComPtr<IElement> element;
        Self()->get_Annotation(&element);
        ComPtr<ITextElement> text = QueryAs<ITextElement>(element.get());
        if (element && !text) return S_OK;
        // This must come before Relabel, which changes this same element in place; afterwards its
        // old area could no longer be computed. A null element is ignored.
        InvalidateElement(element.get());

        // Passed to Relabel with the row's present value, because it is changed only on a
        // placement: 1 becomes 0 once placed, and an unplaced label sets 1.
        LONG status = 0;
        ComPtr<IAnnotationFeature2> self = QueryAs<IAnnotationFeature2>(Self());
        if (self) self->get_Status(&status);
        ComPtr<ITextElement> relabelled;
        if (!Relabel(source.get(), text.get(), shapeChanged, relabelled, &status)) {
            InvalidateElement(element.get());
            return S_OK;
        }
        // A label whose new text is empty is stored as no element at all, not as an element
        // without text.
        if (Blank(relabelled.get())) relabelled.Reset();
        // The parts have to match the words of the new text before the element is written to the
        // row. A label dropped as blank just above is skipped here.
        if (ComPtr<IMultiPartTextElement> parts = QueryAs<IMultiPartTextElement>(relabelled.get())) {
            ComPtr<IAnnotationClassExtension2> extension = QueryAs<IAnnotationClassExtension2>(GetClassExtension().get());
            ComPtr<IDisplay> display;
            if (!extension || FAILED(extension->GetReferenceScaleTransformation(element.get(), &display)))
                return E_FAIL;
            parts->SyncPartsWithWords(display.get());
        }
        ComPtr<IElement> stored = QueryAs<IElement>(relabelled.get());
        HRESULT hr = Self()->putref_Annotation(stored.get());
        if (FAILED(hr)) return hr;
        // The label's new place (its new text, or where the engine put it)
        // is drawn again as well as its old one.
        InvalidateElement(stored.get());
        // The status is put only after the element was accepted, and Store comes last, so that
        // class ID, element and status are saved together.
        if (self) self->put_Status(status);
        return feature_->Store();
    });
}

}  // namespace grivex
