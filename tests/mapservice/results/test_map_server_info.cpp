// The map service information: identity, defaults and accessor rules, the
// dirty flag, the versioned stream (every document version, every stream
// version Load takes, the -1 form) and the XML form with its two cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "framework/module.h"
#include "mapservice/results/map_server_info.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/objects.h"
#include "test_stream.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// ---------------------------------------------------------------- helpers
ComPtr<IMapServerInfoImpl> NewInfo() { return Create<IMapServerInfoImpl>(CLSID_MapServerInfo); }

// A null colour is recorded as a test failure here, yet the function still returns -1 instead of
// dereferencing it. The value -1 cannot be mistaken for a colour, because the RGB values these
// tests use lie between 0 and 0xFFFFFF.
LONG RgbOf(IColor* color) {
    LONG rgb = -1;
    EXPECT_TRUE(color);
    if (color) {
        EXPECT_EQ(S_OK, color->get_RGB(&rgb));
    }
    return rgb;
}
// The RGB value of the held background (-1 without a symbol or colour).
LONG BackgroundRgb(IMapServerInfoImpl* info) {
    // A missing colour is a legitimate answer here, so it gives -1 without a failure. RgbOf is
    // called only once there is a colour, because it would count null as an error. The getter
    // itself must return S_OK in both cases.
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, info->get_BackgroundColor(&color));
    return color ? RgbOf(color) : -1;
}
ComPtr<IFillSymbol> Fill(LONG rgb) {
    ComPtr<IFillSymbol> symbol = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, symbol->put_Color(Rgb(rgb)));
    return symbol;
}
double XMinOf(IEnvelope* envelope) {
    double x = 0;
    EXPECT_EQ(S_OK, envelope->get_XMin(&x));
    return x;
}
ComPtr<ISpatialReference> Reference(LONG code) {
    ComPtr<ISpatialReference> reference = Create<ISpatialReference>(CLSID_SpatialReference);
    EXPECT_EQ(S_OK, reference->put_FactoryCode(code));
    return reference;
}
ComPtr<ITimeExtent> TimeSpan(DATE start, DATE end) {
    ComPtr<ITimeExtent> extent = Create<ITimeExtent>(CLSID_TimeExtent);
    EXPECT_EQ(S_OK, extent->SetExtent(start, end));
    return extent;
}
std::u16string Text(HRESULT (IMapServerInfoImpl::*get)(BSTR*), IMapServerInfoImpl* info) {
    BString text;
    EXPECT_EQ(S_OK, (info->*get)(&text));
    return text.get() ? std::u16string(text.get()) : std::u16string();
}

// The contents of every row of the stream table, for a stream of a given
// version: the table's "read from" column decides which rows it holds.
struct Rows {
    // The initial values are the rows of an object with nothing set: empty strings, null records
    // and zeros, but 1.0 for the time step and the time window, which are the defaults of a new
    // object. A test overwrites the rows it cares about and then calls For.
    Bytes legacy16 = I16(0);
    Bytes name = Str(u"");
    Bytes description = Str(u"");
    Bytes fullExtent = kNullRecord;
    Bytes extent = kNullRecord;
    Bytes spatialReference = kNullRecord;
    Bytes mapLayerInfos = kNullRecord;
    Bytes color = kNullRecord;
    Bytes bookmarks = kNullRecord;
    Bytes mapDescription = kNullRecord;
    Bytes units = I32(0);
    Bytes legacy32 = I32(0);
    Bytes symbol = kNullRecord;
    Bytes copyright = Str(u"");
    Bytes tableDescriptions = kNullRecord;
    Bytes tableInfos = kNullRecord;
    Bytes timeExtent = kNullRecord;
    Bytes timeStep = F64(1.0);
    Bytes timeStepUnits = I32(0);
    Bytes timeWindow = F64(1.0);
    Bytes serviceFlag = I16(0);
    Bytes dynamicLayers = I16(0);
    Bytes liveData = I16(0);
    Bytes minScale = F64(0.0);
    Bytes maxScale = F64(0.0);

    Bytes For(SHORT v) const {
        Bytes b = I16(v);
        if (v < 2) b = b + legacy16;
        b = b + name + description + fullExtent + extent + spatialReference + mapLayerInfos + color + bookmarks +
            mapDescription + units;
        if (v < 2) b = b + legacy32;
        // The colour row stays in the stream even when the symbol row follows, so from version 3
        // on the background is stored twice. The load tests give the two rows different colours to
        // show which one wins.
        if (v >= 3) b = b + symbol;
        if (v >= 4) b = b + copyright;
        if (v >= 5) b = b + tableDescriptions + tableInfos;
        if (v >= 6) b = b + timeExtent;
        if (v >= 7) b = b + timeStep + timeStepUnits + timeWindow;
        if (v >= 8) b = b + serviceFlag;
        if (v >= 9) b = b + dynamicLayers;
        if (v >= 10) b = b + liveData;
        if (v >= 11) b = b + minScale + maxScale;
        return b;
    }
};

// The rows of a new object: its background colour and symbol are the
// records of the stand-in's own objects of that colour.
Rows NewObjectRows() {
    // Only the two background rows differ from the initial values of Rows. A change to a default
    // in the class has to be matched either here or in those initial values, or the byte
    // comparisons of new objects fail.
    Rows rows;
    rows.color = Record(Rgb(MapServerInfo::kDefaultBackgroundRgb));
    rows.symbol = Record(Fill(MapServerInfo::kDefaultBackgroundRgb));
    return rows;
}

// ---------------------------------------------------------------- XML helpers
HRESULT ReadXml(const std::u16string& xml, ComPtr<IMapServerInfoImpl>& out) {
    // The expected root is named in the c_xml_ns_kelo namespace whichever namespace the text was
    // written for. The round trip test relies on this when it reads 9.0, 9.3, 10.0 and 10.1
    // documents through the same helper.
    return XmlReadObject(xml.c_str(), c_xml_ns_kelo, u"MapServerInfo", IID_IMapServerInfoImpl, out.out());
}
// These lists are compared for equality with the element names of a document, so they fix the
// order as well as the presence of elements. A new object gives them because its null objects,
// false flags and zero scales produce no elements.
const Names kNames90 = {u"Name", u"Description", u"BackgroundColor", u"Units"};
const Names kNames10 = {u"Name", u"Description", u"BackgroundColor", u"Units", u"BackgroundSymbol", u"CopyrightText"};

// A document's text with one element's text replaced.
std::u16string Replace(std::u16string xml, const std::u16string& from, const std::u16string& to) {
    // Replaces the first occurrence only. If the text is not found, the failure names it and the
    // document comes back unchanged. Without that check, a test expecting an error would be
    // working on a valid document and give a confusing result.
    size_t at = xml.find(from);
    EXPECT_NE(at, std::u16string::npos) << String(from.c_str()).ToUtf8();
    if (at != std::u16string::npos) xml.replace(at, from.size(), to);
    return xml;
}

// An information with every field set.
ComPtr<IMapServerInfoImpl> FullInfo() {
    // Nearly all values differ from the defaults of a new object, so a field that is lost or reset
    // shows up. The default map description is left null, and with it the spatial reference, which
    // is why the element lists expected for this object name neither. The object is dirty on
    // return, because the service flag and the live data flag were put.
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    info->put_Name(BString(u"World"));
    info->put_Description(BString(u"Countries & <cities>"));
    info->putref_FullExtent(Envelope(-180, -90, 180, 90));
    info->putref_Extent(Envelope(-10, -5, 10, 5));
    info->putref_MapLayerInfos(Create<IMapLayerInfos>(CLSID_MapLayerInfos));
    info->putref_Bookmarks(Create<IMapServerBookmarks>(CLSID_MapServerBookmarks));
    info->put_Units(keloDecimalDegrees);
    info->putref_BackgroundSymbol(Fill(0x102030));
    info->put_CopyrightText(BString(u"(c) Grivex"));
    info->putref_StandaloneTableInfos(Create<IStandaloneTableInfos>(CLSID_StandaloneTableInfos));
    info->putref_StandaloneTableDescriptions(Create<IStandaloneTableDescriptions>(CLSID_StandaloneTableDescriptions));
    info->putref_FullTimeExtent(TimeSpan(40000.0, 40010.5));
    info->put_DefaultTimeStepInterval(2.5);
    info->put_DefaultTimeStepIntervalUnits(keloTimeUnitsDays);
    info->put_DefaultTimeWindow(7.0);
    info->put_ServiceFlag(VARIANT_TRUE);
    info->put_SupportsDynamicLayers(VARIANT_TRUE);
    info->put_HasLiveData(VARIANT_TRUE);
    info->put_MinScale(1e6);
    info->put_MaxScale(500.0);
    return info;
}

class MapServerInfoTest : public ModuleLockTest {};

// ---------------------------------------------------------------- identity
TEST_F(MapServerInfoTest, AnswersItsInterfacesOnOneIdentity) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    ASSERT_TRUE(info);
    // COM requires that asking any interface of an object for IUnknown gives the same pointer. The
    // loop therefore compares the IUnknown reached through each interface with this one. Comparing
    // the interface pointers themselves would prove nothing, as they may differ within one object.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(info.get());
    for (const IID* iid : {&IID_IMapServerInfo, &IID_IMapServerInfo2, &IID_IMapServerInfo3, &IID_IMapServerInfo4,
                           &IID_IMapServerTimeInfo, &IID_IMapServerTimeInfo2, &IID_IMapServerInfoImpl,
                           &IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist, &IID_IDocumentVersionSupport,
                           &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(identity.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    // These interfaces must stay refused. Callers find out what an object can do through
    // QueryInterface, so adding one of them to the class changes behaviour and has to be a
    // deliberate step that also changes this list.
    for (const IID* iid : {&IID_ISupportErrorInfo, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN,
                           &IID_IClone, &IID_IMapDescription}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(info.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_MapServerInfo, clsid);
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));
}

TEST_F(MapServerInfoTest, DocumentVersionSupport) {
    ComPtr<IDocumentVersionSupport> support = QueryAs<IDocumentVersionSupport>(NewInfo().get());
    // The loop covers the same document versions, 0 to 6, as the save tests. Version 0 is the one
    // reported as unsupported, and it is also the one for which Save writes the -1 form. The start
    // value 7 is neither VARIANT_TRUE nor VARIANT_FALSE, so an output left unwritten fails the
    // comparison.
    for (int v = 0; v <= 6; ++v) {
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        EXPECT_EQ(v == 0 ? VARIANT_FALSE : VARIANT_TRUE, supported) << v;
    }
    // The pointer starts out non-null so that the null checked below must have been written by the
    // call. It holds no reference of its own and is never released here.
    IUnknown* converted = reinterpret_cast<IUnknown*>(support.get());
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &converted));
    EXPECT_EQ(nullptr, converted);
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion90, nullptr));
}

// ---------------------------------------------------------------- defaults
TEST_F(MapServerInfoTest, NewObjectHasTheDefaultsAndALightGreyBackground) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    EXPECT_EQ(u"", Text(&IMapServerInfoImpl::get_Name, info));
    EXPECT_EQ(u"", Text(&IMapServerInfoImpl::get_Description, info));
    EXPECT_EQ(u"", Text(&IMapServerInfoImpl::get_CopyrightText, info));
    ComPtr<IEnvelope> envelope;
    EXPECT_EQ(S_OK, info->get_FullExtent(&envelope));
    EXPECT_FALSE(envelope);
    EXPECT_EQ(S_OK, info->get_Extent(&envelope));
    EXPECT_FALSE(envelope);
    // The variables passed to the getters start with a value other than the expected one, here
    // keloMeters against keloUnknownUnits. A getter that returns S_OK without writing its output
    // is caught this way. The flags below are set back to VARIANT_TRUE before each call for the
    // same reason.
    keloUnits units = keloMeters;
    EXPECT_EQ(S_OK, info->get_Units(&units));
    EXPECT_EQ(keloUnknownUnits, units);
    VARIANT_BOOL flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, info->get_ServiceFlag(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    ComPtr<IMapServerInfo4> info4 = QueryAs<IMapServerInfo4>(info.get());
    double scale = -1;
    EXPECT_EQ(S_OK, info4->get_MinScale(&scale));
    EXPECT_EQ(0.0, scale);
    EXPECT_EQ(S_OK, info4->get_MaxScale(&scale));
    EXPECT_EQ(0.0, scale);
    flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, info4->get_SupportsDynamicLayers(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    ComPtr<IMapServerTimeInfo> time = QueryAs<IMapServerTimeInfo>(info.get());
    double value = 0;
    EXPECT_EQ(S_OK, time->get_DefaultTimeStepInterval(&value));
    // The step and the window default to 1.0 while their unit is unknown and there is no time
    // extent. The same 1.0 values appear in the initial rows of Rows and again as the reset values
    // in the load test.
    EXPECT_EQ(1.0, value);
    EXPECT_EQ(S_OK, time->get_DefaultTimeWindow(&value));
    EXPECT_EQ(1.0, value);
    keloTimeUnits timeUnits = keloTimeUnitsDays;
    EXPECT_EQ(S_OK, time->get_DefaultTimeStepIntervalUnits(&timeUnits));
    EXPECT_EQ(keloTimeUnitsUnknown, timeUnits);
    ComPtr<ITimeExtent> timeExtent;
    EXPECT_EQ(S_OK, time->get_FullTimeExtent(&timeExtent));
    EXPECT_FALSE(timeExtent);
    flag = VARIANT_TRUE;
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo2>(info.get())->get_HasLiveData(&flag));
    EXPECT_EQ(VARIANT_FALSE, flag);

    // A solid fill in 0xFDFDFD without outline.
    EXPECT_EQ(0xFDFDFD, BackgroundRgb(info));
    ComPtr<IFillSymbol> symbol;
    ASSERT_EQ(S_OK, info->get_BackgroundSymbol(&symbol));
    ASSERT_TRUE(symbol);
    ComPtr<ILineSymbol> outline;
    EXPECT_EQ(S_OK, symbol->get_Outline(&outline));
    EXPECT_FALSE(outline);
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(symbol.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_SolidFillSymbol, clsid);
}

TEST_F(MapServerInfoTest, NullOutPointers) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    ComPtr<IMapServerInfo4> info4 = QueryAs<IMapServerInfo4>(info.get());
    ComPtr<IMapServerTimeInfo2> time2 = QueryAs<IMapServerTimeInfo2>(info.get());
    // The extents answer E_FAIL, everything else E_POINTER.
    EXPECT_EQ(E_FAIL, info->get_FullExtent(nullptr));
    EXPECT_EQ(E_FAIL, info->get_Extent(nullptr));
    EXPECT_EQ(E_FAIL, info4->get_FullExtent(nullptr));
    EXPECT_EQ(E_FAIL, info4->get_Extent(nullptr));
    // The results are gathered in an array so that one loop can check them. The index printed on
    // failure is the position of the call in this list, counted from 0: a failure at 3 means
    // get_MapLayerInfos. New calls are best added at the end, where they leave the other positions
    // alone.
    const HRESULT results[] = {
        info->get_Name(nullptr),         info->get_Description(nullptr),       info->get_CopyrightText(nullptr),
        info->get_MapLayerInfos(nullptr), info->get_BackgroundColor(nullptr),  info->get_Bookmarks(nullptr),
        info->get_DefaultMapDescription(nullptr), info->get_Units(nullptr),   info->get_BackgroundSymbol(nullptr),
        info->get_StandaloneTableInfos(nullptr), info->get_StandaloneTableDescriptions(nullptr),
        info->get_ServiceFlag(nullptr),  info4->get_SupportsDynamicLayers(nullptr), info4->get_MinScale(nullptr),
        info4->get_MaxScale(nullptr),    time2->get_HasLiveData(nullptr),     time2->get_FullTimeExtent(nullptr),
        time2->get_DefaultTimeStepInterval(nullptr), time2->get_DefaultTimeStepIntervalUnits(nullptr),
        time2->get_DefaultTimeWindow(nullptr)};
    for (size_t i = 0; i < std::size(results); ++i) EXPECT_EQ(E_POINTER, results[i]) << i;
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Save(nullptr, TRUE));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Deserialize(nullptr));
}

// ---------------------------------------------------------------- accessors
TEST_F(MapServerInfoTest, ExtentsAndSymbolAreHandedOutAsCopies) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    // The test keeps its own pointers to the envelope and the symbol, so it can compare them with
    // what the getters return. Different addresses with equal contents show that a copy was handed
    // out.
    ComPtr<IEnvelope> full = Envelope(1, 2, 3, 4);
    ComPtr<IFillSymbol> symbol = Fill(0x112233);
    info->putref_FullExtent(full);
    info->putref_Extent(Envelope(5, 6, 7, 8));
    info->putref_BackgroundSymbol(symbol);

    ComPtr<IEnvelope> got;
    ASSERT_EQ(S_OK, QueryAs<IMapServerInfo>(info.get())->get_FullExtent(&got));
    ASSERT_TRUE(got);
    EXPECT_NE(full.get(), got.get());
    EXPECT_EQ(1.0, XMinOf(got));
    got->put_XMin(-100);  // changing the copy leaves the held envelope alone
    // The held envelope is read a second time after the first copy was changed to -100. Getting 1
    // again shows that the getter copies on each call and does not hand out one shared copy.
    ASSERT_EQ(S_OK, info->get_FullExtent(&got));
    EXPECT_EQ(1.0, XMinOf(got));
    ASSERT_EQ(S_OK, info->get_Extent(&got));
    EXPECT_EQ(5.0, XMinOf(got));

    ComPtr<IFillSymbol> copy;
    ASSERT_EQ(S_OK, QueryAs<IMapServerInfo2>(info.get())->get_BackgroundSymbol(&copy));
    ASSERT_TRUE(copy);
    EXPECT_NE(symbol.get(), copy.get());
    ComPtr<IColor> color;
    ASSERT_EQ(S_OK, copy->get_Color(&color));
    EXPECT_EQ(0x112233, RgbOf(color));
    // The colour getter reads through the held symbol, which was kept as given.
    symbol->put_Color(Rgb(0x445566));
    // The symbol is copied on the way out but not on the way in. A caller that keeps the symbol it
    // passed to putref_BackgroundSymbol can therefore still change the background later: here
    // 0x112233 becomes 0x445566 without a call on the information object.
    EXPECT_EQ(0x445566, BackgroundRgb(info));
}

TEST_F(MapServerInfoTest, ObjectFieldsAreHeldByReference) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    ComPtr<IMapLayerInfos> layers = Create<IMapLayerInfos>(CLSID_MapLayerInfos);
    ComPtr<IMapServerBookmarks> bookmarks = Create<IMapServerBookmarks>(CLSID_MapServerBookmarks);
    ComPtr<IStandaloneTableInfos> tables = Create<IStandaloneTableInfos>(CLSID_StandaloneTableInfos);
    ComPtr<IStandaloneTableDescriptions> descriptions =
        Create<IStandaloneTableDescriptions>(CLSID_StandaloneTableDescriptions);
    // Unlike the extents and the symbol, these five objects come back as the very pointers that
    // were put, so a change made by a caller to one of them is a change to the held object.
    ComPtr<ITimeExtent> span = TimeSpan(1, 2);
    info->putref_MapLayerInfos(layers);
    // Putting the pointer already held is the risky case for a reference-counted field: releasing
    // the old value before taking the new one could destroy the object. The getter below must
    // still return the same live object.
    info->putref_MapLayerInfos(layers);  // the same again changes nothing
    info->putref_Bookmarks(bookmarks);
    info->putref_StandaloneTableInfos(tables);
    info->putref_StandaloneTableDescriptions(descriptions);
    info->putref_FullTimeExtent(span);

    ComPtr<IMapLayerInfos> gotLayers;
    EXPECT_EQ(S_OK, info->get_MapLayerInfos(&gotLayers));
    EXPECT_EQ(layers.get(), gotLayers.get());
    ComPtr<IMapServerBookmarks> gotBookmarks;
    EXPECT_EQ(S_OK, QueryAs<IMapServerInfo>(info.get())->get_Bookmarks(&gotBookmarks));
    EXPECT_EQ(bookmarks.get(), gotBookmarks.get());
    ComPtr<IStandaloneTableInfos> gotTables;
    EXPECT_EQ(S_OK, QueryAs<IMapServerInfo3>(info.get())->get_StandaloneTableInfos(&gotTables));
    EXPECT_EQ(tables.get(), gotTables.get());
    ComPtr<IStandaloneTableDescriptions> gotDescriptions;
    EXPECT_EQ(S_OK, info->get_StandaloneTableDescriptions(&gotDescriptions));
    EXPECT_EQ(descriptions.get(), gotDescriptions.get());
    ComPtr<ITimeExtent> gotSpan;
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo2>(info.get())->get_FullTimeExtent(&gotSpan));
    EXPECT_EQ(span.get(), gotSpan.get());

    // For this field null is a real value and clears it. The background symbol behaves
    // differently, since a null put there is ignored, as the next test shows.
    info->putref_MapLayerInfos(nullptr);
    EXPECT_EQ(S_OK, info->get_MapLayerInfos(&gotLayers));
    EXPECT_FALSE(gotLayers);
}

TEST_F(MapServerInfoTest, NullSymbolOrColourChangesNothing) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    // Both setters report success for null, so a caller cannot see from the result that nothing
    // was stored. Null is thus no way to remove the background. In these tests an object without a
    // symbol comes about by loading a null symbol record or by reading an unsuitable XML element.
    EXPECT_EQ(S_OK, info->putref_BackgroundSymbol(nullptr));
    EXPECT_EQ(S_OK, info->put_BackgroundColor(nullptr));
    EXPECT_EQ(0xFDFDFD, BackgroundRgb(info));
    EXPECT_EQ(S_OK, info->put_BackgroundColor(Rgb(0x0000FF)));
    EXPECT_EQ(0x0000FF, BackgroundRgb(info));
}

TEST_F(MapServerInfoTest, BackgroundColourAfterLoadingANullSymbolMakesANewSolidFill) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    Rows rows;  // every object record null, the symbol's included
    // Version 4 is past version 3, where the symbol row begins, so the null record is read and
    // replaces the default symbol. With a version below 3 there would be no symbol row, and the
    // symbol already held would stay.
    ASSERT_EQ(S_OK, LoadExactly(info.get(), rows.For(4)));
    ComPtr<IFillSymbol> symbol;
    EXPECT_EQ(S_OK, info->get_BackgroundSymbol(&symbol));
    EXPECT_FALSE(symbol);
    EXPECT_EQ(-1, BackgroundRgb(info));

    // With no symbol to recolour, the setter has to create one. It must match the symbol of a new
    // object in kind, a solid fill without an outline, so that later saves write the same sort of
    // record.
    ASSERT_EQ(S_OK, info->put_BackgroundColor(Rgb(0x00FF00)));
    EXPECT_EQ(0x00FF00, BackgroundRgb(info));
    ASSERT_EQ(S_OK, info->get_BackgroundSymbol(&symbol));
    ASSERT_TRUE(symbol);
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(symbol.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_SolidFillSymbol, clsid);
    ComPtr<ILineSymbol> outline;
    EXPECT_EQ(S_OK, symbol->get_Outline(&outline));
    EXPECT_FALSE(outline);
}

TEST_F(MapServerInfoTest, DefaultMapDescriptionBringsItsSpatialReference) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    ComPtr<IMapDescription> description = Create<IMapDescription>(CLSID_MapDescription);
    ASSERT_TRUE(description);
    // The description gets its reference before it is handed over, and this is the only order
    // tested. The information object itself is never given a spatial reference directly, so what
    // appears in its stream and XML must come from the description.
    ASSERT_EQ(S_OK, description->putref_SpatialReference(Reference(4326)));
    ASSERT_EQ(S_OK, info->putref_DefaultMapDescription(description));
    ComPtr<IMapDescription> got;
    EXPECT_EQ(S_OK, info->get_DefaultMapDescription(&got));
    EXPECT_EQ(description.get(), got.get());

    // The reference appears in the stream (row 7) and in the XML.
    ComPtr<ISpatialReference> reference;
    ASSERT_EQ(S_OK, description->get_SpatialReference(&reference));
    Rows rows = NewObjectRows();
    // The expected rows differ from a new object's in two places: the reference in its own row and
    // the description in its own. The description is serialized as a whole besides, so both
    // records have to be correct for the bytes to match.
    rows.spatialReference = Record(reference);
    rows.mapDescription = Record(description);
    EXPECT_EQ(rows.For(11), Saved(info.get(), keloOndrelVersion101));
    std::u16string xml = WriteXml(info.get(), c_xml_ns_kelo_101);
    Names names = ElementNames(xml);
    EXPECT_EQ((Names{u"Name", u"Description", u"SpatialReference", u"BackgroundColor", u"DefaultMapDescription",
                     u"Units", u"BackgroundSymbol", u"CopyrightText"}),
              names);

    // A null description takes the reference away.
    ASSERT_EQ(S_OK, info->putref_DefaultMapDescription(nullptr));
    // Comparing the whole stream with that of a new object shows that both rows have gone back to
    // null records, and that setting and removing the description left no trace in another field.
    EXPECT_EQ(NewObjectRows().For(11), Saved(info.get(), keloOndrelVersion101));
}

TEST_F(MapServerInfoTest, SameOperationThroughEveryInterface) {
    // The full object is used because its values differ from the defaults. An interface that
    // answered from separate or unset state would return 1.0 for the window instead of 7.0, or the
    // unknown unit instead of days.
    ComPtr<IMapServerInfoImpl> info = FullInfo();
    BString a, b;
    EXPECT_EQ(S_OK, info->get_Name(&a));
    EXPECT_EQ(S_OK, QueryAs<IMapServerInfo4>(info.get())->get_Name(&b));
    EXPECT_EQ(std::u16string(a.get()), std::u16string(b.get()));
    double one = 0, two = 0;
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo>(info.get())->get_DefaultTimeWindow(&one));
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo2>(info.get())->get_DefaultTimeWindow(&two));
    EXPECT_EQ(7.0, one);
    EXPECT_EQ(7.0, two);
    keloTimeUnits units1 = keloTimeUnitsUnknown, units2 = keloTimeUnitsUnknown;
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo>(info.get())->get_DefaultTimeStepIntervalUnits(&units1));
    EXPECT_EQ(S_OK, QueryAs<IMapServerTimeInfo2>(info.get())->get_DefaultTimeStepIntervalUnits(&units2));
    EXPECT_EQ(keloTimeUnitsDays, units1);
    EXPECT_EQ(keloTimeUnitsDays, units2);
}

// ---------------------------------------------------------------- dirty flag
TEST_F(MapServerInfoTest, OnlyServiceFlagAndLiveDataMakeItDirty) {
    ComPtr<IMapServerInfoImpl> info = FullInfo();  // sets both, among everything else
    EXPECT_EQ(S_OK, IsDirty(info.get()));
    // The last argument says whether the save clears the dirty flag. With FALSE the bytes are
    // written but the object still counts as changed, as when a copy is saved. Only the save with
    // TRUE brings it back to S_FALSE.
    Saved(info.get(), keloOndrelVersion101, FALSE);
    EXPECT_EQ(S_OK, IsDirty(info.get()));
    Saved(info.get(), keloOndrelVersion101, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(info.get()));

    ComPtr<IMapServerInfoImpl> fresh = NewInfo();
    EXPECT_EQ(S_FALSE, IsDirty(fresh.get()));
    fresh->put_Name(BString(u"x"));
    fresh->put_Units(keloFeet);
    fresh->put_MinScale(5);
    fresh->put_SupportsDynamicLayers(VARIANT_TRUE);
    fresh->put_BackgroundColor(Rgb(1));
    fresh->putref_Extent(Envelope(0, 0, 1, 1));
    EXPECT_EQ(S_FALSE, IsDirty(fresh.get()));
    // The value put is the one already held, and the object still becomes dirty: the setter marks
    // the change without comparing. The service flag does the same below. The setters called
    // before this one leave the flag alone even though their values are new.
    fresh->put_HasLiveData(VARIANT_FALSE);
    EXPECT_EQ(S_OK, IsDirty(fresh.get()));
    // A successful Load clears the flag, since the object now matches its stream. This also gives
    // the service flag a clean start, so the next check is due to that setter and not to the live
    // data flag put before it.
    ASSERT_EQ(S_OK, LoadExactly(fresh.get(), NewObjectRows().For(11)));
    EXPECT_EQ(S_FALSE, IsDirty(fresh.get()));
    fresh->put_ServiceFlag(VARIANT_FALSE);
    EXPECT_EQ(S_OK, IsDirty(fresh.get()));
    // Reading XML leaves the flag as it is.
    ASSERT_EQ(S_OK, DeserializeInto(fresh.get(), WriteXml(NewInfo().get(), c_xml_ns_kelo_101)));
    EXPECT_EQ(S_OK, IsDirty(fresh.get()));
}

TEST_F(MapServerInfoTest, FailedSaveKeepsTheDirtyFlag) {
    ComPtr<IMapServerInfoImpl> info = FullInfo();
    for (LONG n = 1; n <= 3; ++n) {
        TestStream s(keloOndrelVersion101);
        // The failure is set through a free function that takes no stream, so it is put back to 0
        // straight after the save. Failing at three different points shows that the flag survives
        // wherever the save breaks off, and the caller can try again.
        TsTestFailStreamWriteAfter(n);
        EXPECT_EQ(STG_E_MEDIUMFULL, Save(info.get(), s)) << n;
        TsTestFailStreamWriteAfter(0);
        EXPECT_EQ(S_OK, IsDirty(info.get()));
    }
}

// ---------------------------------------------------------------- stream
struct SaveCase {
    LONG documentVersion;
    SHORT streamVersion;
};
class MapServerInfoSave : public MapServerInfoTest, public ::testing::WithParamInterface<SaveCase> {};

// A new object at every document version and one past the end: the version
// word from the table, then exactly the rows of that version.
TEST_P(MapServerInfoSave, NewObjectWritesTheRowsOfItsVersion) {
    const SaveCase c = GetParam();
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    Bytes bytes = Saved(info.get(), c.documentVersion);
    ASSERT_GE(bytes.size(), 2u);
    // The version is the first 16-bit word, low byte first. Bytes 08 00 give 8. Bytes FF FF give
    // 0xFFFF, which becomes -1 when converted to SHORT, the version expected for document version
    // 0. The size check before it guards the two accesses.
    EXPECT_EQ(c.streamVersion, SHORT(bytes[0] | bytes[1] << 8));
    EXPECT_EQ(NewObjectRows().For(c.streamVersion), bytes);

    // What was written reads back whole, to the last byte.
    ComPtr<IMapServerInfoImpl> copy = NewInfo();
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(copy.get(), bytes, &exact));
    EXPECT_TRUE(exact);
    // Saving the copy again catches fields that were read without error but stored in the wrong
    // place. It is needed because the byte count alone would not reveal, for example, two swapped
    // strings or scales.
    EXPECT_EQ(bytes, Saved(copy.get(), c.documentVersion));
}

// Several document versions share a stream version: 2 and 3 both give 4, while 5 and 6 both give
// 11. A new stream version needs a change here, in Rows::For, and in the range and checks of the
// load test.
INSTANTIATE_TEST_SUITE_P(DocumentVersions, MapServerInfoSave,
                         ::testing::Values(SaveCase{0, -1}, SaveCase{1, 2}, SaveCase{2, 4}, SaveCase{3, 4},
                                           SaveCase{4, 8}, SaveCase{5, 11}, SaveCase{6, 11}));

TEST_F(MapServerInfoTest, RecordsOfTheDefaultBackground) {
    // The colour row holds an RgbColor record and the symbol row a
    // SolidFillSymbol record, whose data holds the colour's record and a
    // null outline.
    Rows rows = NewObjectRows();
    // A record begins with 20 bytes: the 16 bytes of the class identifier and a 32-bit length that
    // counts only the data after it. The size is asserted first because the ranges below would
    // otherwise run past the end of the vector.
    ASSERT_GT(rows.color.size(), 20u);
    EXPECT_EQ(Raw(CLSID_RgbColor), Bytes(rows.color.begin(), rows.color.begin() + 16));
    EXPECT_EQ(I32(LONG(rows.color.size() - 20)), Bytes(rows.color.begin() + 16, rows.color.begin() + 20));
    ASSERT_GT(rows.symbol.size(), 20u);
    EXPECT_EQ(Raw(CLSID_SolidFillSymbol), Bytes(rows.symbol.begin(), rows.symbol.begin() + 16));
    Bytes symbolData(rows.symbol.begin() + 20, rows.symbol.end());
    // The colour's record is searched for inside the symbol's data, not expected at a fixed
    // offset, so the test does not depend on what the symbol writes around it. The null outline is
    // checked at a fixed place, as the last 20 bytes.
    EXPECT_NE(std::search(symbolData.begin(), symbolData.end(), rows.color.begin(), rows.color.end()),
              symbolData.end());
    EXPECT_EQ(kNullRecord, Bytes(symbolData.end() - 20, symbolData.end()));
}

// Every field at document version 4 ends after the service flag and reads
// back with the fields that version holds.
TEST_F(MapServerInfoTest, FullObjectAtEveryVersionReadsBackInStep) {
    ComPtr<IMapServerInfoImpl> full = FullInfo();
    for (LONG doc = 0; doc <= 6; ++doc) {
        Bytes bytes = Saved(full.get(), doc);
        ComPtr<IMapServerInfoImpl> copy = NewInfo();
        bool exact = false;
        ASSERT_EQ(S_OK, LoadExactly(copy.get(), bytes, &exact)) << doc;
        EXPECT_TRUE(exact) << doc;
        // Below stream version 3 there is no symbol row, so the copy keeps its default symbol and
        // must take 0x102030 from the colour row. If Load skipped that step, the copy would save
        // 0xFDFDFD and the bytes would differ.
        EXPECT_EQ(bytes, Saved(copy.get(), doc)) << doc;
        EXPECT_EQ(u"World", Text(&IMapServerInfoImpl::get_Name, copy));
    }
    Bytes v8 = Saved(full.get(), keloOndrelVersion10);
    EXPECT_EQ(8, SHORT(v8[0] | v8[1] << 8));
    // VARIANT_TRUE is -1, so the stream ends with the bytes FF FF. This shows that the dynamic
    // layers and live data flags, which are also set on this object, are not written at version 8.
    EXPECT_EQ(I16(VARIANT_TRUE), Bytes(v8.end() - 2, v8.end()));  // the service flag comes last
}

// The -1 form holds the placeholders of the legacy rows, exactly as Load of
// a -1 stream reads them, so a holder's later records stay in place.
TEST_F(MapServerInfoTest, UnsupportedVersionStreamReadsBack) {
    ComPtr<IMapServerInfoImpl> full = FullInfo();
    Bytes bytes = Saved(full.get(), keloOndrelVersionPre90);
    ASSERT_GE(bytes.size(), 4u);
    EXPECT_EQ(I16(-1), Bytes(bytes.begin(), bytes.begin() + 2));
    EXPECT_EQ(I16(0), Bytes(bytes.begin() + 2, bytes.begin() + 4));
    // The last eight bytes are the units and the 32-bit legacy row, four bytes each. The units
    // carry a real value even in the -1 form, and the legacy row after them is written as 0.
    EXPECT_EQ(I32(keloDecimalDegrees) + I32(0), Bytes(bytes.end() - 8, bytes.end()));

    TestStream holder(keloOndrelVersionPre90);
    // The object is stored as a holder would store it, with a marker directly behind it. The
    // marker is two bytes long, so after loading the position must be Size() - 2. Reading one row
    // too many or too few would shift everything the holder stored next.
    holder.Object(full.get()).Short(kSentinel);
    holder.Rewind();
    ComPtr<IMapServerInfoImpl> copy;
    ASSERT_EQ(S_OK, LoadObject(&copy, holder));
    ASSERT_EQ(holder.Size() - 2, holder.Position());
    SHORT sentinel = 0;
    EXPECT_EQ(S_OK, TsStreamRead(holder.get(), &sentinel));
    EXPECT_EQ(kSentinel, sentinel);
    keloUnits units = keloUnknownUnits;
    EXPECT_EQ(S_OK, copy->get_Units(&units));
    EXPECT_EQ(keloDecimalDegrees, units);
}

// Hand-built streams of every version Load takes, each field with a value of
// its own; the fields that a version does not hold keep or reset as Load
// says.
class MapServerInfoLoad : public MapServerInfoTest, public ::testing::WithParamInterface<SHORT> {};

TEST_P(MapServerInfoLoad, ReadsExactlyTheRowsOfItsVersion) {
    const SHORT v = GetParam();
    ComPtr<ITimeExtent> span = TimeSpan(100, 200);
    ComPtr<IStandaloneTableInfos> tableInfos = Create<IStandaloneTableInfos>(CLSID_StandaloneTableInfos);
    Rows rows;
    // Save writes 0 in both legacy rows, but here they hold other values. Load must step over them
    // without insisting on 0 and without letting them reach a field. For uses these rows only for
    // versions below 2.
    rows.legacy16 = I16(0x1234);
    rows.name = Str(u"Svc");
    rows.description = Str(u"About");
    rows.fullExtent = Record(Envelope(1, 2, 3, 4));
    rows.extent = Record(Envelope(5, 6, 7, 8));
    rows.spatialReference = Record(Reference(3857));
    rows.mapLayerInfos = Record(Create<IMapLayerInfos>(CLSID_MapLayerInfos));
    rows.color = Record(Rgb(0x010203));
    rows.bookmarks = Record(Create<IMapServerBookmarks>(CLSID_MapServerBookmarks));
    rows.units = I32(keloMeters);
    rows.legacy32 = I32(0x7FFF0000);
    rows.symbol = Record(Fill(0x0A0B0C));
    rows.copyright = Str(u"Mine");
    rows.tableDescriptions = Record(Create<IStandaloneTableDescriptions>(CLSID_StandaloneTableDescriptions));
    rows.tableInfos = Record(tableInfos);
    rows.timeExtent = Record(span);
    rows.timeStep = F64(3.0);
    rows.timeStepUnits = I32(keloTimeUnitsHours);
    rows.timeWindow = F64(4.0);
    rows.serviceFlag = I16(VARIANT_TRUE);
    rows.dynamicLayers = I16(VARIANT_TRUE);
    rows.liveData = I16(VARIANT_TRUE);
    rows.minScale = F64(9.0);
    rows.maxScale = F64(8.0);

    // What Load resets and what it keeps, set beforehand.
    ComPtr<IMapServerInfoImpl> info = FullInfo();
    info->put_CopyrightText(BString(u"Kept"));
    info->put_MinScale(30);
    info->put_MaxScale(40);
    bool exact = false;
    ASSERT_EQ(S_OK, LoadExactly(info.get(), rows.For(v), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(S_FALSE, IsDirty(info.get()));

    EXPECT_EQ(u"Svc", Text(&IMapServerInfoImpl::get_Name, info));
    EXPECT_EQ(u"About", Text(&IMapServerInfoImpl::get_Description, info));
    ComPtr<IEnvelope> envelope;
    ASSERT_EQ(S_OK, info->get_Extent(&envelope));
    ASSERT_TRUE(envelope);
    EXPECT_EQ(5.0, XMinOf(envelope));
    keloUnits units = keloUnknownUnits;
    EXPECT_EQ(S_OK, info->get_Units(&units));
    EXPECT_EQ(keloMeters, units);
    ComPtr<IMapDescription> description;
    EXPECT_EQ(S_OK, info->get_DefaultMapDescription(&description));
    // The description's row is null in this stream and the object had no description before, so
    // null is expected at each version. The spatial reference in the stream has a row of its own
    // and does not bring a description with it.
    EXPECT_FALSE(description);

    // Before version 3 the symbol held stays, coloured by the colour row;
    // from 3 on the symbol row replaces it.
    EXPECT_EQ(v >= 3 ? 0x0A0B0C : 0x010203, BackgroundRgb(info));
    EXPECT_EQ(v >= 4 ? u"Mine" : u"Kept", Text(&IMapServerInfoImpl::get_CopyrightText, info));
    ComPtr<IStandaloneTableInfos> gotTables;
    EXPECT_EQ(S_OK, info->get_StandaloneTableInfos(&gotTables));
    // FullInfo had set the table infos, so a null result below version 5 means that Load cleared
    // them. The time extent follows the same rule below version 6.
    EXPECT_EQ(v >= 5, bool(gotTables));
    ComPtr<IMapServerTimeInfo2> time = QueryAs<IMapServerTimeInfo2>(info.get());
    ComPtr<ITimeExtent> gotSpan;
    EXPECT_EQ(S_OK, time->get_FullTimeExtent(&gotSpan));
    EXPECT_EQ(v >= 6, bool(gotSpan));
    double step = 0, window = 0;
    keloTimeUnits stepUnits = keloTimeUnitsUnknown;
    time->get_DefaultTimeStepInterval(&step);
    time->get_DefaultTimeStepIntervalUnits(&stepUnits);
    time->get_DefaultTimeWindow(&window);
    // Below version 7 the time values go back to those of a new object, 1.0 and unknown, and do
    // not stay at the 2.5, days and 7.0 of FullInfo. An object loaded from an old stream therefore
    // carries no time settings from its earlier state.
    EXPECT_EQ(v >= 7 ? 3.0 : 1.0, step);
    EXPECT_EQ(v >= 7 ? keloTimeUnitsHours : keloTimeUnitsUnknown, stepUnits);
    EXPECT_EQ(v >= 7 ? 4.0 : 1.0, window);
    VARIANT_BOOL flag = 0;
    info->get_ServiceFlag(&flag);
    // The three flags were true beforehand, so VARIANT_FALSE in the older versions is a reset. As
    // the true value in the stream equals the old one, it is the older versions that show each
    // flag is really touched by Load.
    EXPECT_EQ(v >= 8 ? VARIANT_TRUE : VARIANT_FALSE, flag);
    ComPtr<IMapServerInfo4> info4 = QueryAs<IMapServerInfo4>(info.get());
    info4->get_SupportsDynamicLayers(&flag);
    EXPECT_EQ(v >= 9 ? VARIANT_TRUE : VARIANT_FALSE, flag);
    time->get_HasLiveData(&flag);
    EXPECT_EQ(v >= 10 ? VARIANT_TRUE : VARIANT_FALSE, flag);
    double minScale = 0, maxScale = 0;
    info4->get_MinScale(&minScale);
    info4->get_MaxScale(&maxScale);
    EXPECT_EQ(v >= 11 ? 9.0 : 30.0, minScale);
    EXPECT_EQ(v >= 11 ? 8.0 : 40.0, maxScale);
}

// The end of a Range is exclusive, so this runs for -1 to 11, thirteen versions in total. It
// includes 0 and 1, which Save does not produce for any document version tested above.
INSTANTIATE_TEST_SUITE_P(StreamVersions, MapServerInfoLoad, ::testing::Range<SHORT>(-1, 12));

TEST_F(MapServerInfoTest, NewerStreamIsRefusedAndChangesNothing) {
    ComPtr<IMapServerInfoImpl> info = FullInfo();
    // The state is saved with FALSE so that the object stays dirty. The check after the refused
    // load can then show that the flag was not cleared, which a successful load would have done.
    Bytes before = Saved(info.get(), keloOndrelVersion101, FALSE);
    Bytes newer = NewObjectRows().For(11);
    // Only the low byte of the version word is changed, from 11 to 12, and the high byte is
    // already 0. The remaining bytes are a valid version 11 stream, so the refusal can only come
    // from the version. Load has to check it before it alters any field.
    newer[0] = 12;
    EXPECT_EQ(E_FAIL, LoadExactly(info.get(), newer));
    EXPECT_EQ(S_OK, IsDirty(info.get()));
    EXPECT_EQ(before, Saved(info.get(), keloOndrelVersion101, FALSE));
}

TEST_F(MapServerInfoTest, TruncatedStreamFailsAtEveryLength) {
    Bytes whole = Saved(FullInfo().get(), keloOndrelVersion101);
    // Runs through each proper prefix, from no bytes to all but the last, so a cut falls inside
    // every row and on every border between rows. An ignored read error would show up as a success
    // at some length. The object is new each time, and its state after the failure is not
    // examined.
    for (size_t n = 0; n < whole.size(); ++n) {
        ComPtr<IMapServerInfoImpl> info = NewInfo();
        TestStream s;
        s.Raw(Bytes(whole.begin(), whole.begin() + n));
        s.Rewind();
        EXPECT_TRUE(FAILED(QueryAs<IPersistStream>(info.get())->Load(s))) << n;
    }
}

// ---------------------------------------------------------------- XML
TEST_F(MapServerInfoTest, NewObjectIn90DocumentStopsAfterUnits) {
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    std::u16string xml = WriteXml(info.get(), c_xml_ns_kelo_90);
    EXPECT_EQ(kNames90, ElementNames(xml));
    // The whole text is compared, including indentation, empty elements and namespace prefixes.
    // The background 0xFDFDFD appears as 253 in each channel. Both sides are turned into UTF-8 so
    // that a failure prints readable text.
    EXPECT_EQ(String(
                  u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                  u"<MapServerInfo xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  u"xmlns:typens=\"urn:kelo:tolvar:schemas:9.0\" "
                  u"xmlns:ns1=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"typens:MapServerInfo\">\n"
                  u"  <Name/>\n"
                  u"  <Description/>\n"
                  u"  <BackgroundColor xsi:type=\"ns1:RgbColor\">\n"
                  u"    <Red>253</Red>\n"
                  u"    <Green>253</Green>\n"
                  u"    <Blue>253</Blue>\n"
                  u"  </BackgroundColor>\n"
                  u"  <Units>keloUnknownUnits</Units>\n"
                  u"</MapServerInfo>\n")
                  .ToUtf8(),
              String(xml.c_str()).ToUtf8());
}

TEST_F(MapServerInfoTest, NewObjectIn10DocumentAddsSymbolAndCopyrightButNoTime) {
    std::u16string xml = WriteXml(NewInfo().get(), c_xml_ns_kelo_10);
    // A new object has a time step and window of 1.0, yet they are not written. The time elements
    // appear for FullInfo, which has a time extent, so the default values alone do not bring them
    // into the document.
    EXPECT_EQ(kNames10, ElementNames(xml));
    EXPECT_NE(xml.find(u"<CopyrightText/>"), std::u16string::npos);
    // The fill symbol writes itself: no XML object wrapper around it.
    EXPECT_NE(xml.find(u"<BackgroundSymbol xsi:type=\"ns1:SolidFillSymbol\">"), std::u16string::npos);
}

// The cuts compare namespaces without regard to case; every other namespace
// gets every element.
TEST_F(MapServerInfoTest, ElementsOfEveryNamespace) {
    ComPtr<IMapServerInfoImpl> full = FullInfo();
    const Names upTo90 = {u"Name", u"Description", u"FullExtent", u"Extent", u"MapLayerInfos", u"BackgroundColor",
                          u"Bookmarks", u"Units"};
    // Each list starts as a copy of the shorter one, because a later cut adds elements at the end
    // and does not rearrange the earlier ones. The order of the names added here is the order in
    // which the elements are written.
    Names upTo10 = upTo90;
    for (const char16_t* n : {u"BackgroundSymbol", u"CopyrightText", u"StandaloneTableInfos",
                              u"StandaloneTableDescriptions", u"FullTimeExtent", u"DefaultTimeStepInterval",
                              u"DefaultTimeStepIntervalUnits", u"DefaultTimeWindow"})
        upTo10.push_back(n);
    Names all = upTo10;
    for (const char16_t* n : {u"SupportsDynamicLayers", u"HasLiveData", u"MinScale", u"MaxScale"}) all.push_back(n);

    struct Case {
        const WCHAR* ns;
        const Names* names;
    };
    // The 9.2 and 9.3 namespaces get the full list although 10.0 does not: the cuts belong to two
    // particular namespaces and are not a comparison of versions. The two spellings in other
    // letter case must be cut just like the usual ones, and an unrelated namespace is treated as
    // uncut.
    for (const Case& c : {Case{c_xml_ns_kelo_90, &upTo90}, Case{u"URN:KELO:TOLVAR:SCHEMAS:9.0", &upTo90},
                          Case{c_xml_ns_kelo_92, &all}, Case{c_xml_ns_kelo_93, &all}, Case{c_xml_ns_kelo_10, &upTo10},
                          Case{u"urn:Kelo:Tolvar:Schemas:10.0", &upTo10}, Case{c_xml_ns_kelo_101, &all},
                          Case{c_xml_ns_kelo, &all}, Case{u"urn:other", &all}}) {
        EXPECT_EQ(*c.names, ElementNames(WriteXml(full.get(), c.ns))) << String(c.ns).ToUtf8();
    }
}

TEST_F(MapServerInfoTest, ScaleElementsWhenEitherScaleIsSet) {
    struct Case {
        double minScale, maxScale;
        bool written;
    };
    // One scale other than zero is enough for both elements to be written: with 0 and 1000 the
    // document also holds a MinScale of 0. A negative scale counts as set too, so the condition is
    // a comparison with zero and not a test for a positive value.
    for (const Case& c : {Case{0, 0, false}, Case{0, 1000, true}, Case{25000, 0, true}, Case{-1, 2, true}}) {
        ComPtr<IMapServerInfoImpl> info = NewInfo();
        info->put_MinScale(c.minScale);
        info->put_MaxScale(c.maxScale);
        // The names of the 10.0 document serve for a 10.1 document here because the dynamic layers
        // and live data flags are false on a new object and add no elements.
        Names expected = kNames10;
        if (c.written) {
            expected.push_back(u"MinScale");
            expected.push_back(u"MaxScale");
        }
        std::u16string xml = WriteXml(info.get(), c_xml_ns_kelo_101);
        EXPECT_EQ(expected, ElementNames(xml)) << c.minScale << " " << c.maxScale;
        if (c.written) {
            ComPtr<IMapServerInfoImpl> copy;
            ASSERT_EQ(S_OK, ReadXml(xml, copy));
            // The start value 7 is none of the scales in the table, so a getter that failed to
            // write it would be noticed. The case with 25000 and 0 shows that a written zero is
            // read back as zero.
            double got = 7;
            QueryAs<IMapServerInfo4>(copy.get())->get_MaxScale(&got);
            EXPECT_EQ(c.maxScale, got);
        }
    }
}

TEST_F(MapServerInfoTest, XmlRoundTripGivesTheSameObjectAndText) {
    ComPtr<IMapServerInfoImpl> full = FullInfo();
    for (const WCHAR* ns : {c_xml_ns_kelo_101, c_xml_ns_kelo_10, c_xml_ns_kelo_93, c_xml_ns_kelo_90}) {
        std::u16string first = WriteXml(full.get(), ns);
        ComPtr<IMapServerInfoImpl> copy;
        ASSERT_EQ(S_OK, ReadXml(first, copy)) << String(ns).ToUtf8();
        // In the cut namespaces the copy lacks the fields left out of the document. The second
        // text is still equal, because writing it applies the same cut. This loop thus proves
        // stable text, while the comparison of the whole object is made below with the 10.1
        // namespace, which has no cut.
        EXPECT_EQ(first, WriteXml(copy.get(), ns)) << String(ns).ToUtf8();
    }
    std::u16string xml = WriteXml(full.get(), c_xml_ns_kelo_101);
    ComPtr<IMapServerInfoImpl> copy;
    ASSERT_EQ(S_OK, ReadXml(xml, copy));
    EXPECT_EQ(u"Countries & <cities>", Text(&IMapServerInfoImpl::get_Description, copy));
    EXPECT_EQ(0x102030, BackgroundRgb(copy));
    keloTimeUnits units = keloTimeUnitsUnknown;
    QueryAs<IMapServerTimeInfo>(copy.get())->get_DefaultTimeStepIntervalUnits(&units);
    EXPECT_EQ(keloTimeUnitsDays, units);
    // The service flag has no element: the stream of the copy differs there only.
    VARIANT_BOOL flag = VARIANT_TRUE;
    copy->get_ServiceFlag(&flag);
    EXPECT_EQ(VARIANT_FALSE, flag);
    copy->put_ServiceFlag(VARIANT_TRUE);
    // Once the service flag is put on the copy, the two streams must be equal byte for byte. This
    // covers the fields that have no check of their own here, such as the tables, the bookmarks
    // and the scales.
    EXPECT_EQ(Saved(full.get(), keloOndrelVersion101), Saved(copy.get(), keloOndrelVersion101));
}

TEST_F(MapServerInfoTest, UnknownWordsFailWithTheXmlWordError) {
    std::u16string xml = WriteXml(FullInfo().get(), c_xml_ns_kelo_101);
    struct Case {
        const char16_t* from;
        const char16_t* to;
    };
    // Each case changes a single word in an otherwise valid document, so the error can come only
    // from that word. The first replacement keeps the usual prefix, which shows that the whole
    // word is compared. The exact error code is required, not just a failure.
    for (const Case& c : {Case{u"<Units>keloDecimalDegrees</Units>", u"<Units>keloFurlongs</Units>"},
                          Case{u"<DefaultTimeStepIntervalUnits>keloTimeUnitsDays</DefaultTimeStepIntervalUnits>",
                               u"<DefaultTimeStepIntervalUnits>fortnights</DefaultTimeStepIntervalUnits>"}}) {
        ComPtr<IMapServerInfoImpl> info = NewInfo();
        EXPECT_EQ(HRESULT(0x80043066), DeserializeInto(info.get(), Replace(xml, c.from, c.to)))
            << String(c.to).ToUtf8();
    }
}

// A nil word reaches its converter as null: the units' converter gives
// unknown units for it, the time units' knows no such word. An empty word
// is a word, and no units word.
TEST_F(MapServerInfoTest, NilAndEmptyWordsGoToTheirConverters) {
    std::u16string xml = WriteXml(FullInfo().get(), c_xml_ns_kelo_101);
    const std::u16string units = u"<Units>keloDecimalDegrees</Units>";
    const std::u16string timeUnits = u"<DefaultTimeStepIntervalUnits>keloTimeUnitsDays</DefaultTimeStepIntervalUnits>";
    struct Case {
        std::u16string from, to;
        HRESULT expected;
    };
    // The second case has both a nil mark and a valid word, and the mark wins: the result is
    // unknown units, not metres. The third case is an element without a mark and without text,
    // which fails, so leaving the text out is not the same as marking it nil.
    for (const Case& c : {Case{units, u"<Units xsi:nil=\"true\"/>", S_OK},
                          Case{units, u"<Units xsi:nil=\"true\">keloMeters</Units>", S_OK},
                          Case{units, u"<Units></Units>", HRESULT(0x80043066)},
                          Case{timeUnits, u"<DefaultTimeStepIntervalUnits xsi:nil=\"true\"/>", HRESULT(0x80043066)}}) {
        SCOPED_TRACE(String(c.to.c_str()).ToUtf8());
        ComPtr<IMapServerInfoImpl> info = NewInfo();
        // Replace only records a failure and carries on when the text is missing. This assertion
        // stops the test first, because an unchanged document would deserialize well and make the
        // results below misleading.
        ASSERT_NE(std::u16string::npos, xml.find(c.from));
        EXPECT_EQ(c.expected, DeserializeInto(info.get(), Replace(xml, c.from.c_str(), c.to.c_str())));
        if (c.expected != S_OK) continue;
        // Starting from metres makes two mistakes visible at once: a getter that writes nothing,
        // and a nil element whose text was read after all.
        keloUnits read = keloMeters;
        EXPECT_EQ(S_OK, info->get_Units(&read));
        EXPECT_EQ(keloUnknownUnits, read);
        // The rest of the document is read all the same.
        keloTimeUnits time = keloTimeUnitsUnknown;
        QueryAs<IMapServerTimeInfo>(info.get())->get_DefaultTimeStepIntervalUnits(&time);
        EXPECT_EQ(keloTimeUnitsDays, time);
    }
}

// What Deserialize resets, and what survives a document without it.
TEST_F(MapServerInfoTest, DeserializeResetsSomeFieldsAndKeepsOthers) {
    ComPtr<IMapServerInfoImpl> info = FullInfo();
    ComPtr<IStandaloneTableInfos> tables;
    info->get_StandaloneTableInfos(&tables);
    // A new object in a 9.0 document: only Name, Description, BackgroundColor and Units.
    ASSERT_EQ(S_OK, DeserializeInto(info.get(), WriteXml(NewInfo().get(), c_xml_ns_kelo_90)));
    EXPECT_EQ(u"", Text(&IMapServerInfoImpl::get_Name, info));
    ComPtr<IEnvelope> envelope;
    info->get_FullExtent(&envelope);
    EXPECT_FALSE(envelope);
    ComPtr<ITimeExtent> span;
    QueryAs<IMapServerTimeInfo>(info.get())->get_FullTimeExtent(&span);
    EXPECT_FALSE(span);
    VARIANT_BOOL flag = 0;
    QueryAs<IMapServerTimeInfo2>(info.get())->get_HasLiveData(&flag);
    // The flag variable now holds VARIANT_FALSE, so the VARIANT_TRUE expected for the service flag
    // further down must have been written by its getter. The live data flag had been true and was
    // reset, whereas the service flag has no element and is left alone.
    EXPECT_EQ(VARIANT_FALSE, flag);
    // Kept: the tables, the copyright text, the service flag, the scales;
    // the held symbol took the document's colour.
    ComPtr<IStandaloneTableInfos> keptTables;
    info->get_StandaloneTableInfos(&keptTables);
    EXPECT_EQ(tables.get(), keptTables.get());
    EXPECT_EQ(u"(c) Grivex", Text(&IMapServerInfoImpl::get_CopyrightText, info));
    info->get_ServiceFlag(&flag);
    EXPECT_EQ(VARIANT_TRUE, flag);
    double scale = 0;
    QueryAs<IMapServerInfo4>(info.get())->get_MinScale(&scale);
    EXPECT_EQ(1e6, scale);
    // The symbol of FullInfo was 0x102030. A 9.0 document has no symbol element, so its
    // BackgroundColor element is applied to the symbol already held, much as the colour row is in
    // streams below version 3.
    EXPECT_EQ(0xFDFDFD, BackgroundRgb(info));
}

TEST_F(MapServerInfoTest, BackgroundSymbolElementThatIsNoFillSymbolLeavesNone) {
    std::u16string xml = WriteXml(NewInfo().get(), c_xml_ns_kelo_101);
    // An envelope in place of the wrapped symbol.
    size_t from = xml.find(u"  <BackgroundSymbol");
    size_t to = xml.find(u"</BackgroundSymbol>\n");
    ASSERT_NE(from, std::u16string::npos);
    ASSERT_NE(to, std::u16string::npos);
    // The 20 added to the end position is the length of the closing tag with its line break: 19
    // characters and one more. The start includes the two spaces of indentation, so the
    // replacement takes the place of whole lines and the rest of the document stays well formed.
    xml.replace(from, to + 20 - from,
                u"  <BackgroundSymbol xsi:type=\"ns1:Envelope\"><XMin>1</XMin><YMin>1</YMin><XMax>2</XMax>"
                u"<YMax>2</YMax></BackgroundSymbol>\n");
    ComPtr<IMapServerInfoImpl> info = NewInfo();
    // The envelope is a known type and is read without error, but it is no fill symbol, so the
    // result is success with no symbol. The default symbol of the new object and the colour read
    // earlier in the document are both gone, and the background gives -1.
    ASSERT_EQ(S_OK, DeserializeInto(info.get(), xml));
    ComPtr<IFillSymbol> symbol;
    EXPECT_EQ(S_OK, info->get_BackgroundSymbol(&symbol));
    EXPECT_FALSE(symbol);
    EXPECT_EQ(-1, BackgroundRgb(info));
}

TEST_F(MapServerInfoTest, MalformedDocumentsFailCleanly) {
    std::u16string xml = WriteXml(FullInfo().get(), c_xml_ns_kelo_101);
    // The three documents fail in different converters: a number, a boolean and the type name of a
    // nested object. The texts replaced must match what FullInfo writes, such as 500 for the
    // maximum scale, so changing its values means changing these strings as well. No particular
    // error code is required.
    for (const std::u16string& bad :
         {Replace(xml, u"<MaxScale>500</MaxScale>", u"<MaxScale>big</MaxScale>"),
          Replace(xml, u"<HasLiveData>true</HasLiveData>", u"<HasLiveData>maybe</HasLiveData>"),
          Replace(xml, u"xsi:type=\"ns1:ArrayOfMapLayerInfo\"", u"xsi:type=\"ns1:NoSuchType\"")}) {
        ComPtr<IMapServerInfoImpl> info = NewInfo();
        EXPECT_TRUE(FAILED(DeserializeInto(info.get(), bad)));
    }
}

}  // namespace
}  // namespace grivex
