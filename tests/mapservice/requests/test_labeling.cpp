// Labeling, label class and placement descriptions: identity and version
// answers, the slots of the prepended and setter-first interfaces, the dirty
// flag over every setter, the streams at every document version (as held
// objects too), refused and legacy streams, the XML per namespace with its
// words, and the label symbol written in its reduced form and read back as
// a text symbol.
#include <gtest/gtest.h>

#include <functional>

#include "../../framework/module_lock_test.h"
#include "labeling_fixture.h"
#include "mapservice/requests/labeling.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class LabelingTest : public ModuleLockTest {};

const CLSID* const kClasses[] = {&CLSID_LabelingDescription, &CLSID_LabelClassDescription,
                                 &CLSID_LineLabelPlacementDescription, &CLSID_PointLabelPlacementDescription,
                                 &CLSID_PolygonLabelPlacementDescription};

// Returns the newer interface, which also has the methods of ILabelClassDescription. The internal
// name and index are reached only by asking for ILabelClassDescriptionImpl.
ComPtr<ILabelClassDescription2> NewLabelClass() {
    return Create<ILabelClassDescription2>(CLSID_LabelClassDescription);
}

// ---------------------------------------------------------------- identity
TEST_F(LabelingTest, EveryClassAnswersItsInterfacesAndTheVersionAnswers) {
    // Each row names just the interfaces particular to the class; the five that all of them share
    // are added in the loop.
    struct Answers {
        const CLSID* clsid;
        std::vector<const IID*> own;
    };
    const Answers answers[] = {
        {&CLSID_LabelingDescription, {&IID_ILabelingDescription}},
        {&CLSID_LabelClassDescription,
         {&IID_ILabelClassDescription, &IID_ILabelClassDescription2, &IID_ILabelClassDescriptionImpl}},
        {&CLSID_LineLabelPlacementDescription, {&IID_ILabelPlacementDescription, &IID_ILineLabelPlacementDescription}},
        {&CLSID_PointLabelPlacementDescription,
         {&IID_ILabelPlacementDescription, &IID_IPointLabelPlacementDescription}},
        {&CLSID_PolygonLabelPlacementDescription,
         {&IID_ILabelPlacementDescription, &IID_IPolygonLabelPlacementDescription,
          &IID_IPolygonLabelPlacementDescriptionImpl}},
    };
    for (const Answers& a : answers) {
        SCOPED_TRACE(Guid(*a.clsid).ToString().ToUtf8());
        ComPtr<IUnknown> o = Create<IUnknown>(*a.clsid);
        std::vector<const IID*> all = a.own;
        all.insert(all.end(), {&IID_IXMLSerialize, &IID_IPersistStream, &IID_IPersist, &IID_IXMLVersionSupport,
                               &IID_IDocumentVersionSupportGEN});
        for (const IID* iid : all) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(S_OK, o->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
            // COM identity rule: every interface of an object must lead to the same IUnknown, or
            // two references to one object could not be recognised as equal.
            EXPECT_EQ(o.get(), QueryAs<IUnknown>(itf.get()).get());
        }
        // These classes answer the GEN form of the version interface but not the plain one, and
        // they cannot be cloned.
        EXPECT_FALSE(QueryAs<IDocumentVersionSupport>(o.get()));
        EXPECT_FALSE(QueryAs<IClone>(o.get()));

        ComPtr<IPersistStream> persist = QueryAs<IPersistStream>(o.get());
        CLSID clsid{};
        EXPECT_EQ(S_OK, persist->GetClassID(&clsid));
        EXPECT_EQ(*a.clsid, clsid);
        EXPECT_EQ(E_POINTER, persist->GetClassID(nullptr));
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, persist->GetSizeMax(&size));
        EXPECT_EQ(S_FALSE, persist->IsDirty());
        EXPECT_EQ(E_POINTER, persist->Load(nullptr));
        EXPECT_EQ(E_POINTER, persist->Save(nullptr, TRUE));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o.get())->Deserialize(nullptr));

        ComPtr<IDocumentVersionSupportGEN> gen = QueryAs<IDocumentVersionSupportGEN>(o.get());
        for (int v = 0; v <= 6; ++v) {
            // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an answer that was never
            // written cannot pass.
            VARIANT_BOOL supported = 7;
            EXPECT_EQ(S_OK, gen->IsSupportedAtVersion(keloOndrelVersion(v), &supported));
            // Versions 0 to 3 are refused and 4 to 6 accepted, where 4 is 10.0. The same limit
            // decides when the streams below carry the word -1.
            EXPECT_EQ(v >= 4 ? VARIANT_TRUE : VARIANT_FALSE, supported) << v;
        }
        EXPECT_EQ(E_POINTER, gen->IsSupportedAtVersion(keloOndrelVersion10, nullptr));
        // A marker value that is only compared, never called through. Converting for a version
        // that cannot store the class still reports S_OK and leaves the out-pointer alone, so a
        // caller cannot take S_OK to mean that it got a replacement.
        IUnknown* untouched = reinterpret_cast<IUnknown*>(0x1);
        EXPECT_EQ(S_OK, gen->ConvertToSupportedObject(keloOndrelVersion93, &untouched));
        EXPECT_EQ(reinterpret_cast<IUnknown*>(0x1), untouched);
        BString ns;
        EXPECT_EQ(S_OK, QueryAs<IXMLVersionSupport>(o.get())->get_MinNamespaceSupported(&ns));
        EXPECT_EQ(std::u16string(c_xml_ns_kelo_10), std::u16string(ns.get()));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLVersionSupport>(o.get())->get_MinNamespaceSupported(nullptr));
    }
}

TEST_F(LabelingTest, ANewLabelClassHoldsItsDefaults) {
    ComPtr<ILabelClassDescription2> c = NewLabelClass();
    // Each local starts at something other than the default expected, so a getter that succeeds
    // without writing is caught: 0 against VARIANT_TRUE, Simple against Python, -1 against 0.0
    // and, for the index, 0 against -1.
    VARIANT_BOOL use = 0;
    keloLabelExpressionType type = keloLabelExpressionSimple;
    double scale = -1;
    LONG index = 0;
    EXPECT_EQ(S_OK, c->get_UseCodedValue(&use));
    EXPECT_EQ(VARIANT_TRUE, use);
    EXPECT_EQ(S_OK, c->get_LabelExpressionType(&type));
    EXPECT_EQ(keloLabelExpressionPython, type);
    EXPECT_EQ(S_OK, c->get_MaximumScale(&scale));
    EXPECT_EQ(0.0, scale);
    EXPECT_EQ(u"", TextOf(c.get(), &ILabelClassDescription2::get_WhereClause));
    EXPECT_EQ(u"", TextOf(c.get(), &ILabelClassDescription2::get_LabelExpression));
    EXPECT_EQ(S_OK, QueryAs<ILabelClassDescriptionImpl>(c.get())->get_InternalIndex(&index));
    EXPECT_EQ(-1, index);
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, c->get_Symbol(&symbol));
    EXPECT_FALSE(symbol);
    // Slots 0 to 2 belong to IUnknown. From 3 on getters and setters alternate, so the odd slots
    // up to 17 are the eight getters, and each must refuse a null out-pointer.
    for (size_t slot : {3, 5, 7, 9, 11, 13, 15, 17}) EXPECT_EQ(E_POINTER, CallSlot(c.get(), slot, nullptr)) << slot;
}

// ---------------------------------------------------------------- slots and the dirty flag
TEST_F(LabelingTest, PrependedAndSetterFirstInterfacesKeepTheirSlots) {
    // Callers that were built against the interfaces reach a method by its position in the table,
    // not by name. Reordering the declarations would compile and still break them, so these calls
    // go by slot number and check the effect through named getters or a second slot.
    ComPtr<ILabelClassDescription2> c = NewLabelClass();
    // ILabelClassDescription2: its own four first...
    EXPECT_EQ(S_OK, CallSlot(c.get(), 4, keloLabelExpressionJScript));
    keloLabelExpressionType type = keloLabelExpressionSimple;
    EXPECT_EQ(S_OK, CallSlot(c.get(), 3, &type));
    EXPECT_EQ(keloLabelExpressionJScript, type);
    EXPECT_EQ(S_OK, CallSlot(c.get(), 6, BString(u"POP > 5").get()));
    EXPECT_EQ(u"POP > 5", TextOf(c.get(), &ILabelClassDescription2::get_WhereClause));
    // ...then those of ILabelClassDescription, seven to eighteen.
    EXPECT_EQ(S_OK, CallSlot(c.get(), 18, 250.0));
    double scale = 0;
    EXPECT_EQ(S_OK, CallSlot(c.get(), 17, &scale));
    EXPECT_EQ(250.0, scale);
    // In ILabelClassDescription the same operations sit four slots earlier.
    scale = 0;
    // The four methods placed in front in the newer interface shift the rest: the getter at 17
    // there is at 17 - 4 = 13 here. Reading 250.0 also shows that both interfaces work on the same
    // value.
    EXPECT_EQ(S_OK, CallSlot(QueryAs<ILabelClassDescription>(c.get()).get(), 13, &scale));
    EXPECT_EQ(250.0, scale);
    // The text is set through the newer interface and read through the older one.
    EXPECT_EQ(S_OK, CallSlot(c.get(), 10, BString(u"NAME").get()));
    EXPECT_EQ(u"NAME", TextOf(QueryAs<ILabelClassDescription>(c.get()).get(), &ILabelClassDescription::get_LabelExpression));

    // The polygon placement's own interface: setter at 3, getter at 4.
    ComPtr<IPolygonLabelPlacementDescriptionImpl> impl =
        Create<IPolygonLabelPlacementDescriptionImpl>(CLSID_PolygonLabelPlacementDescription);
    // The setter comes first here, the reverse of the label class. Taking the usual order for
    // granted would pass a flag where a pointer is expected.
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 3, VARIANT_TRUE));
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(S_OK, CallSlot(impl.get(), 4, &flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
    // The flag has been changed, yet the placement still reports no changes.
    EXPECT_EQ(S_FALSE, IsDirty(impl));
}

// Each setter is run on a new object, then again after a save that clears the flag. The second run
// repeats the same value, so a setter that raised the flag only on a real change would fail there.
TEST_F(LabelingTest, DirtyRulesOfEverySetter) {
    ComPtr<ILabelPlacementDescription> placement =
        Create<ILabelPlacementDescription>(CLSID_PointLabelPlacementDescription);
    ComPtr<ISymbol> symbol = QueryAs<ISymbol>(LabelSymbol().get());
    using Set = std::function<HRESULT(IUnknown*)>;
    // The pointer returned lives until the end of the full expression, so the call made on it in
    // each lambda is covered.
    auto cls = [](IUnknown* o) { return QueryAs<ILabelClassDescription2>(o); };
    struct Case {
        const char* name;
        const CLSID* clsid;
        Set set;
        // What IsDirty must say after the setter. It does not say whether the value was stored:
        // the setters that leave the flag alone store theirs too.
        bool dirties;
    };
    // Several setters are given what a new object already holds, such as VARIANT_TRUE for the
    // coded-value flag, 0.0 for the maximum scale or a null placement, and must raise the flag
    // even so. Four leave it down: the symbol, the internal name, the internal index and the
    // polygon's internal flag. The symbol is the one to watch, as it is saved in the stream
    // although setting it does not report a change.
    const Case cases[] = {
        {"putref_LabelClassDescriptions", &CLSID_LabelingDescription,
         [](IUnknown* o) { return QueryAs<ILabelingDescription>(o)->putref_LabelClassDescriptions(nullptr); }, true},
        {"putref_LabelPlacementDescription", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->putref_LabelPlacementDescription(placement); }, true},
        {"putref_LabelPlacementDescription(null)", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->putref_LabelPlacementDescription(nullptr); }, true},
        {"put_LabelExpression", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_LabelExpression(nullptr); }, true},
        {"put_UseCodedValue", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_UseCodedValue(VARIANT_TRUE); }, true},
        {"putref_Symbol", &CLSID_LabelClassDescription, [&](IUnknown* o) { return cls(o)->putref_Symbol(symbol); },
         false},
        {"put_MaximumScale", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_MaximumScale(0.0); }, true},
        {"put_MinimumScale", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_MinimumScale(-1.0); }, true},
        {"put_LabelExpressionType", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_LabelExpressionType(keloLabelExpressionType(9)); }, true},
        {"put_WhereClause", &CLSID_LabelClassDescription,
         [&](IUnknown* o) { return cls(o)->put_WhereClause(BString(u"1=1")); }, true},
        {"put_InternalName", &CLSID_LabelClassDescription,
         [](IUnknown* o) { return QueryAs<ILabelClassDescriptionImpl>(o)->put_InternalName(BString(u"x")); }, false},
        {"put_InternalIndex", &CLSID_LabelClassDescription,
         [](IUnknown* o) { return QueryAs<ILabelClassDescriptionImpl>(o)->put_InternalIndex(3); }, false},
        {"line put_Type", &CLSID_LineLabelPlacementDescription,
         [](IUnknown* o) {
             return QueryAs<ILineLabelPlacementDescription>(o)->put_Type(keloServerLinePlacementCenterEnd);
         },
         true},
        {"point put_Type", &CLSID_PointLabelPlacementDescription,
         [](IUnknown* o) { return QueryAs<IPointLabelPlacementDescription>(o)->put_Type(keloServerPointLabelPlacementType(99)); },
         true},
        {"polygon put_Type", &CLSID_PolygonLabelPlacementDescription,
         [](IUnknown* o) {
             return QueryAs<IPolygonLabelPlacementDescription>(o)->put_Type(keloServerPolygonPlacementAlwaysHorizontal);
         },
         true},
        {"polygon put_InternalFlag", &CLSID_PolygonLabelPlacementDescription,
         [](IUnknown* o) { return QueryAs<IPolygonLabelPlacementDescriptionImpl>(o)->put_InternalFlag(VARIANT_TRUE); },
         false},
    };
    for (const Case& c : cases) {
        // A new object for each case, so no flag is carried over from the setter before.
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        EXPECT_EQ(S_OK, c.set(o)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
        // Save with clear-dirty cleans it; the same object again dirties it again.
        TestStream s;
        EXPECT_EQ(S_OK, Save(o, s, TRUE)) << c.name;
        EXPECT_EQ(S_FALSE, IsDirty(o)) << c.name;
        EXPECT_EQ(S_OK, c.set(o)) << c.name;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(o)) << c.name;
    }
}

// The symbol is kept by reference and its kind is not checked when it is set. What happens to one
// that is no text symbol is decided later, on writing XML or loading a stream.
TEST_F(LabelingTest, TheSymbolIsHeldAsGiven) {
    ComPtr<ILabelClassDescription2> c = NewLabelClass();
    // A fill symbol is a symbol that is no text symbol: held all the same.
    ComPtr<ISymbol> fill = QueryAs<ISymbol>(Fill(0x00FF00).get());
    ASSERT_EQ(S_OK, c->putref_Symbol(fill));
    ComPtr<ISymbol> held;
    ASSERT_EQ(S_OK, c->get_Symbol(&held));
    // The same pointer comes back, so the label class neither copies the symbol nor turns it into
    // another form at this point.
    EXPECT_EQ(fill.get(), held.get());
    ASSERT_EQ(S_OK, c->putref_Symbol(nullptr));
    ASSERT_EQ(S_OK, c->get_Symbol(&held));
    EXPECT_FALSE(held);
}

// ---------------------------------------------------------------- streams
ComPtr<ILabelClassDescription2> FullLabelClass(ISimpleTextSymbol* symbol) {
    // Gives the streamed properties values that differ from a new label class: coded values off,
    // VBScript instead of Python, both texts filled. A test can then tell a value that was reset
    // from one that was never touched. The setters leave the object marked changed.
    ComPtr<ILabelClassDescription2> c = NewLabelClass();
    ComPtr<ILineLabelPlacementDescription> line =
        Create<ILineLabelPlacementDescription>(CLSID_LineLabelPlacementDescription);
    EXPECT_EQ(S_OK, line->put_Type(keloServerLinePlacementBelowAlong));
    EXPECT_EQ(S_OK, c->putref_LabelPlacementDescription(QueryAs<ILabelPlacementDescription>(line.get())));
    EXPECT_EQ(S_OK, c->put_LabelExpression(BString(u"[NAME]")));
    EXPECT_EQ(S_OK, c->put_UseCodedValue(VARIANT_FALSE));
    // Without a symbol the slot stays empty, which gives a null record in the stream and no Symbol
    // element in the XML.
    if (symbol) {
        EXPECT_EQ(S_OK, c->putref_Symbol(QueryAs<ISymbol>(symbol)));
    }
    EXPECT_EQ(S_OK, c->put_MaximumScale(1000));
    EXPECT_EQ(S_OK, c->put_MinimumScale(50000));
    EXPECT_EQ(S_OK, c->put_LabelExpressionType(keloLabelExpressionVBScript));
    EXPECT_EQ(S_OK, c->put_WhereClause(BString(u"POP > 0")));
    // The internal name is part of neither the stream rows nor the XML elements. Tests look for
    // "kept" to show that reading does not wipe it.
    EXPECT_EQ(S_OK, QueryAs<ILabelClassDescriptionImpl>(c.get())->put_InternalName(BString(u"kept")));
    return c;
}

// The expected bytes are put together from the rows each word carries: placement, expression,
// symbol and the two scales in every form, then the coded-value flag from word 2 on, then the
// expression type and where clause from word 3 on.
TEST_F(LabelingTest, LabelClassStreamAtEveryDocumentVersion) {
    ComPtr<ISimpleTextSymbol> symbol = LabelSymbol();
    ComPtr<ILabelClassDescription2> c = FullLabelClass(symbol);
    ComPtr<ILabelPlacementDescription> placement;
    // The held placement is needed to build the record expected for it.
    ASSERT_EQ(S_OK, c->get_LabelPlacementDescription(&placement));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // Documents 0 to 3 give -1, document 4 gives 2, and 5 and 6 give 3. No document version
        // gives word 1, which is only read from older streams.
        const SHORT word = doc <= 3 ? -1 : doc == 4 ? 2 : 3;
        // Where the class cannot be stored, the rows a -1 stream holds: no
        // coded-value flag.
        Bytes want = I16(word) + Record(placement, doc) + Str(u"[NAME]") + Record(symbol, doc) + F64(1000) + F64(50000);
        if (word >= 2) want = want + I16(VARIANT_FALSE);
        if (word >= 3) want = want + I32(keloLabelExpressionVBScript) + Str(u"POP > 0");
        Bytes saved = Saved(c, doc);
        EXPECT_EQ(want, saved);

        ComPtr<ILabelClassDescription2> back = NewLabelClass();
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        // The out values start away from what is expected where the row is missing, so the
        // defaults seen must come from the object.
        VARIANT_BOOL use = 0;
        keloLabelExpressionType type = keloLabelExpressionSimple;
        EXPECT_EQ(S_OK, back->get_UseCodedValue(&use));
        // With word -1 the flag is not in the stream, so the VARIANT_FALSE of the original is lost
        // and the copy has the default, VARIANT_TRUE. Type and clause go the same way below word
        // 3: Python and an empty text.
        EXPECT_EQ(word >= 2 ? VARIANT_FALSE : VARIANT_TRUE, use);
        EXPECT_EQ(S_OK, back->get_LabelExpressionType(&type));
        EXPECT_EQ(word >= 3 ? keloLabelExpressionVBScript : keloLabelExpressionPython, type);
        EXPECT_EQ(word >= 3 ? u"POP > 0" : u"", TextOf(back.get(), &ILabelClassDescription2::get_WhereClause));
        EXPECT_EQ(u"[NAME]", TextOf(back.get(), &ILabelClassDescription2::get_LabelExpression));
        EXPECT_EQ(S_FALSE, IsDirty(back));
        // Inside a holder, the stream goes on right after it.
        HeldRoundTrip(c, doc);
    }
}

TEST_F(LabelingTest, LabelClassLoadsStreamsOfOlderWordsAndRefusesNewer) {
    // Version 1 (and -1): no coded-value flag; version 2: no type or clause.
    for (SHORT word : {SHORT(-1), SHORT(1), SHORT(2)}) {
        SCOPED_TRACE(word);
        TestStream s;
        // The rows all three words share, with null records for the placement and the symbol. Only
        // word 2 adds the coded-value flag.
        s.Short(word).Object(nullptr).Text(u"X").Object(nullptr).Double(1).Double(2);
        if (word == 2) s.Short(VARIANT_FALSE);
        // The target holds VARIANT_FALSE, VBScript and a where clause beforehand. Finding the
        // defaults afterwards shows that Load resets the properties its stream does not carry.
        ComPtr<ILabelClassDescription2> c = FullLabelClass(nullptr);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(c, s.bytes(), &exact));
        EXPECT_TRUE(exact);
        VARIANT_BOOL use = 0;
        EXPECT_EQ(S_OK, c->get_UseCodedValue(&use));
        EXPECT_EQ(word == 2 ? VARIANT_FALSE : VARIANT_TRUE, use);
        keloLabelExpressionType type = keloLabelExpressionSimple;
        EXPECT_EQ(S_OK, c->get_LabelExpressionType(&type));
        EXPECT_EQ(keloLabelExpressionPython, type);
        EXPECT_EQ(u"", TextOf(c.get(), &ILabelClassDescription2::get_WhereClause));
    }
    // A newer word is refused, and the reset before it stays.
    ComPtr<ILabelClassDescription2> c = FullLabelClass(LabelSymbol());
    // 4 is one above the newest word, 3. The stream has nothing after it, so the refusal comes
    // from the word alone and not from a failed read further on.
    EXPECT_EQ(E_FAIL, LoadExactly(c, I16(4)));
    ComPtr<ILabelPlacementDescription> placement;
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, c->get_LabelPlacementDescription(&placement));
    EXPECT_EQ(S_OK, c->get_Symbol(&symbol));
    // The order differs from that of the image display, which checks the word before it resets
    // anything. Here placement, symbol and texts are already gone when the word is refused, so a
    // failed Load costs the object its content.
    EXPECT_FALSE(placement || symbol);
    EXPECT_EQ(u"", TextOf(c.get(), &ILabelClassDescription2::get_LabelExpression));
    VARIANT_BOOL use = 0;
    EXPECT_EQ(S_OK, c->get_UseCodedValue(&use));
    EXPECT_EQ(VARIANT_TRUE, use);
    // The internal name is outside the reset, even on this path.
    EXPECT_EQ(u"kept", TextOf(QueryAs<ILabelClassDescriptionImpl>(c.get()).get(), &ILabelClassDescriptionImpl::get_InternalName));
    EXPECT_EQ(S_OK, IsDirty(c));  // a failed load leaves the flag
    // A stream cut anywhere fails.
    Bytes full = Saved(FullLabelClass(LabelSymbol()), keloOndrelVersion101);
    // Tries every proper prefix, from no bytes at all up to one byte short. Each read must pass
    // its failure on; one that is ignored would let some length succeed with a half-filled object.
    // A new target each time keeps the lengths independent.
    for (size_t n = 0; n < full.size(); ++n) {
        ComPtr<ILabelClassDescription2> target = NewLabelClass();
        EXPECT_TRUE(FAILED(LoadAlone(target, Bytes(full.begin(), full.begin() + long(n))))) << n;
    }
}

TEST_F(LabelingTest, LabelingAndPlacementStreams) {
    // The labeling stream is a word and one record for the collection; a placement stream is a
    // word and its type number. Both use -1 for documents 0 to 3 and 1 from 4 on, with the same
    // rows after either word.
    ComPtr<ILabelClassDescriptions> classes = Create<ILabelClassDescriptions>(CLSID_LabelClassDescriptions);
    ASSERT_EQ(S_OK, classes->Add(QueryAs<ILabelClassDescription>(NewLabelClass().get())));
    ComPtr<ILabelingDescription> labeling = Create<ILabelingDescription>(CLSID_LabelingDescription);
    ComPtr<IPointLabelPlacementDescription> point =
        Create<IPointLabelPlacementDescription>(CLSID_PointLabelPlacementDescription);
    ASSERT_EQ(S_OK, point->put_Type(keloServerPointLabelPlacementCenterRight));
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        const SHORT word = doc <= 3 ? -1 : 1;
        // The pass before left the collection in place, so it is taken out again to get the empty
        // form.
        ASSERT_EQ(S_OK, labeling->putref_LabelClassDescriptions(nullptr));
        EXPECT_EQ(I16(word) + kNullRecord, Saved(labeling, doc));
        ASSERT_EQ(S_OK, labeling->putref_LabelClassDescriptions(classes));
        Bytes saved = Saved(labeling, doc);
        // The document version goes on to the collection, and so to the label classes in it.
        EXPECT_EQ(I16(word) + Record(classes, doc), saved);
        ComPtr<ILabelingDescription> back = Create<ILabelingDescription>(CLSID_LabelingDescription);
        bool exact = false;
        EXPECT_EQ(S_OK, LoadExactly(back, saved, &exact));
        EXPECT_TRUE(exact);
        ComPtr<ILabelClassDescriptions> read;
        EXPECT_EQ(S_OK, back->get_LabelClassDescriptions(&read));
        LONG count = 0;
        // Stops the test before the null pointer could be used to ask for the count.
        ASSERT_TRUE(read);
        EXPECT_EQ(S_OK, read->get_Count(&count));
        EXPECT_EQ(1, count);
        HeldRoundTrip(labeling, doc);

        Bytes placed = Saved(point, doc);
        EXPECT_EQ(I16(word) + I32(keloServerPointLabelPlacementCenterRight), placed);
        ComPtr<IPointLabelPlacementDescription> p =
            Create<IPointLabelPlacementDescription>(CLSID_PointLabelPlacementDescription);
        EXPECT_EQ(S_OK, LoadExactly(p, placed, &exact));
        EXPECT_TRUE(exact);
        // Starts at another type than the one saved, so the result must come from the getter.
        keloServerPointLabelPlacementType type = keloServerPointLabelPlacementAboveCenter;
        EXPECT_EQ(S_OK, p->get_Type(&type));
        EXPECT_EQ(keloServerPointLabelPlacementCenterRight, type);
    }
    // Newer words: the collection is released, the type reset.
    EXPECT_EQ(E_FAIL, LoadExactly(labeling, I16(2)));
    ComPtr<ILabelClassDescriptions> none;
    EXPECT_EQ(S_OK, labeling->get_LabelClassDescriptions(&none));
    EXPECT_FALSE(none);
    EXPECT_EQ(E_FAIL, LoadExactly(point, I16(2) + I32(1)));
    keloServerPointLabelPlacementType type = keloServerPointLabelPlacementCenterRight;
    EXPECT_EQ(S_OK, point->get_Type(&type));
    EXPECT_EQ(keloServerPointLabelPlacementAboveCenter, type);

    // The polygon's own flag survives Load and Deserialize.
    ComPtr<IPolygonLabelPlacementDescriptionImpl> polygon =
        Create<IPolygonLabelPlacementDescriptionImpl>(CLSID_PolygonLabelPlacementDescription);
    // The flag has no row in the stream and no place in the reset, so it must be as it was after
    // both ways of reading.
    ASSERT_EQ(S_OK, polygon->put_InternalFlag(VARIANT_TRUE));
    EXPECT_EQ(S_OK, LoadExactly(polygon, I16(1) + I32(0)));
    EXPECT_EQ(S_OK, DeserializeInto(polygon, WriteXml(polygon)));
    VARIANT_BOOL flag = VARIANT_FALSE;
    EXPECT_EQ(S_OK, polygon->get_InternalFlag(&flag));
    EXPECT_EQ(VARIANT_TRUE, flag);
}

// ---------------------------------------------------------------- XML
TEST_F(LabelingTest, LabelClassXmlPerNamespace) {
    // Built without a symbol, so the list of names below has no Symbol element.
    ComPtr<ILabelClassDescription2> c = FullLabelClass(nullptr);
    const Names all = {u"LabelPlacementDescription", u"LabelExpression", u"MaximumScale", u"MinimumScale",
                       u"UseCodedValue", u"LabelExpressionType", u"WhereClause"};
    // Leaves out the last two names, LabelExpressionType and WhereClause. They must therefore stay
    // at the end of the full list.
    const Names cut(all.begin(), all.end() - 2);
    std::u16string upper10 = c_xml_ns_kelo_10;
    // Turns a to z into capitals by subtracting 32. The cut must apply to the capital form as
    // well, so the namespace is compared without regard to case.
    for (char16_t& ch : upper10) ch = (ch >= u'a' && ch <= u'z') ? char16_t(ch - 32) : ch;
    struct Case {
        std::u16string ns;
        const Names* names;
    };
    // Only the 10.0 namespace drops the two elements. The older 9.0 and 9.3 keep them, although
    // the class says that 10.0 is the least it supports, so the rule is a match with one namespace
    // and not "this version or older".
    for (const Case& k : {Case{c_xml_ns_kelo_90, &all}, Case{c_xml_ns_kelo_93, &all}, Case{c_xml_ns_kelo_10, &cut},
                          Case{upper10, &cut}, Case{c_xml_ns_kelo_101, &all}, Case{c_xml_ns_kelo, &all}}) {
        SCOPED_TRACE(String(k.ns.c_str()).ToUtf8());
        std::u16string xml = WriteXml(c, k.ns.c_str());
        EXPECT_EQ(*k.names, ElementNames(xml));
        // Typed in the document's own namespace.
        EXPECT_NE(std::u16string::npos, xml.find(u"xmlns:typens=\"" + k.ns + u"\""));
        EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:LabelClassDescription\""));
    }
    std::u16string xml = WriteXml(c);
    // False is written with its value and read back as false.
    EXPECT_NE(std::u16string::npos, xml.find(u"<UseCodedValue>false</UseCodedValue>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<LabelExpressionType>keloLabelExpressionVBScript</LabelExpressionType>"));
    ComPtr<ILabelClassDescription2> back;
    ASSERT_EQ(S_OK, ReadXml(xml, u"LabelClassDescription", back));
    VARIANT_BOOL use = VARIANT_TRUE;
    // The local starts as VARIANT_TRUE, which is also the default of a new label class. Getting
    // VARIANT_FALSE means the element was really read.
    EXPECT_EQ(S_OK, back->get_UseCodedValue(&use));
    EXPECT_EQ(VARIANT_FALSE, use);
    EXPECT_EQ(xml, WriteXml(back));
    // Reading leaves the object clean: its content is that of the document.
    EXPECT_EQ(S_FALSE, IsDirty(back));
    ComPtr<ILabelPlacementDescription> placement;
    ASSERT_EQ(S_OK, back->get_LabelPlacementDescription(&placement));
    keloServerLinePlacementType type = keloServerLinePlacementAboveAfter;
    // The placement comes back as the class it was written from, so it answers the line interface,
    // which is needed to ask for its type.
    ASSERT_TRUE(QueryAs<ILineLabelPlacementDescription>(placement.get()));
    EXPECT_EQ(S_OK, QueryAs<ILineLabelPlacementDescription>(placement.get())->get_Type(&type));
    EXPECT_EQ(keloServerLinePlacementBelowAlong, type);

    // Reading resets what the document lacks; the service's own name stays.
    ComPtr<ILabelClassDescription2> target = FullLabelClass(LabelSymbol());
    // An empty document still resets the object, so the symbol, the coded-value flag and the
    // expression type return to their defaults. The local for the flag holds VARIANT_FALSE from
    // the check above, so the VARIANT_TRUE seen next comes from the object.
    ASSERT_EQ(S_OK, DeserializeInto(target, Document(u"LabelClassDescription", u"")));
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, target->get_Symbol(&symbol));
    EXPECT_FALSE(symbol);
    EXPECT_EQ(S_OK, target->get_UseCodedValue(&use));
    EXPECT_EQ(VARIANT_TRUE, use);
    keloLabelExpressionType expressionType = keloLabelExpressionSimple;
    EXPECT_EQ(S_OK, target->get_LabelExpressionType(&expressionType));
    EXPECT_EQ(keloLabelExpressionPython, expressionType);
    EXPECT_EQ(u"kept", TextOf(QueryAs<ILabelClassDescriptionImpl>(target.get()).get(),
                              &ILabelClassDescriptionImpl::get_InternalName));
}

// Each case reads a document with one element. A known word must be accepted in any case and
// written again in its fixed spelling, so KELOLABELEXPRESSIONSIMPLE comes out as
// keloLabelExpressionSimple. An unknown or empty word must give E_XML_UNKNOWN_WORD.
TEST_F(LabelingTest, WordsAreComparedWithoutCaseAndUnknownOnesRefused) {
    struct Case {
        const CLSID* clsid;
        std::u16string type, element, word;
        const char16_t* written;  // the word written again; null: refused
    };
    const Case cases[] = {
        {&CLSID_LabelClassDescription, u"LabelClassDescription", u"LabelExpressionType", u"KELOLABELEXPRESSIONSIMPLE",
         u"keloLabelExpressionSimple"},
        {&CLSID_LabelClassDescription, u"LabelClassDescription", u"LabelExpressionType", u"keloLabelExpressionPerl",
         nullptr},
        {&CLSID_LineLabelPlacementDescription, u"LineLabelPlacementDescription", u"Type",
         u"keloserverlineplacementcenterend", u"keloServerLinePlacementCenterEnd"},
        {&CLSID_LineLabelPlacementDescription, u"LineLabelPlacementDescription", u"Type", u"", nullptr},
        {&CLSID_PointLabelPlacementDescription, u"PointLabelPlacementDescription", u"Type",
         u"keloServerPointLabelPlacementBelowRight", u"keloServerPointLabelPlacementBelowRight"},
        {&CLSID_PointLabelPlacementDescription, u"PointLabelPlacementDescription", u"Type", u"keloAbove", nullptr},
        {&CLSID_PolygonLabelPlacementDescription, u"PolygonLabelPlacementDescription", u"Type",
         u"KELOSERVERPOLYGONPLACEMENTALWAYSHORIZONTAL", u"keloServerPolygonPlacementAlwaysHorizontal"},
        {&CLSID_PolygonLabelPlacementDescription, u"PolygonLabelPlacementDescription", u"Type",
         u"keloServerPolygonPlacementAlwaysStraight", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(String(c.word.c_str()).ToUtf8());
        ComPtr<IUnknown> o = Create<IUnknown>(*c.clsid);
        HRESULT hr =
            DeserializeInto(o, Document(c.type, u"<" + c.element + u">" + c.word + u"</" + c.element + u">"));
        EXPECT_EQ(c.written ? S_OK : E_XML_UNKNOWN_WORD, hr);
        if (c.written) {
            EXPECT_NE(std::u16string::npos,
                      WriteXml(o).find(u"<" + c.element + u">" + c.written + u"</" + c.element + u">"));
        }
    }
    // An unknown word leaves a placement at type 0.
    ComPtr<IPointLabelPlacementDescription> point =
        Create<IPointLabelPlacementDescription>(CLSID_PointLabelPlacementDescription);
    ASSERT_EQ(S_OK, point->put_Type(keloServerPointLabelPlacementCenterLeft));
    // The type is reset before the word is looked up, so after the failure the point has neither
    // its old CenterLeft nor a new value. The image type behaves differently and keeps what it
    // had.
    EXPECT_EQ(E_XML_UNKNOWN_WORD, DeserializeInto(point, Document(u"PointLabelPlacementDescription", u"<Type>up</Type>")));
    keloServerPointLabelPlacementType type = keloServerPointLabelPlacementCenterLeft;
    EXPECT_EQ(S_OK, point->get_Type(&type));
    EXPECT_EQ(keloServerPointLabelPlacementAboveCenter, type);
    // A type outside the table is written as the empty word.
    ASSERT_EQ(S_OK, point->put_Type(keloServerPointLabelPlacementType(9)));
    EXPECT_NE(std::u16string::npos, WriteXml(point).find(u"<Type/>"));
}

// A labeling without classes writes no child element, and one that is read from such a document
// holds none, so empty stays empty on the round trip.
TEST_F(LabelingTest, LabelingXmlWithAndWithoutItsClasses) {
    ComPtr<ILabelingDescription> labeling = Create<ILabelingDescription>(CLSID_LabelingDescription);
    std::u16string empty = WriteXml(labeling);
    EXPECT_EQ(Names{}, ElementNames(empty));
    EXPECT_NE(std::u16string::npos, empty.find(u"xsi:type=\"typens:LabelingDescription\""));
    ComPtr<ILabelingDescription> back;
    ASSERT_EQ(S_OK, ReadXml(empty, u"LabelingDescription", back));
    ComPtr<ILabelClassDescriptions> none;
    EXPECT_EQ(S_OK, back->get_LabelClassDescriptions(&none));
    EXPECT_FALSE(none);

    ComPtr<ILabelClassDescriptions> classes = Create<ILabelClassDescriptions>(CLSID_LabelClassDescriptions);
    // The label class inside is filled and has a symbol, so the comparison of the texts below
    // covers the whole nesting: labeling, collection, label class, placement and symbol.
    ASSERT_EQ(S_OK, classes->Add(QueryAs<ILabelClassDescription>(FullLabelClass(LabelSymbol()).get())));
    ASSERT_EQ(S_OK, labeling->putref_LabelClassDescriptions(classes));
    std::u16string xml = WriteXml(labeling);
    EXPECT_EQ(Names{u"LabelClassDescriptions"}, ElementNames(xml));
    // The same variable is used for the second read; it now receives a labeling that has classes.
    ASSERT_EQ(S_OK, ReadXml(xml, u"LabelingDescription", back));
    EXPECT_EQ(xml, WriteXml(back));
    // Reading a document without the element drops what was held.
    ASSERT_EQ(S_OK, DeserializeInto(labeling, Document(u"LabelingDescription", u"")));
    EXPECT_EQ(S_OK, labeling->get_LabelClassDescriptions(&none));
    EXPECT_FALSE(none);
}

// ---------------------------------------------------------------- the label symbol
TEST_F(LabelingTest, TheSymbolTravelsInItsReducedFormAndComesBackAsATextSymbol) {
    // The symbol starts as a simple text symbol and is written in that form, but reading builds a
    // text symbol from it. The test checks that this change of class loses nothing that the XML
    // shows, then looks at the parts of the new symbol one by one.
    ComPtr<ILabelClassDescription2> c = FullLabelClass(LabelSymbol(0x102030, u"Mono"));
    std::u16string first = WriteXml(c);
    EXPECT_NE(std::u16string::npos, first.find(u"<Symbol xsi:type=\"typens:SimpleTextSymbol\">"));
    for (const WCHAR* element : {u"<FontFamilyName>Mono</FontFamilyName>", u"<FontWeight>bold</FontWeight>",
                                 u"<MaskStyle>keloMSHalo</MaskStyle>", u"<OutlineSize>0.75</OutlineSize>"})
        EXPECT_NE(std::u16string::npos, first.find(element)) << String(element).ToUtf8();

    ComPtr<ILabelClassDescription2> back;
    ASSERT_EQ(S_OK, ReadXml(first, u"LabelClassDescription", back));
    // The two texts are equal although the label class read now holds a different kind of symbol,
    // so writing must reduce the text symbol to the same elements.
    EXPECT_EQ(first, WriteXml(back));

    // Held as the text symbol read, handed out as its ISymbol.
    ComPtr<ISymbol> symbol;
    ASSERT_EQ(S_OK, back->get_Symbol(&symbol));
    ASSERT_TRUE(symbol);
    ComPtr<ITextSymbol> text = QueryAs<ITextSymbol>(symbol.get());
    ASSERT_TRUE(text);
    // The getter must hand out the ISymbol interface of the very object that answers ITextSymbol,
    // not a wrapper around it.
    EXPECT_EQ(QueryAs<ISymbol>(text.get()).get(), symbol.get());
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, text->get_Color(&color));
    EXPECT_EQ(0x102030, RgbOf(color));
    double angle = 0;
    EXPECT_EQ(S_OK, text->get_Angle(&angle));
    // The angle, like the colour before it and the font after it, has to be carried over from the
    // reduced form.
    EXPECT_EQ(45.0, angle);
    ComPtr<IFontDisp> font;
    ASSERT_EQ(S_OK, text->get_Font(&font));
    ASSERT_TRUE(font);
    BString name;
    EXPECT_EQ(S_OK, QueryAs<IFont>(font.get())->get_Name(&name));
    EXPECT_EQ(u"Mono", std::u16string(name.get()));
    ComPtr<IFillSymbol> mask;
    // The halo of the reduced form becomes a mask symbol on the text symbol; a missing one here
    // would mean the halo was dropped.
    EXPECT_EQ(S_OK, QueryAs<IMask>(text.get())->get_MaskSymbol(&mask));
    EXPECT_TRUE(mask);
    ComPtr<IUnknown> background;
    // The background hangs on the formatting interface and is returned as a plain IUnknown, so it
    // is asked for the interface that marks a background with a symbol.
    EXPECT_EQ(S_OK, QueryAs<ITextSymbolFormatting>(text.get())->get_Background(&background));
    EXPECT_TRUE(QueryAs<IBackgroundSymbolSource>(background.get()));

    // Through the stream and back: the same text again.
    ComPtr<IUnknown> held = HeldRoundTrip(back, keloOndrelVersion101);
    // The stream stores the text symbol itself, and the XML made after loading it must still match
    // the first text. The reduced form is thus stable across both kinds of storage.
    EXPECT_EQ(first, WriteXml(held));
}

TEST_F(LabelingTest, ASymbolThatIsNoTextSymbolIsWrittenAsNone) {
    ComPtr<ILabelClassDescription2> c = NewLabelClass();
    // The setter accepts the fill symbol, so the mismatch shows only when the label class is
    // written or loaded.
    ASSERT_EQ(S_OK, c->putref_Symbol(QueryAs<ISymbol>(Fill(0xFF0000).get())));
    std::u16string xml = WriteXml(c);
    // The element is written as nil and not left out, unlike the case with no symbol at all, where
    // no Symbol element appears.
    EXPECT_NE(std::u16string::npos, xml.find(u"<Symbol xsi:nil=\"true\"/>")) << String(xml.c_str()).ToUtf8();
    ComPtr<ILabelClassDescription2> back;
    // Reading the nil element succeeds and gives an empty slot. The fill symbol is lost on this
    // way without an error from either step.
    ASSERT_EQ(S_OK, ReadXml(xml, u"LabelClassDescription", back));
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, back->get_Symbol(&symbol));
    EXPECT_FALSE(symbol);
    // The stream keeps what it was given, and reading takes only a text
    // symbol: the record of another symbol is refused (and stepped over).
    ComPtr<ILabelClassDescription2> loaded = NewLabelClass();
    // Saving succeeds with the fill symbol's own record in the stream, and the error comes only on
    // loading. A label class can thus be saved in a state it will not load from, and a caller has
    // to expect E_NOINTERFACE from Load.
    EXPECT_EQ(E_NOINTERFACE, LoadExactly(loaded, Saved(c, keloOndrelVersion101)));
}

}  // namespace
}  // namespace grivex
