// Helpers of the object-model stand-in tests: creation by class identifier,
// stream bytes and stream copies, XML documents, clone comparisons, and the
// little-endian bytes of pinned streams.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "../tessum/tessum_test_util.h"
#include "platform/display.h"
#include "platform/geometry.h"
#include "platform/objects.h"
#include "raw_slots.h"

// A new object of a class, as a holder makes one (the common creation
// routine), asked for I.
template <class I> Ref<I> Make(REFCLSID clsid) {
    Ref<I> p;
    EXPECT_EQ(TsCreateInstance(clsid, nullptr, CLSCTX_ALL, KCOM_UUIDOF(I), p.out()), S_OK);
    return p;
}

template <class Q> Ref<Q> As(IUnknown* p) {
    Ref<Q> q;
    if (p) p->QueryInterface(KCOM_UUIDOF(Q), q.out());
    return q;
}

// What an object saves (IPersistStream::Save) into a memory stream of a
// document version.
inline Bytes Saved(IUnknown* object, keloOndrelVersion version = keloOndrelVersionCurrent) {
    Ref<IObjectStream> s = NewStream();
    As<IDocumentVersion>(s.get())->put_DocumentVersion(version);
    Ref<IPersistStream> p = As<IPersistStream>(object);
    EXPECT_TRUE(p);
    if (!p) return {};
    EXPECT_EQ(p->Save(s.get(), TRUE), S_OK);
    return Contents(s.get());
}

// Loads bytes into an object; *consumed (when given) tells how many it read.
inline HRESULT LoadBytes(IUnknown* object, const Bytes& bytes, uint64_t* consumed = nullptr) {
    Ref<IObjectStream> s = StreamOf(bytes);
    HRESULT hr = As<IPersistStream>(object)->Load(s.get());
    if (consumed) *consumed = Position(s.get());
    return hr;
}

// A new object of the class that loaded the bytes, asked for I.
template <class I> Ref<I> Loaded(REFCLSID clsid, const Bytes& bytes) {
    Ref<I> p = Make<I>(clsid);
    EXPECT_EQ(LoadBytes(p.get(), bytes), S_OK);
    return p;
}

inline std::string Utf8(BSTR text) { return String(text ? text : u"", text ? SysStringLen(text) : 0).ToUtf8(); }
inline std::u16string Text(BSTR text) { return std::u16string(text ? text : u"", text ? SysStringLen(text) : 0); }

// The document an object writes of itself, in a namespace.
inline std::string XmlOf(IUnknown* object, const WCHAR* ns = c_xml_ns_kelo_101) {
    BString xml;
    EXPECT_EQ(XmlWriteObject(object, nullptr, ns, &xml), S_OK);
    return Utf8(xml);
}

// The object a document names (its recorded type), asked for I.
template <class I> HRESULT ReadXml(const std::string& xml, Ref<I>& out, const WCHAR* fallback = u"") {
    String text = String::FromUtf8(xml);
    return XmlReadObject(text.c_str(), c_xml_ns_kelo, fallback, KCOM_UUIDOF(I), out.out());
}

// Whether two objects are equal by the first one's IClone.
inline bool Equal(IUnknown* a, IUnknown* b) {
    VARIANT_BOOL equal = VARIANT_FALSE;
    Ref<IClone> c = As<IClone>(a);
    EXPECT_TRUE(c);
    EXPECT_EQ(c->IsEqual(As<IClone>(b).get(), &equal), S_OK);
    return equal == VARIANT_TRUE;
}

inline Ref<IUnknown> CloneOf(IUnknown* object) {
    Ref<IClone> copy;
    EXPECT_EQ(As<IClone>(object)->Clone(&copy), S_OK);
    return As<IUnknown>(copy.get());
}

// ---- little-endian bytes
template <class T> Bytes Le(T v) {
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}
inline Bytes I16(SHORT v) { return Le(v); }
inline Bytes I32(LONG v) { return Le(v); }
inline Bytes F64(double v) { return Le(v); }
inline const Bytes kVersion1 = I16(1);
inline const Bytes kTrue16 = I16(-1), kFalse16 = I16(0);
// A String::Write record, taken from the core library itself.
inline Bytes TextRecord(const char16_t* text) {
    Ref<IObjectStream> s = NewStream();
    EXPECT_EQ(String(text).Write(s.get()), S_OK);
    return Contents(s.get());
}
inline Bytes ClsidBytes(const CLSID& clsid) { return Le(clsid); }
// The null object record.
inline const Bytes kNullRecord = Concat({ClsidBytes(CLSID_NULL), I32(0)});
// An object record holding data.
inline Bytes Record(const CLSID& clsid, const Bytes& data) {
    return Concat({ClsidBytes(clsid), I32(LONG(data.size())), data});
}


inline BString B(const char16_t* text) { return BString(text); }
