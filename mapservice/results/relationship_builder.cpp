#include "mapservice/results/relationship_builder.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "grivex/classes.h"
#include "framework/value_object.h"
#include "mapservice/results/attribute_format.h"
#include "platform/sallowe.h"
#include "platform/wistane.h"

namespace grivex {

namespace {

// Joined rows and tables lead to their sources; a chain longer than this is
// taken to be broken and ends where it got to.
constexpr int kMaxLookupSteps = 64;

// Follows next() from start until it gives nothing, gives an object met
// before, or kMaxLookupSteps steps were taken; answers the last object
// reached. The objects met are held, so no identity is reused meanwhile.
template <class T, class Next> ComPtr<T> FollowChain(ComPtr<T> at, Next next) {
    std::vector<ComPtr<IUnknown>> met{QueryAs<IUnknown>(at.get())};
    for (int step = 0; step < kMaxLookupSteps; ++step) {
        ComPtr<T> following = next(at.get());
        if (!following) break;
        ComPtr<IUnknown> identity = QueryAs<IUnknown>(following.get());
        if (std::any_of(met.begin(), met.end(), [&](const ComPtr<IUnknown>& m) { return m.get() == identity.get(); }))
            break;
        met.push_back(identity);
        at = std::move(following);
    }
    return at;
}

template <class I> ComPtr<I> Create(REFCLSID clsid) {
    ComPtr<I> object;
    if (FAILED(TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), object.out()))) object.Reset();
    return object;
}

// Each relationship class an enumerator gives, until it answers other than S_OK.
template <class F> void EachRelationshipClass(IEnumRelationshipClass* classes, F&& f) {
    if (!classes) return;
    for (;;) {
        ComPtr<IRelationshipClass> relationship;
        if (classes->Next(&relationship) != S_OK) return;
        if (relationship) f(relationship.get());
    }
}

// The relationship classes in which a class plays a role, from its
// IRelationshipClassSource when it has one.
ComPtr<IEnumRelationshipClass> ClassesInRole(IObjectClass* objectClass, keloRelRole role) {
    ComPtr<IEnumRelationshipClass> classes;
    if (ComPtr<IRelationshipClassSource> source = QueryAs<IRelationshipClassSource>(objectClass))
        source->get_RelationshipClasses(role, &classes);
    else
        objectClass->get_RelationshipClasses(role, &classes);
    return classes;
}

// Whether the class is to be left out of results.
bool SkippedInResults(IRelationshipClass* relationship) {
    ComPtr<IRelatedRowSource> source = QueryAs<IRelatedRowSource>(relationship);
    VARIANT_BOOL skip = VARIANT_FALSE;
    return source && SUCCEEDED(source->get_SkipInResults(&skip)) && skip != VARIANT_FALSE;
}

// Whether an element of the collection was built from this class.
bool AlreadyListed(IMapServerRelationships* collection, IRelationshipClass* relationship) {
    LONG count = 0;
    if (FAILED(collection->get_Count(&count))) return false;
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IMapServerRelationship> element;
        ComPtr<IUnknown> source;
        ComPtr<IMapServerRelationshipImpl> impl;
        if (SUCCEEDED(collection->get_Element(i, &element)) && (impl = QueryAs<IMapServerRelationshipImpl>(element.get())) &&
            SUCCEEDED(impl->get_RelationshipSource(&source)) && source && SameObject(source.get(), relationship))
            return true;
    }
    return false;
}

// The name of a map element: its layer name, else its standalone-table name.
String ElementName(IUnknown* element) {
    BString name;
    if (ComPtr<ILayer> layer = QueryAs<ILayer>(element))
        layer->get_Name(&name);
    else if (ComPtr<IStandaloneTable> table = QueryAs<IStandaloneTable>(element))
        table->get_Name(&name);
    return TextOfBstr(name);
}

// The label of a relationship shown by a map element: a relate of the map
// is named by its dataset name.
String ElementLabel(IRelationshipClass* relationship, const String& directionLabel) {
    ComPtr<IDataset> dataset = QueryAs<IDataset>(relationship);
    BString name;
    if (QueryAs<IMapRelationshipClass>(relationship) && dataset && SUCCEEDED(dataset->get_Name(&name)))
        return TextOfBstr(name);
    return directionLabel;
}

// One row for a related object that is a row.
void AddRow(IMapServerRows* rows, IUnknown* member, IUnknown* element, IBasicMap* map, ILayerResultOptions* options) {
    ComPtr<IRow> related = QueryAs<IRow>(member);
    if (!related) return;
    ComPtr<IMapServerRowImpl> row = Create<IMapServerRowImpl>(CLSID_MapServerRow);
    if (!row) return;
    ComPtr<ITable> table;
    related->get_Table(&table);
    SubtypeHelper subtypes(table.get());
    LONG index = FindRowName(map, related.get(), element);
    ComPtr<ITableFieldInfos> infos = QueryAs<ITableFieldInfos>(element);
    BString name;
    GetRelatedRowName(related.get(), infos.get(), subtypes, index, std::addressof(name));
    LONG oid = -1;
    if (FAILED(related->get_OID(&oid))) oid = -1;
    row->put_FeatureID(oid);
    row->put_Name(name);
    row->putref_LayerResultOptions(options);
    row->putref_Table(QueryAs<ITable>(element).get());
    row->putref_Row(related.get());
    rows->Add(QueryAs<IMapServerRow>(row.get()).get());
}

// One relationship of the given name with the rows related to row.
void AddRelationship(IMapServerRelationships* collection, IRelationshipClass* relationship, IRow* row,
                     const String& name, IUnknown* element, IBasicMap* map, ILayerResultOptions* options) {
    ComPtr<IMapServerRelationshipImpl> built = Create<IMapServerRelationshipImpl>(CLSID_MapServerRelationship);
    ComPtr<IMapServerRows> rows = Create<IMapServerRows>(CLSID_MapServerRows);
    if (!built || !rows) return;
    built->put_Name(BString(name.c_str(), UINT(name.Length())));
    ComPtr<IObject> object = QueryAs<IObject>(row);
    ComPtr<ISet> related;
    if (object && SUCCEEDED(relationship->GetObjectsRelatedToObject(object.get(), &related)) && related) {
        related->Reset();
        for (;;) {
            ComPtr<IUnknown> member;
            if (related->Next(&member) != S_OK) break;
            AddRow(rows.get(), member.get(), element, map, options);
        }
    }
    built->putref_Rows(rows.get());
    collection->Add(QueryAs<IMapServerRelationship>(built.get()).get());
}

}  // namespace

ComPtr<IRow> ResolveBaseRow(IRow* start) {
    if (!start) return {};
    ComPtr<IRow> row = FollowChain(ComPtr<IRow>(start), [](IRow* at) {
        ComPtr<IRow> source;
        ComPtr<IRelateLookup> lookup = QueryAs<IRelateLookup>(at);
        if (lookup && FAILED(lookup->get_SourceRow(&source))) source.Reset();
        return source;
    });
    ComPtr<ITable> table;
    if (FAILED(row->get_Table(&table)) || !table || !QueryAs<IRelateLookupSource>(table.get())) return row;
    LONG oid = -1;
    if (FAILED(row->get_OID(&oid)) || oid == -1) return row;
    table = FollowChain(table, [](ITable* at) {
        ComPtr<ITable> source;
        ComPtr<IRelateLookupSource> lookup = QueryAs<IRelateLookupSource>(at);
        if (lookup && FAILED(lookup->get_Source(&source))) source.Reset();
        return source;
    });
    ComPtr<IRow> base;
    if (SUCCEEDED(table->GetRow(oid, &base)) && base) return base;
    return row;
}

void AddRelationshipRows(IMapServerRelationships* collection, IRow* row, IRelationshipClass* relationship,
                         bool forward, IBasicMap* map, ILayerResultOptions* options) {
    if (!collection || !row || !relationship) return;
    if (SkippedInResults(relationship) || AlreadyListed(collection, relationship)) return;
    BString label;
    ComPtr<IObjectClass> other;
    if (forward) {
        relationship->get_ForwardPathLabel(&label);
        relationship->get_DestinationClass(&other);
    } else {
        relationship->get_BackwardPathLabel(&label);
        relationship->get_OriginClass(&other);
    }
    ComPtr<ITable> table = QueryAs<ITable>(other.get());
    if (!table) return;
    String directionLabel = TextOfBstr(label);

    // The elements of the map that show the related table; an empty list is
    // none, so the relationship is still given, under its label.
    ComPtr<IArray> shown;
    LONG count = 0;
    if (map && (FAILED(FindTableInMap(map, table.get(), &shown)) || !shown || FAILED(shown->get_Count(&count)) ||
                count <= 0))
        shown.Reset();
    if (!shown) {
        AddRelationship(collection, relationship, row, directionLabel, nullptr, map, options);
        return;
    }
    String elementLabel = ElementLabel(relationship, directionLabel);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IUnknown> element;
        if (FAILED(shown->get_Element(i, &element))) element.Reset();
        String name = ElementName(element.get());
        AddRelationship(collection, relationship, row, name.IsEmpty() ? elementLabel : name, element.get(), map,
                        options);
    }
}

bool BuildRelationships(const IdentifyHit& hit, IMapServerRelationships** relationships) {
    if (!relationships) return false;
    *relationships = nullptr;
    ComPtr<IIdentifiedObjectInfo> info = QueryAs<IIdentifiedObjectInfo>(hit.identifiedObject);
    ComPtr<IRow> row;
    if (!info || FAILED(info->get_Row(&row)) || !row) return false;
    ComPtr<IMapServerObjects> objects = QueryAs<IMapServerObjects>(hit.serverContext);
    if (!objects) return false;
    ComPtr<IUnknown> layer;
    ComPtr<ITable> table;
    objects->get_Layer(hit.mapName, hit.layerID, &layer);
    if (ComPtr<ILayerTableAccess> access = QueryAs<ILayerTableAccess>(layer.get())) access->get_Table(&table);
    ComPtr<IObjectClass> objectClass = QueryAs<IObjectClass>(table.get());
    if (!objectClass) return false;
    ComPtr<IMapServerRelationships> built = Create<IMapServerRelationships>(CLSID_MapServerRelationships);
    if (!built) return false;

    ComPtr<IUnknown> mapObject;
    objects->get_Map(hit.mapName, &mapObject);
    ComPtr<IBasicMap> map = QueryAs<IBasicMap>(mapObject.get());
    // The class's own relationship classes relate the row behind a join.
    ComPtr<IRow> base = ResolveBaseRow(row.get());
    EachRelationshipClass(ClassesInRole(objectClass.get(), keloRelRoleOrigin).get(), [&](IRelationshipClass* r) {
        AddRelationshipRows(built.get(), base.get(), r, true, map.get(), hit.options);
    });
    EachRelationshipClass(ClassesInRole(objectClass.get(), keloRelRoleDestination).get(), [&](IRelationshipClass* r) {
        AddRelationshipRows(built.get(), base.get(), r, false, map.get(), hit.options);
    });
    // The map's own relates take the identified row itself.
    if (ComPtr<IMapRelationshipClasses> relates = QueryAs<IMapRelationshipClasses>(mapObject.get())) {
        ComPtr<IEnumRelationshipClass> classes;
        relates->FindObjectClassInMemoryRelationshipClasses(objectClass.get(), keloRelRoleAny, &classes);
        EachRelationshipClass(classes.get(), [&](IRelationshipClass* r) {
            ComPtr<IObjectClass> origin;
            r->get_OriginClass(&origin);
            bool forward = SameObject(origin.get(), objectClass.get());
            AddRelationshipRows(built.get(), row.get(), r, forward, map.get(), hit.options);
        });
    }
    *relationships = built.Detach();
    return true;
}

}  // namespace grivex
