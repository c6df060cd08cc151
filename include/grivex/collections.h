// The typed collections' interfaces: each holds elements of one element
// interface in order. All have the same six operations, in this slot order
// after IUnknown: 3 get_Count, 4 get_Element, 5 Remove, 6 RemoveAll, 7 Add,
// 8 Insert, typed with the element interface.
//
// get_Element hands out the element with a reference added (null for a null
// element); an index outside 0 to count - 1 is E_INVALIDARG, a null
// out-pointer E_POINTER. Insert takes -1 or count to append and otherwise
// puts the element before that position. A null element may be stored.
#pragma once

#include "platform/com.h"
#include "platform/system.h"

#include "grivex/drawing.h"
#include "grivex/find.h"
#include "grivex/identify.h"
#include "grivex/images.h"
#include "grivex/labeling.h"
#include "grivex/layer_description.h"
#include "grivex/legend.h"
#include "grivex/map_areas.h"
#include "grivex/map_description.h"
#include "grivex/map_layer_info.h"
#include "grivex/page.h"
#include "grivex/related_records.h"
#include "grivex/relationships.h"
#include "grivex/statistics.h"
#include "grivex/tables.h"
#include "grivex/tile_cache.h"

// The six operations over element interface E.
template <class E> struct IElementCollection : IUnknown {
    using Element = E;
    STDMETHOD(get_Count)(LONG* count) = 0;
    STDMETHOD(get_Element)(LONG index, E** element) = 0;
    STDMETHOD(Remove)(LONG index) = 0;
    STDMETHOD(RemoveAll)() = 0;
    STDMETHOD(Add)(E* element) = 0;
    STDMETHOD(Insert)(LONG index, E* element) = 0;
};

// (collection interface, its identifier, element interface)
#define GRIVEX_FOR_EACH_COLLECTION_INTERFACE(X)                                                          \
    X(IMapDescriptions, "{445788E6-E100-4ABC-A2AF-BF10C1B68F40}", IMapDescription)                       \
    X(ILayerDescriptions, "{825BA060-417B-4E88-BDAF-329C17411C5C}", ILayerDescription)                   \
    X(IMapLayerInfos, "{28F77A6E-3413-4CCF-9E76-B5EEBE75A02F}", IMapLayerInfo)                           \
    X(IMapServerBookmarks, "{E5D450FD-7430-4FA3-830B-1FE1D99FD217}", IMapServerBookmark)                 \
    X(IMapServerRows, "{9CDB4E10-7F88-4A14-BED3-E4944DFBF7E7}", IMapServerRow)                           \
    X(IMapServerRelationships, "{DF17E39A-1358-485B-B88C-BF7BB374818E}", IMapServerRelationship)         \
    X(IMapServerIdentifyResults, "{531780B5-8B37-440E-A305-D27B960C75B7}", IMapServerIdentifyResult)     \
    X(IMapServerFindResults, "{D624AD5E-AC10-42BC-8177-324105923C7E}", IMapServerFindResult)             \
    X(IMapServerHyperlinks, "{A2BF2FDC-3B52-42C4-B4BD-2AE828D14AB7}", IMapServerHyperlink)               \
    X(IMapImages, "{9685FAE8-74AA-4CD0-871C-2269DA8562B4}", IMapImage)                                   \
    X(IMapServerLegendClasses, "{1707D0E5-60C5-494C-A283-9B7DE5D9E6EC}", IMapServerLegendClass)          \
    X(IMapServerLegendGroups, "{6644F471-0AE8-4089-B158-48CF99A23F65}", IMapServerLegendGroup)           \
    X(IMapServerLegendInfos, "{DFCFDC82-AF78-49BF-9F48-272730AE82FF}", IMapServerLegendInfo)             \
    X(IMapFrameDescriptions, "{7ECDDCDE-6027-4547-B720-52794C52578C}", IMapFrameDescription)             \
    X(ILODInfos, "{CCBC4CAD-4C92-43B8-B675-999E6C2D98DC}", ILODInfo)                                     \
    X(ILayerCacheInfos, "{8533C65D-9AD3-4F5B-80B9-E0A50199DF2D}", ILayerCacheInfo)                       \
    X(IStandaloneTableDescriptions, "{906ADEB7-70BF-43AF-9EE5-FD0F741796EA}", IStandaloneTableDescription) \
    X(IStandaloneTableInfos, "{A70B447E-2FCE-45DF-A7F5-917454D0D7D4}", IStandaloneTableInfo)             \
    X(IRelateInfos, "{CB5E939F-395F-482C-A703-ACD070551F80}", IRelateInfo)                               \
    X(IRelatedRecordGroups, "{CBD3C9A8-E89C-447B-A2AA-8B4593604930}", IRelatedRecordGroup)               \
    X(ISubtypeInfos, "{0B8FDA6E-2FF1-45F6-B2F1-B4E9F4BE86B8}", ISubtypeInfo)                             \
    X(IFieldDomainInfos, "{97605DF9-6CFC-466E-8133-320C9CC086F4}", IFieldDomainInfo)                     \
    X(IImageResults, "{B84BB608-D4FC-48F8-BF31-21C7DE07F411}", IImageResult2)                            \
    X(ILabelClassDescriptions, "{5F177B9E-0D5E-4502-AE3D-A393895DC1F5}", ILabelClassDescription)         \
    X(ILayerDrawingDescriptions, "{A7EF0D8E-FBEF-4EE5-9378-65333B68D069}", ILayerDrawingDescription)     \
    X(IMapTableSubtypeInfos, "{711D6190-4843-421E-96C0-E855E59850A1}", IMapTableSubtypeInfo)             \
    X(IStatisticDescriptions, "{A74E5F38-B5DA-44DA-B558-28AA4E3DC06B}", IStatisticDescription)

#define GRIVEX_DECLARE_COLLECTION_INTERFACE(Itf, iid, Elem) \
    KCOM_INTERFACE_IID(Itf, iid);                           \
    struct Itf : IElementCollection<Elem> {};
GRIVEX_FOR_EACH_COLLECTION_INTERFACE(GRIVEX_DECLARE_COLLECTION_INTERFACE)
#undef GRIVEX_DECLARE_COLLECTION_INTERFACE
