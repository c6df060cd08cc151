// A whole request document: a service description whose default map
// description holds a layer and a group-layer description, and which holds a
// standalone table description, saved and loaded at every document version
// and written and read through XML in every namespace. One fault in a held
// description would shift or drop the whole document.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/layer_descriptions.h"
#include "mapservice/requests/layer_result_options.h"
#include "mapservice/requests/map_description.h"
#include "mapservice/results/map_server_info.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Builds one service object graph, sends it out and back through a stream or an XML document, and
// compares the copy with the original in two ways. The first check reduces the copy to ids and
// classes, which shows an object that was lost, swapped or rebuilt as another class. The second
// writes the copy again and compares the whole output, which covers the texts and flags that the
// first check leaves out. Streams and XML differ in where the table descriptions begin to travel
// and in what becomes of a group, so the two tests expect different contents.
class ServiceDescriptionTest : public ModuleLockTest {};

// Children are filled before they are handed to their parents. The ids 0, 1 and 2 all differ, so a
// swapped or misplaced object shows in the id lists. The checks here are EXPECT, because
// GoogleTest's ASSERT macros cannot be used in a function that returns a value.
ComPtr<IMapServerInfoImpl> NewService() {
    ComPtr<ILayerDescription3> layer = Create<ILayerDescription3>(CLSID_LayerDescription);
    EXPECT_EQ(S_OK, layer->put_LayerID(0));
    EXPECT_EQ(S_OK, layer->put_DefinitionExpression(BString(u"TYPE = 'road'")));
    EXPECT_EQ(S_OK, layer->putref_LayerResultOptions(Create<ILayerResultOptions>(CLSID_LayerResultOptions)));
    ComPtr<ILayerDescription3> group = Create<ILayerDescription3>(CLSID_GroupLayerDescription);
    EXPECT_EQ(S_OK, group->put_LayerID(1));
    EXPECT_EQ(S_OK, group->put_Visible(VARIANT_FALSE));
    ComPtr<ILayerDescriptions> layers = Create<ILayerDescriptions>(CLSID_LayerDescriptions);
    EXPECT_EQ(S_OK, layers->Add(layer));
    EXPECT_EQ(S_OK, layers->Add(group));
    ComPtr<IMapDescription> map = Create<IMapDescription>(CLSID_MapDescription);
    EXPECT_EQ(S_OK, map->put_Name(BString(u"Layers")));
    EXPECT_EQ(S_OK, map->putref_LayerDescriptions(layers));

    ComPtr<IStandaloneTableDescription> table = Create<IStandaloneTableDescription>(CLSID_StandaloneTableDescription);
    EXPECT_EQ(S_OK, table->put_ID(2));
    EXPECT_EQ(S_OK, table->put_SourceID(BString(u"owners")));
    ComPtr<IStandaloneTableDescriptions> tables =
        Create<IStandaloneTableDescriptions>(CLSID_StandaloneTableDescriptions);
    EXPECT_EQ(S_OK, tables->Add(table));

    ComPtr<IMapServerInfoImpl> service = Create<IMapServerInfoImpl>(CLSID_MapServerInfo);
    EXPECT_EQ(S_OK, service->put_Name(BString(u"World")));
    EXPECT_EQ(S_OK, service->putref_DefaultMapDescription(map));
    EXPECT_EQ(S_OK, service->putref_StandaloneTableDescriptions(tables));
    return service;
}

// What came back: the layers' ids and classes, and the tables' ids.
struct Contents {
    std::vector<LONG> layerIds;
    std::vector<CLSID> layerClasses;
    std::vector<LONG> tableIds;
};
// Problems are recorded without stopping, and a missing collection gives an empty list, so the
// caller's comparison fails as well.
Contents ContentsOf(IUnknown* object) {
    Contents c;
    ComPtr<IMapServerInfo> service = QueryAs<IMapServerInfo>(object);
    EXPECT_TRUE(service);
    if (!service) return c;
    ComPtr<IMapDescription> map;
    EXPECT_EQ(S_OK, service->get_DefaultMapDescription(&map));
    ComPtr<ILayerDescriptions> layers;
    if (map) {
        EXPECT_EQ(S_OK, map->get_LayerDescriptions(&layers));
    }
    LONG count = 0;
    if (layers) layers->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<ILayerDescription> layer;
        EXPECT_EQ(S_OK, layers->get_Element(i, &layer));
        // No object built here has the id -2, so an element that is missing or does not give its
        // id stands out in the list.
        LONG id = -2;
        if (layer) layer->get_LayerID(&id);
        CLSID clsid{};
        // Both kinds of layer answer ILayerDescription, so the class id is what tells a group from
        // a plain layer.
        if (layer) QueryAs<IPersist>(layer.get())->GetClassID(&clsid);
        c.layerIds.push_back(id);
        c.layerClasses.push_back(clsid);
    }
    ComPtr<IStandaloneTableDescriptions> tables;
    EXPECT_EQ(S_OK, QueryAs<IMapServerInfo3>(object)->get_StandaloneTableDescriptions(&tables));
    // The count still holds the number of layers. Without this reset, a missing table collection
    // would send the loop through a null pointer.
    count = 0;
    if (tables) tables->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ComPtr<IStandaloneTableDescription> table;
        EXPECT_EQ(S_OK, tables->get_Element(i, &table));
        LONG id = -2;
        if (table) table->get_ID(&id);
        c.tableIds.push_back(id);
    }
    return c;
}

TEST_F(ServiceDescriptionTest, StreamAtEveryDocumentVersion) {
    ComPtr<IMapServerInfoImpl> service = NewService();
    for (LONG doc = keloOndrelVersion90; doc <= keloOndrelVersion101; ++doc) {
        SCOPED_TRACE(doc);
        ComPtr<IUnknown> back = HeldRoundTrip(service, doc);
        ASSERT_TRUE(back);
        Contents c = ContentsOf(back);
        EXPECT_EQ((std::vector<LONG>{0, 1}), c.layerIds);
        EXPECT_EQ((std::vector<CLSID>{CLSID_LayerDescription, CLSID_GroupLayerDescription}), c.layerClasses);
        // The table descriptions travel from the 10 documents on.
        EXPECT_EQ(doc >= keloOndrelVersion10 ? std::vector<LONG>{2} : std::vector<LONG>{}, c.tableIds);
        // Before 10 the original still holds its table while the copy has none, so equal bytes
        // also show that the table leaves no trace in those streams.
        EXPECT_EQ(Saved(service, doc), Saved(back, doc));
    }
}

TEST_F(ServiceDescriptionTest, XmlInEveryNamespace) {
    ComPtr<IMapServerInfoImpl> service = NewService();
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_92, c_xml_ns_kelo_93, c_xml_ns_kelo_10,
                            c_xml_ns_kelo_101, c_xml_ns_kelo}) {
        std::u16string xml = WriteXml(service, ns);
        SCOPED_TRACE(std::string(xml.begin(), xml.end()));
        ComPtr<IUnknown> back;
        ASSERT_EQ(S_OK, ReadXml(xml, u"MapServerInfo", back));
        Contents c = ContentsOf(back);
        EXPECT_EQ((std::vector<LONG>{0, 1}), c.layerIds);
        // A group's XML reads back as a layer description.
        EXPECT_EQ((std::vector<CLSID>{CLSID_LayerDescription, CLSID_LayerDescription}), c.layerClasses);
        // The XML cut lies elsewhere than the stream cut: the 92 and 93 namespaces carry table 2,
        // while documents before 10 do not. Building a string makes this compare text and not
        // pointers.
        bool tables = std::u16string(ns) != c_xml_ns_kelo_90;
        EXPECT_EQ(tables ? std::vector<LONG>{2} : std::vector<LONG>{}, c.tableIds);
        // The copy holds a plain layer where the original holds a group, so the match also
        // requires both classes to write the same XML for these values.
        EXPECT_EQ(xml, WriteXml(back, ns));
    }
}

}  // namespace
}  // namespace grivex
