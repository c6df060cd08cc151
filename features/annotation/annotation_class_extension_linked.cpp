// Feature-linked annotation on the class extension: the linked (source)
// class, annotation made for a new source feature, and whether a changed
// source feature's annotation needs to hear of the change (the relabel
// field lists).
#include "features/annotation/annotation_class_extension.h"
#include "platform/sql_query.h"
#include "framework/value_object.h"
#include "platform/arrays.h"
#include "platform/wistane_annotation.h"

namespace grivex {

namespace {

// An object that is no dataset, or whose name cannot be read, comes out as an empty String rather
// than an error. WalkLinkedOrigins compares two such results, so two unreadable names count as
// equal there.
String NameOf(IUnknown* dataset) {
    ComPtr<IDataset> d = QueryAs<IDataset>(dataset);
    BString name;
    if (!d || FAILED(d->get_Name(&name))) return String();
    return TextOfBstr(name);
}

// The field names a label class's expression uses (its parser's list).
HRESULT ExpressionFields(IAnnotateLayerProperties* labelClass, std::vector<String>* names) {
    // BuildRelabelFieldLists passes the same vector in for one label class after another, so the
    // names of the previous one must go first. A label class with no label engine or no parser
    // leaves the list empty and still succeeds: it then asks for no fields.
    names->clear();
    ComPtr<ILabelEngineLayerProperties> engine = QueryAs<ILabelEngineLayerProperties>(labelClass);
    if (!engine) return S_OK;
    ComPtr<IUnknown> parserObject;
    BString expression;
    engine->get_ExpressionParser(&parserObject);
    engine->get_Expression(&expression);
    ComPtr<IExpressionParser> parser = QueryAs<IExpressionParser>(parserObject.get());
    if (!parser) return S_OK;
    ComPtr<IStringArray> list;
    HRESULT hr = parser->ListFields(0, expression, &list);
    // A parser that succeeds without handing back a list means no fields. The caller gets the
    // success code and an empty vector.
    if (FAILED(hr) || !list) return hr;
    LONG count = 0;
    list->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        BString name;
        if (SUCCEEDED(list->get_Element(i, &name))) names->push_back(TextOfBstr(name));
    }
    return S_OK;
}

// A null class, a failed lookup and an absent field all give -1, so callers test one value only.
LONG FindFieldIn(IClass* objectClass, const String& name) {
    LONG index = -1;
    BString b(name.c_str());
    if (!objectClass || FAILED(objectClass->FindField(b, &index))) return -1;
    return index;
}

// The answer of a move or turn confirmation.
HRESULT SendOnShapeChange(VARIANT_BOOL update, VARIANT_BOOL* send) {
    // The four move and turn confirmations share this. The answer is written as exactly
    // VARIANT_TRUE or VARIANT_FALSE, whatever nonzero value the flag holds.
    if (!send) return E_POINTER;
    *send = update ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

}  // namespace

// ---------------------------------------------------------------- the linked class
HRESULT AnnotationFeatureClassExtension::WalkLinkedOrigins(bool qualifyingOnly,
                                                           const std::function<bool(IObjectClass*)>& visit) {
    // S_OK means that visit accepted an origin and the walk stopped there, S_FALSE that no origin
    // was accepted, and E_FAIL that this extension's own class could not be reached. An origin is
    // lent to visit for the length of the call; a visitor that keeps it must take its own
    // reference.
    ComPtr<IUnknown> featureClass;
    if (FAILED(get_FeatureClass(&featureClass)) || !featureClass) return E_FAIL;
    ComPtr<IObjectClass> own = QueryAs<IObjectClass>(featureClass.get());
    if (!own) return E_FAIL;
    String ownName = NameOf(own.get());
    ComPtr<IEnumRelationshipClass> relationships;
    // The annotation class is looked up as the destination of its relationships, so the origin at
    // the other end is the source class.
    if (FAILED(own->get_RelationshipClasses(keloRelRoleDestination, &relationships)) || !relationships)
        return S_FALSE;
    relationships->Reset();
    for (;;) {
        ComPtr<IRelationshipClass> relationship;
        if (relationships->Next(&relationship) != S_OK) return S_FALSE;
        VARIANT_BOOL linked = VARIANT_FALSE;
        // Relationships without the link flag are ordinary ones and say nothing about the
        // annotation's source. One that cannot be read is passed over, and the walk goes on.
        if (!relationship || FAILED(relationship->get_LinkFlag(&linked)) || !linked) continue;
        ComPtr<IObjectClass> origin;
        if (FAILED(relationship->get_OriginClass(&origin)) || !origin) continue;
        // The strict walk wants an origin that is a feature class and is named differently from
        // this one, which keeps a class related to itself from being taken as its own source.
        if (qualifyingOnly && (!QueryAs<IFeatureClass>(origin.get()) || NameOf(origin.get()) == ownName)) continue;
        if (visit(origin.get())) return S_OK;
    }
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::get_LinkedFeatureClass(IUnknown** featureClass) {
    if (!featureClass) return E_POINTER;
    *featureClass = nullptr;
    return WalkLinkedOrigins(true, [&](IObjectClass* origin) {
        // The query puts a reference into the caller's pointer, which the caller must release. An
        // origin that refuses the interface lets the walk go on, and with none left the method
        // returns S_FALSE and a null class.
        return SUCCEEDED(origin->QueryInterface(IID_IFeatureClass, reinterpret_cast<void**>(featureClass)));
    });
}

// ---------------------------------------------------------------- a new source
HRESULT AnnotationFeatureClassExtension::MatchingAnnotationClasses(IUnknown* source, std::vector<LONG>* ids) {
    ids->clear();
    ComPtr<IFeature> feature = QueryAs<IFeature>(source);
    if (!feature || !labelClasses_) return S_OK;  // a source that is no feature matches no label class
    LONG count = 0;
    labelClasses_->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IAnnotateLayerProperties> item;
        LONG id = -1;
        // A label class that cannot be read is left out without failing the whole match. The id
        // kept is the one the collection reports, not the position i.
        if (FAILED(labelClasses_->QueryItem(i, &item, &id)) || !item) continue;
        if (AnnotationHelper::FeatureInWhereClause(item.get(), feature.get())) ids->push_back(id);
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::RelatedObjectCreated(IRelationshipClass* relationship,
                                                                               IObject* created) {
    if (!relationship || !created) return E_POINTER;
    if (!featureClass_) return E_FAIL;
    // The argument and class checks come first, so a bad call is an error even when automatic
    // creation is switched off.
    if (!autoCreate_) return S_OK;
    return GuardAlloc([&]() -> HRESULT {
        std::vector<LONG> ids;
        // One annotation feature is made for each matching label class. With ids 0, 1 and 2 and
        // where clauses that accept the source for 0 and 2 only, the loop runs twice; with no
        // match it makes nothing and returns S_OK.
        HRESULT hr = MatchingAnnotationClasses(created, &ids);
        if (FAILED(hr)) return hr;
        for (LONG id : ids) {
            ComPtr<IFeature> feature;
            hr = featureClass_->CreateFeature(&feature);
            if (FAILED(hr)) return hr;
            if (!feature) return E_FAIL;
            ComPtr<IUnknown> link;
            hr = relationship->CreateRelationship(created, feature.get(), &link);
            if (FAILED(hr)) return hr;
            if (ComPtr<IRelationshipClassLink> subtype = QueryAs<IRelationshipClassLink>(feature.get())) {
                // The label class id serves as the subtype code. It is set before the defaults are
                // filled in, because default values depend on the subtype.
                subtype->put_SubtypeCode(id);
                subtype->InitDefaultValues();
            }
            ComPtr<IRelatedObjectEvents> events = QueryAs<IRelatedObjectEvents>(feature.get());
            if (!events) return E_NOINTERFACE;
            // The new feature is told of its source as if the source had just changed. This comes
            // last, when the relationship, the subtype and the defaults are in place for the
            // handler to use.
            hr = events->RelatedObjectChanged(relationship, created);
            if (FAILED(hr)) return hr;
        }
        return S_OK;
    });
}

// ---------------------------------------------------------------- confirmations
HRESULT AnnotationFeatureClassExtension::BuildRelabelFieldLists() {
    // A build that failed or found nothing before starts again from empty
    // lists: retries must not pile up repeated indexes.
    expressionFields_.Clear();
    whereClauseFields_.Clear();
    placementFields_.Clear();
    relabelListsBuilt_ = false;

    ComPtr<IAnnotateLayerPropertiesCollection> labelClasses;
    get_AnnoProperties(&labelClasses);
    if (!labelClasses) return S_OK;
    ComPtr<IAnnotateLayerProperties> first;
    // The first label class alone decides which origin is the linked class; the fields of the
    // others are looked up in that class afterwards.
    if (FAILED(labelClasses->QueryItem(0, &first, nullptr, nullptr)) || !first) return S_OK;
    std::vector<String> names;
    HRESULT hr = ExpressionFields(first.get(), &names);
    if (FAILED(hr)) return hr;

    ComPtr<IClass> linked;
    // The walk is the loose one: an origin needs no feature class interface and may share this
    // class's name, but it must have every field of the first expression. With names NAME and
    // TYPE, an origin holding only NAME gives -1 for TYPE and is passed over. An expression
    // without fields accepts the first linked origin.
    WalkLinkedOrigins(false, [&](IObjectClass* origin) {
        for (const String& name : names)
            if (FindFieldIn(origin, name) == -1) return false;
        linked = QueryAs<IClass>(origin);
        return true;
    });
    // Finding no class is no error. The lists stay empty and the built flag stays false, so the
    // next confirmation that needs them tries again.
    if (!linked) return S_OK;

    LONG count = 0;
    labelClasses->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IAnnotateLayerProperties> item;
        if (FAILED(labelClasses->QueryItem(i, &item, nullptr, nullptr)) || !item) continue;
        hr = ExpressionFields(item.get(), &names);
        if (FAILED(hr)) return hr;
        for (const String& name : names) {
            LONG index = FindFieldIn(linked.get(), name);
            // An expression field missing from the linked class fails the whole build, and
            // ConfirmSendRelatedObjectChanged passes E_FAIL on to its caller.
            if (index == -1) return E_FAIL;
            if (!expressionFields_.Insert(index)) return E_OUTOFMEMORY;
        }
        AddWhereClauseFields(linked.get(), item.get());
        ComPtr<ILabelPlacementField> placement = QueryAs<ILabelPlacementField>(item.get());
        AddPlacementField(linked.get(), placement.get());
    }
    // The flag is set only after the last label class, so lists left half filled by an early
    // return are never taken as complete; the next build clears them.
    relabelListsBuilt_ = true;
    return S_OK;
}

bool AnnotationFeatureClassExtension::AddWhereClauseFields(IClass* linked, IAnnotateLayerProperties* labelClass) {
    BString clause;
    // A label class without a where clause adds nothing, and that counts as success. False is
    // returned at the first column that cannot be resolved, with the indexes inserted before it
    // kept.
    if (FAILED(labelClass->get_WhereClause(&clause)) || TextOfBstr(clause).IsEmpty()) return true;
    SqlQuery query(AnnotationHelper::FindCleanQuery(clause).c_str());
    if (!query.IsValid() && query.GetReturnCode() != 8) return false;
    ComPtr<IDataset> dataset = QueryAs<IDataset>(linked);
    ComPtr<IUnknown> workspace;
    if (dataset) dataset->get_Workspace(&workspace);
    ComPtr<ISQLSyntax> syntax = QueryAs<ISQLSyntax>(workspace.get());
    for (const String& column : query.QueryExpressionColumns()) {
        String field = column;
        if (syntax) {
            BString name(column.c_str()), parsed;
            // Only the column part of a possibly qualified name is asked for, since the lookup
            // below is by field name. Without a workspace syntax, or when parsing fails, the
            // column is looked up as it was written.
            if (SUCCEEDED(syntax->ParseColumnName(name, nullptr, nullptr, nullptr, &parsed))) field = TextOfBstr(parsed);
        }
        LONG index = -1;
        BString b(field.c_str());
        if (FAILED(linked->FindField(b, &index)) || index == -1) return false;
        if (!whereClauseFields_.Insert(index)) return false;
    }
    return true;
}

bool AnnotationFeatureClassExtension::AddPlacementField(IClass* linked, IUnknown* placementField) {
    ComPtr<ILabelPlacementField> field = QueryAs<ILabelPlacementField>(placementField);
    if (!field) return true;
    BString name;
    field->get_FieldName(&name);
    // No placement field, or one with an empty name, is a normal case with nothing to watch.
    if (TextOfBstr(name).IsEmpty()) return true;
    LONG index = -1;
    if (SUCCEEDED(linked->FindField(name, &index)) && index != -1) return placementFields_.Insert(index);
    return false;
}

bool AnnotationFeatureClassExtension::RelevantFieldChanged(IUnknown* row) {
    // The stored indexes are positions in the linked class, so they are meaningful only for a row
    // of that class. The first changed field settles the answer, and a field whose state cannot be
    // read counts as unchanged.
    ComPtr<IFieldsInfo> info = QueryAs<IFieldsInfo>(row);
    if (!info) return false;
    for (const BaseArray<LONG>* list : {&expressionFields_, &whereClauseFields_, &placementFields_}) {
        for (LONG i = 0; i < list->count; ++i) {
            VARIANT_BOOL changed = VARIANT_FALSE;
            if (SUCCEEDED(info->get_ValueChanged(list->data[i], &changed)) && changed) return true;
        }
    }
    return false;
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ConfirmSendRelatedObjectChanged(IRelationshipClass* relationship,
                                                                                          IObject* changed,
                                                                                          VARIANT_BOOL* send) {
    if (!relationship || !changed || !send) return E_POINTER;
    *send = VARIANT_FALSE;
    ComPtr<IShapeChangedInfo> shape = QueryAs<IShapeChangedInfo>(changed);
    if (!shape) return S_OK;
    VARIANT_BOOL shapeChanged = VARIANT_FALSE;
    // The shape is tested first because it can settle the answer without building the field lists.
    // When shape updates are switched off, a changed shape does not end the matter: a changed
    // field can still cause the message.
    if (SUCCEEDED(shape->get_ShapeChanged(&shapeChanged)) && shapeChanged && updateOnShapeChange_) {
        *send = VARIANT_TRUE;
        return S_OK;
    }
    return GuardAlloc([&] {
        // The lists are built on the first confirmation that needs them and reused once complete.
        if (!relabelListsBuilt_ && FAILED(BuildRelabelFieldLists())) return E_FAIL;
        *send = RelevantFieldChanged(changed) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ConfirmSendMoved(IRelationshipClass*, ISet*, IUnknown*,
                                                                           VARIANT_BOOL* send) {
    // The moved set and the other arguments have no say; the shape update setting alone answers,
    // here and in the three methods below.
    return SendOnShapeChange(updateOnShapeChange_, send);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ConfirmSendMovedSet(IRelationshipClass*, ISet*, IUnknown*,
                                                                              VARIANT_BOOL* send) {
    return SendOnShapeChange(updateOnShapeChange_, send);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ConfirmSendRotated(IRelationshipClass*, ISet*, IPoint*, double,
                                                                             VARIANT_BOOL* send) {
    return SendOnShapeChange(updateOnShapeChange_, send);
}
HRESULT STDMETHODCALLTYPE AnnotationFeatureClassExtension::ConfirmSendRotatedSet(IRelationshipClass*, ISet*, IPoint*,
                                                                                double, VARIANT_BOOL* send) {
    return SendOnShapeChange(updateOnShapeChange_, send);
}

}  // namespace grivex
