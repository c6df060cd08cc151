// LayerResultOptions: defaults and accessors (setter-first slots), the dirty
// flag, version answers, the stream (one version at every document version,
// also as a held object), refused and broken streams, and the XML form.
#include <gtest/gtest.h>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/layer_result_options.h"
#include "platform/result_options.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class LayerResultOptionsTest : public ModuleLockTest {};

// Every test starts from an object made through its class id, so creation by CLSID is exercised
// along with the interface.
ComPtr<ILayerResultOptions> NewOptions() { return Create<ILayerResultOptions>(CLSID_LayerResultOptions); }

// The segment length doubles as the tag by which ValuesOf recognises these options after a save
// and load, so callers pass a value they can look for later.
ComPtr<IGeometryResultOptions> NewGeometryOptions(double segment) {
    ComPtr<IGeometryResultOptions> g = Create<IGeometryResultOptions>(CLSID_GeometryResultOptions);
    EXPECT_EQ(S_OK, g->put_DensifyGeometries(VARIANT_TRUE));
    EXPECT_EQ(S_OK, g->put_MaximumSegmentLength(segment));
    return g;
}

struct Values {
    // kNew and kFull fill this struct by position, so the order of the fields matters. It is not
    // the stream order: the geometry options come second in the stream, but their segment length
    // stands last here.
    VARIANT_BOOL include, fieldNames, format;
    double segment;  // -1: no geometry options held
};
// Reads everything through the public getters. The getter for the geometry options must return
// S_OK even when none are held; the null pointer it hands back is what leaves segment at -1.
Values ValuesOf(ILayerResultOptions* o) {
    Values v{};
    EXPECT_EQ(S_OK, o->get_IncludeGeometry(&v.include));
    EXPECT_EQ(S_OK, o->get_ReturnFieldNamesInResults(&v.fieldNames));
    EXPECT_EQ(S_OK, o->get_FormatValuesInResults(&v.format));
    ComPtr<IGeometryResultOptions> g;
    EXPECT_EQ(S_OK, o->get_GeometryResultOptions(&g));
    v.segment = -1;
    if (g) g->get_MaximumSegmentLength(&v.segment);
    return v;
}
// Geometry options are compared by segment length, not by pointer, so the check also works on a
// loaded object that holds its own copy. Exact comparison of the doubles is fine because -1 and
// 2.5 have exact binary forms.
void ExpectValues(ILayerResultOptions* o, Values want) {
    Values v = ValuesOf(o);
    EXPECT_EQ(want.include, v.include);
    EXPECT_EQ(want.fieldNames, v.fieldNames);
    EXPECT_EQ(want.format, v.format);
    EXPECT_EQ(want.segment, v.segment);
}
constexpr Values kNew{VARIANT_TRUE, VARIANT_FALSE, VARIANT_TRUE, -1};

// Every field away from its default.
ComPtr<ILayerResultOptions> FullOptions() {
    ComPtr<ILayerResultOptions> o = NewOptions();
    EXPECT_EQ(S_OK, o->put_IncludeGeometry(VARIANT_FALSE));
    EXPECT_EQ(S_OK, o->putref_GeometryResultOptions(NewGeometryOptions(2.5)));
    EXPECT_EQ(S_OK, o->put_ReturnFieldNamesInResults(VARIANT_TRUE));
    EXPECT_EQ(S_OK, o->put_FormatValuesInResults(VARIANT_FALSE));
    return o;
}
// Must match what FullOptions sets. Each value differs from its counterpart in kNew, so a field
// that is not carried over or not reset shows up in ExpectValues.
constexpr Values kFull{VARIANT_FALSE, VARIANT_TRUE, VARIANT_FALSE, 2.5};

TEST_F(LayerResultOptionsTest, NewObjectIdentityAndVersionAnswers) {
    ComPtr<ILayerResultOptions> o = NewOptions();
    ExpectValues(o, kNew);
    EXPECT_EQ(S_FALSE, IsDirty(o));
    EXPECT_TRUE(QueryAs<IPersist>(o.get()));
    EXPECT_TRUE(QueryAs<IXMLSerialize>(o.get()));
    EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(o.get()));
    CLSID clsid{};
    EXPECT_EQ(S_OK, QueryAs<IPersistStream>(o.get())->GetClassID(&clsid));
    EXPECT_EQ(CLSID_LayerResultOptions, clsid);

    ComPtr<IDocumentVersionSupportGEN> gen = QueryAs<IDocumentVersionSupportGEN>(o.get());
    ASSERT_TRUE(gen);
    for (int v = 0; v <= 6; ++v) {
        // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that returns S_OK
        // without writing an answer fails the next check.
        VARIANT_BOOL supported = 7;
        EXPECT_EQ(S_OK, gen->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
        // Support begins at 3: v = 2 must answer VARIANT_FALSE and v = 3 VARIANT_TRUE.
        EXPECT_EQ(v >= 3 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
    }
    EXPECT_EQ(E_POINTER, gen->IsSupportedAtVersion(keloOndrelVersion90, nullptr));
    // A marker address that is only compared, never dereferenced. It sits in a raw pointer because
    // a smart pointer would try to release it. The conversion must report success yet leave the
    // caller's pointer alone.
    IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
    EXPECT_EQ(S_OK, gen->ConvertToSupportedObject(keloOndrelVersion90, &untouched));
    EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), untouched);
    // Unlike IsSupportedAtVersion, the conversion accepts a null out pointer, since it writes
    // nothing.
    EXPECT_EQ(S_OK, gen->ConvertToSupportedObject(keloOndrelVersion90, nullptr));
    BString ns;
    EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(o.get())->get_MinNamespaceSupported(&ns));
    EXPECT_EQ(std::u16string(c_xml_ns_kelo_93), std::u16string(ns.get()));
}

TEST_F(LayerResultOptionsTest, SettersFirstInTheirSlotsAndTheDirtyFlag) {
    ComPtr<ILayerResultOptions> o = NewOptions();
    // Slot 3 sets IncludeGeometry, slot 4 reads it; neither marks the object.
    EXPECT_EQ(S_OK, CallSlot(o.get(), 3, VARIANT_FALSE));
    // Starts at the opposite of the expected value, so a getter that writes nothing is caught.
    VARIANT_BOOL include = VARIANT_TRUE;
    EXPECT_EQ(S_OK, CallSlot(o.get(), 4, &include));
    EXPECT_EQ(VARIANT_FALSE, include);
    EXPECT_EQ(S_FALSE, IsDirty(o));

    // A null geometry-options object is refused and changes nothing.
    EXPECT_EQ(E_POINTER, CallSlot(o.get(), 5, static_cast<IGeometryResultOptions*>(nullptr)));
    EXPECT_EQ(S_FALSE, IsDirty(o));
    ComPtr<IGeometryResultOptions> g = NewGeometryOptions(1.0);
    EXPECT_EQ(S_OK, CallSlot(o.get(), 5, g.get()));
    EXPECT_EQ(S_OK, IsDirty(o));
    ComPtr<IGeometryResultOptions> held;
    EXPECT_EQ(S_OK, CallSlot(o.get(), 6, &held));
    // The same pointer comes back: the object keeps a reference to the caller's options and does
    // not clone them.
    EXPECT_EQ(g.get(), held.get());
    // Refusing null must also keep options that are already held, so once set they cannot be
    // removed through this setter.
    EXPECT_EQ(E_POINTER, o->putref_GeometryResultOptions(nullptr));
    EXPECT_EQ(S_OK, o->get_GeometryResultOptions(&held));
    EXPECT_EQ(g.get(), held.get());

    // The two flags mark the object, also when the value stays the same.
    for (int slot : {7, 9}) {
        // A fresh object for each slot, because the mark left by the first setter would hide a
        // second one that fails to set it.
        ComPtr<ILayerResultOptions> fresh = NewOptions();
        VARIANT_BOOL before = 0;
        // Each getter follows its setter, so slot 7 is read back through 8 and slot 9 through 10.
        // Writing the value just read proves that the call itself marks the object, not a change
        // of value.
        EXPECT_EQ(S_OK, CallSlot(fresh.get(), size_t(slot + 1), &before));
        EXPECT_EQ(S_OK, CallSlot(fresh.get(), size_t(slot), before));
        EXPECT_EQ(S_OK, IsDirty(fresh)) << slot;
    }
    ExpectValues(FullOptions(), kFull);
    for (int slot : {4, 6, 8, 10}) EXPECT_EQ(E_POINTER, CallSlot(o.get(), size_t(slot), nullptr)) << slot;
}

TEST_F(LayerResultOptionsTest, StreamIsOneVersionAtEveryDocumentVersion) {
    ComPtr<ILayerResultOptions> o = FullOptions();
    ComPtr<IGeometryResultOptions> g;
    ASSERT_EQ(S_OK, o->get_GeometryResultOptions(&g));
    for (LONG doc = keloOndrelVersionPre90; doc <= keloOndrelVersion101 + 1; ++doc) {
        // The document version reaches only the nested geometry record. The object's own parts
        // stay fixed: version word 1, IncludeGeometry, then after the record the field-names flag
        // and the format flag, two bytes each.
        Bytes want = I16(1) + I16(VARIANT_FALSE) + Record(g, doc) + I16(VARIANT_TRUE) + I16(VARIANT_FALSE);
        Bytes saved = Saved(o, doc);
        EXPECT_EQ(want, saved) << doc;
        // The target starts with the kNew values, all different from kFull, so a match can only
        // come from the stream.
        ComPtr<ILayerResultOptions> back = NewOptions();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact)) << doc;
        EXPECT_TRUE(exact) << doc;
        ExpectValues(back, kFull);
        ComPtr<IUnknown> held = HeldRoundTrip(o, doc);
        ExpectValues(QueryAs<ILayerResultOptions>(held.get()), kFull);
    }
    // A new object: 2 + 2 + the null record + 2 + 2 bytes.
    EXPECT_EQ(I16(1) + I16(VARIANT_TRUE) + kNullRecord + I16(VARIANT_FALSE) + I16(VARIANT_TRUE),
              Saved(NewOptions(), keloOndrelVersion93));

    // Save clears the flag only when asked to.
    ComPtr<ILayerResultOptions> dirty = FullOptions();
    // This save has to come first: the one with TRUE clears the flag, after which nothing would
    // show that FALSE leaves it set.
    Saved(dirty, keloOndrelVersion101, FALSE);
    EXPECT_EQ(S_OK, IsDirty(dirty));
    Saved(dirty, keloOndrelVersion101, TRUE);
    EXPECT_EQ(S_FALSE, IsDirty(dirty));
}

TEST_F(LayerResultOptionsTest, LoadResetsReadsOldWordsAndRefusesNewer) {
    // Words 0 and 1 (and any lower one) are read alike; a held object is
    // reset before the read.
    for (SHORT word : {SHORT(-1), SHORT(0), SHORT(1)}) {
        // Starts full and dirty while the stream carries the default values. The null record must
        // therefore drop the held geometry options, bringing segment from 2.5 back to -1, and a
        // successful load must clear the flag.
        ComPtr<ILayerResultOptions> o = FullOptions();
        Bytes stream = I16(word) + I16(VARIANT_TRUE) + kNullRecord + I16(VARIANT_FALSE) + I16(VARIANT_TRUE);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(o, stream, &exact)) << word;
        EXPECT_TRUE(exact);
        ExpectValues(o, kNew);
        EXPECT_EQ(S_FALSE, IsDirty(o));
    }
    // Newer: E_FAIL and nothing changed (dirty flag included).
    ComPtr<ILayerResultOptions> o = FullOptions();
    // The word 2 is placed before a complete stream that has its own word 1. The load must stop at
    // the first word, whatever follows it.
    EXPECT_EQ(E_FAIL, LoadExactly(o, I16(2) + Saved(NewOptions(), 5)));
    ExpectValues(o, kFull);
    EXPECT_EQ(S_OK, IsDirty(o));
    // An unreadable version word: the read's own code, nothing changed.
    TestStream empty;
    HRESULT hr = QueryAs<IPersistStream>(o.get())->Load(empty);
    EXPECT_TRUE(FAILED(hr));
    // Keeps a read failure distinct from the refusal of a newer version, which is E_FAIL.
    EXPECT_NE(E_FAIL, hr);
    ExpectValues(o, kFull);
    // A stream cut short fails at the read that falls short.
    Bytes full = Saved(FullOptions(), 5);
    // Bytes 0-1 are the version word, 2-3 IncludeGeometry, and the geometry record starts at 4. A
    // cut at 3 splits IncludeGeometry, 10 falls six bytes into the record, and size - 1 splits the
    // closing format flag.
    for (size_t cut : {size_t(3), size_t(10), full.size() - 1}) {
        ComPtr<ILayerResultOptions> partial = FullOptions();
        TestStream s;
        s.Raw(Bytes(full.begin(), full.begin() + long(cut)));
        s.Rewind();
        EXPECT_TRUE(FAILED(QueryAs<IPersistStream>(partial.get())->Load(s))) << cut;
        // Only a load that succeeds clears the flag. The values are not checked here, because a
        // failure after the version word may leave some fields already replaced.
        EXPECT_EQ(S_OK, IsDirty(partial));
    }
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(o.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(o.get())->Save(nullptr, TRUE));
}

TEST_F(LayerResultOptionsTest, XmlElementsRoundTripAndReset) {
    ComPtr<ILayerResultOptions> o = FullOptions();
    std::u16string xml = WriteXml(o, c_xml_ns_kelo_93);
    // Elements appear in the same order as the stream fields. The extra parentheses keep the
    // preprocessor from splitting the braced list at its commas into several macro arguments.
    EXPECT_EQ((Names{u"IncludeGeometry", u"GeometryResultOptions", u"ReturnFieldNamesInResults",
                     u"FormatValuesInResults"}),
              ElementNames(xml));
    // None of the four child names contains this text, so finding it shows that the type's own
    // name is written. On failure the whole document is printed, narrowed character by character.
    EXPECT_NE(std::u16string::npos, xml.find(u"LayerResultOptions")) << std::string(xml.begin(), xml.end());
    // With no geometry options held, their element is left out altogether and not written as an
    // empty one.
    EXPECT_EQ((Names{u"IncludeGeometry", u"ReturnFieldNamesInResults", u"FormatValuesInResults"}),
              ElementNames(WriteXml(NewOptions(), c_xml_ns_kelo_101)));

    ComPtr<ILayerResultOptions> back = NewOptions();
    ASSERT_EQ(S_OK, DeserializeInto(back, xml));
    ExpectValues(back, kFull);
    // The object was clean before the read and stays clean; the reset case below shows the other
    // half, a dirty object that stays dirty.
    EXPECT_EQ(S_FALSE, IsDirty(back));
    // Comparing the text again covers what ValuesOf does not look at, such as the densify setting
    // inside the geometry options.
    EXPECT_EQ(xml, WriteXml(back, c_xml_ns_kelo_93));

    // Every element is optional: what is missing comes back as new.
    ComPtr<ILayerResultOptions> reset = FullOptions();
    // An empty root on a full object shows that reading resets first: even the held geometry
    // options are dropped.
    ASSERT_EQ(S_OK, DeserializeInto(reset, u"<LayerResultOptions/>"));
    ExpectValues(reset, kNew);
    EXPECT_EQ(S_OK, IsDirty(reset));  // XML leaves the flag as it was

    // A bad value fails the read.
    EXPECT_TRUE(FAILED(DeserializeInto(
        NewOptions(), u"<LayerResultOptions><FormatValuesInResults>maybe</FormatValuesInResults></LayerResultOptions>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
