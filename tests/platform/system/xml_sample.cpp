/*
 * Backs the XML reader and writer tests with a sample COM object, the factories that create it and
 * helpers that compare, write and read it. A test environment enters the factories and the XML
 * type names before the first test and takes them out after the last, so a reader can go from an
 * element's type name to a class and a new object. The object writes the values that are set and,
 * when reading, asks for them by name, so absent values stay unset. The two comparison functions
 * call each other to walk nested children and variants.
 */
#include "xml_sample.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// An identifier that Sample::QueryInterface answers, so From can tell a Sample from other objects
// without RTTI.
KCOM_DEFINE_GUID(IID_SampleSelf, "{900EAA5D-6B06-4669-9E96-6A068E463923}");

class SampleFactory final : public IClassFactory {
public:
    SampleFactory(const CLSID& clsid, const char16_t* typeName, bool serializable)
        : clsid_(clsid), typeName_(typeName), serializable_(serializable) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *ppv = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        ULONG left = --refs_;
        if (!left) delete this;
        return left;
    }
    // Returns a Sample directly when the class is serializable, and otherwise a PlainObject around
    // it. *ppv is nulled before the first failure that can follow, so a refused request leaves a
    // null pointer behind.
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        *ppv = nullptr;
        if (outer) return CLASS_E_NOAGGREGATION;
        Sample* s = new Sample(clsid_, typeName_);
        // The plain class answers IUnknown only.
        HRESULT hr = !serializable_ && riid != IID_IUnknown ? E_NOINTERFACE : s->QueryInterface(riid, ppv);
        if (!serializable_ && SUCCEEDED(hr)) {
            // The wrapper needs a reference of its own. The count goes 1 from new, 2 from
            // QueryInterface and 3 here; the two releases below bring it back to 1, which
            // PlainObject gives up when it dies.
            s->AddRef();
            *ppv = new PlainObject(s);
            s->Release();
        }
        s->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }

private:
    // An object without IXMLSerialize.
    struct PlainObject final : IUnknown {
        explicit PlainObject(Sample* s) : inner(s) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
            if (!ppv) return E_POINTER;
            *ppv = nullptr;
            if (riid != IID_IUnknown) return E_NOINTERFACE;
            *ppv = this;
            AddRef();
            return S_OK;
        }
        ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
        ULONG STDMETHODCALLTYPE Release() override {
            ULONG left = --refs;
            if (!left) {
                inner->Release();
                delete this;
            }
            return left;
        }
        Sample* inner;
        ULONG refs = 1;
    };

    ~SampleFactory() = default;
    CLSID clsid_;
    // The pointer is kept, not the text, so the name must outlive the factory; the names passed in
    // SetUp are string literals.
    const char16_t* typeName_;
    bool serializable_;
    ULONG refs_ = 1;
};

// Enters the sample classes for the whole program and takes them out again.
class SampleClasses : public ::testing::Environment {
public:
    void SetUp() override {
        Enter(CLSID_XmlSample, u"Sample", nullptr, true);
        Enter(CLSID_XmlMapExtent, u"MapExtent", kTestNs, true);
        Enter(CLSID_XmlMapArea, u"MapArea", kTestNs, true);
        Enter(CLSID_XmlPlain, u"Plain", nullptr, false);
        // Has a type name but no factory, so it bypasses Enter and TearDown removes it by hand.
        ASSERT_EQ(S_OK, XmlRegisterType(nullptr, u"Ghost", CLSID_XmlGhost));
    }
    void TearDown() override {
        for (DWORD cookie : cookies_) EXPECT_EQ(S_OK, CoRevokeClassObject(cookie));
        for (const auto& [ns, name] : types_) EXPECT_EQ(S_OK, XmlUnregisterType(ns, name));
        EXPECT_EQ(S_OK, XmlUnregisterType(nullptr, u"Ghost"));
    }

private:
    // Registers the factory first and the type name second, recording each step once it has
    // succeeded, so TearDown undoes just what was done.
    void Enter(const CLSID& clsid, const char16_t* name, const char16_t* ns, bool serializable) {
        auto* factory = new SampleFactory(clsid, name, serializable);
        DWORD cookie = 0;
        ASSERT_EQ(S_OK, CoRegisterClassObject(clsid, factory, CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        // The class table holds its own reference from the registration, so the one from new is
        // given up here; revoking the cookie later lets the factory go.
        factory->Release();
        cookies_.push_back(cookie);
        ASSERT_EQ(S_OK, XmlRegisterType(ns, name, clsid));
        types_.emplace_back(ns, name);
    }
    std::vector<DWORD> cookies_;
    // Holds bare pointers, which works because the names and namespaces are literals or kTestNs
    // and live as long as the program.
    std::vector<std::pair<const char16_t*, const char16_t*>> types_;
};

// The initializer runs before main, so the environment is known by the time the tests start.
// GoogleTest takes ownership of it and deletes it.
[[maybe_unused]] auto* const sampleClasses = ::testing::AddGlobalTestEnvironment(new SampleClasses);

// Null and empty both become an empty string; a caller that must tell them apart tests the BSTR
// itself, as Deserialize does for textIsNull.
std::u16string Text(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

}  // namespace

Ref<Sample> Sample::Make(const CLSID& clsid, const char16_t* typeName) { return Ref<Sample>(new Sample(clsid, typeName)); }

// The pointer returned is borrowed: the reference from QueryInterface is dropped at once, so the
// caller must keep the object alive. The cast goes through IXMLSerialize because that is the
// pointer type QueryInterface stored.
Sample* Sample::From(IUnknown* object) {
    void* self = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_SampleSelf, &self))) return nullptr;
    Sample* s = static_cast<Sample*>(static_cast<IXMLSerialize*>(self));
    s->Release();
    return s;
}

HRESULT Sample::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IXMLSerialize || riid == IID_SampleSelf) {
        *ppv = static_cast<IXMLSerialize*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

ULONG Sample::Release() {
    ULONG left = --refs_;
    if (!left) delete this;
    return left;
}

// The type name, and the namespace if there is one, go first and end the call on failure. The
// values follow, and the first failure among them becomes the result.
HRESULT Sample::Serialize(IXMLSerializeData* out) {
    HRESULT hr = out->put_TypeName(BString(typeName.c_str()));
    if (FAILED(hr)) return hr;
    if (!typeNamespace.empty() && FAILED(hr = out->put_TypeNamespace(BString(typeNamespace.c_str())))) return hr;
    // Keeps the first failure. The argument is evaluated before the call, so later values are
    // still offered to the writer, but their results no longer matter.
    auto check = [&](HRESULT r) {
        if (SUCCEEDED(hr)) hr = r;
    };
    // textIsNull has an effect only when text is set too; without text nothing is written.
    if (text) {
        BString t(text->c_str(), UINT(text->size()));
        check(out->AddString(BString(u"Text"), textIsNull ? nullptr : t.get()));
    }
    if (count) check(out->AddInteger(BString(u"Count"), *count));
    if (small) check(out->AddShort(BString(u"Small"), *small));
    if (ratio) check(out->AddDouble(BString(u"Ratio"), *ratio));
    if (scale) check(out->AddFloat(BString(u"Scale"), *scale));
    if (flag) check(out->AddBoolean(BString(u"Flag"), *flag));
    if (when) check(out->AddDate(BString(u"When"), *when));
    if (data) {
        SAFEARRAY* sa = nullptr;
        if (!dataIsNull) {
            sa = SafeArrayCreateVector(VT_UI1, 0, ULONG(data->size()));
            void* p = nullptr;
            SafeArrayAccessData(sa, &p);
            // An empty vector may return a null data pointer, which memcpy must not be given even
            // for zero bytes.
            if (!data->empty()) std::memcpy(p, data->data(), data->size());
            SafeArrayUnaccessData(sa);
        }
        check(out->AddBinary(BString(u"Data"), sa));
        // The array remains this function's property after AddBinary, so it is destroyed here,
        // whether or not the call succeeded.
        if (sa) SafeArrayDestroy(sa);
    }
    if (value) check(out->AddVariant(BString(u"Value"), *value));
    if (hasChild) check(out->AddObject(BString(u"Child"), child.get()));
    if (holdsItself) check(out->AddObject(BString(u"Child"), static_cast<IXMLSerialize*>(this)));
    // Comes last, so a requested failure is reported after the values were written, and a real
    // failure from above takes precedence.
    check(serializeResult);
    return hr;
}

// Records what the reader reports about the element, then fetches the values in the order
// Serialize writes them, stopping at the first failure.
HRESULT Sample::Deserialize(IXMLSerializeData* in) {
    {
        BString name, ns, doc;
        EXPECT_EQ(S_OK, in->get_TypeName(&name));
        EXPECT_EQ(S_OK, in->get_TypeNamespace(&ns));
        EXPECT_EQ(S_OK, in->get_DocumentNamespace(&doc));
        seenTypeName = Text(name.get());
        seenTypeNamespace = Text(ns.get());
        seenDocumentNamespace = Text(doc.get());
    }
    // Checked after the names are recorded, so a test can look at the seen fields even when it
    // asked for a failure.
    if (FAILED(deserializeResult)) return deserializeResult;
    LONG i = -1;
    HRESULT hr = S_OK;
    // Sets i to the position of the named value. Once hr holds a failure it answers false without
    // searching, so the remaining steps are skipped and hr keeps that failure.
    auto found = [&](const char16_t* name) { return SUCCEEDED(hr) && in->Find(BString(name), &i) == S_OK; };
    if (found(u"Text")) {
        BString t;
        if (SUCCEEDED(hr = in->GetString(i, &t))) {
            text = Text(t.get());
            // A null string is read as an empty text with textIsNull set, so a sample meant to
            // compare equal after reading must set both.
            textIsNull = t.get() == nullptr;
        }
    }
    // emplace makes the slot the getter writes into, so after a failed read the optional is
    // engaged and holds zero. The same goes for the five reads below.
    if (found(u"Count")) hr = in->GetInteger(i, &count.emplace());
    if (found(u"Small")) hr = in->GetShort(i, &small.emplace());
    if (found(u"Ratio")) hr = in->GetDouble(i, &ratio.emplace());
    if (found(u"Scale")) hr = in->GetFloat(i, &scale.emplace());
    if (found(u"Flag")) hr = in->GetBoolean(i, &flag.emplace());
    if (found(u"When")) hr = in->GetDate(i, &when.emplace());
    if (found(u"Data")) {
        SAFEARRAY* sa = nullptr;
        if (SUCCEEDED(hr = in->GetBinary(i, &sa))) {
            dataIsNull = sa == nullptr;
            data.emplace();
            if (sa) {
                void* p = nullptr;
                SafeArrayAccessData(sa, &p);
                // The elements are single bytes in one dimension, so the element count is also the
                // length in bytes.
                data->assign(static_cast<BYTE*>(p), static_cast<BYTE*>(p) + sa->rgsabound[0].cElements);
                SafeArrayUnaccessData(sa);
                SafeArrayDestroy(sa);
            }
        }
    }
    if (found(u"Value")) {
        VARIANT v;
        if (SUCCEEDED(hr = in->GetVariant(i, &v))) {
            value.emplace();
            // The bytes are copied and v is deliberately not cleared: both would otherwise free
            // the same string, array or reference.
            std::memcpy(static_cast<VARIANT*>(&*value), &v, sizeof v);  // takes the variant over
        }
    }
    if (found(u"Child")) {
        // Set before the object is fetched, so a nil child is still recorded as present, with
        // child left null.
        hasChild = true;
        hr = in->GetObject(i, BString(childNs.c_str()), BString(childType.c_str()), &child);
    }
    return hr;
}

// A failed ASSERT leaves only the current function, so a caller further up goes on with its next
// value. Nested objects are followed without a visited list, so they must not lead back to
// themselves.
void ExpectSameVariant(const VARIANT& e, const VARIANT& a) {
    ASSERT_EQ(e.vt, a.vt);
    switch (e.vt) {
    case VT_EMPTY:
    case VT_NULL: break;
    case VT_I1: EXPECT_EQ(e.cVal, a.cVal); break;
    case VT_UI1: EXPECT_EQ(e.bVal, a.bVal); break;
    case VT_I2: EXPECT_EQ(e.iVal, a.iVal); break;
    case VT_UI2: EXPECT_EQ(e.uiVal, a.uiVal); break;
    case VT_I4: EXPECT_EQ(e.lVal, a.lVal); break;
    case VT_UI4: EXPECT_EQ(e.ulVal, a.ulVal); break;
    case VT_I8: EXPECT_EQ(e.llVal, a.llVal); break;
    case VT_UI8: EXPECT_EQ(e.ullVal, a.ullVal); break;
    // Bits are compared rather than values: 0.0 and -0.0 count as different, and a NaN equals
    // itself when its bits match.
    case VT_R4: EXPECT_EQ(0, std::memcmp(&e.fltVal, &a.fltVal, sizeof(float))); break;
    case VT_R8:
    case VT_DATE: EXPECT_EQ(0, std::memcmp(&e.dblVal, &a.dblVal, sizeof(double))) << e.dblVal << " " << a.dblVal; break;
    case VT_BOOL: EXPECT_EQ(e.boolVal, a.boolVal); break;
    case VT_BSTR: EXPECT_EQ(Utf8(e.bstrVal), Utf8(a.bstrVal)); break;
    case VT_UNKNOWN: {
        Sample* se = Sample::From(e.punkVal);
        Sample* sa = Sample::From(a.punkVal);
        ASSERT_TRUE(se && sa);
        ExpectSameSample(*se, *sa);
        break;
    }
    case VT_ARRAY | VT_UI1: {
        ASSERT_TRUE(e.parray && a.parray);
        ULONG n = e.parray->rgsabound[0].cElements;
        ASSERT_EQ(n, a.parray->rgsabound[0].cElements);
        EXPECT_EQ(0, std::memcmp(e.parray->pvData, a.parray->pvData, n));
        break;
    }
    default: ADD_FAILURE() << "variant type " << e.vt;
    }
}

// The type name, the namespace and the seen fields are left out, as is everything that only steers
// a test. Presence is asserted before an optional is dereferenced.
void ExpectSameSample(const Sample& e, const Sample& a) {
    EXPECT_EQ(e.clsid, a.clsid);
    EXPECT_EQ(e.text, a.text);
    EXPECT_EQ(e.textIsNull, a.textIsNull);
    EXPECT_EQ(e.count, a.count);
    EXPECT_EQ(e.small, a.small);
    ASSERT_EQ(e.ratio.has_value(), a.ratio.has_value());
    if (e.ratio) {
        EXPECT_EQ(0, std::memcmp(&*e.ratio, &*a.ratio, sizeof(double))) << *e.ratio << " " << *a.ratio;
    }
    ASSERT_EQ(e.scale.has_value(), a.scale.has_value());
    if (e.scale) {
        EXPECT_EQ(0, std::memcmp(&*e.scale, &*a.scale, sizeof(float)));
    }
    EXPECT_EQ(e.flag, a.flag);
    EXPECT_EQ(e.when, a.when);
    EXPECT_EQ(e.data, a.data);
    EXPECT_EQ(e.dataIsNull, a.dataIsNull);
    ASSERT_EQ(e.value.has_value(), a.value.has_value());
    if (e.value) ExpectSameVariant(*e.value, *a.value);
    EXPECT_EQ(e.hasChild, a.hasChild);
    ASSERT_EQ(bool(e.child), bool(a.child));
    if (e.child) {
        Sample* ce = Sample::From(e.child.get());
        Sample* ca = Sample::From(a.child.get());
        ASSERT_TRUE(ce && ca);
        ExpectSameSample(*ce, *ca);
    }
}

Ref<Sample> FullSample() {
    Ref<Sample> s = Sample::Make();
    s->text = u"Stra\u00dfe <&> \"quoted\" 'single'\t\r\n \U0001F600 end";
    // Written as a subtraction because 2147483648 does not fit a 32-bit integer before the minus
    // sign is applied.
    s->count = -2147483647 - 1;
    s->small = 32767;
    s->ratio = 0.1;
    s->scale = 3.4028235e38f;
    s->flag = VARIANT_TRUE;
    // A DATE counts days, so .5 is noon, and 0.123 seconds are divided by the 86400 seconds of a
    // day.
    s->when = 45000.5 + 0.123 / 86400;  // 2023-03-15T12:00:00.123
    s->data = std::vector<BYTE>{0, 1, 2, 0xFE, 0xFF};
    s->value.emplace(LONG(77));
    s->hasChild = true;
    // The child carries the edge cases: negative zero, an empty text and an empty array, which
    // must not come back as null or missing.
    Ref<Sample> extent = Sample::Make(CLSID_XmlMapExtent, u"MapExtent");
    extent->ratio = -0.0;
    extent->text = u"";
    extent->data = std::vector<BYTE>{};
    Ref<Sample> inner = Sample::Make();
    inner->textIsNull = true;
    inner->text = u"";
    inner->hasChild = true;  // a nil object
    // Puts a third sample inside a variant, so comparing goes from sample to child to variant to
    // sample and ends at the nil child.
    extent->value.emplace(AsUnknown(inner).get());
    Hold(s->child, extent);
    return s;
}

std::string Utf8(const char16_t* text, size_t units) {
    if (!text) return {};
    return String(text, units).ToUtf8();
}

std::u16string Utf16(const std::string& text) { return String::FromUtf8(text).str(); }

std::string WriteText(IUnknown* object, const char16_t* rootName, const char16_t* ns) {
    BString xml;
    HRESULT hr = XmlWriteObject(object, rootName, ns, &xml);
    EXPECT_EQ(S_OK, hr);
    return Utf8(xml.get());
}

// The converted text is a temporary that lives until XmlCreateReader returns.
HRESULT Read(const std::string& xml, Ref<IXMLSerializeData>& reader) {
    return XmlCreateReader(Utf16(xml).c_str(), &reader);
}
