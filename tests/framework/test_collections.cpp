// The typed collections: the 27 classes' identities and answers, and the
// template's stream, XML and JSON forms, dirty flag and failure handling.
#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "counting_outer.h"
#include "framework/base_array.h"
#include "framework/collections.h"
#include "framework/module.h"
#include "framework/unknown.h"
#include "platform/json.h"
#include "platform/tessum.h"
#include "test_element.h"

namespace grivex {
namespace {

using Bytes = std::vector<BYTE>;

// A new object through the class object the library hands out for clsid.
HRESULT Create(REFCLSID clsid, IUnknown* outer, REFIID riid, void** ppv) {
    // Creation takes two steps: the library gives out the class object, which then makes the
    // instance. If the first step fails, its result is returned and this helper leaves ppv
    // unwritten. A null outer asks for a stand-alone object.
    ComPtr<IClassFactory> factory;
    HRESULT hr = DllGetClassObject(clsid, IID_IClassFactory, factory.out());
    return FAILED(hr) ? hr : factory->CreateInstance(outer, riid, ppv);
}

// Empty parts add nothing, so callers can join headers, records and raw byte lists in one
// expression, as in Cat({Header(1, 1), ElementRecord(5)}).
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
// Low byte first: 20 gives 14 00 00 00 and -5 gives FB FF FF FF. The explicit BYTE casts keep the
// low eight bits of each shift and avoid a narrowing error inside the braces.
Bytes Le32(LONG v) { return {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)}; }
Bytes GuidBytes(const GUID& g) {
    // The GUID is copied as it lies in memory, so its first three fields come out in the machine's
    // byte order. On a little-endian host one that begins 82DBB5C4 gives C4 B5 DB 82 first.
    Bytes b(sizeof g);
    std::memcpy(b.data(), &g, sizeof g);
    return b;
}
// The object record of a test element: its class, the 20 bytes of data
// (answered identifier, value).
Bytes ElementRecord(LONG value, const IID& iid = IID_IMapDescription) {
    // A whole record is 40 bytes: 16 for the class, 4 for the length, then the 20 the length
    // announces (16 for the interface identifier, 4 for the value). The truncation test's
    // arithmetic relies on this size.
    return Cat({GuidBytes(CLSID_TestElement), Le32(20), GuidBytes(iid), Le32(value)});
}
// A null element takes 20 bytes: a class identifier of 16 zero bytes and a length of zero in the
// last 4.
const Bytes kNullRecord(20, 0);
// The header is six bytes, a two-byte version and a four-byte count, both low byte first.
// Header(1, 2) gives 01 00 02 00 00 00, and a version of -1 gives FF FF.
Bytes Header(SHORT version, LONG count) { return Cat({{BYTE(version), BYTE(version >> 8)}, Le32(count)}); }

ComPtr<IStream> StreamOf(const Bytes& bytes) {
    ComPtr<IObjectStream> s;
    EXPECT_EQ(CreateMemoryStream(nullptr, &s, TRUE), S_OK);
    // An empty vector's data() may be null, so nothing is written for it and the stream simply
    // stays empty.
    if (!bytes.empty()) {
        EXPECT_EQ(s->Write(bytes.data(), ULONG(bytes.size()), nullptr), S_OK);
    }
    // Writing leaves the position behind the last byte. Without going back to the start, a Load
    // from this stream would find nothing to read.
    LARGE_INTEGER zero;
    zero.QuadPart = 0;
    EXPECT_EQ(s->Seek(zero, STREAM_SEEK_SET, nullptr), S_OK);
    return ComPtr<IStream>(s.get());
}

Bytes SaveBytes(IUnknown* collection, BOOL clearDirty = TRUE) {
    // Saving with the default clearDirty also makes the collection clean. Several tests call this
    // for that effect alone and drop the bytes, so that a later IsDirty shows what the next call
    // did.
    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(collection);
    ComPtr<IObjectStream> s;
    EXPECT_EQ(CreateMemoryStream(nullptr, &s, TRUE), S_OK);
    EXPECT_EQ(persist->Save(s, clearDirty), S_OK);
    const BYTE* data = nullptr;
    ULONG size = 0;
    EXPECT_EQ(s->GetBuffer(&data, &size), S_OK);
    // The bytes are copied while s is still alive, so the result does not depend on the stream's
    // buffer.
    return Bytes(data, data + size);
}

HRESULT LoadBytes(IUnknown* collection, const Bytes& bytes) {
    // Load's result is passed on unjudged, because many callers expect a failure. The collection
    // must answer IPersistStream, as the pointer is used without a check.
    return QueryAs<IPersistStream>(collection)->Load(StreamOf(bytes));
}

// S_OK means dirty and S_FALSE means clean. Both are success codes, so tests must compare the
// exact value; SUCCEEDED would accept either.
HRESULT IsDirty(IUnknown* collection) { return QueryAs<IPersistStream>(collection)->IsDirty(); }

ULONG Refs(IUnknown* p) {
    // Release returns the count that remains, so the pair reads the count and leaves it as it was.
    // The caller's own reference is included: an element held by the test alone gives 1, and one
    // that is also in a collection gives 2.
    p->AddRef();
    return p->Release();
}

// SysStringLen answers 0 for a null BSTR, so null and empty both become an empty string. Taking
// the stored length keeps characters that follow an embedded null.
std::u16string Text(BSTR b) { return std::u16string(b ? b : u"", SysStringLen(b)); }
std::string Utf8(const std::u16string& text) { return String(text).ToUtf8(); }

// The values of the elements in order; -1 for a null element.
template <class C> std::vector<LONG> Values(C* collection) {
    // If get_Count fails, count stays 0 and the loop is skipped. The failed expectation then
    // reports it, not a wild index.
    LONG count = 0;
    EXPECT_EQ(collection->get_Count(&count), S_OK);
    std::vector<LONG> values;
    for (LONG i = 0; i < count; ++i) {
        // The pointer is declared inside the loop so that each turn starts from null and cannot
        // show the element of the turn before.
        ComPtr<typename C::Element> e;
        EXPECT_EQ(collection->get_Element(i, &e), S_OK);
        // The marker -1 is clear only while tests give their elements values of zero or more.
        LONG v = -1;
        if (e) QueryAs<ITestElement>(e.get())->get_Value(&v);
        values.push_back(v);
    }
    return values;
}

// A scoped entry of the XML type map in the current namespace, which wins
// over the library's own entries in every namespace.
class ScopedXmlType {
public:
    // The name is kept as a pointer and not copied, so it must outlive this object. The row
    // table's literals do.
    ScopedXmlType(const WCHAR* name, REFCLSID clsid) : name_(name) {
        EXPECT_EQ(XmlRegisterType(c_xml_ns_kelo, name, clsid), S_OK);
    }
    // Removing the entry under the same namespace and name keeps one row's mapping from reaching
    // the next row or another test.
    ~ScopedXmlType() { XmlUnregisterType(c_xml_ns_kelo, name_); }

private:
    const WCHAR* name_;
};

// An XML data object that records what a collection asks of it and answers
// from a script: get_Count's count and result, the objects GetObject hands
// out (or a failure at one index), and a failure at the n-th write.
class FakeXml final : public IXMLSerializeData {
public:
    // Holds one entry per recorded call, in call order, written before the call's result is
    // decided. A call that fails therefore still shows up here.
    std::vector<std::u16string> log;
    // Set independently of objects. A count larger than the vector makes GetObject throw from at()
    // unless failGetAt ends the reading first.
    LONG count = 0;
    HRESULT countResult = S_OK;
    // A null entry stands for an item that is present but has no object.
    std::vector<ComPtr<IUnknown>> objects;
    LONG failGetAt = -1;
    // Shared by failGetAt and failWriteAt. A failing get_Count uses countResult instead.
    HRESULT failure = STG_E_WRITEFAULT;
    // With 0 no write fails, since the log holds at least one entry by the time Write compares its
    // size.
    int failWriteAt = 0;  // 1 = the first write call

    // No reference is taken here, because the counts of this object are constant and its lifetime
    // is that of the test's local variable.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (riid == IID_IUnknown || riid == IID_IXMLSerializeData) {
            *ppv = this;
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    // The fixed answers let the object live on the stack: no Release can destroy it. In exchange,
    // no pointer to it may be used after the test's scope ends.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE put_TypeName(BSTR name) override { return Write(u"TypeName " + Text(name)); }
    HRESULT STDMETHODCALLTYPE put_TypeNamespace(BSTR ns) override { return Write(u"TypeNamespace " + Text(ns)); }
    HRESULT STDMETHODCALLTYPE AddObject(BSTR name, IUnknown* object) override {
        // A null object is logged as the word null, so the starting -1 appears in the log only if
        // an element fails to give its value. A normal entry reads "AddObject MapDescription 7".
        LONG v = -1;
        if (object) QueryAs<ITestElement>(object)->get_Value(&v);
        return Write(u"AddObject " + Text(name) + u" " + (object ? Number(v) : u"null"));
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG* n) override {
        log.push_back(u"get_Count");
        // On failure the out-value is left alone, so the collection must have given its own count
        // a start value to read nothing.
        if (SUCCEEDED(countResult)) *n = count;
        return countResult;
    }
    HRESULT STDMETHODCALLTYPE GetObject(LONG index, BSTR ns, BSTR typeName, IUnknown** object) override {
        log.push_back(u"GetObject " + Number(index) + u" " + Text(ns) + u" " + Text(typeName));
        // The request is already in the log at this point, and the scripted failure comes before
        // the lookup, so objects need not hold an entry for the failing index.
        if (index == failGetAt) return failure;
        return objects.at(size_t(index)).CopyTo(object);
    }

    // The members from here to GetVariant are outside what the tests expect a collection to use.
    // If one began to depend on them, it would get E_NOTIMPL.
    HRESULT STDMETHODCALLTYPE get_TypeName(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_TypeNamespace(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_DocumentNamespace(BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddString(BSTR, BSTR) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddInteger(BSTR, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddShort(BSTR, SHORT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddDouble(BSTR, DOUBLE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddFloat(BSTR, FLOAT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddBoolean(BSTR, VARIANT_BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddDate(BSTR, DATE) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddBinary(BSTR, SAFEARRAY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE AddVariant(BSTR, VARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_Name(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Find(BSTR, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetString(LONG, BSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetInteger(LONG, LONG*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetShort(LONG, SHORT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDouble(LONG, DOUBLE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFloat(LONG, FLOAT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBoolean(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetDate(LONG, DATE*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetBinary(LONG, SAFEARRAY**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetVariant(LONG, VARIANT*) override { return E_NOTIMPL; }

private:
    static std::u16string Number(LONG v) {
        std::string s = std::to_string(v);
        // Widening character by character is enough because to_string yields only ASCII digits and
        // a minus sign.
        return std::u16string(s.begin(), s.end());
    }
    HRESULT Write(std::u16string entry) {
        log.push_back(std::move(entry));
        // The log's size serves as the number of the write, so it matches failWriteAt only on a
        // fake whose log holds nothing but writes. With failWriteAt at 2, a fresh fake accepts
        // put_TypeName and fails put_TypeNamespace.
        return int(log.size()) == failWriteAt ? failure : S_OK;
    }
};

// Wraps each test in a leak check: SetUp notes the module's lock count and the number of living
// test elements, and TearDown expects the same numbers. A test must therefore drop its references
// before its body ends, which local ComPtrs do on their own.
class Collections : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here keeps the test body from running without the test element's class.
        // The counts are taken afterwards, so whatever the registration holds belongs to the
        // baseline.
        ASSERT_EQ(registration_.result(), S_OK);
        locks_ = ModuleLockCount.load();
        alive_ = TestElementsAlive();
    }
    void TearDown() override {
        // The failure switches are cleared first, so a test that stopped half-way leaves none
        // armed for the next one.
        KcomTestFailAllocationAfter(0);
        TsTestFailStreamWriteAfter(0);
        TestElementFailAllocationAfterReads(0);
        // The body's local variables are gone by now, so a higher number means that a reference
        // was leaked and a lower one that something was released too often.
        EXPECT_EQ(ModuleLockCount.load(), locks_);
        EXPECT_EQ(TestElementsAlive(), alive_);
    }

    static ComPtr<IMapDescriptions> NewMapDescriptions() {
        ComPtr<IMapDescriptions> c;
        // EXPECT is used because gtest's ASSERT macros return without a value and so cannot stand
        // in a function that returns one.
        EXPECT_EQ(Create(CLSID_MapDescriptions, nullptr, IID_IMapDescriptions, c.out()), S_OK);
        return c;
    }
    // A test element seen through its element interface.
    template <class E = IMapDescription>
    static ComPtr<E> Element(LONG value, TestElementJson json = TestElementJson::Object) {
        ComPtr<ITestElement> e;
        // The interface identifier of E tells the element which element interface to answer.
        // Elements made for ILayerDescription thus serve as foreign objects for a collection of
        // map descriptions.
        EXPECT_EQ(CreateTestElement(value, &e, &KCOM_UUIDOF(E), json), S_OK);
        return QueryAs<E>(e.get());
    }
    // A collection holding elements of these values (-1: a null element),
    // clean.
    static ComPtr<IMapDescriptions> Holding(std::initializer_list<LONG> values) {
        ComPtr<IMapDescriptions> c = NewMapDescriptions();
        // The temporary from Element(v) lives until the whole statement ends, so the pointer is
        // valid throughout Add. After that the collection's reference is the one that keeps the
        // element alive.
        for (LONG v : values) EXPECT_EQ(c->Add(v < 0 ? nullptr : Element(v).get()), S_OK);
        // Adding has set the dirty flag; this save clears it, and its bytes are not needed.
        SaveBytes(c);
        return c;
    }

    // gtest builds a new fixture object for each test, so the registration is made afresh each
    // time and lasts until after TearDown.
    TestElementRegistration registration_;
    LONG locks_ = 0;
    LONG alive_ = 0;
};

// ---------------------------------------------------------------- the 27 classes
struct Row {
    const WCHAR* name;
    GUID clsid;
    IID collectionIid;
    IID elementIid;
    const WCHAR* elementName;
    const WCHAR* typeName;
    // One number drives two checks: it is cast to keloOndrelVersion for the version answers and
    // passed to NamespaceOfVersion for the expected namespace. The rows use 1 to 5.
    int minimumVersion;
};

// Identifiers and type names are spelled out instead of being taken from the library's constants
// or built from the element name. A change on the library's side then fails a row and cannot alter
// the expectation along with it.
const Row kRows[] = {
    {u"MapDescriptions", MakeGuid("{82DBB5C4-CB76-4F59-918A-A4DECB910D84}"), MakeGuid("{445788E6-E100-4ABC-A2AF-BF10C1B68F40}"), MakeGuid("{4A81AFFE-0883-4062-8536-85AB858A10A5}"), u"MapDescription", u"ArrayOfMapDescription", 1},
    {u"LayerDescriptions", MakeGuid("{F26524F6-6A5D-4717-A0C2-A79EB9123DED}"), MakeGuid("{825BA060-417B-4E88-BDAF-329C17411C5C}"), MakeGuid("{F763BDBE-8EF9-4DA8-9628-DBE8EE4EB6DE}"), u"LayerDescription", u"ArrayOfLayerDescription", 1},
    {u"MapLayerInfos", MakeGuid("{F549491E-3FA9-4773-AA7C-A99A2D317C55}"), MakeGuid("{28F77A6E-3413-4CCF-9E76-B5EEBE75A02F}"), MakeGuid("{CA469C38-C9E4-4DC3-9C32-86AEF3B33DF2}"), u"MapLayerInfo", u"ArrayOfMapLayerInfo", 1},
    {u"MapServerBookmarks", MakeGuid("{2EAA5ECA-3597-4747-8F0B-C52B559C01C7}"), MakeGuid("{E5D450FD-7430-4FA3-830B-1FE1D99FD217}"), MakeGuid("{D1E87C49-0BFB-41C3-A646-DB0A99BC3EB8}"), u"MapServerBookmark", u"ArrayOfMapServerBookmark", 1},
    {u"MapServerRows", MakeGuid("{EFD9858C-4F89-4059-91FA-39F97FF5B16C}"), MakeGuid("{9CDB4E10-7F88-4A14-BED3-E4944DFBF7E7}"), MakeGuid("{B60464E3-755A-4B84-A4D7-7ECC9232D26A}"), u"MapServerRow", u"ArrayOfMapServerRow", 3},
    {u"MapServerRelationships", MakeGuid("{6FD540D3-CFC4-4512-A881-1948651D925A}"), MakeGuid("{DF17E39A-1358-485B-B88C-BF7BB374818E}"), MakeGuid("{74F78603-A0A0-4078-B653-17D733FE95FD}"), u"MapServerRelationship", u"ArrayOfMapServerRelationship", 3},
    {u"MapServerIdentifyResults", MakeGuid("{7630E616-3FC0-4994-A96A-D26FB0A65B6B}"), MakeGuid("{531780B5-8B37-440E-A305-D27B960C75B7}"), MakeGuid("{6FA7FC12-C195-4F24-A0D6-7FC0CC84EB01}"), u"MapServerIdentifyResult", u"ArrayOfMapServerIdentifyResult", 1},
    {u"MapServerFindResults", MakeGuid("{F6AC7A93-95A9-455A-8FF3-EEE4A46E073A}"), MakeGuid("{D624AD5E-AC10-42BC-8177-324105923C7E}"), MakeGuid("{6EC9D9F9-5E0F-4067-9783-07B162C3B868}"), u"MapServerFindResult", u"ArrayOfMapServerFindResult", 1},
    {u"MapServerHyperlinks", MakeGuid("{9B389417-F5BF-420F-882D-C5D2BE6DE04A}"), MakeGuid("{A2BF2FDC-3B52-42C4-B4BD-2AE828D14AB7}"), MakeGuid("{3A50D9DE-2BEF-44DB-9E83-D32853EEEBAE}"), u"MapServerHyperlink", u"ArrayOfMapServerHyperlink", 1},
    {u"MapImages", MakeGuid("{58A06DEE-C4ED-4080-9FB8-AFF183F0CC47}"), MakeGuid("{9685FAE8-74AA-4CD0-871C-2269DA8562B4}"), MakeGuid("{8A77BEA2-5541-4ADE-93BC-D5CBA56034C8}"), u"MapImage", u"ArrayOfMapImage", 1},
    {u"MapServerLegendClasses", MakeGuid("{C331EF53-0B91-4249-98DE-7927AB200BC2}"), MakeGuid("{1707D0E5-60C5-494C-A283-9B7DE5D9E6EC}"), MakeGuid("{0AB95E54-7EBF-4DE8-81EB-F383F21CC9B0}"), u"MapServerLegendClass", u"ArrayOfMapServerLegendClass", 1},
    {u"MapServerLegendGroups", MakeGuid("{6E28CE07-EA2E-41D4-9161-0622708D62AD}"), MakeGuid("{6644F471-0AE8-4089-B158-48CF99A23F65}"), MakeGuid("{57A9D75C-5EE5-4701-BC4C-57A71B0B4C97}"), u"MapServerLegendGroup", u"ArrayOfMapServerLegendGroup", 1},
    {u"MapServerLegendInfos", MakeGuid("{6FB7B18B-E23E-4705-BAAE-56E559943ED8}"), MakeGuid("{DFCFDC82-AF78-49BF-9F48-272730AE82FF}"), MakeGuid("{D29CDEEF-6467-4AA8-B435-0293579A2D79}"), u"MapServerLegendInfo", u"ArrayOfMapServerLegendInfo", 1},
    {u"MapFrameDescriptions", MakeGuid("{697C6BF4-6FFB-4D05-BD7E-0A59CC3433D9}"), MakeGuid("{7ECDDCDE-6027-4547-B720-52794C52578C}"), MakeGuid("{42CABFCE-786D-43AA-BFA1-BB1F26ACEB6B}"), u"MapFrameDescription", u"ArrayOfMapFrameDescription", 1},
    {u"LODInfos", MakeGuid("{8CD19A51-334B-4C0A-BC97-A3FDEA0A1CE0}"), MakeGuid("{CCBC4CAD-4C92-43B8-B675-999E6C2D98DC}"), MakeGuid("{757C37ED-EEC5-48A6-B48C-C8600CE8037E}"), u"LODInfo", u"ArrayOfLODInfo", 2},
    {u"LayerCacheInfos", MakeGuid("{A121731C-8B62-4D15-8E0C-8E10B49BB9AB}"), MakeGuid("{8533C65D-9AD3-4F5B-80B9-E0A50199DF2D}"), MakeGuid("{2B26EB3E-0422-43DF-8CE9-CD90317C2605}"), u"LayerCacheInfo", u"ArrayOfLayerCacheInfo", 3},
    {u"StandaloneTableDescriptions", MakeGuid("{FE6A5B40-F898-4197-A807-2E554A18E1F7}"), MakeGuid("{906ADEB7-70BF-43AF-9EE5-FD0F741796EA}"), MakeGuid("{70C23ACE-D2FA-4D3B-8847-9987454B01F0}"), u"StandaloneTableDescription", u"ArrayOfStandaloneTableDescription", 4},
    {u"StandaloneTableInfos", MakeGuid("{0CEDD0BD-4060-4D6C-AD04-61453E906C79}"), MakeGuid("{A70B447E-2FCE-45DF-A7F5-917454D0D7D4}"), MakeGuid("{1095230C-75D1-459C-BD67-5C2C3F3B01B7}"), u"StandaloneTableInfo", u"ArrayOfStandaloneTableInfo", 4},
    {u"RelateInfos", MakeGuid("{034FEC0E-F833-460F-A9C7-7C719074C1F3}"), MakeGuid("{CB5E939F-395F-482C-A703-ACD070551F80}"), MakeGuid("{D44CFDBD-E724-4EF9-92AE-873C8ACD18C6}"), u"RelateInfo", u"ArrayOfRelateInfo", 4},
    {u"RelatedRecordGroups", MakeGuid("{BC684B24-E51C-4684-89E6-B8BBDB0452F6}"), MakeGuid("{CBD3C9A8-E89C-447B-A2AA-8B4593604930}"), MakeGuid("{1DC5A833-C24E-4688-BAF5-DEA8FC54E6AF}"), u"RelatedRecordGroup", u"ArrayOfRelatedRecordGroup", 4},
    {u"SubtypeInfos", MakeGuid("{472EF51C-BC89-4915-AE9B-0A53F74D3F74}"), MakeGuid("{0B8FDA6E-2FF1-45F6-B2F1-B4E9F4BE86B8}"), MakeGuid("{82DF7153-956D-46C4-9A0A-27D175E21697}"), u"SubtypeInfo", u"ArrayOfSubtypeInfo", 4},
    {u"FieldDomainInfos", MakeGuid("{2AA03FAD-ECE0-437C-9D1D-37F7BD88BBCF}"), MakeGuid("{97605DF9-6CFC-466E-8133-320C9CC086F4}"), MakeGuid("{004CF931-41EA-49A7-8865-98E03E2FC1DE}"), u"FieldDomainInfo", u"ArrayOfFieldDomainInfo", 4},
    {u"ImageResults", MakeGuid("{C5055A69-17CD-4E4C-8E06-AF5A6798AC0B}"), MakeGuid("{B84BB608-D4FC-48F8-BF31-21C7DE07F411}"), MakeGuid("{0030CCF7-47B5-45E1-8376-7E96ABFDE9AD}"), u"ImageResult", u"ArrayOfImageResult", 4},
    {u"LabelClassDescriptions", MakeGuid("{F0552A97-F4C8-4765-AB22-2FA4BFAD4B3E}"), MakeGuid("{5F177B9E-0D5E-4502-AE3D-A393895DC1F5}"), MakeGuid("{63882C74-6B36-497B-9E27-EFD67226E583}"), u"LabelClassDescription", u"ArrayOfLabelClassDescription", 4},
    {u"LayerDrawingDescriptions", MakeGuid("{9A28F6A0-0D17-4F40-8BB4-0419944E1E7B}"), MakeGuid("{A7EF0D8E-FBEF-4EE5-9378-65333B68D069}"), MakeGuid("{C9E309F7-7B98-4836-BE20-D20F4868BAC4}"), u"LayerDrawingDescription", u"ArrayOfLayerDrawingDescription", 4},
    {u"MapTableSubtypeInfos", MakeGuid("{33051880-6AC7-44B3-9930-CB4A3480D7A9}"), MakeGuid("{711D6190-4843-421E-96C0-E855E59850A1}"), MakeGuid("{BD18550B-ADFB-4FD4-BA80-C26814B5F3FE}"), u"MapTableSubtypeInfo", u"ArrayOfMapTableSubtypeInfo", 4},
    {u"StatisticDescriptions", MakeGuid("{0AA505E4-076E-43E9-9EC7-7C0F766DECD7}"), MakeGuid("{A74E5F38-B5DA-44DA-B558-28AA4E3DC06B}"), MakeGuid("{126232DF-C5FA-486B-8424-7EFD1262B2B1}"), u"StatisticDescription", u"ArrayOfStatisticDescription", 5},
};
// A row lost by accident would otherwise go unnoticed, since the loop over the table would just
// test one class fewer.
static_assert(std::size(kRows) == 27);

const WCHAR* NamespaceOfVersion(int version) {
    switch (version) {
        case 1: return c_xml_ns_kelo_90;
        case 2: return c_xml_ns_kelo_92;
        case 3: return c_xml_ns_kelo_93;
        case 4: return c_xml_ns_kelo_10;
        // Reached by 5, the highest minimum in the table. Any number outside 1 to 4 lands here as
        // well, so a new version needs a case of its own.
        default: return c_xml_ns_kelo_101;
    }
}

TEST_F(Collections, EveryClassHasItsNamesIdentifiersAndInterfaces) {
    for (const Row& row : kRows) {
        // All rows share one test body, so the trace is what names the class in a failure message.
        SCOPED_TRACE(Utf8(row.name));
        ComPtr<IUnknown> c;
        // Fatal on purpose, as everything below dereferences c.
        ASSERT_EQ(Create(row.clsid, nullptr, IID_IUnknown, c.out()), S_OK);
        // The baseline plus exactly one also shows that the collection of the previous turn is
        // gone; a leaked one would raise the number from row to row.
        EXPECT_EQ(ModuleLockCount.load(), locks_ + 1);
        // The cast takes the place of a QueryInterface. It holds because, without an outer object,
        // the IUnknown handed out is the collection's own IKELOInternalUnknown.
        EXPECT_EQ(Text(BString(static_cast<IKELOInternalUnknown*>(c.get())->GetClassName())), row.name);

        // Starting from the null identifier exposes a method that reports success without writing.
        // The same reset comes again before get_CLSID, as the variable then holds the right answer
        // already.
        CLSID clsid = CLSID_NULL;
        ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(c.get());
        ASSERT_TRUE(persist);
        EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
        EXPECT_EQ(clsid, row.clsid);
        EXPECT_EQ(persist->GetClassID(nullptr), E_POINTER);
        ComPtr<IClassID> classId = QueryAs<IClassID>(c.get());
        ASSERT_TRUE(classId);
        clsid = CLSID_NULL;
        EXPECT_EQ(classId->get_CLSID(&clsid), S_OK);
        EXPECT_EQ(clsid, row.clsid);

        for (const IID* iid : {&row.collectionIid, &IID_IXMLSerialize, &IID_IJSONArraySerialize, &IID_IPersistStream,
                               &IID_IDocumentVersionSupport, &IID_IXMLVersionSupport, &IID_IUnknown}) {
            ComPtr<IUnknown> p;
            EXPECT_EQ(c->QueryInterface(*iid, p.out()), S_OK) << Utf8(Guid(*iid).ToString().str());
        }
        ComPtr<IUnknown> asPersist;
        EXPECT_EQ(c->QueryInterface(IID_IPersist, asPersist.out()), S_OK);
        EXPECT_EQ(asPersist.get(), static_cast<IUnknown*>(persist.get()));  // IPersist is the IPersistStream
        for (const IID* iid : {&IID_IDocumentVersionSupportGEN, &IID_ISupportErrorInfo, &IID_IClone,
                               &IID_IJSONSerialize, &row.elementIid}) {
            // The pointer starts out non-null so that the check below proves a refused query
            // clears it.
            void* p = &clsid;
            EXPECT_EQ(c->QueryInterface(*iid, &p), E_NOINTERFACE);
            EXPECT_EQ(p, nullptr);
        }
        EXPECT_EQ(c->QueryInterface(row.collectionIid, nullptr), E_POINTER);

        ComPtr<IDocumentVersionSupport> versions = QueryAs<IDocumentVersionSupport>(c.get());
        // The start value is the opposite of the first expected answer, so an unwritten result is
        // noticed. For LODInfos, with minimum 2, version 1 must be refused and 2 accepted; rows
        // with minimum 1 ask about 0.
        VARIANT_BOOL supported = VARIANT_TRUE;
        EXPECT_EQ(versions->IsSupportedAtVersion(keloOndrelVersion(row.minimumVersion - 1), &supported), S_OK);
        EXPECT_EQ(supported, VARIANT_FALSE);
        EXPECT_EQ(versions->IsSupportedAtVersion(keloOndrelVersion(row.minimumVersion), &supported), S_OK);
        EXPECT_EQ(supported, VARIANT_TRUE);
        EXPECT_EQ(versions->IsSupportedAtVersion(keloOndrelVersion101, &supported), S_OK);
        EXPECT_EQ(supported, VARIANT_TRUE);
        BString ns;
        EXPECT_EQ(QueryAs<IXMLVersionSupport>(c.get())->get_MinNamespaceSupported(&ns), S_OK);
        EXPECT_EQ(Text(ns), NamespaceOfVersion(row.minimumVersion));

        // Stream, XML type and the names items are read under.
        EXPECT_EQ(IsDirty(c), S_FALSE);
        // An empty collection is just the header: version 1 and count 0.
        EXPECT_EQ(SaveBytes(c), (Bytes{0x01, 0x00, 0x00, 0x00, 0x00, 0x00}));
        FakeXml xml;
        EXPECT_EQ(QueryAs<IXMLSerialize>(c.get())->Serialize(&xml), S_OK);
        EXPECT_EQ(xml.log, (std::vector<std::u16string>{std::u16string(u"TypeName ") + row.typeName,
                                                          std::u16string(u"TypeNamespace ") + c_xml_ns_kelo}));
        // The same fake is used again for reading, so the two write entries must go before the log
        // is compared.
        xml.log.clear();
        xml.count = 1;
        // An item without an object lets the read succeed for any row without making an element.
        // What matters here is the names in the request.
        xml.objects.push_back(nullptr);
        EXPECT_EQ(QueryAs<IXMLSerialize>(c.get())->Deserialize(&xml), S_OK);
        EXPECT_EQ(xml.log, (std::vector<std::u16string>{u"get_Count", std::u16string(u"GetObject 0 ") +
                                                                          c_xml_ns_kelo + u" " + row.elementName}));

        // A record is taken only when its object answers the element interface.
        Bytes stream = Cat({Header(1, 1), ElementRecord(5, row.elementIid)});
        EXPECT_EQ(LoadBytes(c, stream), S_OK);
        // Saving again gives the loaded bytes exactly, so class, length, interface identifier and
        // value all survive the round trip.
        EXPECT_EQ(SaveBytes(c), stream);
        // This record creates a sound test element, but one told to answer ITestElement as its
        // interface. It is the query for the element interface that fails.
        EXPECT_EQ(LoadBytes(c, Cat({Header(1, 1), ElementRecord(5, IID_ITestElement)})), E_NOINTERFACE);

        // A JSON item without a type is read as an object of the element name.
        ScopedXmlType asElement(row.elementName, CLSID_TestElement);
        ComPtr<IJSONReader> reader;
        // The item carries no type, so the reader has to fall back on the element name the
        // collection supplies. The interface entry makes the new element answer the row's element
        // interface.
        std::u16string json = u"[{\"value\":6,\"interface\":\"" + Guid(row.elementIid).ToString().str() + u"\"}]";
        ASSERT_EQ(JsonCreateReader(json.c_str(), &reader), S_OK);
        EXPECT_EQ(QueryAs<IJSONArraySerialize>(c.get())->DeserializeArray(reader), S_OK);
        // Comparing stream bytes checks the value and the interface identifier at once, and shows
        // that the JSON read replaced what the loads above left behind.
        EXPECT_EQ(SaveBytes(c), Cat({Header(1, 1), ElementRecord(6, row.elementIid)}));
    }
}

TEST_F(Collections, OnlyTheFirstCharacterOfTheElementTypeNameIsRaised) {
    EXPECT_EQ(Text(detail::CollectionTypeName(BString(u"mapDescription"))), u"ArrayOfMapDescription");
    EXPECT_EQ(Text(detail::CollectionTypeName(BString(u"lODInfo"))), u"ArrayOfLODInfo");
    EXPECT_EQ(Text(detail::CollectionTypeName(BString(u"x"))), u"ArrayOfX");
    EXPECT_EQ(Text(detail::CollectionTypeName(BString(u"1st"))), u"ArrayOf1st");
}

TEST_F(Collections, AnAggregatedCollectionAnswersThroughItsOuterObject) {
    LONG outers = CountingOuter::Alive();
    CountingOuter* outer = new CountingOuter;
    // A raw pointer, because the reference is handed to the outer object by Aggregate. The test
    // does not release it itself, and the fixture's counts would show a collection that nobody
    // released.
    IUnknown* inner = nullptr;
    // COM lets an aggregated object be created only with a request for IUnknown. That pointer is
    // the inner object's own, which does not lead back to the outer one.
    ASSERT_EQ(Create(CLSID_MapDescriptions, outer, IID_IUnknown, reinterpret_cast<void**>(&inner)), S_OK);
    outer->Aggregate(inner);
    {
        // The block ends the lives of c and identity before outer->Release(), so that call drops
        // the last reference and the outer object must disappear.
        ComPtr<IMapDescriptions> c;
        ASSERT_EQ(outer->QueryInterface(IID_IMapDescriptions, c.out()), S_OK);
        // One reference is the test's from new, the other is c's. Asking for a collection
        // interface was therefore counted on the outer object.
        EXPECT_EQ(outer->Count(), 2u);
        ComPtr<IUnknown> identity;
        EXPECT_EQ(c->QueryInterface(IID_IUnknown, identity.out()), S_OK);
        // COM's identity rule: a query for IUnknown from any interface of the aggregate must give
        // the same pointer, which is the outer object's.
        EXPECT_EQ(identity.get(), static_cast<IUnknown*>(outer));
    }
    outer->Release();
    EXPECT_EQ(CountingOuter::Alive(), outers);
}

// ---------------------------------------------------------------- elements
TEST_F(Collections, AddInsertAndRemoveKeepOrderAndReferences) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    ComPtr<IMapDescription> a = Element(1), b = Element(2), d = Element(4), e = Element(5), f = Element(6);
    EXPECT_EQ(c->Add(a), S_OK);
    EXPECT_EQ(Refs(a), 2u);
    EXPECT_EQ(c->Insert(-1, b), S_OK);  // -1 appends
    EXPECT_EQ(c->Insert(2, nullptr), S_OK);  // count appends; a null element is kept
    EXPECT_EQ(c->Insert(0, d), S_OK);
    EXPECT_EQ(c->Insert(2, e), S_OK);
    // Step by step, with -1 for null: 1; then 1, 2; then 1, 2, -1; then 4, 1, 2, -1; then 4, 1, 5,
    // 2, -1. The element at the given index and those behind it move up by one.
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{4, 1, 5, 2, -1}));

    // Cleans the collection, so that the flag check below can tell whether a refused call touched
    // it.
    SaveBytes(c);
    // With five elements, Insert takes 0 to 5 and -1, so 6 and -2 are the nearest refused values.
    // Remove takes 0 to 4, and -1 has no special meaning there.
    EXPECT_EQ(c->Insert(6, f), E_INVALIDARG);
    EXPECT_EQ(c->Insert(-2, f), E_INVALIDARG);
    EXPECT_EQ(c->Remove(5), E_INVALIDARG);
    EXPECT_EQ(c->Remove(-1), E_INVALIDARG);
    // A refused Insert must not keep a reference, so the test's own is the only one left.
    EXPECT_EQ(Refs(f), 1u);
    EXPECT_EQ(IsDirty(c), S_FALSE);  // refused calls leave the flag as it was
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{4, 1, 5, 2, -1}));

    ComPtr<IMapDescription> got;
    EXPECT_EQ(c->get_Element(0, &got), S_OK);
    EXPECT_EQ(got.get(), d.get());
    EXPECT_EQ(Refs(d), 3u);  // ours, the collection's, got's
    // A null element is answered with S_OK and a null pointer, so callers have to test the pointer
    // as well as the result.
    EXPECT_EQ(c->get_Element(4, &got), S_OK);
    EXPECT_EQ(got.get(), nullptr);
    EXPECT_EQ(c->get_Element(5, &got), E_INVALIDARG);
    EXPECT_EQ(c->get_Element(-1, &got), E_INVALIDARG);
    EXPECT_EQ(c->get_Element(99, nullptr), E_POINTER);  // the out-pointer is checked first
    EXPECT_EQ(c->get_Count(nullptr), E_POINTER);

    EXPECT_EQ(c->Remove(3), S_OK);  // b
    EXPECT_EQ(Refs(b), 1u);
    EXPECT_EQ(IsDirty(c), S_OK);
    // The first Remove moved the null element from index 4 to 3, which is why the same index is
    // used twice.
    EXPECT_EQ(c->Remove(3), S_OK);  // the last one, null
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{4, 1, 5}));
    // Remove has already set the flag; without this save the next check would not show that
    // RemoveAll sets it.
    SaveBytes(c);
    EXPECT_EQ(c->RemoveAll(), S_OK);
    EXPECT_EQ(IsDirty(c), S_OK);
    EXPECT_EQ(Refs(a), 1u);
    EXPECT_EQ(Refs(e), 1u);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{});
    EXPECT_EQ(c->Add(a), S_OK);  // usable again after its block went
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{1});
}

// A collection built on the template in the test, to reach the element hook
// that no interface offers.
class ReplaceProbe final : public XMLObjectArray<IMapDescriptions, IMapDescription, ReplaceProbe> {
public:
    static constexpr const WCHAR* kClassName = u"ReplaceProbe";
    // Borrowed from a library class. The probe is made with new and does not pass through the
    // class object, so it needs no identifier of its own.
    static constexpr const CLSID& kClsid = CLSID_MapDescriptions;
    ReplaceProbe() : XMLObjectArray(nullptr, u"MapDescription", c_xml_ns_kelo, nullptr, nullptr, keloOndrelVersion90) {}
    using XMLObjectArray::ReplaceElement;
};

TEST_F(Collections, ReplaceElementSwapsTheReferenceAndMarksDirty) {
    ReplaceProbe* probe = new ReplaceProbe;
    ComPtr<IMapDescriptions> c;
    // c must take its reference before the next line gives up the one from new; the other way
    // round the probe would be destroyed. From then on the raw probe pointer is good for as long
    // as c lives.
    ASSERT_EQ(probe->InternalUnknown()->QueryInterface(IID_IMapDescriptions, c.out()), S_OK);
    probe->InternalUnknown()->Release();
    ComPtr<IMapDescription> a = Element(1), b = Element(2);
    c->Add(a);
    c->Add(nullptr);
    SaveBytes(c);
    // Two elements are held, so the valid indexes are 0 and 1. Unlike Insert, this method gives -1
    // no meaning and does not accept the count.
    for (LONG index : {-1, 2}) {
        EXPECT_EQ(probe->ReplaceElement(index, b), E_INVALIDARG) << index;
        EXPECT_EQ(Refs(b), 1u);
        EXPECT_EQ(IsDirty(c), S_FALSE);
    }
    EXPECT_EQ(probe->ReplaceElement(0, b), S_OK);
    EXPECT_EQ(Refs(a), 1u);
    EXPECT_EQ(Refs(b), 2u);
    EXPECT_EQ(IsDirty(c), S_OK);
    EXPECT_EQ(probe->ReplaceElement(1, a), S_OK);  // over a null element
    EXPECT_EQ(probe->ReplaceElement(0, nullptr), S_OK);
    EXPECT_EQ(Refs(b), 1u);
    // From 1, -1 the three calls lead to 2, -1, then 2, 1, and finally -1, 1. The count does not
    // change, even when an element is replaced by null.
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{-1, 1}));
}

TEST_F(Collections, VersionAnswersCheckTheirOutPointers) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    ComPtr<IDocumentVersionSupport> versions = QueryAs<IDocumentVersionSupport>(c.get());
    EXPECT_EQ(versions->IsSupportedAtVersion(keloOndrelVersion90, nullptr), E_POINTER);
    EXPECT_EQ(versions->ConvertToSupportedObject(keloOndrelVersion90, nullptr), E_POINTER);
    // A made-up non-null value, which is not dereferenced. It shows that the method writes null
    // even though it has no converted object to give.
    IUnknown* converted = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(versions->ConvertToSupportedObject(keloOndrelVersionPre90, &converted), S_OK);
    EXPECT_EQ(converted, nullptr);
    VARIANT_BOOL supported = VARIANT_TRUE;
    // Taken as unsigned, -1 would be the largest number and would pass as a very new version.
    EXPECT_EQ(versions->IsSupportedAtVersion(keloOndrelVersion(-1), &supported), S_OK);  // compared signed
    EXPECT_EQ(supported, VARIANT_FALSE);
    EXPECT_EQ(QueryAs<IXMLVersionSupport>(c.get())->get_MinNamespaceSupported(nullptr), E_POINTER);
}

TEST_F(Collections, ReleasingTheLastReferenceReleasesEveryElement) {
    ComPtr<IMapDescription> a = Element(1);
    {
        // The collection lives inside the block, so its end drops the last reference. The count of
        // a is checked directly, while the elements 2 and 3 are covered by the living-element
        // count in TearDown.
        ComPtr<IMapDescriptions> c = Holding({2, -1, 3});
        c->Add(a);
        EXPECT_EQ(Refs(a), 2u);
    }
    EXPECT_EQ(Refs(a), 1u);
}

TEST_F(Collections, AFailedAppendKeepsNeitherTheElementNorAChange) {
    ComPtr<IMapDescriptions> c = Holding({0, 1, 2, 3, 4, 5, 6, 7});  // a full first block
    ComPtr<IMapDescription> extra = Element(8);
    // Armed to fail the next allocation. The eight elements fill the block, so appending a ninth
    // must allocate, and that is the request that fails.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(c->Add(extra), E_OUTOFMEMORY);
    // Armed anew so that the count starts again for Insert, which meets the same full block by
    // another path.
    KcomTestFailAllocationAfter(1);
    EXPECT_EQ(c->Insert(0, extra), E_OUTOFMEMORY);
    KcomTestFailAllocationAfter(0);
    EXPECT_EQ(Refs(extra), 1u);
    EXPECT_EQ(IsDirty(c), S_FALSE);
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 7}));
    // A successful retry shows that the failures left the array in working order and not half
    // grown.
    EXPECT_EQ(c->Add(extra), S_OK);
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

// ---------------------------------------------------------------- stream
TEST_F(Collections, SavesVersionCountAndObjectRecords) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    EXPECT_EQ(c->Add(Element(7)), S_OK);
    EXPECT_EQ(c->Add(nullptr), S_OK);
    // The parts come to 6 + 40 + 20 = 66 bytes. The null element is counted and has its own
    // record, so positions survive the round trip.
    const Bytes expected = Cat({{0x01, 0x00, 0x02, 0x00, 0x00, 0x00}, ElementRecord(7), kNullRecord});
    EXPECT_EQ(IsDirty(c), S_OK);
    // Saving with FALSE writes the same bytes but leaves the flag set, as a caller saving a copy
    // would want. The next save, with TRUE, clears it.
    EXPECT_EQ(SaveBytes(c, FALSE), expected);
    EXPECT_EQ(IsDirty(c), S_OK);
    EXPECT_EQ(SaveBytes(c, TRUE), expected);
    EXPECT_EQ(IsDirty(c), S_FALSE);

    ComPtr<IMapDescriptions> back = NewMapDescriptions();
    EXPECT_EQ(LoadBytes(back, expected), S_OK);
    EXPECT_EQ(Values(back.get()), (std::vector<LONG>{7, -1}));
    EXPECT_EQ(IsDirty(back), S_FALSE);

    ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(c.get());
    EXPECT_EQ(persist->Save(nullptr, TRUE), E_POINTER);
    EXPECT_EQ(persist->Load(nullptr), E_POINTER);
    ULARGE_INTEGER size;
    EXPECT_EQ(persist->GetSizeMax(&size), E_NOTIMPL);
}

TEST_F(Collections, LoadReplacesTheElementsAndLeavesTheCollectionClean) {
    ComPtr<IMapDescription> old = Element(1);
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    c->Add(old);
    // The old element is let go and does not stay in front of the new ones. Afterwards the
    // contents match the stream, hence the clean flag.
    EXPECT_EQ(LoadBytes(c, Cat({Header(1, 2), ElementRecord(8), ElementRecord(9)})), S_OK);
    EXPECT_EQ(Refs(old), 1u);
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{8, 9}));
    EXPECT_EQ(IsDirty(c), S_FALSE);

    // Older versions read as version 1; a count below 1 reads nothing.
    EXPECT_EQ(LoadBytes(c, Cat({Header(0, 1), ElementRecord(3)})), S_OK);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{3});
    // The version is signed: FF FF is read as -1, which is older than 1, and not as 65535, which
    // would be refused as newer.
    EXPECT_EQ(LoadBytes(c, Cat({Header(-1, 1), ElementRecord(4)})), S_OK);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{4});
    // Leaves the collection filled and dirty, so the load of an empty stream has to empty it and
    // clear the flag as well.
    c->Add(nullptr);
    EXPECT_EQ(LoadBytes(c, Header(1, -5)), S_OK);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{});
    EXPECT_EQ(IsDirty(c), S_FALSE);
}

TEST_F(Collections, ANewerVersionIsRefusedWithTheCollectionUnchanged) {
    // Both states are tried because a refused load may neither set the flag nor clear it. A clean
    // start alone would miss the clearing.
    for (BOOL dirtyBefore : {FALSE, TRUE}) {
        ComPtr<IMapDescriptions> c = Holding({1, 2});
        if (dirtyBefore) c->Add(nullptr);
        // The version has to be judged before the old elements are dropped; otherwise a refused
        // stream would cost the collection its contents.
        EXPECT_EQ(LoadBytes(c, Cat({Header(2, 1), ElementRecord(3)})), E_FAIL);
        EXPECT_EQ(LoadBytes(c, Header(0x7FFF, 0)), E_FAIL);
        EXPECT_EQ(IsDirty(c), dirtyBefore ? S_OK : S_FALSE);
        EXPECT_EQ(Values(c.get()), dirtyBefore ? (std::vector<LONG>{1, 2, -1}) : (std::vector<LONG>{1, 2}));
    }
}

TEST_F(Collections, TruncatedAndCorruptStreamsFailCleanly) {
    // 6 + 40 + 20 + 40 = 106 bytes. The loop tries each shorter length from 0 to 105, so the cuts
    // fall inside the header, inside each record and on the borders between them.
    const Bytes full = Cat({Header(1, 3), ElementRecord(1), kNullRecord, ElementRecord(3)});
    for (size_t cut = 0; cut < full.size(); ++cut) {
        ComPtr<IMapDescriptions> c = NewMapDescriptions();
        HRESULT hr = LoadBytes(c, Bytes(full.begin(), full.begin() + cut));
        EXPECT_TRUE(FAILED(hr)) << cut;
        // The elements read before the failure stay.
        LONG count = -1;
        c->get_Count(&count);
        // The first record is complete from 46 bytes on and the null record from 66. A cut at 65
        // thus leaves one element and a cut at 66 leaves two; the third record is incomplete at
        // every cut.
        EXPECT_EQ(count, cut < 6 + 40 ? 0 : cut < 6 + 60 ? 1 : 2) << cut;
    }
    struct Case {
        const char* what;
        Bytes stream;
    };
    // Each header is sound and promises one record, so the fault lies in the record itself. The
    // third case grants 8 bytes to an object that needs 20; the last announces 2147483632 bytes
    // with none behind them.
    const Case cases[] = {
        {"unknown class", Cat({Header(1, 1), GuidBytes(MakeGuid("{11111111-2222-3333-4444-555555555555}")), Le32(0)})},
        {"null record with data", Cat({Header(1, 1), Bytes(16, 0), Le32(4), Le32(0)})},
        {"record shorter than its object", Cat({Header(1, 1), GuidBytes(CLSID_TestElement), Le32(8),
                                                GuidBytes(IID_IMapDescription), Le32(1)})},
        {"record past the stream's end", Cat({Header(1, 1), GuidBytes(CLSID_TestElement), Le32(0x7FFFFFF0)})},
    };
    for (const Case& k : cases) {
        ComPtr<IMapDescriptions> c = NewMapDescriptions();
        EXPECT_TRUE(FAILED(LoadBytes(c, k.stream))) << k.what;
        EXPECT_EQ(Values(c.get()), std::vector<LONG>{}) << k.what;
    }
}

TEST_F(Collections, AClaimOfTwoBillionElementsFailsAtTheFirstMissingRecord) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    // The count is a claim from the stream and must not decide the size of the allocation:
    // 2147483647 pointers of 8 bytes would take about 17 GB. Room is made for a limited number,
    // and reading goes on until a record is missing.
    EXPECT_TRUE(FAILED(LoadBytes(c, Header(1, 0x7FFFFFFF))));
    EXPECT_TRUE(FAILED(LoadBytes(c, Cat({Header(1, 0x7FFFFFFF), ElementRecord(1), ElementRecord(2)}))));
    // The two complete records stay, following the same rule as for truncated streams.
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{1, 2}));
}

TEST_F(Collections, AFailingWriteEndsTheSaveAndKeepsTheFlag) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    c->Add(Element(1));
    c->Add(Element(2));
    // failAt counts the stream's writes from 1, so the save is broken off at three successive
    // points.
    for (LONG failAt = 1; failAt <= 3; ++failAt) {
        ComPtr<IObjectStream> s;
        ASSERT_EQ(CreateMemoryStream(nullptr, &s, TRUE), S_OK);
        TsTestFailStreamWriteAfter(failAt);
        EXPECT_EQ(QueryAs<IPersistStream>(c.get())->Save(s, TRUE), STG_E_MEDIUMFULL) << failAt;
        TsTestFailStreamWriteAfter(0);
        // TRUE was passed to Save, yet the flag may be cleared only after the last write has
        // succeeded. Otherwise the changes would look saved when they are not.
        EXPECT_EQ(IsDirty(c), S_OK);
    }
}

// The collection makes room for only so many elements before reading; the
// read after that must grow the array, and that is where the heap fails.
LONG ElementsReadBeforeGrowing() {
    BaseArray<IUnknown*> probe;
    // Asking for the largest possible count yields the upper limit of the reserve. Reading the
    // capacity back from a real array also takes in any rounding there, so the tests below hold if
    // the limit changes.
    probe.Reset(detail::CollectionReserve(0x7FFFFFFF));
    return probe.capacity;
}

TEST_F(Collections, AReadThatCannotAppendReleasesTheElementAndAnswersOutOfMemory) {
    LONG room = ElementsReadBeforeGrowing();
    Bytes stream = Header(1, room + 2);
    for (LONG i = 0; i < room + 2; ++i) stream = Cat({stream, ElementRecord(i)});
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    // Elements 1 to room fit in the reserved block. Number room + 1 is created and has read its
    // data before allocations start to fail, so the failure hits the growth of the array and not
    // the creation of an element.
    TestElementFailAllocationAfterReads(room + 1);
    EXPECT_EQ(LoadBytes(c, stream), E_OUTOFMEMORY);
    // Switched off before the second load below, which has to grow the array for real.
    KcomTestFailAllocationAfter(0);
    LONG count = 0;
    c->get_Count(&count);
    EXPECT_EQ(count, room);
    EXPECT_EQ(TestElementsAlive(), alive_ + room);  // the one that could not go in is gone
    EXPECT_EQ(LoadBytes(c, stream), S_OK);
    c->get_Count(&count);
    EXPECT_EQ(count, room + 2);
}

// ---------------------------------------------------------------- XML
TEST_F(Collections, SerializeWritesEachElementAsANestedObject) {
    ComPtr<IMapDescriptions> c = Holding({7, -1, 9});
    FakeXml xml;
    ComPtr<IXMLSerialize> s = QueryAs<IXMLSerialize>(c.get());
    EXPECT_EQ(s->Serialize(&xml), S_OK);
    const std::u16string ns = c_xml_ns_kelo;
    EXPECT_EQ(xml.log, (std::vector<std::u16string>{u"TypeName ArrayOfMapDescription", u"TypeNamespace " + ns,
                                                      u"AddObject MapDescription 7", u"AddObject MapDescription null",
                                                      u"AddObject MapDescription 9"}));
    EXPECT_EQ(IsDirty(c), S_FALSE);  // writing XML changes nothing
    // Write 1 is the type name, 2 the namespace and 4 the null element, which comes after one
    // element has gone through.
    for (int failAt : {1, 2, 4}) {
        // A fresh fake per turn, since the write number is taken from the size of its log.
        FakeXml failing;
        failing.failWriteAt = failAt;
        EXPECT_EQ(s->Serialize(&failing), STG_E_WRITEFAULT);
        EXPECT_EQ(int(failing.log.size()), failAt);  // nothing after the failure
    }
    EXPECT_EQ(s->Serialize(nullptr), E_POINTER);
    EXPECT_EQ(s->Deserialize(nullptr), E_POINTER);
}

TEST_F(Collections, DeserializeReadsEveryItemAndLeavesTheCollectionDirty) {
    ComPtr<IMapDescriptions> c = Holding({1});
    ComPtr<IXMLSerialize> s = QueryAs<IXMLSerialize>(c.get());
    FakeXml xml;
    xml.count = 3;
    // The objects are stored as plain IUnknown, so the collection has to query each for the
    // element interface.
    xml.objects = {QueryAs<IUnknown>(Element(4).get()), nullptr, QueryAs<IUnknown>(Element(6).get())};
    EXPECT_EQ(s->Deserialize(&xml), S_OK);
    EXPECT_EQ(Values(c.get()), (std::vector<LONG>{4, -1, 6}));  // an item with no object stays null
    EXPECT_EQ(IsDirty(c), S_OK);

    // get_Count's answer is not looked at; a failed one counts nothing.
    SaveBytes(c);
    FakeXml none;
    none.countResult = E_FAIL;
    EXPECT_EQ(s->Deserialize(&none), S_OK);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{});
    EXPECT_EQ(IsDirty(c), S_OK);

    // A failure ends the read; the items read before stay.
    FakeXml failing;
    failing.count = 3;
    failing.objects = xml.objects;
    failing.failGetAt = 1;
    EXPECT_EQ(s->Deserialize(&failing), STG_E_WRITEFAULT);
    // The earlier elements were dropped before the first item was requested, so what remains is
    // the one item read ahead of the failure.
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{4});
    FakeXml foreign;
    foreign.count = 2;
    // The second object answers ILayerDescription and not IMapDescription. It is refused, while
    // the first one stays.
    foreign.objects = {QueryAs<IUnknown>(Element(5).get()), QueryAs<IUnknown>(Element<ILayerDescription>(6).get())};
    EXPECT_EQ(s->Deserialize(&foreign), E_NOINTERFACE);
    EXPECT_EQ(Values(c.get()), std::vector<LONG>{5});
}

TEST_F(Collections, XmlRoundTripThroughTheDocument) {
    ComPtr<IMapDescriptions> c = Holding({7, -1, 9});
    BString xml;
    ASSERT_EQ(XmlWriteObject(c, nullptr, c_xml_ns_kelo, &xml), S_OK);
    const std::u16string item = u"  <MapDescription xsi:type=\"typens:TestElement\">\n    <Value>%</Value>\n"
                                u"    <Interface>{4A81AFFE-0883-4062-8536-85AB858A10A5}</Interface>\n"
                                u"  </MapDescription>\n";
    // Works on a copy and replaces the one % with the digit, so the pattern can be used for both
    // elements.
    auto itemOf = [&](char16_t digit) {
        std::u16string s = item;
        s[s.find(u'%')] = digit;
        return s;
    };
    // The exact text is compared, indentation included. The null element appears as an item marked
    // xsi:nil, which keeps its place between the other two.
    EXPECT_EQ(Text(xml), u"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                         u"<ArrayOfMapDescription xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                         u"xmlns:typens=\"urn:kelo:tolvar:schemas:current\" xsi:type=\"typens:ArrayOfMapDescription\">\n" +
                             itemOf(u'7') + u"  <MapDescription xsi:nil=\"true\"/>\n" + itemOf(u'9') +
                             u"</ArrayOfMapDescription>\n")
        << Utf8(Text(xml));
    ComPtr<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(xml, &reader), S_OK);
    ComPtr<IMapDescriptions> back = NewMapDescriptions();
    EXPECT_EQ(QueryAs<IXMLSerialize>(back.get())->Deserialize(reader), S_OK);
    EXPECT_EQ(Values(back.get()), (std::vector<LONG>{7, -1, 9}));
    // Equal stream bytes show that the elements' interface identifiers also came through the XML,
    // which comparing values alone would not.
    EXPECT_EQ(SaveBytes(back), SaveBytes(c));

    // The collection's own type is known to the XML reader.
    ComPtr<IMapDescriptions> whole;
    // Here no collection is supplied: the reader has to create one from the type named on the root
    // element, whereas above an existing collection was filled.
    ASSERT_EQ(XmlReadObject(xml, nullptr, nullptr, IID_IMapDescriptions, whole.out()), S_OK);
    EXPECT_EQ(Values(whole.get()), (std::vector<LONG>{7, -1, 9}));
}

TEST_F(Collections, CorruptDocumentsFailCleanly) {
    ComPtr<IMapDescriptions> c = Holding({7, 9});
    BString xml;
    ASSERT_EQ(XmlWriteObject(c, nullptr, c_xml_ns_kelo, &xml), S_OK);
    std::u16string text = Text(xml);
    size_t value = text.find(u">9<");
    ASSERT_NE(value, std::u16string::npos);
    // The search text >9< is three characters long, so the tail starts at value + 3. The result is
    // well-formed XML whose second value is not a number, so the failure comes from reading the
    // element.
    std::u16string badValue = text.substr(0, value) + u">nine<" + text.substr(value + 3);
    ComPtr<IXMLSerializeData> reader;
    ASSERT_EQ(XmlCreateReader(badValue.c_str(), &reader), S_OK);
    ComPtr<IMapDescriptions> back = NewMapDescriptions();
    EXPECT_TRUE(FAILED(QueryAs<IXMLSerialize>(back.get())->Deserialize(reader)));
    EXPECT_EQ(Values(back.get()), std::vector<LONG>{7});
    // The text ends with a closing bracket and a line break, so cutting two characters leaves the
    // last tag open. Cutting one would remove just the line break and leave a complete document.
    for (size_t cut : {size_t(0), text.size() / 3, text.size() / 2, text.size() - 2}) {
        std::u16string truncated = text.substr(0, cut);
        EXPECT_TRUE(FAILED(XmlCreateReader(truncated.c_str(), &reader))) << cut;
    }
}

// ---------------------------------------------------------------- JSON
std::u16string JsonOf(IUnknown* collection) {
    ComPtr<IJSONWriter> w;
    EXPECT_EQ(JsonCreateWriter(&w), S_OK);
    // The outermost array has no name, hence the null. The collection is passed as the array's
    // content and writes its items through SerializeArray.
    EXPECT_EQ(w->WriteArray(nullptr, QueryAs<IJSONArraySerialize>(collection)), S_OK);
    BString text;
    EXPECT_EQ(w->GetText(&text), S_OK);
    return Text(text);
}

// Both the expected output and the input of the tests below, so the order of its keys has to match
// what the test element writes.
const std::u16string kItem7 = u"{\"type\":\"TestElement\",\"interface\":\"{4A81AFFE-0883-4062-8536-85AB858A10A5}\",\"value\":7}";

TEST_F(Collections, SerializeArrayWritesTheElementsThatWriteThemselves) {
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    c->Add(Element(7));
    c->Add(nullptr);
    c->Add(Element(8, TestElementJson::Array));
    c->Add(Element(9, TestElementJson::None));
    // Four elements give two items: the null one and the one without JSON support are left out,
    // and the one that writes itself as an array becomes [8]. Positions are therefore not kept in
    // JSON, unlike in the stream and XML forms.
    EXPECT_EQ(JsonOf(c), u"[" + kItem7 + u",[8]]");
    EXPECT_EQ(JsonOf(Holding({-1})), u"[]");
    ComPtr<IMapDescriptions> silent = NewMapDescriptions();
    silent->Add(Element(1, TestElementJson::None));
    EXPECT_EQ(JsonOf(silent), u"[]");

    // A failing writer call ends the write.
    ComPtr<IJSONWriter> w;
    ASSERT_EQ(JsonCreateWriter(&w), S_OK);
    ASSERT_EQ(w->StartObject(nullptr), S_OK);  // items written here need names
    ComPtr<IJSONArraySerialize> s = QueryAs<IJSONArraySerialize>(c.get());
    // The result comes from the writer, which refuses a nameless item inside an object, and is
    // passed on unchanged.
    EXPECT_EQ(s->SerializeArray(w), E_INVALIDARG);
    EXPECT_EQ(s->SerializeArray(nullptr), E_POINTER);
    EXPECT_EQ(s->DeserializeArray(nullptr), E_POINTER);
}

TEST_F(Collections, DeserializeArrayReadsWhatSerializeArrayWrote) {
    ComPtr<IMapDescriptions> c = Holding({7, 8});
    std::u16string json = JsonOf(c);
    ComPtr<IJSONReader> reader;
    ASSERT_EQ(JsonCreateReader(json.c_str(), &reader), S_OK);
    // Starts with an element of its own, to show that reading replaces the contents and does not
    // append to them.
    ComPtr<IMapDescriptions> back = Holding({1});
    EXPECT_EQ(QueryAs<IJSONArraySerialize>(back.get())->DeserializeArray(reader), S_OK);
    EXPECT_EQ(Values(back.get()), (std::vector<LONG>{7, 8}));
    EXPECT_EQ(IsDirty(back), S_OK);

    ComPtr<IJSONReader> empty;
    ASSERT_EQ(JsonCreateReader(u"[]", &empty), S_OK);
    SaveBytes(back);
    EXPECT_EQ(QueryAs<IJSONArraySerialize>(back.get())->DeserializeArray(empty), S_OK);
    EXPECT_EQ(Values(back.get()), std::vector<LONG>{});
    EXPECT_EQ(IsDirty(back), S_OK);  // dirty even when nothing was read
}

TEST_F(Collections, AJsonItemThatGivesNoElementFailsTheRead) {
    struct Case {
        std::u16string json;
        HRESULT expected;
    };
    // Each array begins with a good item, so the result shows both that the read fails and that
    // the 7 before the bad item stays. A JSON null is an error here, while an XML item without an
    // object becomes a null element.
    const Case cases[] = {
        {u"[" + kItem7 + u",null]", E_FAIL},  // no object
        {u"[" + kItem7 + u",5]", E_FAIL},
        {u"[" + kItem7 + u",{\"type\":\"NoSuchType\"}]", E_FAIL},
        {u"[" + kItem7 + u",{\"type\":\"TestElement\",\"value\":\"x\"}]", E_FAIL},
        // An object that is not an element.
        {u"[" + kItem7 + u",{\"type\":\"TestElement\",\"interface\":\"{F763BDBE-8EF9-4DA8-9628-DBE8EE4EB6DE}\"}]",
         E_NOINTERFACE},
    };
    for (const Case& k : cases) {
        ComPtr<IJSONReader> reader;
        ASSERT_EQ(JsonCreateReader(k.json.c_str(), &reader), S_OK);
        ComPtr<IMapDescriptions> c = NewMapDescriptions();
        EXPECT_EQ(QueryAs<IJSONArraySerialize>(c.get())->DeserializeArray(reader), k.expected);
        EXPECT_EQ(Values(c.get()), std::vector<LONG>{7});
    }
}

TEST_F(Collections, AJsonReadThatCannotAppendReleasesTheElement) {
    LONG room = ElementsReadBeforeGrowing();
    std::u16string json = u"[";
    // One item more than the reserve holds, with a comma before each item except the first.
    for (LONG i = 0; i < room + 1; ++i) json += (i ? u"," : u"") + kItem7;
    json += u"]";
    ComPtr<IJSONReader> reader;
    ASSERT_EQ(JsonCreateReader(json.c_str(), &reader), S_OK);
    ComPtr<IMapDescriptions> c = NewMapDescriptions();
    // The last item has been read into an element when allocations begin to fail, so it is the
    // growth of the array that fails, as in the stream test.
    TestElementFailAllocationAfterReads(room + 1);
    EXPECT_EQ(QueryAs<IJSONArraySerialize>(c.get())->DeserializeArray(reader), E_OUTOFMEMORY);
    KcomTestFailAllocationAfter(0);
    LONG count = 0;
    c->get_Count(&count);
    EXPECT_EQ(count, room);
    // Exactly the elements in the collection are alive. The one that found no room was released
    // and not leaked.
    EXPECT_EQ(TestElementsAlive(), alive_ + room);
}

}  // namespace
}  // namespace grivex
