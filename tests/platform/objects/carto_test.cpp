// The map-side stand-ins: maps and the map server.
#include "fake_object.h"
#include "objects_test_util.h"
#include "platform/carto.h"

namespace {

Ref<IMap> NewMap(const char16_t* name) {
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    EXPECT_EQ(map->put_Name(B(name)), S_OK);
    return map;
}

// Any object stands for the service information: the server only holds it.
struct FakeInfo : FakeObject<IUnknown> {};
IMapServerInfo* AsInfo(IUnknown* p) { return reinterpret_cast<IMapServerInfo*>(p); }

TEST(CartoSlots, AreTheOnesCallersUse) {
    EXPECT_EQ(Slot(&IMap::get_Name), 3u);
    EXPECT_EQ(Slot(&IMapServer::GetServerInfo), 6u);
}

TEST(Map, NameIsCopiedAndNullIsEmpty) {
    Ref<IMap> map = Make<IMap>(CLSID_Map);
    BString name;
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"");
    EXPECT_EQ(map->put_Name(B(u"Layers")), S_OK);
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"Layers");
    EXPECT_EQ(map->put_Name(nullptr), S_OK);
    EXPECT_EQ(map->get_Name(&name), S_OK);
    EXPECT_EQ(Text(name), u"");
    EXPECT_EQ(map->get_Name(nullptr), E_POINTER);
}

TEST(MapServer, ServesTheInformationOfEachMapByName) {
    LONG alive = FakeObjectsAlive();
    {
        Ref<IMapServer> server = Make<IMapServer>(CLSID_MapServer);
        Ref<IMapServerSetup> setup = As<IMapServerSetup>(server.get());
        ASSERT_TRUE(setup);
        Ref<IUnknown> first(new FakeInfo), second(new FakeInfo);
        Ref<IMap> a = NewMap(u"A"), b = NewMap(u"B");
        ASSERT_EQ(setup->AddMap(a.get(), AsInfo(first.get())), S_OK);
        ASSERT_EQ(setup->AddMap(b.get(), AsInfo(second.get())), S_OK);
        ASSERT_EQ(setup->AddMap(NewMap(u"NoInfo").get(), nullptr), S_OK);
        EXPECT_EQ(setup->AddMap(nullptr, nullptr), E_POINTER);

        LONG count = 0;
        EXPECT_EQ(server->get_MapCount(&count), S_OK);
        EXPECT_EQ(count, 3);
        BString name;
        EXPECT_EQ(server->get_DefaultMapName(&name), S_OK);
        EXPECT_EQ(Text(name), u"A");
        EXPECT_EQ(server->get_MapName(1, &name), S_OK);
        EXPECT_EQ(Text(name), u"B");
        EXPECT_EQ(server->get_MapName(3, &name), E_INVALIDARG);
        EXPECT_EQ(name.get(), nullptr);
        EXPECT_EQ(server->get_MapName(-1, &name), E_INVALIDARG);

        IMapServerInfo* info = nullptr;
        EXPECT_EQ(server->GetServerInfo(B(u"B"), &info), S_OK);
        EXPECT_EQ(reinterpret_cast<IUnknown*>(info), second.get());
        reinterpret_cast<IUnknown*>(info)->Release();
        // Names are looked up as the maps have them now.
        EXPECT_EQ(b->put_Name(B(u"Renamed")), S_OK);
        EXPECT_EQ(server->GetServerInfo(B(u"B"), &info), E_INVALIDARG);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(server->GetServerInfo(B(u"Renamed"), &info), S_OK);
        reinterpret_cast<IUnknown*>(info)->Release();
        EXPECT_EQ(server->GetServerInfo(B(u"a"), &info), E_INVALIDARG);
        EXPECT_EQ(server->GetServerInfo(B(u"NoInfo"), &info), E_FAIL);
        EXPECT_EQ(info, nullptr);
        EXPECT_EQ(server->GetServerInfo(B(u"A"), nullptr), E_POINTER);
    }
    EXPECT_EQ(FakeObjectsAlive(), alive);
}

TEST(MapServer, WithoutMapsHasNoDefault) {
    Ref<IMapServer> server = Make<IMapServer>(CLSID_MapServer);
    BString name(u"x");
    EXPECT_EQ(server->get_DefaultMapName(&name), E_FAIL);
    EXPECT_EQ(name.get(), nullptr);
    EXPECT_EQ(server->get_MapCount(nullptr), E_POINTER);
}

}  // namespace
