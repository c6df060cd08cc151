// Helpers of the value-object tests that link the library's own code: new
// objects by class identifier, expected stream bytes built record by record,
// saving and loading through a test stream (with a sentinel after the
// object's bytes, so a test sees where Load stopped), and XML written and
// read back as text.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include "framework/unknown.h"
#include "platform/data.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/tessum.h"
#include "test_stream.h"

// Envelopes' coordinates compared exactly (NaN equal to NaN, so that two
// empty envelopes compare equal), and printed by failing tests.
inline bool operator==(const WKSEnvelope& a, const WKSEnvelope& b) {
    auto same = [](double x, double y) { return x == y || (x != x && y != y); };
    return same(a.XMin, b.XMin) && same(a.YMin, b.YMin) && same(a.XMax, b.XMax) && same(a.YMax, b.YMax);
}
inline void PrintTo(const WKSEnvelope& e, std::ostream* os) {
    *os << "(" << e.XMin << ", " << e.YMin << ", " << e.XMax << ", " << e.YMax << ")";
}

namespace grivex::test {

template <class I> ComPtr<I> Create(REFCLSID clsid) {
    ComPtr<I> object;
    EXPECT_EQ(S_OK, TsCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), object.out()));
    return object;
}

// ---------------------------------------------------------------- bytes
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
template <class T> Bytes Raw(T value) {
    Bytes b(sizeof value);
    std::memcpy(b.data(), &value, sizeof value);
    return b;
}
inline Bytes I16(SHORT v) { return Raw(v); }
inline Bytes I32(LONG v) { return Raw(v); }
inline Bytes F64(double v) { return Raw(v); }
// A String::Write text record.
inline Bytes Str(const char16_t* text) {
    TestStream s;
    s.Text(text);
    return s.bytes();
}
// The object record that SaveObject writes for object.
inline Bytes Record(IUnknown* object, LONG documentVersion = keloOndrelVersionCurrent) {
    TestStream s(documentVersion);
    s.Object(object);
    return s.bytes();
}

// A new byte vector (VT_UI1, lower bound 0) holding bytes; the caller owns it.
inline SAFEARRAY* NewBytes(std::initializer_list<BYTE> bytes) {
    SAFEARRAY* array = SafeArrayCreateVector(VT_UI1, 0, ULONG(bytes.size()));
    EXPECT_TRUE(array);
    if (!array) return nullptr;
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    std::copy(bytes.begin(), bytes.end(), static_cast<BYTE*>(data));
    SafeArrayUnaccessData(array);
    return array;
}
// The bytes of a one-dimensional array of bytes (empty for null).
inline Bytes ContentsOf(SAFEARRAY* array) {
    if (!array) return {};
    LONG lower = 0, upper = -1;
    EXPECT_EQ(S_OK, SafeArrayGetLBound(array, 1, &lower));
    EXPECT_EQ(S_OK, SafeArrayGetUBound(array, 1, &upper));
    void* data = nullptr;
    EXPECT_EQ(S_OK, SafeArrayAccessData(array, &data));
    Bytes bytes(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + (upper - lower + 1));
    SafeArrayUnaccessData(array);
    return bytes;
}

// ---------------------------------------------------------------- streams
inline HRESULT Save(IUnknown* object, TestStream& stream, BOOL clearDirty = TRUE) {
    return QueryAs<IPersistStream>(object)->Save(stream, clearDirty);
}
inline Bytes Saved(IUnknown* object, LONG documentVersion, BOOL clearDirty = TRUE) {
    TestStream s(documentVersion);
    EXPECT_EQ(S_OK, Save(object, s, clearDirty));
    return s.bytes();
}
inline const SHORT kSentinel = 0x5A5A;
// Loads bytes followed by a sentinel; exact tells whether Load stopped
// right before the sentinel.
inline HRESULT LoadExactly(IUnknown* object, const Bytes& bytes, bool* exact = nullptr) {
    TestStream s;
    s.Raw(bytes).Short(kSentinel);
    s.Rewind();
    HRESULT hr = QueryAs<IPersistStream>(object)->Load(s);
    if (exact) *exact = s.Position() == bytes.size();
    return hr;
}
inline HRESULT IsDirty(IUnknown* object) { return QueryAs<IPersistStream>(object)->IsDirty(); }

// Saves object as a held object (its object record) in a stream of that
// document version, followed by a sentinel, loads the record back and
// checks that the holder's stream goes on exactly at the sentinel. Answers
// the object loaded (null when anything failed).
inline ComPtr<IUnknown> HeldRoundTrip(IUnknown* object, LONG documentVersion) {
    TestStream s(documentVersion);
    EXPECT_EQ(S_OK, SaveObject(object, s, FALSE));
    s.Short(kSentinel);
    s.Rewind();
    ComPtr<IUnknown> loaded;
    EXPECT_EQ(S_OK, LoadObject(&loaded, IID_IUnknown, s, nullptr));
    SHORT next = 0;
    EXPECT_EQ(S_OK, TsStreamRead(s.get(), &next));
    EXPECT_EQ(kSentinel, next) << "the held object shifted its holder's stream";
    return loaded;
}

// ---------------------------------------------------------------- stand-in objects
inline ComPtr<IColor> Rgb(LONG rgb) {
    ComPtr<IColor> color = Create<IColor>(CLSID_RgbColor);
    EXPECT_EQ(S_OK, color->put_RGB(rgb));
    return color;
}
// The RGB value of a colour; -1 for none.
inline LONG RgbOf(IColor* color) {
    LONG rgb = -1;
    if (color) {
        EXPECT_EQ(S_OK, color->get_RGB(&rgb));
    }
    return rgb;
}
inline ComPtr<IEnvelope> Envelope(double xmin, double ymin, double xmax, double ymax) {
    ComPtr<IEnvelope> envelope = Create<IEnvelope>(CLSID_Envelope);
    EXPECT_EQ(S_OK, envelope->PutCoords(xmin, ymin, xmax, ymax));
    return envelope;
}
// An envelope's coordinates (NaN while it is empty).
inline WKSEnvelope CoordsOf(IEnvelope* envelope) {
    WKSEnvelope c{};
    EXPECT_TRUE(envelope);
    if (envelope) envelope->QueryCoords(&c.XMin, &c.YMin, &c.XMax, &c.YMax);
    return c;
}

// Two fields: "SURFACE" with a coded-value domain, "NAME" (a string) without.
inline ComPtr<IFields> FieldsWithDomain() {
    ComPtr<ICodedValueDomain> codes = Create<ICodedValueDomain>(CLSID_CodedValueDomain);
    EXPECT_EQ(S_OK, codes->AddCode(Variant(LONG(1)), BString(u"Paved")));
    ComPtr<IFieldEdit> surface = Create<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(S_OK, surface->put_Name(BString(u"SURFACE")));
    EXPECT_EQ(S_OK, surface->putref_Domain(QueryAs<IDomain>(codes.get())));
    ComPtr<IFieldEdit> name = Create<IFieldEdit>(CLSID_Field);
    EXPECT_EQ(S_OK, name->put_Name(BString(u"NAME")));
    EXPECT_EQ(S_OK, name->put_Type(keloFieldTypeString));
    ComPtr<IFieldsEdit> fields = Create<IFieldsEdit>(CLSID_Fields);
    EXPECT_EQ(S_OK, fields->AddField(QueryAs<IField>(surface.get())));
    EXPECT_EQ(S_OK, fields->AddField(QueryAs<IField>(name.get())));
    return QueryAs<IFields>(fields.get());
}
// Whether the field at index has a domain.
inline bool HasDomain(IFields* fields, LONG index) {
    ComPtr<IField> field;
    EXPECT_EQ(S_OK, fields->get_Field(index, &field));
    ComPtr<IDomain> domain;
    if (field) {
        EXPECT_EQ(S_OK, field->get_Domain(&domain));
    }
    return bool(domain);
}

// Every strict prefix of a whole stream is refused by a new object of the
// class with a failure code (and, under the sanitizers, without a leak).
inline void ExpectEveryPrefixRefused(REFCLSID clsid, const Bytes& whole) {
    for (size_t n = 0; n < whole.size(); ++n) {
        ComPtr<IPersistStream> object = Create<IPersistStream>(clsid);
        ASSERT_TRUE(object);
        TestStream s;
        s.Raw(Bytes(whole.begin(), whole.begin() + long(n)));
        s.Rewind();
        EXPECT_TRUE(FAILED(object->Load(s))) << "a stream cut after " << n << " of " << whole.size() << " bytes";
    }
}

// ---------------------------------------------------------------- version answers
// The version answers of a value object through Itf (IDocumentVersionSupport
// or IDocumentVersionSupportGEN): supported from document version first on
// (checked over 0 to 6), nothing written by ConvertToSupportedObject, which
// answers nullConvert for a null out; and, when minNamespace is given, the
// oldest namespace IXMLVersionSupport names.
template <class Itf>
void ExpectVersionAnswers(IUnknown* object, LONG first, const WCHAR* minNamespace, HRESULT nullConvert = E_POINTER) {
    ComPtr<Itf> support = QueryAs<Itf>(object);
    ASSERT_TRUE(support);
    for (LONG v = 0; v <= 6; ++v) {
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, support->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        EXPECT_EQ(v >= first ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
    }
    EXPECT_EQ(E_POINTER, support->IsSupportedAtVersion(keloOndrelVersion101, nullptr));
    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1234);
    EXPECT_EQ(S_OK, support->ConvertToSupportedObject(keloOndrelVersionPre90, &untouched));
    EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1234), untouched);
    EXPECT_EQ(nullConvert, support->ConvertToSupportedObject(keloOndrelVersionPre90, nullptr));
    if (!minNamespace) return;
    ComPtr<IXMLVersionSupport> xml = QueryAs<IXMLVersionSupport>(object);
    ASSERT_TRUE(xml);
    BString ns;
    EXPECT_EQ(S_OK, xml->get_MinNamespaceSupported(&ns));
    EXPECT_EQ(std::u16string(minNamespace), std::u16string(ns.get() ? ns.get() : u""));
    EXPECT_EQ(E_POINTER, xml->get_MinNamespaceSupported(nullptr));
}

// ---------------------------------------------------------------- XML
inline std::u16string WriteXml(IUnknown* object, const WCHAR* ns = c_xml_ns_kelo_101) {
    BString xml;
    EXPECT_EQ(S_OK, XmlWriteObject(object, nullptr, ns, &xml));
    return xml.get() ? std::u16string(xml.get()) : std::u16string();
}
inline HRESULT DeserializeInto(IUnknown* object, const std::u16string& xml) {
    ComPtr<IXMLSerializeData> reader;
    HRESULT hr = XmlCreateReader(xml.c_str(), &reader);
    if (FAILED(hr)) return hr;
    return QueryAs<IXMLSerialize>(object)->Deserialize(reader);
}
// Reads a document into a new object of the type it records (fallback:
// typeName), asked for I.
template <class I> HRESULT ReadXml(const std::u16string& xml, const WCHAR* typeName, ComPtr<I>& out) {
    return XmlReadObject(xml.c_str(), c_xml_ns_kelo, typeName, KCOM_UUIDOF(I), out.out());
}
// Writes object's XML, reads it back into a new object and checks that the
// copy writes the same text; answers the copy (null when it cannot be read).
template <class I> ComPtr<I> XmlCopy(IUnknown* object, const WCHAR* typeName, const WCHAR* ns = c_xml_ns_kelo_101) {
    std::u16string xml = WriteXml(object, ns);
    ComPtr<I> copy;
    EXPECT_EQ(S_OK, ReadXml(xml, typeName, copy));
    if (copy) {
        EXPECT_EQ(xml, WriteXml(copy.get(), ns));
    }
    return copy;
}
// A document of one root element of a type in the fixed namespace, holding
// the given child elements' text.
inline std::u16string Document(const std::u16string& type, const std::u16string& children) {
    return u"<" + type + u" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:typens=\"" +
           std::u16string(c_xml_ns_kelo) + u"\" xsi:type=\"typens:" + type + u"\">" + children + u"</" + type + u">";
}
using Names = std::vector<std::u16string>;
// The names of the root's child elements, in order.
inline Names ElementNames(const std::u16string& xml) {
    Names names;
    ComPtr<IXMLSerializeData> reader;
    EXPECT_EQ(S_OK, XmlCreateReader(xml.c_str(), &reader));
    if (!reader) return names;
    LONG count = 0;
    EXPECT_EQ(S_OK, reader->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        BString name;
        EXPECT_EQ(S_OK, reader->get_Name(i, &name));
        names.emplace_back(name.get());
    }
    return names;
}
// The text of an interface's string getter (empty for a null BSTR).
template <class O, class I> std::u16string TextOf(O* object, HRESULT (STDMETHODCALLTYPE I::*get)(BSTR*)) {
    BString text;
    EXPECT_EQ(S_OK, (object->*get)(&text));
    return text.get() ? std::u16string(text.get(), text.Length()) : std::u16string();
}

}  // namespace grivex::test
