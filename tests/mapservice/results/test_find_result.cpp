// The find result and the hyperlink: defaults, accessors and the dirty
// flag, their version-1 streams (also held in another stream at every
// document version), refused and truncated streams, and their XML; the
// SafeArray guard over every kind of VARIANT.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/find_result.h"
#include "platform/geometry.h"
#include "platform/objects.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// The calls are checked with EXPECT rather than ASSERT because gtest's ASSERT macros can only be
// used in functions that return void.
ComPtr<IGeometry> PointAt(double x, double y) {
    ComPtr<IPoint> point = Create<IPoint>(CLSID_Point);
    EXPECT_EQ(S_OK, point->PutCoords(x, y));
    return QueryAs<IGeometry>(point.get());
}
// The value goes in as a LONG, so a set made here has one entry holding a whole number under the
// given name.
ComPtr<IPropertySet> Properties(const char16_t* name, LONG value) {
    ComPtr<IPropertySet> set = Create<IPropertySet>(CLSID_PropertySet);
    EXPECT_EQ(S_OK, set->SetProperty(BString(name), Variant(value)));
    return set;
}
// Taking the getter as a member pointer lets one helper read either id. The local starts at 0, so
// a getter that returned S_OK without writing could not pass for the default of -1.
LONG IdOf(IMapServerFindResult* result, HRESULT (STDMETHODCALLTYPE IMapServerFindResult::*get)(LONG*)) {
    LONG id = 0;
    EXPECT_EQ(S_OK, (result->*get)(&id));
    return id;
}

// Gives all six members a value other than the default, so a member lost or reset on the way shows
// up in a comparison. The two ids differ (3 and 42), which also reveals a swap. The point and the
// property set are temporaries that are gone after their statements, so the result has to hold
// references of its own.
ComPtr<IMapServerFindResult> FullFindResult() {
    ComPtr<IMapServerFindResult> result = Create<IMapServerFindResult>(CLSID_MapServerFindResult);
    result->put_Value(BString(u"Main St"));
    result->put_LayerID(3);
    result->put_FeatureID(42);
    result->put_FieldName(BString(u"NAME"));
    result->putref_Shape(PointAt(1, 2));
    result->putref_Properties(Properties(u"NAME", 7));
    return result;
}
// The URL contains an ampersand on purpose: XML has to escape it, so the XML round trip also tests
// that the text comes back unescaped.
ComPtr<IMapServerHyperlink> FullHyperlink() {
    ComPtr<IMapServerHyperlink> link = Create<IMapServerHyperlink>(CLSID_MapServerHyperlink);
    link->putref_Location(PointAt(5, 6));
    link->put_URL(BString(u"http://host/doc?a=1&b=2"));
    return link;
}
// Builds the expected stream by hand: version, value, layer id, feature id, field name, then the
// two object records. Texts and ids are literals copied from FullFindResult, so the function fits
// that object alone and must change along with it. The document version affects just the two
// records; the leading version stays 1.
Bytes FindResultBytes(IMapServerFindResult* result, LONG documentVersion) {
    ComPtr<IGeometry> shape;
    ComPtr<IPropertySet> properties;
    result->get_Shape(&shape);
    result->get_Properties(&properties);
    return I16(1) + Str(u"Main St") + I32(3) + I32(42) + Str(u"NAME") + Record(shape, documentVersion) +
           Record(properties, documentVersion);
}

class FindResultTest : public ModuleLockTest {};

// Pins the state before any setter has run. Absent ids are -1, texts are empty and objects are
// null, and the exact bytes show that these defaults are written out rather than skipped.
TEST_F(FindResultTest, NewObjectsAndTheirStreams) {
    ComPtr<IMapServerFindResult> result = Create<IMapServerFindResult>(CLSID_MapServerFindResult);
    EXPECT_EQ(-1, IdOf(result, &IMapServerFindResult::get_LayerID));
    EXPECT_EQ(-1, IdOf(result, &IMapServerFindResult::get_FeatureID));
    EXPECT_EQ(u"", TextOf(result.get(), &IMapServerFindResult::get_Value));
    // A new object counts as unchanged, although its ids have been set to -1.
    EXPECT_EQ(S_FALSE, IsDirty(result));
    EXPECT_EQ(I16(1) + Str(u"") + I32(-1) + I32(-1) + Str(u"") + kNullRecord + kNullRecord, Saved(result, 5));

    ComPtr<IMapServerHyperlink> link = Create<IMapServerHyperlink>(CLSID_MapServerHyperlink);
    // The hyperlink stores its location ahead of its URL; with neither set, that is a version, a
    // null record and an empty text.
    EXPECT_EQ(I16(1) + kNullRecord + Str(u""), Saved(link, 5));
    // The two classes share no result interface, so both are handled through IUnknown and queried
    // from there.
    for (IUnknown* object : {static_cast<IUnknown*>(result.get()), static_cast<IUnknown*>(link.get())}) {
        EXPECT_TRUE(QueryAs<IXMLSerialize>(object));
        EXPECT_TRUE(QueryAs<IPersist>(object));
        // Neither object offers version support, which agrees with their streams having version 1
        // at all the document versions tested below.
        EXPECT_FALSE(QueryAs<IXMLVersionSupport>(object));
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(object));
        EXPECT_FALSE(QueryAs<IDocumentVersionSupportGEN>(object));
    }
}

TEST_F(FindResultTest, NullOutPointers) {
    // The object is filled first, so E_POINTER must come from the null argument and not from a
    // missing value.
    ComPtr<IMapServerFindResult> result = FullFindResult();
    EXPECT_EQ(E_POINTER, result->get_Value(nullptr));
    EXPECT_EQ(E_POINTER, result->get_LayerID(nullptr));
    EXPECT_EQ(E_POINTER, result->get_FeatureID(nullptr));
    EXPECT_EQ(E_POINTER, result->get_FieldName(nullptr));
    EXPECT_EQ(E_POINTER, result->get_Shape(nullptr));
    EXPECT_EQ(E_POINTER, result->get_Properties(nullptr));
    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    EXPECT_EQ(E_POINTER, link->get_Location(nullptr));
    EXPECT_EQ(E_POINTER, link->get_URL(nullptr));
    // The stream and XML entry points follow the same rule as the getters: a null argument gives
    // E_POINTER.
    for (IUnknown* object : {static_cast<IUnknown*>(result.get()), static_cast<IUnknown*>(link.get())}) {
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object)->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(object)->Save(nullptr, TRUE));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object)->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(object)->Deserialize(nullptr));
    }
}

// Objects are held by reference; every setter marks the object dirty, an
// object setter also when given the object it holds.
TEST_F(FindResultTest, SettersAndTheDirtyFlag) {
    ComPtr<IMapServerFindResult> result = FullFindResult();
    ComPtr<IGeometry> shape;
    EXPECT_EQ(S_OK, result->get_Shape(&shape));
    // A second read has to give the same pointer as the first, which shows that the getter hands
    // out the held object and not a copy made per call.
    ComPtr<IGeometry> again;
    result->get_Shape(&again);
    EXPECT_EQ(shape.get(), again.get());
    EXPECT_EQ(S_OK, IsDirty(result));
    // Saving without a third argument clears the flag. That is needed here, since otherwise the
    // next setter could not be seen to set it again.
    Saved(result, 5);
    EXPECT_EQ(S_FALSE, IsDirty(result));
    EXPECT_EQ(S_OK, result->putref_Shape(shape));
    EXPECT_EQ(S_OK, IsDirty(result));

    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    Saved(link, 5, FALSE);
    EXPECT_EQ(S_OK, IsDirty(link));  // a save that keeps the flag
    // This save clears the flag, so the dirty state checked below can come only from put_URL.
    Saved(link, 5);
    // A null text is accepted as a value: it replaces the URL, reads back as an empty string and
    // still counts as a change.
    EXPECT_EQ(S_OK, link->put_URL(nullptr));
    EXPECT_EQ(S_OK, IsDirty(link));
    EXPECT_EQ(u"", TextOf(link.get(), &IMapServerHyperlink::get_URL));
}

// Always version 1, at every document version: held in another stream the
// objects read back whole and the holder's stream goes on at the sentinel.
TEST_F(FindResultTest, VersionOneAtEveryDocumentVersion) {
    // One pair of objects serves all seven document versions, so saving at one version must not
    // alter what is written at the next.
    ComPtr<IMapServerFindResult> result = FullFindResult();
    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    ComPtr<IGeometry> location;
    link->get_Location(&location);
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The expected bytes are rebuilt for each document version because the nested shape and
        // property records may vary with it, even though the result's own part does not.
        EXPECT_EQ(FindResultBytes(result, doc), Saved(result, doc));
        EXPECT_EQ(I16(1) + Record(location, doc) + Str(u"http://host/doc?a=1&b=2"), Saved(link, doc));
        for (IUnknown* object : {static_cast<IUnknown*>(result.get()), static_cast<IUnknown*>(link.get())}) {
            ComPtr<IUnknown> loaded = HeldRoundTrip(object, doc);
            // An ASSERT, because a null object would be used by the checks that follow.
            ASSERT_TRUE(loaded);
            // Comparing the saved bytes covers all the stored members at once, including the
            // nested objects, without a getter call for each.
            EXPECT_EQ(Saved(object, doc), Saved(loaded, doc));
            EXPECT_EQ(S_FALSE, IsDirty(loaded));
        }
    }
}

// Loads into objects that already hold values, so anything left over from before would be noticed.
TEST_F(FindResultTest, LoadResetsAndReplaces) {
    ComPtr<IMapServerFindResult> result = FullFindResult();
    bool exact = false;
    // The new stream holds null records for both objects, and Load has to take that as "none" and
    // let go of the point (1, 2) it held. The ids 8 and 9 replace 3 and 42.
    EXPECT_EQ(S_OK, LoadExactly(result, I16(1) + Str(u"x") + I32(8) + I32(9) + Str(u"") + kNullRecord + kNullRecord,
                                &exact));
    EXPECT_TRUE(exact);
    ComPtr<IGeometry> shape = PointAt(0, 0);
    EXPECT_EQ(S_OK, result->get_Shape(&shape));
    EXPECT_FALSE(shape);
    EXPECT_EQ(8, IdOf(result, &IMapServerFindResult::get_LayerID));
    // The setters in FullFindResult had left the object dirty, so a clean flag here shows that
    // Load clears it.
    EXPECT_EQ(S_FALSE, IsDirty(result));

    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    // The same for the hyperlink: its null location record must remove the point (5, 6).
    EXPECT_EQ(S_OK, LoadExactly(link, I16(1) + kNullRecord + Str(u"u"), &exact));
    EXPECT_TRUE(exact);
    ComPtr<IGeometry> location;
    link->get_Location(&location);
    EXPECT_FALSE(location);
}

TEST_F(FindResultTest, NewerAndTruncatedStreamsFail) {
    ComPtr<IMapServerFindResult> result = FullFindResult();
    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    for (IUnknown* object : {static_cast<IUnknown*>(result.get()), static_cast<IUnknown*>(link.get())}) {
        // Saved without clearing the flag; these bytes serve both as the state to compare with and
        // as the valid stream that gets cut.
        Bytes before = Saved(object, 5, FALSE);
        // The version 2 is followed by plenty of readable bytes, so the refusal must come from the
        // version and not from running out of data.
        EXPECT_EQ(E_FAIL, LoadExactly(object, I16(2) + before));
        EXPECT_EQ(before, Saved(object, 5));  // nothing changed
        // Tries all the cut points from an empty stream up to one byte short. The full length is
        // left out because it would load.
        for (size_t n = 0; n < before.size(); ++n) {
            // A new object per cut keeps a half-finished load from affecting the next one. The
            // class is chosen by asking the source object for the find result interface.
            ComPtr<IUnknown> fresh = Create<IUnknown>(QueryAs<IMapServerFindResult>(object)
                                                          ? CLSID_MapServerFindResult
                                                          : CLSID_MapServerHyperlink);
            TestStream s;
            s.Raw(Bytes(before.begin(), before.begin() + n)).Rewind();
            // Any failure code will do here, since the cut may fall in the version, a text, an id
            // or a nested record.
            EXPECT_TRUE(FAILED(QueryAs<IPersistStream>(fresh.get())->Load(s))) << n;
        }
    }
}

TEST_F(FindResultTest, FailedWriteIsReturnedAndKeepsTheFlag) {
    ComPtr<IMapServerFindResult> result = FullFindResult();
    // Moves the failing write along the stream, so that more than one of the save's writes is
    // tested for passing its error on.
    for (LONG n = 1; n <= 4; ++n) {
        TestStream s;
        TsTestFailStreamWriteAfter(n);
        HRESULT hr = Save(result, s);
        // Switched off before the checks, so that the simulated failure cannot leak into later
        // stream writes. That is why the result is kept in hr first.
        TsTestFailStreamWriteAfter(0);
        EXPECT_EQ(STG_E_MEDIUMFULL, hr) << n;
        // The object has been dirty since FullFindResult and no save has succeeded, so the flag
        // must survive all four rounds.
        EXPECT_EQ(S_OK, IsDirty(result));
    }
}

// ---------------------------------------------------------------- XML
TEST_F(FindResultTest, XmlInTheFixedNamespace) {
    // Two different document namespaces must give the same elements and the same type prefix, so
    // the choice of namespace does not change these objects' XML.
    for (const WCHAR* ns : {c_xml_ns_kelo_90, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(FullFindResult(), ns);
        EXPECT_EQ((Names{u"Value", u"LayerID", u"FeatureID", u"FieldName", u"Shape", u"Properties"}),
                  ElementNames(xml));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"ns1:MapServerFindResult\""));
        std::u16string link = WriteXml(FullHyperlink(), ns);
        EXPECT_EQ((Names{u"Location", u"URL"}), ElementNames(link));
        EXPECT_NE(std::u16string::npos, link.find(u"xsi:type=\"ns1:MapServerHyperlink\""));
    }
    // Empty texts and ids of -1 are still written as elements, while a null Shape or Properties is
    // left out altogether.
    EXPECT_EQ((Names{u"Value", u"LayerID", u"FeatureID", u"FieldName"}),
              ElementNames(WriteXml(Create<IUnknown>(CLSID_MapServerFindResult), c_xml_ns_kelo)));
    // A hyperlink without a location writes only its URL.
    EXPECT_EQ(Names{u"URL"}, ElementNames(WriteXml(Create<IUnknown>(CLSID_MapServerHyperlink), c_xml_ns_kelo)));
}

TEST_F(FindResultTest, XmlRoundTrip) {
    // The pointers are wrapped as IUnknown so that both classes fit in one list. The wrappers take
    // their own references before the temporaries that created the objects are released.
    for (ComPtr<IUnknown> object :
         {ComPtr<IUnknown>(FullFindResult().get()), ComPtr<IUnknown>(FullHyperlink().get())}) {
        std::u16string xml = WriteXml(object, c_xml_ns_kelo_10);
        ComPtr<IUnknown> back;
        // The reader gets a different namespace constant from the writer's, and has to find the
        // class from the type named in the XML.
        ASSERT_EQ(S_OK, XmlReadObject(xml.c_str(), c_xml_ns_kelo, nullptr, IID_IUnknown, back.out()));
        EXPECT_EQ(Saved(object, 5), Saved(back, 5));
        EXPECT_EQ(S_FALSE, IsDirty(back));  // Deserialize leaves the flag as it was
    }
}

// Deserialize resets the texts and numbers, keeps Shape and Properties when
// their elements are absent, and reads past a shape it cannot make.
TEST_F(FindResultTest, DeserializeKeepsOrDropsTheObjects) {
    ComPtr<IMapServerFindResult> result = FullFindResult();
    // Just one of the six elements is present. LayerID falls from 3 to -1 and Value from "Main St"
    // to empty, while the two objects survive.
    EXPECT_EQ(S_OK, DeserializeInto(result, u"<R><FieldName>F</FieldName></R>"));
    EXPECT_EQ(-1, IdOf(result, &IMapServerFindResult::get_LayerID));
    EXPECT_EQ(u"", TextOf(result.get(), &IMapServerFindResult::get_Value));
    EXPECT_EQ(u"F", TextOf(result.get(), &IMapServerFindResult::get_FieldName));
    ComPtr<IGeometry> shape;
    ComPtr<IPropertySet> properties;
    result->get_Shape(&shape);
    result->get_Properties(&properties);
    EXPECT_TRUE(shape);
    EXPECT_TRUE(properties);

    const std::u16string unknownShape =
        u"<R xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' xmlns:k='urn:kelo:tolvar:schemas:current'>"
        u"<LayerID>4</LayerID><Shape xsi:type='k:NoSuchGeometry'/>"
        u"<Properties xsi:type='k:PropertySet'/></R>";
    // Keeps the old set alive during the next read. If it were freed, the new set could land at
    // the same address and the comparison below would prove nothing.
    ComPtr<IPropertySet> before = properties;
    // The unknown shape type does not stop the read: the result is S_OK, the held shape is dropped
    // and the Properties element after it is still read into a new set.
    EXPECT_EQ(S_OK, DeserializeInto(result, unknownShape));
    result->get_Shape(&shape);
    result->get_Properties(&properties);
    EXPECT_FALSE(shape);
    EXPECT_TRUE(properties);
    EXPECT_NE(before.get(), properties.get());
    EXPECT_EQ(4, IdOf(result, &IMapServerFindResult::get_LayerID));

    // Any other failed read ends Deserialize with its code.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(result, u"<R xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                      u"xmlns:k='urn:kelo:tolvar:schemas:current'>"
                                      u"<Properties xsi:type='k:NoSuchSet'/></R>"));
    // Text where a number belongs is a read error too, unlike a shape of unknown type.
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(result, u"<R><FeatureID>many</FeatureID></R>"));

    ComPtr<IMapServerHyperlink> link = FullHyperlink();
    // The hyperlink differs from the find result here: a missing Location element drops the held
    // point instead of keeping it.
    EXPECT_EQ(S_OK, DeserializeInto(link, u"<L/>"));
    ComPtr<IGeometry> location;
    link->get_Location(&location);
    EXPECT_FALSE(location);
    // A location of unknown type is an error for the hyperlink, whereas the find result passes
    // over such a shape.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(link, u"<L xmlns:xsi='http://www.w3.org/2001/XMLSchema-instance' "
                                    u"xmlns:k='urn:kelo:tolvar:schemas:current'><Location xsi:type='k:Nope'/></L>"));
}

// ---------------------------------------------------------------- SafeArray
TEST_F(FindResultTest, SafeArrayGuardUnlocksOnlyAHeldArray) {
    // Copying must stay impossible, because two guards on one array would unlock it twice.
    static_assert(!std::is_copy_constructible_v<SafeArray> && !std::is_copy_assignable_v<SafeArray>);
    // Makes a four-byte array with a lock count of one. SafeArrayDestroy refuses a locked array,
    // so whether it succeeds later tells whether the guard has unlocked it.
    auto locked = [] {
        SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, 4);
        EXPECT_EQ(S_OK, SafeArrayLock(array));
        return array;
    };
    // An array: unlocked, so it can be destroyed.
    SAFEARRAY* plain = locked();
    // A plain VARIANT that just points at the arrays. It is not cleared at the end, because the
    // arrays are destroyed by hand.
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | VT_UI1;
    v.parray = plain;
    { SafeArray guard(v); }
    EXPECT_EQ(S_OK, SafeArrayDestroy(plain));

    // By reference: through the pointer to the array pointer.
    SAFEARRAY* byRef = locked();
    // With VT_BYREF the VARIANT holds the address of the local pointer, so the guard must follow
    // one more level to reach the array.
    v.vt = VT_ARRAY | VT_UI1 | VT_BYREF;
    v.pparray = &byRef;
    { SafeArray guard(v); }
    EXPECT_EQ(S_OK, SafeArrayDestroy(byRef));

    // No array, a null array, a null pointer to one, a pointer to a null
    // array: nothing is unlocked and nothing breaks.
    SAFEARRAY* stays = locked();
    v.vt = VT_I4;
    // The guard must go by the type tag. With VT_I4 the pointer bits are just a number, and
    // following them would unlock this array.
    v.parray = stays;  // the same bits, but not an array
    { SafeArray guard(v); }
    // Still locked, which proves that the guard left the array alone.
    EXPECT_EQ(DISP_E_ARRAYISLOCKED, SafeArrayDestroy(stays));
    SAFEARRAY* none = nullptr;
    // The members of a VARIANT share storage, so clearing parray also clears pparray. The second
    // round therefore tests a null pointer to an array pointer.
    for (VARTYPE vt : {VARTYPE(VT_ARRAY | VT_UI1), VARTYPE(VT_ARRAY | VT_UI1 | VT_BYREF)}) {
        v.vt = vt;
        v.parray = nullptr;
        { SafeArray guard(v); }
    }
    // The type is still the by-reference one from the loop's last round, so this is a valid
    // pointer to a null array.
    v.pparray = &none;
    { SafeArray guard(v); }
    // The one remaining lock is released here by hand. Success also shows that none of the guards
    // above had released it.
    EXPECT_EQ(S_OK, SafeArrayUnlock(stays));
    EXPECT_EQ(S_OK, SafeArrayDestroy(stays));
}

}  // namespace
}  // namespace grivex
