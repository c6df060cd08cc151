// The map layer information: its thirteen interfaces in their query order
// and by raw slot, the defaults and getter rules, the dirty matrix of the
// setters, the stream at every document version and every stream version
// Load takes (the legacy blocks read and dropped), the copy of the fields
// without domains, and the XML form with its three cuts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "field_fakes.h"
#include "mapservice/results/map_layer_info.h"
#include "platform/wistane.h"
#include "raw_slots.h"
#include "test_description.h"
#include "test_stream.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

ComPtr<IMapLayerInfoImpl> NewInfo() { return Create<IMapLayerInfoImpl>(CLSID_MapLayerInfo); }

// Builds the array in the order the ids are given. A failed Add is reported through EXPECT, which
// does not stop the test, so the caller still gets an array, only a shorter one.
ComPtr<ILongArray> Ids(std::initializer_list<LONG> ids) {
    ComPtr<ILongArray> array = Create<ILongArray>(CLSID_IntArray);
    for (LONG id : ids) EXPECT_EQ(S_OK, array->Add(id));
    return array;
}
ComPtr<IStringArray> Strings(std::initializer_list<const WCHAR*> items) {
    ComPtr<IStringArray> array = Create<IStringArray>(CLSID_StringArrayObject);
    for (const WCHAR* item : items) EXPECT_EQ(S_OK, array->Add(BString(item)));
    return array;
}
// The count sets how many blank relate infos go in. Relates(0) would give an empty collection,
// which is not the same as a null one: the stream and XML tests treat null as "no object held".
ComPtr<IRelateInfos> Relates(int count) {
    ComPtr<IRelateInfos> relates = Create<IRelateInfos>(CLSID_RelateInfos);
    for (int i = 0; i < count; ++i) EXPECT_EQ(S_OK, relates->Add(Create<IRelateInfo>(CLSID_RelateInfo)));
    return relates;
}
ComPtr<ITimeReference> Zone(const WCHAR* id) {
    ComPtr<ITimeReference> reference = Create<ITimeReference>(CLSID_TimeReference);
    EXPECT_EQ(S_OK, reference->put_TimeZoneID(BString(id)));
    return reference;
}
// A DATE counts days, with the time of day as the fraction, so Span(40000.0, 40010.5) is an extent
// of ten and a half days that ends at noon.
ComPtr<ITimeExtent> Span(DATE start, DATE end) {
    ComPtr<ITimeExtent> extent = Create<ITimeExtent>(CLSID_TimeExtent);
    EXPECT_EQ(S_OK, extent->SetExtent(start, end));
    return extent;
}

// An information with every field set to a value that is not its default.
ComPtr<IMapLayerInfoImpl> FullInfo() {
    // The values set here are written out a second time in FullRows, and the raw slot, XML and
    // Load tests name several of them directly. Change one here and those expectations have to
    // follow. The results of the setters are not checked at this point; a value that did not
    // arrive shows up later as a wrong byte, slot or element.
    ComPtr<IMapLayerInfoImpl> i = NewInfo();
    i->put_LayerID(3);
    i->put_Name(BString(u"Roads"));
    i->put_Description(BString(u"Major roads & <ways>"));
    i->put_LayerType(BString(u"Feature Layer"));
    i->put_SourceDescription(BString(u"roads.gdb"));
    i->put_HasLabels(VARIANT_TRUE);
    i->put_CanSelect(VARIANT_TRUE);
    i->put_CanScaleSymbols(VARIANT_TRUE);
    i->put_MinScale(1e6);
    i->put_MaxScale(500.0);
    // The four corners are distinct, so a swapped coordinate shows when GetterRules reads the
    // envelope back as {-10, -5, 10, 5}.
    i->putref_Extent(Envelope(-10, -5, 10, 5));
    i->put_HasHyperlinks(VARIANT_TRUE);
    i->put_HasAttributes(VARIANT_TRUE);
    i->put_CanIdentify(VARIANT_TRUE);
    i->put_CanFind(VARIANT_TRUE);
    i->put_IsFeatureLayer(VARIANT_TRUE);
    i->putref_Fields(FieldsWithDomain());
    i->put_DisplayField(BString(u"NAME"));
    i->put_IsComposite(VARIANT_TRUE);
    i->putref_SubLayerIDs(Ids({4, 5}));
    i->put_ParentLayerID(1);
    i->putref_FieldAliases(Strings({u"Surface", u"Name"}));
    i->put_CopyrightText(BString(u"(c) Roads"));
    i->putref_RelateInfos(Relates(1));
    i->put_SupportsTime(VARIANT_TRUE);
    i->put_StartTimeFieldName(BString(u"START"));
    i->put_EndTimeFieldName(BString(u"END"));
    i->put_TimeValueFormat(BString(u"yyyy"));
    i->put_TrackIDFieldName(BString(u"TRACK"));
    i->putref_TimeReference(Zone(u"UTC"));
    i->putref_FullTimeExtent(Span(40000.0, 40010.5));
    // The interval must not be 0: the XML form leaves out TimeInterval and TimeIntervalUnits for a
    // zero interval, and the full element lists expect both.
    i->put_TimeInterval(2.5);
    i->put_TimeIntervalUnits(keloTimeUnitsDays);
    i->put_HasLayerDrawingDescription(VARIANT_TRUE);
    i->put_CanModifyDrawingDescription(VARIANT_TRUE);
    i->put_SupportsStatistics(VARIANT_TRUE);
    i->put_SupportsAdvancedQueries(VARIANT_TRUE);
    // The setters from HasLayerDrawingDescription down to ExtraDouble2 mark the object changed, so
    // FullInfo hands out an object whose IsDirty is S_OK. DeserializeResetsItsOwnSet relies on
    // that to show that reading XML leaves the flag alone.
    i->put_HasLiveData(VARIANT_TRUE);
    i->put_ExtraDouble1(12.5);
    i->put_ExtraDouble2(3.0);
    // These four setters belong to IMapTableInfoImpl, another interface of the same object, so the
    // values land in the information that is returned. DropFieldsDomain is not set here, which is
    // why the streams of a full object carry the fields with their domains.
    ComPtr<IMapTableInfoImpl> table = QueryAs<IMapTableInfoImpl>(i.get());
    table->put_HasAttachments(VARIANT_TRUE);
    table->put_HTMLPopupType(keloServerHTMLPopupTypeAsHTMLText);
    table->put_IDField(BString(u"OBJECTID"));
    table->put_HasSubtype(VARIANT_TRUE);
    return i;
}

ComPtr<IFields> FieldsOf(IUnknown* info) {
    ComPtr<IFields> fields;
    EXPECT_EQ(S_OK, QueryAs<IMapLayerInfo>(info)->get_Fields(&fields));
    return fields;
}
LONG LayerIdOf(IUnknown* info) {
    LONG id = 0;
    EXPECT_EQ(S_OK, QueryAs<IMapLayerInfo>(info)->get_LayerID(&id));
    return id;
}
// Takes the getter as a pointer to member of IMapLayerInfo4, so one helper serves the flags that
// interface offers. The start value 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0): a getter
// that returns S_OK without writing its result cannot pass for either answer.
VARIANT_BOOL Flag(IUnknown* info, HRESULT (STDMETHODCALLTYPE IMapLayerInfo4::*get)(VARIANT_BOOL*)) {
    VARIANT_BOOL v = 7;
    EXPECT_EQ(S_OK, (QueryAs<IMapLayerInfo4>(info).get()->*get)(&v));
    return v;
}
// The start value 0 differs from both defaults, DBL_MAX and -1.0, and from the values FullInfo
// sets, so an unwritten result is noticed.
double Extra(IUnknown* info, HRESULT (STDMETHODCALLTYPE IMapLayerInfoImpl::*get)(double*)) {
    double v = 0;
    EXPECT_EQ(S_OK, (QueryAs<IMapLayerInfoImpl>(info).get()->*get)(&v));
    return v;
}
std::u16string Copyright(IUnknown* info) {
    return TextOf(QueryAs<IMapLayerInfo2>(info).get(), &IMapLayerInfo2::get_CopyrightText);
}
// Starts from -7, a value no test stores, so the type that comes back must have been written by
// the getter.
keloServerHTMLPopupType PopupOf(IUnknown* info) {
    keloServerHTMLPopupType type = keloServerHTMLPopupType(-7);
    EXPECT_EQ(S_OK, QueryAs<IMapTableInfo>(info)->get_HTMLPopupType(&type));
    return type;
}
template <class I> ComPtr<I> ObjectOf(IUnknown* info, HRESULT (STDMETHODCALLTYPE IMapLayerInfo4::*get)(I**)) {
    ComPtr<I> object;
    EXPECT_EQ(S_OK, (QueryAs<IMapLayerInfo4>(info).get()->*get)(&object));
    return object;
}
// Reads through IMapTableInfo, while the tests set the relates through IMapLayerInfoImpl, so a
// value that comes back also shows that the two interfaces share one store.
ComPtr<IRelateInfos> RelatesOf(IUnknown* info) {
    ComPtr<IRelateInfos> relates;
    EXPECT_EQ(S_OK, QueryAs<IMapTableInfo>(info)->get_RelateInfos(&relates));
    return relates;
}

class MapLayerInfoTest : public ModuleLockTest {};

// ---------------------------------------------------------------- identity
TEST_F(MapLayerInfoTest, AnswersItsInterfacesOnOneIdentity) {
    ComPtr<IMapLayerInfoImpl> info = NewInfo();
    ASSERT_TRUE(info);
    // COM fixes the identity of an object by its IUnknown pointer. Whichever interface a caller
    // starts from, asking for IUnknown has to lead back to this same pointer, and the loop below
    // checks that for the listed interfaces.
    ComPtr<IUnknown> identity = QueryAs<IUnknown>(info.get());
    for (const IID* iid : {&IID_IMapLayerInfo, &IID_IMapLayerInfo2, &IID_IMapLayerInfo3, &IID_IMapLayerInfo4,
                           &IID_IMapLayerInfoImpl, &IID_IMapTableInfoImpl, &IID_IXMLSerialize, &IID_IPersistStream,
                           &IID_IPersist, &IID_IDocumentVersionSupport, &IID_IMapTableInfo, &IID_IMapTableTimeInfo,
                           &IID_IDisplayFieldNameAdmin, &IID_IMapTableInfo2, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        ASSERT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        EXPECT_EQ(identity.get(), QueryAs<IUnknown>(itf.get()).get());
    }
    // These interfaces must be refused. E_NOINTERFACE is the exact answer expected, not just any
    // failure.
    for (const IID* iid : {&IID_ISupportErrorInfo, &IID_IXMLVersionSupport, &IID_IDocumentVersionSupportGEN,
                           &IID_IClone, &IID_IMapLayerInfos}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    // IMapTableInfo and IMapTableInfo2 are tables of their own.
    ComPtr<IUnknown> one, two;
    // IMapTableInfo2 is not answered with the IMapTableInfo pointer. Its slots are laid out
    // differently, as RawSlotsOfEveryInterface shows, so handing out one table for the other would
    // send callers to the wrong operations.
    info->QueryInterface(IID_IMapTableInfo, one.out());
    info->QueryInterface(IID_IMapTableInfo2, two.out());
    EXPECT_NE(one.get(), two.get());
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(info.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_MapLayerInfo, clsid);
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));

    ComPtr<IDocumentVersionSupport> support = QueryAs<IDocumentVersionSupport>(info.get());
    // Version 0 is the only one of the seven that is not supported; 1 to 6 answer VARIANT_TRUE.
    // The start value 7 again shows that the answer was really written.
    for (int v = 0; v <= 6; ++v) {
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        EXPECT_EQ(v == 0 ? VARIANT_FALSE : VARIANT_TRUE, supported) << v;
    }
    // A pointer that is not null goes in, so the null afterwards proves that the method wrote its
    // result. The conversion succeeds but supplies no replacement object.
    IUnknown* converted = reinterpret_cast<IUnknown*>(0x1234);
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &converted));
    EXPECT_EQ(nullptr, converted);
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion90, nullptr));
}

TEST_F(MapLayerInfoTest, NewObjectHoldsTheDefaults) {
    ComPtr<IMapLayerInfoImpl> info = NewInfo();
    EXPECT_EQ(-1, LayerIdOf(info));
    LONG id = 0;
    EXPECT_EQ(S_OK, QueryAs<IMapTableInfo>(info.get())->get_ID(&id));
    EXPECT_EQ(-1, id);
    EXPECT_EQ(S_OK, QueryAs<IMapLayerInfo>(info.get())->get_ParentLayerID(&id));
    EXPECT_EQ(-1, id);
    // FieldAliases is the one object held from the start; extent, fields and relates begin as
    // null. That is why a new object already writes a FieldAliases element from the 9.2 namespace
    // on, and an array record rather than a null record in its stream.
    ComPtr<IStringArray> aliases = ObjectOf(info, &IMapLayerInfo4::get_FieldAliases);
    ASSERT_TRUE(aliases);
    CLSID clsid = CLSID_NULL;
    EXPECT_EQ(S_OK, QueryAs<IPersist>(aliases.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_StringArrayObject, clsid);
    EXPECT_EQ(DBL_MAX, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble1));
    EXPECT_EQ(-1.0, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble2));
    // Creating the object does not count as a change, although its defaults are not all zero.
    EXPECT_EQ(S_FALSE, IsDirty(info));
    EXPECT_EQ(keloServerHTMLPopupTypeNone, PopupOf(info));
    EXPECT_FALSE(ObjectOf(info, &IMapLayerInfo4::get_Extent));
    EXPECT_FALSE(FieldsOf(info));
    EXPECT_FALSE(RelatesOf(info));
    for (auto get : {&IMapLayerInfo4::get_HasLiveData, &IMapLayerInfo4::get_CanSelect,
                     &IMapLayerInfo4::get_HasLayerDrawingDescription, &IMapLayerInfo4::get_IsComposite})
        EXPECT_EQ(VARIANT_FALSE, Flag(info, get));
    // One getter of each kind is given a null result pointer: number, object, text, extra number
    // and time unit. Each must answer E_POINTER and not write through it.
    ComPtr<IMapLayerInfo4> four = QueryAs<IMapLayerInfo4>(info.get());
    EXPECT_EQ(E_POINTER, four->get_LayerID(nullptr));
    EXPECT_EQ(E_POINTER, four->get_Extent(nullptr));
    EXPECT_EQ(E_POINTER, four->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, info->get_ExtraDouble1(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IMapTableTimeInfo>(info.get())->get_TimeIntervalUnits(nullptr));
}

// The later interfaces put their new operations first and then repeat the
// earlier ones: each slot is called as a caller that knows only the numbers.
TEST_F(MapLayerInfoTest, RawSlotsOfEveryInterface) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    ComPtr<IUnknown> itf;
    // The pointer returned is owned by itf, which the next call replaces. The test goes on using
    // earlier pointers such as one after that, and relies on info to keep the object alive.
    auto as = [&](const IID& iid) {
        EXPECT_EQ(S_OK, info->QueryInterface(iid, itf.out()));
        return itf.get();
    };
    // Slots 0 to 2 of any COM interface are QueryInterface, AddRef and Release, so slot 3 is the
    // first operation of the interface itself. The enumerations are read with this helper too, as
    // plain 32-bit numbers.
    auto longAt = [](void* p, size_t slot) {
        LONG v = -99;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &v));
        return v;
    };
    auto flagAt = [](void* p, size_t slot) {
        VARIANT_BOOL v = 7;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &v));
        return v;
    };
    auto textAt = [](void* p, size_t slot) {
        BString text;
        EXPECT_EQ(S_OK, CallSlot(p, slot, &text));
        return std::u16string(text.get() ? text.get() : u"");
    };
    // HasLiveData and CanModifyDrawingDescription sit side by side in slots 3 and 4 of
    // IMapLayerInfo4. With one false and the other true, swapping the two slots would fail the
    // test.
    info->put_HasLiveData(VARIANT_FALSE);  // so that the two leading flags differ

    void* one = as(IID_IMapLayerInfo);
    // The full object has LayerID 3 and ParentLayerID 1. These two are followed through the four
    // interfaces as markers for the start and the end of the repeated block: slots 3 and 23 here.
    EXPECT_EQ(3, longAt(one, 3));
    EXPECT_EQ(u"Roads", textAt(one, 4));
    EXPECT_EQ(1, longAt(one, 23));
    void* two = as(IID_IMapLayerInfo2);
    IStringArray* aliases = nullptr;
    EXPECT_EQ(S_OK, CallSlot(two, 3, &aliases));
    ASSERT_TRUE(aliases);
    // The slot is called with a raw pointer, so the reference it returned has to be released by
    // hand. A lost reference would keep the array alive after the test.
    aliases->Release();
    EXPECT_EQ(u"(c) Roads", textAt(two, 4));
    EXPECT_EQ(3, longAt(two, 5));
    EXPECT_EQ(1, longAt(two, 25));
    void* three = as(IID_IMapLayerInfo3);
    EXPECT_EQ(VARIANT_TRUE, flagAt(three, 3));  // HasLayerDrawingDescription
    EXPECT_EQ(u"(c) Roads", textAt(three, 5));
    EXPECT_EQ(3, longAt(three, 6));
    EXPECT_EQ(1, longAt(three, 26));
    void* four = as(IID_IMapLayerInfo4);
    // With two further flags in front, the original block is now five slots later than in
    // IMapLayerInfo: LayerID 3 + 5 = 8, DisplayField 20 + 5 = 25 and ParentLayerID 23 + 5 = 28.
    EXPECT_EQ(VARIANT_FALSE, flagAt(four, 3));  // HasLiveData
    EXPECT_EQ(VARIANT_TRUE, flagAt(four, 4));   // CanModifyDrawingDescription
    EXPECT_EQ(VARIANT_TRUE, flagAt(four, 5));   // HasLayerDrawingDescription
    EXPECT_EQ(u"(c) Roads", textAt(four, 7));
    EXPECT_EQ(3, longAt(four, 8));
    EXPECT_EQ(u"NAME", textAt(four, 25));  // DisplayField
    EXPECT_EQ(1, longAt(four, 28));

    void* table2 = as(IID_IMapTableInfo2);
    EXPECT_EQ(3, longAt(table2, 3));
    EXPECT_EQ(keloServerHTMLPopupTypeAsHTMLText, longAt(table2, 8));
    EXPECT_EQ(u"OBJECTID", textAt(table2, 10));
    EXPECT_EQ(VARIANT_TRUE, flagAt(table2, 11));  // HasSubtype
    // FullInfo sets both the statistics and the advanced query flag, so one is cleared here to
    // tell slots 12 and 13 apart.
    info->put_SupportsStatistics(VARIANT_FALSE);
    EXPECT_EQ(VARIANT_FALSE, flagAt(table2, 12));
    EXPECT_EQ(VARIANT_TRUE, flagAt(table2, 13));
    void* time = as(IID_IMapTableTimeInfo);
    EXPECT_EQ(keloTimeUnitsDays, longAt(time, 11));

    void* admin = as(IID_IDisplayFieldNameAdmin);
    // The display field is written through the admin interface and then read back through three
    // tables: its own slot 3, IMapLayerInfo slot 20 and IMapTableInfo slot 9. There is one stored
    // text behind them, not a copy per interface.
    EXPECT_EQ(S_OK, CallSlot(admin, 4, BString(u"LABEL").get()));
    EXPECT_EQ(u"LABEL", textAt(admin, 3));
    EXPECT_EQ(u"LABEL", textAt(one, 20));
    EXPECT_EQ(u"LABEL", textAt(as(IID_IMapTableInfo), 9));

    void* impl = as(IID_IMapLayerInfoImpl);
    // On IMapLayerInfoImpl slot 3 is the setter of LayerID, not the getter as on IMapLayerInfo.
    // Slots 42 and 43 read and write the first extra number, and 45 writes the second.
    EXPECT_EQ(S_OK, CallSlot(impl, 3, LONG(8)));
    EXPECT_EQ(8, LayerIdOf(info));
    EXPECT_EQ(S_OK, CallSlot(impl, 43, 4.5));
    double extra = 0;
    EXPECT_EQ(S_OK, CallSlot(impl, 42, &extra));
    EXPECT_EQ(4.5, extra);
    EXPECT_EQ(S_OK, CallSlot(impl, 45, -2.0));
    EXPECT_EQ(-2.0, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble2));
    void* tableImpl = as(IID_IMapTableInfoImpl);
    EXPECT_EQ(S_OK, CallSlot(tableImpl, 4, keloServerHTMLPopupTypeAsURL));
    EXPECT_EQ(keloServerHTMLPopupTypeAsURL, PopupOf(info));
}

TEST_F(MapLayerInfoTest, GetterRules) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    // The extent comes out as a copy.
    ComPtr<IEnvelope> extent = ObjectOf(info, &IMapLayerInfo4::get_Extent);
    ASSERT_TRUE(extent);
    // The envelope just received is moved to (0, 0, 1, 1). If the getter handed out the stored
    // object, the next get_Extent would show that change instead of the coordinates set by
    // FullInfo.
    ASSERT_EQ(S_OK, extent->PutCoords(0, 0, 1, 1));
    EXPECT_EQ((WKSEnvelope{-10, -5, 10, 5}), CoordsOf(ObjectOf(info, &IMapLayerInfo4::get_Extent)));
    // The fields, relates and arrays come out themselves.
    ComPtr<IFields> fields = FieldsWithDomain();
    info->putref_Fields(fields);
    // The pointers are compared, not the contents: the getter returns the very object that was
    // set. A caller who edits it therefore edits what the information holds, unlike with the
    // extent.
    EXPECT_EQ(fields.get(), FieldsOf(info).get());
    ComPtr<IFields> tableFields;
    // IMapTableInfo2 has a get_Fields of its own, and it must lead to the same object.
    QueryAs<IMapTableInfo2>(info.get())->get_Fields(&tableFields);
    EXPECT_EQ(fields.get(), tableFields.get());
    ComPtr<ILongArray> ids = Ids({9});
    info->putref_SubLayerIDs(ids);
    EXPECT_EQ(ids.get(), ObjectOf(info, &IMapLayerInfo4::get_SubLayerIDs).get());
    ComPtr<IRelateInfos> relates;
    info->get_RelateInfos(&relates);
    EXPECT_EQ(relates.get(), RelatesOf(info).get());
    // Null objects are taken; the enumerations are stored unchecked.
    EXPECT_EQ(S_OK, info->putref_Extent(nullptr));
    // Starting from a pointer that is not null shows that the getter clears the result when no
    // extent is held, and that it answers S_OK rather than a failure.
    IEnvelope* none = reinterpret_cast<IEnvelope*>(0x1234);
    EXPECT_EQ(S_OK, QueryAs<IMapLayerInfo>(info.get())->get_Extent(&none));
    EXPECT_EQ(nullptr, none);
    // Neither 9 nor the time unit 99 is a named value the tests know, yet both are kept and
    // returned as they came. The consequence for the XML form is covered by HtmlPopupWords.
    EXPECT_EQ(S_OK, QueryAs<IMapTableInfoImpl>(info.get())->put_HTMLPopupType(keloServerHTMLPopupType(9)));
    EXPECT_EQ(keloServerHTMLPopupType(9), PopupOf(info));
    EXPECT_EQ(S_OK, info->put_TimeIntervalUnits(keloTimeUnits(99)));
    keloTimeUnits units = keloTimeUnitsUnknown;
    QueryAs<IMapTableTimeInfo>(info.get())->get_TimeIntervalUnits(&units);
    EXPECT_EQ(keloTimeUnits(99), units);
}

// Eight setters mark the information changed; every other one leaves the
// flag as it was.
TEST_F(MapLayerInfoTest, DirtyMatrix) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    ComPtr<IMapTableInfoImpl> table = QueryAs<IMapTableInfoImpl>(info.get());
    ComPtr<IDisplayFieldNameAdmin> admin = QueryAs<IDisplayFieldNameAdmin>(info.get());
    using Set = std::function<void()>;
    // These setters are given the values FullInfo has already stored, for example 12.5 for the
    // first extra number. They still mark the object changed, so the flag follows the call and
    // does not depend on a comparison with the old value.
    const std::vector<Set> dirtying = {
        [&] { info->put_HasLayerDrawingDescription(VARIANT_TRUE); },
        [&] { info->put_CanModifyDrawingDescription(VARIANT_TRUE); },
        [&] { info->put_SupportsStatistics(VARIANT_TRUE); },
        [&] { info->put_SupportsAdvancedQueries(VARIANT_TRUE); },
        [&] { info->put_HasLiveData(VARIANT_TRUE); },
        [&] { info->put_ExtraDouble1(12.5); },
        [&] { info->put_ExtraDouble2(3.0); },
        [&] { table->put_HasSubtype(VARIANT_TRUE); },
    };
    // Most of these calls do change the stored value, and the flag must stay clear all the same.
    // They act on one object in turn, so later entries run against what earlier ones left, such as
    // null fields. The last entry sets the display field through the admin interface, which is as
    // quiet as the setter on IMapLayerInfoImpl.
    const std::vector<Set> clean = {
        [&] { info->put_LayerID(3); },
        [&] { info->put_Name(BString(u"n")); },
        [&] { info->put_Description(BString(u"d")); },
        [&] { info->put_LayerType(BString(u"t")); },
        [&] { info->put_SourceDescription(BString(u"s")); },
        [&] { info->put_HasLabels(VARIANT_FALSE); },
        [&] { info->put_CanSelect(VARIANT_FALSE); },
        [&] { info->put_CanScaleSymbols(VARIANT_FALSE); },
        [&] { info->put_CanIdentify(VARIANT_FALSE); },
        [&] { info->put_CanFind(VARIANT_FALSE); },
        [&] { info->put_IsFeatureLayer(VARIANT_FALSE); },
        [&] { info->put_MinScale(1.0); },
        [&] { info->put_MaxScale(2.0); },
        [&] { info->putref_Extent(Envelope(0, 0, 1, 1)); },
        [&] { info->put_HasHyperlinks(VARIANT_FALSE); },
        [&] { info->put_HasAttributes(VARIANT_FALSE); },
        [&] { info->putref_Fields(nullptr); },
        [&] { info->put_DisplayField(BString(u"f")); },
        [&] { info->put_IsComposite(VARIANT_FALSE); },
        [&] { info->putref_SubLayerIDs(nullptr); },
        [&] { info->put_ParentLayerID(2); },
        [&] { info->putref_FieldAliases(nullptr); },
        [&] { info->put_CopyrightText(BString(u"c")); },
        [&] { info->putref_RelateInfos(nullptr); },
        [&] { info->put_SupportsTime(VARIANT_FALSE); },
        [&] { info->put_StartTimeFieldName(BString(u"a")); },
        [&] { info->put_EndTimeFieldName(BString(u"b")); },
        [&] { info->put_TimeValueFormat(BString(u"c")); },
        [&] { info->put_TrackIDFieldName(BString(u"d")); },
        [&] { info->putref_TimeReference(nullptr); },
        [&] { info->putref_FullTimeExtent(nullptr); },
        [&] { info->put_TimeInterval(1.0); },
        [&] { info->put_TimeIntervalUnits(keloTimeUnitsHours); },
        [&] { table->put_HasAttachments(VARIANT_FALSE); },
        [&] { table->put_HTMLPopupType(keloServerHTMLPopupTypeAsURL); },
        [&] { table->put_IDField(BString(u"ID")); },
        [&] { table->put_DropFieldsDomain(VARIANT_TRUE); },
        [&] { admin->put_DisplayField(BString(u"g")); },
    };
    for (bool dirties : {true, false}) {
        const auto& setters = dirties ? dirtying : clean;
        for (size_t i = 0; i < setters.size(); ++i) {
            TestStream s;
            // Saving clears the flag, so each setter is judged from a clean start. Without it the
            // first dirtying setter would leave the flag set and hide the results of the ones
            // after it.
            ASSERT_EQ(S_OK, Save(info, s));
            ASSERT_EQ(S_FALSE, IsDirty(info));
            setters[i]();
            // The number printed on failure is the position of the setter in its list, counted
            // from 0.
            EXPECT_EQ(dirties ? S_OK : S_FALSE, IsDirty(info)) << (dirties ? "dirtying " : "clean ") << i;
        }
    }
}

// ---------------------------------------------------------------- streams
// The contents of every row of the stream table for an information, for a
// stream of a given version: the "read from" column decides which rows it
// holds; the legacy rows are what a test puts there.
struct LayerRows {
    Bytes head;  // rows 2 to 22
    Bytes aliases, copyright, relates, time, attachments, idField, popup, hasDrawing, hasSubtype, drop;
    Bytes canModify, statistics, advanced, liveData, extra1, extra2;
    Bytes subtypeBlock, drawing, strings;  // legacy rows 26, 39 and 46

    Bytes For(SHORT v) const {
        Bytes b = I16(v) + head;
        if (v >= 2) b = b + aliases + copyright;
        if (v >= 3) b = b + relates;
        // The subtype block lies before the time rows, not at the end, and only in versions 4 to
        // 9. A reader that skipped it would take the subtype field name for the start of the time
        // block.
        if (v >= 4 && v <= 9) b = b + subtypeBlock;
        if (v >= 4) b = b + time;
        if (v >= 5) b = b + attachments;
        if (v >= 6) b = b + idField;
        if (v >= 7) b = b + popup;
        if (v == 8) b = b + drawing;
        if (v >= 9) b = b + hasDrawing;
        if (v >= 10) b = b + hasSubtype;
        if (v >= 11) b = b + drop;
        if (v >= 12) b = b + canModify;
        if (v >= 13) b = b + statistics + advanced;
        // The string array exists in version 14 alone. Version 15 therefore holds the same rows as
        // 13 and differs only in the version word.
        if (v == 14) b = b + strings;
        if (v >= 16) b = b + liveData;
        if (v >= 17) b = b + extra1 + extra2;
        return b;
    }
};

// The rows of FullInfo() as it writes them at a document version.
LayerRows FullRows(IUnknown* info, LONG doc) {
    // The nested objects are taken from the information and written by themselves through Record
    // at the same document version. The expected bytes thus check the order and framing of the
    // rows, while the format inside each nested object is left to that object.
    ComPtr<IMapTableTimeInfo> time = QueryAs<IMapTableTimeInfo>(info);
    ComPtr<ITimeReference> reference;
    ComPtr<ITimeExtent> span;
    time->get_TimeReference(&reference);
    time->get_FullTimeExtent(&span);
    const Bytes yes = I16(VARIANT_TRUE);
    LayerRows r;
    r.head = I32(3) + Str(u"Roads") + Str(u"Major roads & <ways>") + Str(u"Feature Layer") + Str(u"roads.gdb") + yes +
             yes + yes + F64(1e6) + F64(500.0) + Record(ObjectOf(info, &IMapLayerInfo4::get_Extent), doc) + yes + yes +
             yes + yes + yes + Record(FieldsOf(info), doc) + Str(u"NAME") + yes +
             Record(ObjectOf(info, &IMapLayerInfo4::get_SubLayerIDs), doc) + I32(1);
    r.aliases = Record(ObjectOf(info, &IMapLayerInfo4::get_FieldAliases), doc);
    r.copyright = Str(u"(c) Roads");
    r.relates = Record(RelatesOf(info), doc);
    r.time = yes + Str(u"START") + Str(u"END") + Str(u"yyyy") + Str(u"TRACK") + Record(reference, doc) +
             Record(span, doc) + F64(2.5) + I32(keloTimeUnitsDays);
    r.attachments = yes;
    r.idField = Str(u"OBJECTID");
    r.popup = I32(keloServerHTMLPopupTypeAsHTMLText);
    // These rows hold the same two bytes, so a swap among them would not show in the byte
    // comparison. The raw slot test and the Load test tell several of the flags apart.
    r.hasDrawing = r.hasSubtype = r.canModify = r.statistics = r.advanced = r.liveData = yes;
    // FullInfo leaves DropFieldsDomain at its default, so this row is false and the fields record
    // in the head keeps its domains.
    r.drop = I16(VARIANT_FALSE);
    r.extra1 = F64(12.5);
    r.extra2 = F64(3.0);
    return r;
}

// Version words -1, 1, 2, 2, 11, 17 (and 17 past the end): the stream ends
// after ParentLayerID, CopyrightText, DropFieldsDomain or ExtraDouble2;
// before 9.0 the -1 word is followed by rows 2 to 22, which Load reads, so
// every record reads back inside its holder.
TEST_F(MapLayerInfoTest, StreamsAtEveryDocumentVersion) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    // Indexed by the document version: document 1 writes word 1, documents 2 and 3 both write 2,
    // document 4 writes 11, and 5 and 6 write 17. For(11) ends with the drop row, so a document 4
    // stream loses the flags and extra numbers that come after it.
    const SHORT words[] = {-1, 1, 2, 2, 11, 17, 17};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        Bytes expected = FullRows(info, doc).For(words[doc]);
        EXPECT_EQ(expected, Saved(info, doc));
        ComPtr<IUnknown> loaded = HeldRoundTrip(info, doc);
        ASSERT_TRUE(loaded);
        // The loaded object is saved again at the same version instead of being compared field by
        // field. Whatever that version does not store is not in the expected bytes either, so the
        // check holds for the shorter streams as well.
        EXPECT_EQ(expected, Saved(loaded, doc));
    }
    // A new object at 10.1: every row at its default.
    ComPtr<IMapLayerInfoImpl> fresh = NewInfo();
    const Bytes no = I16(VARIANT_FALSE);
    LayerRows r;
    // Only the two ids start at -1; the scales are 0 and the texts are empty strings. Extent,
    // fields and sub-layer ids are written as null records, which keeps their place in the row
    // order.
    r.head = I32(-1) + Str(u"") + Str(u"") + Str(u"") + Str(u"") + no + no + no + F64(0) + F64(0) + kNullRecord + no +
             no + no + no + no + kNullRecord + Str(u"") + no + kNullRecord + I32(-1);
    // The aliases are not a null record, because a new object already holds an array.
    r.aliases = Record(ObjectOf(fresh, &IMapLayerInfo4::get_FieldAliases));
    r.copyright = Str(u"");
    r.relates = kNullRecord;
    r.time = no + Str(u"") + Str(u"") + Str(u"") + Str(u"") + kNullRecord + kNullRecord + F64(0) + I32(0);
    r.attachments = r.hasDrawing = r.hasSubtype = r.drop = r.canModify = r.statistics = r.advanced = r.liveData = no;
    r.idField = Str(u"");
    r.popup = I32(0);
    r.extra1 = F64(DBL_MAX);
    r.extra2 = F64(-1.0);
    EXPECT_EQ(r.For(17), Saved(fresh, 5));
}

// Streams of the versions between: each reads exactly its bytes, the
// legacy blocks of versions 4 to 9, 8 and 14 read and dropped.
TEST_F(MapLayerInfoTest, LoadReadsEveryVersionExactly) {
    // Has to live until the end of the test, since the drawing of version 8 is a test description
    // that Load must be able to create.
    TestDescriptionRegistration registered;
    ASSERT_EQ(S_OK, registered.result());
    ComPtr<IMapLayerInfoImpl> source = FullInfo();
    LayerRows rows = FullRows(source, 5);
    ComPtr<ISubtypeInfos> subtypes = Create<ISubtypeInfos>(CLSID_SubtypeInfos);
    ASSERT_EQ(S_OK, subtypes->Add(Create<ISubtypeInfo>(CLSID_SubtypeInfo)));
    // The legacy subtype block is three values in a row: the subtype field name, the default code
    // 2 and the collection of subtypes.
    rows.subtypeBlock = Str(u"SUBTYPE") + I32(2) + Record(subtypes);
    ComPtr<ITestDescription> drawing;
    ASSERT_EQ(S_OK, CreateTestDescription(5, kTestDrawing, &drawing));
    rows.drawing = Record(drawing);
    rows.strings = Record(Strings({u"dropped"}));
    // Counted after drawing was created, so the base includes the one this test holds. The version
    // 8 load creates another one, and the count comes back to this base only if that one is
    // released.
    LONG descriptions = TestDescriptionsAlive();
    // The versions lie on both sides of the steps in For: 8, 9 and 10 around the drawing and the
    // end of the subtype block, 14 and 15 around the strings. Version 17 is left to the round trip
    // test, so ExtraDouble1 must stay at its default in the whole loop.
    for (SHORT v : {SHORT(-1), SHORT(1), SHORT(3), SHORT(5), SHORT(8), SHORT(9), SHORT(10), SHORT(14), SHORT(15),
                    SHORT(16)}) {
        SCOPED_TRACE(v);
        ComPtr<IMapLayerInfoImpl> info = NewInfo();
        bool exact = false;
        // Success alone would not be enough: a legacy block read too short could still answer
        // S_OK. The exact flag shows that Load stopped at the last byte, which matters when the
        // object is stored inside another stream.
        ASSERT_EQ(S_OK, LoadExactly(info, rows.For(v), &exact));
        EXPECT_TRUE(exact);
        EXPECT_EQ(3, LayerIdOf(info));
        EXPECT_EQ(v >= 2 ? u"(c) Roads" : u"", Copyright(info));
        EXPECT_EQ(v >= 3, bool(RelatesOf(info)));
        EXPECT_EQ(v >= 4 ? VARIANT_TRUE : VARIANT_FALSE,
                  [&] {
                      VARIANT_BOOL t = 7;
                      QueryAs<IMapTableTimeInfo>(info.get())->get_SupportsTime(&t);
                      return t;
                  }());
        EXPECT_EQ(v >= 7 ? keloServerHTMLPopupTypeAsHTMLText : keloServerHTMLPopupTypeNone, PopupOf(info));
        EXPECT_EQ(v >= 9 ? VARIANT_TRUE : VARIANT_FALSE, Flag(info, &IMapLayerInfo4::get_HasLayerDrawingDescription));
        EXPECT_EQ(v >= 16 ? VARIANT_TRUE : VARIANT_FALSE, Flag(info, &IMapLayerInfo4::get_HasLiveData));
        EXPECT_EQ(DBL_MAX, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble1));
        // Loading is not a change, whichever version the stream had.
        EXPECT_EQ(S_FALSE, IsDirty(info));
    }
    // The dropped drawing descriptions were released.
    EXPECT_EQ(descriptions, TestDescriptionsAlive());
}

// Version 18 and later are refused before anything changes.
TEST_F(MapLayerInfoTest, NewerStreamsAreRefusedAndChangeNothing) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    Bytes before = Saved(info, 5, FALSE);
    for (SHORT v : {SHORT(18), SHORT(0x7FFF)}) {
        // For(18) holds the same rows as For(17) and differs only in the version word, so it is
        // the number alone that causes the refusal. 0x7FFF is the largest value the signed word
        // can hold.
        EXPECT_EQ(E_FAIL, LoadExactly(info, FullRows(info, 5).For(v)));
        EXPECT_EQ(before, Saved(info, 5, FALSE));
    }
    // Streams cut short must fail wherever the cut falls. The full stream of version 17 is used
    // because it has the most current rows and so the most places to cut.
    ExpectEveryPrefixRefused(CLSID_MapLayerInfo, before);
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Save(nullptr, TRUE));
}

// Load leaves FieldAliases, CopyrightText, RelateInfos, HasAttachments and
// the pop-up type as they were when the stream does not hold them; the
// rest is reset.
TEST_F(MapLayerInfoTest, LoadResetsWhatItReplaces) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    QueryAs<IMapTableInfoImpl>(info.get())->put_DropFieldsDomain(VARIANT_TRUE);
    ComPtr<IStringArray> aliases = ObjectOf(info, &IMapLayerInfo4::get_FieldAliases);
    ComPtr<IRelateInfos> relates = RelatesOf(info);
    // A new object saved at document version 1 gives a version 1 stream, which ends after
    // ParentLayerID. What the information holds beyond that afterwards comes from Load's own rules
    // and not from the stream.
    ASSERT_EQ(S_OK, LoadExactly(info, Saved(NewInfo(), 1)));
    // The pointers are compared, so the arrays must be the same objects as before, not equal
    // copies.
    EXPECT_EQ(aliases.get(), ObjectOf(info, &IMapLayerInfo4::get_FieldAliases).get());
    EXPECT_EQ(relates.get(), RelatesOf(info).get());
    EXPECT_EQ(u"(c) Roads", Copyright(info));
    VARIANT_BOOL attachments = VARIANT_FALSE;
    QueryAs<IMapTableInfo>(info.get())->get_HasAttachments(&attachments);
    EXPECT_EQ(VARIANT_TRUE, attachments);
    EXPECT_EQ(keloServerHTMLPopupTypeAsHTMLText, PopupOf(info));
    // LayerID and the fields are in the stream, and their default values replace those of the full
    // object.
    EXPECT_EQ(-1, LayerIdOf(info));
    EXPECT_FALSE(FieldsOf(info));
    // These flags and the extra numbers are not in a version 1 stream, yet they do not keep their
    // old values: Load puts them back to the defaults of a new object. This is the difference from
    // the group checked above.
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapLayerInfo4::get_HasLayerDrawingDescription));
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapLayerInfo4::get_HasLiveData));
    EXPECT_EQ(DBL_MAX, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble1));
    EXPECT_EQ(-1.0, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble2));
    std::u16string none = TextOf(QueryAs<IMapTableTimeInfo>(info.get()).get(), &IMapTableTimeInfo::get_StartTimeFieldName);
    EXPECT_EQ(u"", none);
    // DropFieldsDomain was reset: the fields set now are written with their
    // domains.
    ComPtr<IFields> fields = FieldsWithDomain();
    // There is no getter for the flag in use here, so its state is judged by its effect. If it
    // were still set, the stream would hold the copy without domains and the record of the
    // original fields would not be found in it.
    info->putref_Fields(fields);
    Bytes saved = Saved(info, 5);
    Bytes record = Record(fields);
    EXPECT_NE(saved.end(), std::search(saved.begin(), saved.end(), record.begin(), record.end()));
}

// ---------------------------------------------------------------- fields without domains
TEST_F(MapLayerInfoTest, DropFieldsDomainWritesACopyWithoutDomains) {
    ComPtr<IMapLayerInfoImpl> info = NewInfo();
    ComPtr<IFields> fields = FieldsWithDomain();
    info->putref_Fields(fields);
    ASSERT_EQ(S_OK, QueryAs<IMapTableInfoImpl>(info.get())->put_DropFieldsDomain(VARIANT_TRUE));
    ComPtr<IFields> bare;
    // The same helper makes the expected copy, and its record is searched for inside the saved
    // bytes. A search that finds nothing returns saved.end().
    ASSERT_EQ(S_OK, DropFieldsDomain(fields, &bare));
    Bytes saved = Saved(info, 5);
    Bytes record = Record(bare);
    EXPECT_NE(saved.end(), std::search(saved.begin(), saved.end(), record.begin(), record.end()));
    ComPtr<IUnknown> loaded = HeldRoundTrip(info, 5);
    ASSERT_TRUE(loaded);
    EXPECT_FALSE(HasDomain(FieldsOf(loaded), 0));
    // The held fields keep their domains.
    EXPECT_EQ(fields.get(), FieldsOf(info).get());
    EXPECT_TRUE(HasDomain(fields, 0));

    std::u16string xml = WriteXml(info);
    EXPECT_EQ(std::u16string::npos, xml.find(u"CodedValueDomain")) << String(xml.c_str()).ToUtf8();
    // The field itself has to be present, otherwise the missing domain could simply mean that no
    // fields were written.
    EXPECT_NE(std::u16string::npos, xml.find(u"SURFACE"));
    ComPtr<IMapLayerInfo> back;
    ASSERT_EQ(S_OK, ReadXml(xml, nullptr, back));
    EXPECT_FALSE(HasDomain(FieldsOf(back), 0));
    EXPECT_TRUE(HasDomain(FieldsOf(info), 0));
    // Without the flag the fields go as they are.
    QueryAs<IMapTableInfoImpl>(info.get())->put_DropFieldsDomain(VARIANT_FALSE);
    EXPECT_NE(std::u16string::npos, WriteXml(info).find(u"CodedValueDomain"));
}

// A copy that cannot be made is answered with the helper's failure and
// nothing more is written; with no fields held the null record is written.
TEST_F(MapLayerInfoTest, DropFieldsDomainFailureEndsTheWrite) {
    const Bytes no = I16(VARIANT_FALSE);
    // The bytes a new object writes ahead of its fields: the version word 17, the id, four empty
    // texts, three flags, two scales, the null extent and five more flags. The fields would come
    // next.
    const Bytes beforeFields = I16(17) + I32(-1) + Str(u"") + Str(u"") + Str(u"") + Str(u"") + no + no + no + F64(0) +
                               F64(0) + kNullRecord + no + no + no + no + no;
    for (HRESULT answer : {S_OK, E_ACCESSDENIED}) {
        ComPtr<IMapLayerInfoImpl> info = NewInfo();
        ComPtr<IFields> foreign;
        // Attach takes over the reference the new object starts with. Assigning the raw pointer
        // would add a second one and the object would never be freed.
        foreign.Attach(new ForeignFields(answer));
        info->putref_Fields(foreign);
        ASSERT_EQ(S_OK, QueryAs<IMapTableInfoImpl>(info.get())->put_DropFieldsDomain(VARIANT_TRUE));
        // The two foreign objects fail in different ways. The one that answers S_OK still cannot
        // be copied and ends in E_NOINTERFACE, while E_ACCESSDENIED is passed on unchanged. The
        // caller gets the actual cause in both cases.
        HRESULT expected = answer == S_OK ? E_NOINTERFACE : answer;
        TestStream s(keloOndrelVersion101);
        // Marks the object changed, because putref_Fields and put_DropFieldsDomain do not. The
        // failed save below asks for the flag to be cleared, and it must still be set afterwards,
        // or the unsaved change would be forgotten.
        info->put_HasLiveData(VARIANT_TRUE);
        EXPECT_EQ(expected, Save(info, s, TRUE));
        EXPECT_EQ(beforeFields, s.bytes());
        EXPECT_EQ(S_OK, IsDirty(info));
        BString xml;
        EXPECT_EQ(expected, XmlWriteObject(info, nullptr, c_xml_ns_kelo_101, &xml));
        EXPECT_EQ(foreign.get(), FieldsOf(info).get());
    }
    ComPtr<IMapLayerInfoImpl> empty = NewInfo();
    QueryAs<IMapTableInfoImpl>(empty.get())->put_DropFieldsDomain(VARIANT_TRUE);
    Bytes saved = Saved(empty, 5);
    // The null record takes 20 bytes, so the comparison covers the rows before the fields and the
    // record of the fields themselves.
    EXPECT_EQ(beforeFields + kNullRecord, Bytes(saved.begin(), saved.begin() + long(beforeFields.size() + 20)));
    // Setting the flag with no fields adds nothing to the XML: there is no Fields element, and the
    // names are those of a plain new object.
    EXPECT_EQ(Names({u"LayerID", u"Name", u"Description", u"LayerType", u"SourceDescription", u"HasLabels",
                     u"CanSelect", u"CanScaleSymbols", u"MinScale", u"MaxScale", u"HasHyperlinks", u"HasAttributes",
                     u"CanIdentify", u"CanFind", u"IsFeatureLayer", u"DisplayField", u"IsComposite",
                     u"ParentLayerID"}),
              ElementNames(WriteXml(empty, c_xml_ns_kelo_90)));
}

// ---------------------------------------------------------------- XML
const Names kNames90 = {u"LayerID",      u"Name",          u"Description",   u"LayerType",      u"SourceDescription",
                        u"HasLabels",    u"CanSelect",     u"CanScaleSymbols", u"MinScale",     u"MaxScale",
                        u"HasHyperlinks", u"HasAttributes", u"CanIdentify",   u"CanFind",        u"IsFeatureLayer",
                        u"DisplayField", u"IsComposite",   u"ParentLayerID"};
// Takes the list by value, so the shared constant kNames90 stays unchanged and longer lists can be
// built on top of one another.
Names Plus(Names names, std::initializer_list<const char16_t*> more) {
    for (const char16_t* m : more) names.emplace_back(m);
    return names;
}

// A new object in each namespace: the 9.0 elements, then FieldAliases and
// CopyrightText from 9.2, SupportsTime and HasLayerDrawingDescription from
// 10.0; the type is in the fixed namespace whatever the document's.
TEST_F(MapLayerInfoTest, ElementsOfANewObjectInEveryNamespace) {
    ComPtr<IMapLayerInfoImpl> info = NewInfo();
    const Names names93 = Plus(kNames90, {u"FieldAliases", u"CopyrightText"});
    const Names names10 = Plus(names93, {u"SupportsTime", u"HasLayerDrawingDescription"});
    struct Case {
        const WCHAR* ns;
        const Names* names;
    };
    // The upper case form of the 9.0 namespace gives the 9.0 list, so namespaces are compared
    // without regard to case. An unknown namespace does not fail; it is written with the elements
    // of the newest group. A new object has the same list in 10.0 and 10.1, since the flags added
    // in 10.1 are false and then left out.
    for (const Case& c : {Case{c_xml_ns_kelo_90, &kNames90}, Case{c_xml_ns_kelo_92, &names93},
                          Case{c_xml_ns_kelo_93, &names93}, Case{c_xml_ns_kelo_10, &names10},
                          Case{c_xml_ns_kelo_101, &names10}, Case{u"URN:KELO:TOLVAR:SCHEMAS:9.0", &kNames90},
                          Case{u"urn:other", &names10}}) {
        SCOPED_TRACE(String(c.ns).ToUtf8());
        std::u16string xml = WriteXml(info, c.ns);
        EXPECT_EQ(*c.names, ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"ns1:MapLayerInfo\"")) << String(xml.c_str()).ToUtf8();
        EXPECT_NE(std::u16string::npos, xml.find(u"xmlns:ns1=\"urn:kelo:tolvar:schemas:current\""));
    }
    std::u16string xml = WriteXml(info, c_xml_ns_kelo_90);
    // False, zero and -1 are written out in the 9.0 group, and an empty name becomes an empty
    // element. The later groups behave differently, as there a false HasAttachments or HasSubtype
    // is not written at all.
    for (const char16_t* part : {u"<LayerID>-1</LayerID>", u"<Name/>", u"<HasLabels>false</HasLabels>",
                                 u"<MinScale>0</MinScale>", u"<ParentLayerID>-1</ParentLayerID>"})
        EXPECT_NE(std::u16string::npos, xml.find(part)) << String(part).ToUtf8() << String(xml.c_str()).ToUtf8();
}

TEST_F(MapLayerInfoTest, ElementsOfAFullObjectInEveryNamespace) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    Names full90 = kNames90;
    // The order of these inserts matters, as each index already counts the names put in before it.
    // Extent goes to 10, after MaxScale. DisplayField has then moved from 15 to 16, so Fields goes
    // in front of it there. ParentLayerID is by now at 19, and SubLayerIDs takes that place, which
    // gives 21 names.
    full90.insert(full90.begin() + 10, u"Extent");
    full90.insert(full90.begin() + 16, u"Fields");
    full90.insert(full90.begin() + 19, u"SubLayerIDs");
    const Names full93 = Plus(full90, {u"FieldAliases", u"CopyrightText"});
    // The lists are compared in order, so this is the sequence of the elements as well as their
    // selection. RelateInfos comes before the time block, and HasLayerDrawingDescription stands
    // between IDField and HasSubtype.
    const Names full10 =
        Plus(full93, {u"RelateInfos", u"SupportsTime", u"StartTimeFieldName", u"EndTimeFieldName", u"TimeValueFormat",
                      u"TrackIDFieldName", u"TimeReference", u"FullTimeExtent", u"TimeInterval",
                      u"TimeIntervalUnits", u"HasAttachments", u"HTMLPopupType", u"IDField",
                      u"HasLayerDrawingDescription", u"HasSubtype"});
    const Names full101 = Plus(full10, {u"CanModifyDrawingDescription", u"SupportsStatistics",
                                        u"SupportsAdvancedQueries", u"HasLiveData"});
    EXPECT_EQ(full90, ElementNames(WriteXml(info, c_xml_ns_kelo_90)));
    EXPECT_EQ(full93, ElementNames(WriteXml(info, c_xml_ns_kelo_93)));
    EXPECT_EQ(full10, ElementNames(WriteXml(info, c_xml_ns_kelo_10)));
    EXPECT_EQ(full101, ElementNames(WriteXml(info, c_xml_ns_kelo_101)));
    std::u16string xml = WriteXml(info);
    for (const char16_t* part : {u"<TimeIntervalUnits>keloTimeUnitsDays</TimeIntervalUnits>",
                                 u"<HTMLPopupType>keloServerHTMLPopupTypeAsHTMLText</HTMLPopupType>",
                                 u"<TimeInterval>2.5</TimeInterval>"})
        EXPECT_NE(std::u16string::npos, xml.find(part)) << String(part).ToUtf8();

    // Round trip: the copy writes the same document.
    ComPtr<IMapLayerInfo4> back = XmlCopy<IMapLayerInfo4>(info, nullptr);
    ASSERT_TRUE(back);
    // Deserialize does not touch the flag, and a new object starts clean, so the copy is clean
    // although its source is marked changed.
    EXPECT_EQ(S_FALSE, IsDirty(back));
    EXPECT_EQ(u"(c) Roads", Copyright(back));
}

// The time block is written only while SupportsTime is true, and the
// interval with its units only when it is not 0; empty texts and missing
// objects are left out.
TEST_F(MapLayerInfoTest, TimeBlockOnlyWithSupportsTime) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    info->put_SupportsTime(VARIANT_FALSE);
    Names names = ElementNames(WriteXml(info, c_xml_ns_kelo_10));
    // SupportsTime itself is written even when false; only the elements that depend on it
    // disappear. The values are still held by the object and come back in the XML once the flag is
    // set again.
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), u"SupportsTime"));
    for (const char16_t* absent : {u"StartTimeFieldName", u"TimeReference", u"TimeInterval", u"TimeIntervalUnits"})
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), absent)) << String(absent).ToUtf8();

    info->put_SupportsTime(VARIANT_TRUE);
    // The units are still days at this point, but without an interval they mean nothing, so a zero
    // interval removes both elements.
    info->put_TimeInterval(0.0);
    info->put_StartTimeFieldName(BString(u""));
    info->putref_TimeReference(nullptr);
    names = ElementNames(WriteXml(info, c_xml_ns_kelo_10));
    for (const char16_t* absent : {u"StartTimeFieldName", u"TimeReference", u"TimeInterval", u"TimeIntervalUnits"})
        EXPECT_EQ(names.end(), std::find(names.begin(), names.end(), absent)) << String(absent).ToUtf8();
    // The parts of the block are left out one by one. The end field name and the full extent were
    // not cleared and must still be there.
    for (const char16_t* present : {u"EndTimeFieldName", u"FullTimeExtent"})
        EXPECT_NE(names.end(), std::find(names.begin(), names.end(), present)) << String(present).ToUtf8();
}

// Pop-up type 0 writes nothing, 1 and 2 their words, any other value the
// element with an empty word, which reading refuses.
TEST_F(MapLayerInfoTest, HtmlPopupWords) {
    struct Case {
        LONG type;
        const char16_t* element;  // null: none
    };
    const Case cases[] = {
        {0, nullptr},
        {1, u"<HTMLPopupType>keloServerHTMLPopupTypeAsURL</HTMLPopupType>"},
        {2, u"<HTMLPopupType>keloServerHTMLPopupTypeAsHTMLText</HTMLPopupType>"},
        {3, u"<HTMLPopupType/>"},
        {-1, u"<HTMLPopupType/>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ComPtr<IMapLayerInfoImpl> info = NewInfo();
        QueryAs<IMapTableInfoImpl>(info.get())->put_HTMLPopupType(keloServerHTMLPopupType(c.type));
        std::u16string xml = WriteXml(info);
        if (!c.element) {
            EXPECT_EQ(std::u16string::npos, xml.find(u"HTMLPopupType"));
            continue;
        }
        EXPECT_NE(std::u16string::npos, xml.find(c.element)) << String(xml.c_str()).ToUtf8();
        ComPtr<IMapLayerInfo> back;
        // The documents for 3 and -1 can be written but not read back, since an empty word is not
        // a known one. A value stored unchecked by the setter therefore becomes an error only when
        // the XML is read.
        EXPECT_EQ(c.type == 1 || c.type == 2 ? S_OK : E_XML_UNKNOWN_WORD, ReadXml(xml, nullptr, back));
    }
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    // Both words are read into the same object, so the last one decides. FullInfo starts with the
    // HTML text type and the upper case word ends in the URL type, which shows that words are
    // matched without regard to case. The word for none is accepted although writing never
    // produces it.
    for (const char16_t* word : {u"keloServerHTMLPopupTypeNone", u"KELOSERVERHTMLPOPUPTYPEASURL"}) {
        ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"MapLayerInfo", std::u16string(u"<HTMLPopupType>") + word +
                                                                             u"</HTMLPopupType>")));
    }
    EXPECT_EQ(keloServerHTMLPopupTypeAsURL, PopupOf(info));
}

// Unknown words end the read with 0x80043066; the read-only elements of
// older documents are read (their errors count) and dropped.
TEST_F(MapLayerInfoTest, WordsAndReadOnlyElements) {
    TestDescriptionRegistration registered;
    ASSERT_EQ(S_OK, registered.result());
    struct Case {
        std::u16string body;
        HRESULT answer;
    };
    // The body that succeeds puts HasLiveData after the elements that are dropped. Reading it as
    // true shows that the read went on past them to the end. The bodies that fail show that a
    // dropped element is still parsed: a code that is not a number or an unknown type stops the
    // read with its own error.
    const Case cases[] = {
        {u"<TimeIntervalUnits>keloTimeUnitsFortnights</TimeIntervalUnits>", E_XML_UNKNOWN_WORD},
        {u"<HTMLPopupType>AsURL</HTMLPopupType>", E_XML_UNKNOWN_WORD},
        {u"<SubtypeFieldName>TYPE</SubtypeFieldName><DefaultSubtypeCode>2</DefaultSubtypeCode>"
         u"<SubtypeInfos xsi:type=\"typens:ArrayOfSubtypeInfo\"><SubtypeInfo xsi:type=\"typens:SubtypeInfo\">"
         u"<SubtypeCode>2</SubtypeCode><SubtypeName>Main</SubtypeName></SubtypeInfo></SubtypeInfos>"
         u"<DefaultLayerDrawingDescription xsi:type=\"typens:TestDescription\"><Kinds>2</Kinds><Value>4</Value>"
         u"</DefaultLayerDrawingDescription><HasLiveData>true</HasLiveData>",
         S_OK},
        {u"<DefaultSubtypeCode>two</DefaultSubtypeCode>", XML_E_BADVALUE},
        {u"<SubtypeInfos xsi:type=\"typens:NoSuchArray\"/>", XML_E_UNKNOWNTYPE},
        {u"<DefaultLayerDrawingDescription xsi:type=\"typens:NoSuchDrawing\"/>", XML_E_UNKNOWNTYPE},
        {u"<Fields xsi:type=\"typens:NoSuchFields\"/>", XML_E_UNKNOWNTYPE},
    };
    LONG descriptions = TestDescriptionsAlive();
    for (const Case& c : cases) {
        ComPtr<IMapLayerInfoImpl> info = NewInfo();
        EXPECT_EQ(c.answer, DeserializeInto(info, Document(u"MapLayerInfo", c.body))) << String(c.body.c_str()).ToUtf8();
        if (c.answer == S_OK) {
            EXPECT_EQ(VARIANT_TRUE, Flag(info, &IMapLayerInfo4::get_HasLiveData));
        }
    }
    // The description read for the dropped drawing element must have been released.
    EXPECT_EQ(descriptions, TestDescriptionsAlive());
}

// Deserialize resets everything but FieldAliases, CopyrightText,
// HasLayerDrawingDescription, DropFieldsDomain and the two extra numbers,
// and leaves the dirty flag alone; objects of another kind are left none.
TEST_F(MapLayerInfoTest, DeserializeResetsItsOwnSet) {
    ComPtr<IMapLayerInfoImpl> info = FullInfo();
    ComPtr<IStringArray> aliases = ObjectOf(info, &IMapLayerInfo4::get_FieldAliases);
    // The document holds only a name and an extent that is really a colour. The colour is a known
    // type, so the read succeeds, but it is not an envelope and the extent ends up null. This
    // differs from an unknown type, which ends the read with an error.
    ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"MapLayerInfo", u"<Name>Rivers</Name>"
                                                                    u"<Extent xsi:type=\"typens:RgbColor\"><Red>1</Red>"
                                                                    u"</Extent>")));
    EXPECT_EQ(S_OK, IsDirty(info));
    EXPECT_EQ(aliases.get(), ObjectOf(info, &IMapLayerInfo4::get_FieldAliases).get());
    EXPECT_EQ(u"(c) Roads", Copyright(info));
    EXPECT_EQ(VARIANT_TRUE, Flag(info, &IMapLayerInfo4::get_HasLayerDrawingDescription));
    EXPECT_EQ(12.5, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble1));
    EXPECT_EQ(3.0, Extra(info, &IMapLayerInfoImpl::get_ExtraDouble2));
    EXPECT_EQ(u"Rivers", TextOf(QueryAs<IMapLayerInfo>(info.get()).get(), &IMapLayerInfo::get_Name));
    EXPECT_EQ(-1, LayerIdOf(info));
    EXPECT_FALSE(ObjectOf(info, &IMapLayerInfo4::get_Extent));
    EXPECT_FALSE(FieldsOf(info));
    // Relates, pop-up type and attachments are reset here, while Load keeps them when the stream
    // lacks them. The two ways of reading have different sets, so neither can stand in for the
    // other.
    EXPECT_FALSE(RelatesOf(info));
    EXPECT_EQ(keloServerHTMLPopupTypeNone, PopupOf(info));
    VARIANT_BOOL attachments = VARIANT_TRUE;
    QueryAs<IMapTableInfo>(info.get())->get_HasAttachments(&attachments);
    EXPECT_EQ(VARIANT_FALSE, attachments);
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &IMapLayerInfo4::get_HasLiveData));
    // DropFieldsDomain stays set: the fields read are written without domains.
    QueryAs<IMapTableInfoImpl>(info.get())->put_DropFieldsDomain(VARIANT_TRUE);
    // The document comes from a fresh full object, whose DropFieldsDomain is false, so its XML
    // contains the domain. After the read the fields still have it; the flag of the target takes
    // effect only when that object is written again.
    ASSERT_EQ(S_OK, DeserializeInto(info, WriteXml(FullInfo())));
    EXPECT_TRUE(HasDomain(FieldsOf(info), 0));
    EXPECT_EQ(std::u16string::npos, WriteXml(info).find(u"CodedValueDomain"));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Deserialize(nullptr));
}

// The service information holds its layers' information in a collection
// that stores and serializes them.
TEST_F(MapLayerInfoTest, CollectionOfLayerInformation) {
    ComPtr<IMapLayerInfos> infos = Create<IMapLayerInfos>(CLSID_MapLayerInfos);
    // One full and one new object are added, so the collection has to store both set and null
    // nested objects.
    ASSERT_EQ(S_OK, infos->Add(QueryAs<IMapLayerInfo>(FullInfo().get())));
    ASSERT_EQ(S_OK, infos->Add(QueryAs<IMapLayerInfo>(NewInfo().get())));
    for (LONG doc = 1; doc <= 5; ++doc) {
        ComPtr<IUnknown> loaded = HeldRoundTrip(infos, doc);
        ASSERT_TRUE(loaded);
        // The layer information chooses its own stream version from the document version, also
        // inside the collection. Comparing the saved bytes of the original and the copy avoids
        // listing what each version leaves out.
        EXPECT_EQ(Saved(infos, doc), Saved(loaded, doc)) << doc;
    }
    ComPtr<IMapLayerInfos> back = XmlCopy<IMapLayerInfos>(infos, nullptr);
    ASSERT_TRUE(back);
    LONG count = 0;
    back->get_Count(&count);
    EXPECT_EQ(2, count);
}

}  // namespace
}  // namespace grivex
