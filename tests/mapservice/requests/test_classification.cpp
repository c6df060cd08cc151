// The class-breaks and unique-values definitions: the interfaces both
// answer (the definition interface also as IDataClassificationDef), the
// setters' refusals and dirty rules, the streams at every document version
// (every field also behind -1), and the XML with the layer library's
// symbol helpers and words.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "../../framework/module_lock_test.h"
#include "mapservice/requests/classification.h"
#include "raw_slots.h"
#include "test_description.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

// Makes a solid fill symbol that differs from others by its colour, which SymbolRgb reads back
// after a round trip. The query at the end gives the ISymbol pointer that putref_BaseSymbol takes.
ComPtr<ISymbol> Symbol(LONG rgb) {
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    EXPECT_EQ(S_OK, fill->put_Color(Rgb(rgb)));
    return QueryAs<ISymbol>(fill.get());
}
// The name is the ramp's mark: RampName reads it back to tell which ramp a definition holds. It
// should differ between ramps that a test must tell apart, as "Heat" and "Cool" do.
ComPtr<IColorRamp> Ramp(const WCHAR* name, LONG size) {
    ComPtr<IAlgorithmicColorRamp> ramp = Create<IAlgorithmicColorRamp>(CLSID_AlgorithmicColorRamp);
    EXPECT_EQ(S_OK, ramp->put_Name(BString(name)));
    EXPECT_EQ(S_OK, ramp->put_Size(size));
    EXPECT_EQ(S_OK, ramp->put_FromColor(Rgb(0x0000FF)));
    return QueryAs<IColorRamp>(ramp.get());
}
// An empty list gives an array with no items, not a null pointer. FieldCount answers 0 for the
// first and -1 for the second, so the two must not be confused.
ComPtr<IStringArray> Strings(std::initializer_list<const WCHAR*> items) {
    ComPtr<IStringArray> array = Create<IStringArray>(CLSID_StringArrayObject);
    for (const WCHAR* item : items) EXPECT_EQ(S_OK, array->Add(BString(item)));
    return array;
}
// Sets each member to something a new definition does not have: the count is 7 instead of 0, the
// method quantile instead of natural breaks, the interval 0.25 instead of 0. A value lost on the
// way through a stream or a document therefore shows. The stream test spells these values out as
// bytes and DirtyMatrix sets some of them again as the value already held, so a change here has to
// be made there too.
ComPtr<IClassBreaksDef> Breaks() {
    ComPtr<IClassBreaksDef> d = Create<IClassBreaksDef>(CLSID_ClassBreaksDef);
    EXPECT_EQ(S_OK, d->putref_BaseSymbol(Symbol(0x102030)));
    EXPECT_EQ(S_OK, d->putref_ColorRamp(Ramp(u"Heat", 5)));
    EXPECT_EQ(S_OK, d->put_ClassificationField(BString(u"POP")));
    EXPECT_EQ(S_OK, d->put_NormalizationField(BString(u"AREA")));
    EXPECT_EQ(S_OK, d->put_BreakCount(7));
    EXPECT_EQ(S_OK, d->put_ClassificationMethod(keloClassifyQuantile));
    EXPECT_EQ(S_OK, d->put_NormalizationType(keloNormalizeByField));
    EXPECT_EQ(S_OK, d->put_StandardDeviationInterval(0.25));
    return d;
}
ComPtr<IUniqueValuesDef> Unique() {
    ComPtr<IUniqueValuesDef> d = Create<IUniqueValuesDef>(CLSID_UniqueValuesDef);
    EXPECT_EQ(S_OK, d->putref_BaseSymbol(Symbol(0x405060)));
    EXPECT_EQ(S_OK, d->putref_ColorRamp(Ramp(u"Cool", 3)));
    EXPECT_EQ(S_OK, d->putref_Fields(Strings({u"TYPE", u"CLASS"})));
    // Differs from the ", " of a new object, which is how the stream test sees that the delimiter
    // is not stored and the XML test that it is.
    EXPECT_EQ(S_OK, d->put_FieldDelimiter(BString(u" | ")));
    return d;
}
std::u16string RampName(IDataClassificationDef* d) {
    ComPtr<IColorRamp> ramp;
    EXPECT_EQ(S_OK, d->get_ColorRamp(&ramp));
    // The word "(none)" keeps a missing ramp apart from a ramp whose name is empty. The XML tests
    // meet both: a ramp read without a Name element answers an empty text here.
    return ramp ? TextOf(ramp.get(), &IColorRamp::get_Name) : u"(none)";
}
LONG SymbolRgb(IDataClassificationDef* d) {
    ComPtr<ISymbol> symbol;
    EXPECT_EQ(S_OK, d->get_BaseSymbol(&symbol));
    ComPtr<IFillSymbol> fill = QueryAs<IFillSymbol>(symbol.get());
    // Reached when no symbol is held and also when the symbol held is not a fill symbol. The tests
    // that expect -1 mean the first.
    if (!fill) return -1;
    ComPtr<IColor> color;
    EXPECT_EQ(S_OK, fill->get_Color(&color));
    return RgbOf(color);
}
// The plain values of a class-breaks definition, compared in one go by the defaulted operator. The
// base symbol and the ramp are not part of it: they are objects, which a round trip replaces with
// new ones, so tests compare them through SymbolRgb and RampName.
struct BreaksState {
    std::u16string classification, normalization;
    LONG count = 0;
    keloClassifyMethod method = keloClassifyNaturalBreaks;
    // Starts at a value that a new definition does not hold (that is keloNormalizeByNothing), so a
    // getter that answered S_OK without writing would fail the defaults check.
    keloDataNormalization type = keloNormalizeByField;
    double interval = 0;
    bool operator==(const BreaksState&) const = default;
};
// Goes through the public getters. The checks are EXPECT and not ASSERT, so a failing getter is
// reported, its member keeps the initial value and the rest is still read.
BreaksState StateOf(IClassBreaksDef* d) {
    BreaksState s;
    s.classification = TextOf(d, &IClassBreaksDef::get_ClassificationField);
    s.normalization = TextOf(d, &IClassBreaksDef::get_NormalizationField);
    EXPECT_EQ(S_OK, d->get_BreakCount(&s.count));
    EXPECT_EQ(S_OK, d->get_ClassificationMethod(&s.method));
    EXPECT_EQ(S_OK, d->get_NormalizationType(&s.type));
    EXPECT_EQ(S_OK, d->get_StandardDeviationInterval(&s.interval));
    return s;
}
LONG FieldCount(IUniqueValuesDef* d) {
    ComPtr<IStringArray> fields;
    EXPECT_EQ(S_OK, d->get_Fields(&fields));
    // Stays -1 when there is no array at all, so that a released array and an empty one give
    // different answers.
    LONG n = -1;
    if (fields) {
        EXPECT_EQ(S_OK, fields->get_Count(&n));
    }
    return n;
}

class ClassificationTest : public ModuleLockTest {};

TEST_F(ClassificationTest, InterfacesAndVersionAnswers) {
    // Pairs a class with the definition interface that belongs to it alone; the loop runs the same
    // checks on both classes.
    struct Case {
        const CLSID* clsid;
        const IID* definition;
    };
    for (const Case& c : {Case{&CLSID_ClassBreaksDef, &IID_IClassBreaksDef},
                          Case{&CLSID_UniqueValuesDef, &IID_IUniqueValuesDef}}) {
        ComPtr<IUnknown> d = Create<IUnknown>(*c.clsid);
        ASSERT_TRUE(d);
        ComPtr<IUnknown> definition, base;
        ASSERT_EQ(S_OK, d->QueryInterface(*c.definition, definition.out()));
        ASSERT_EQ(S_OK, d->QueryInterface(IID_IDataClassificationDef, base.out()));
        // One table serves both: the definition interface begins with the
        // four operations of its base.
        EXPECT_EQ(definition.get(), base.get());
        // The interfaces both classes must answer. Of the document version interfaces this is the
        // GEN one; the plain IDocumentVersionSupport is in the refused list that follows.
        for (const IID* iid : {&IID_IPersistStream, &IID_IPersist, &IID_IXMLSerialize, &IID_IXMLVersionSupport,
                               &IID_IDocumentVersionSupportGEN, &IID_IClassID}) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(S_OK, d->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        // The last entry is the definition interface of the other class: for the class-breaks
        // definition IID_IUniqueValuesDef, and the other way round. Neither class may pass for the
        // other.
        for (const IID* iid : {&IID_IDocumentVersionSupport, &IID_IClone, &IID_ISupportErrorInfo,
                               c.definition == &IID_IClassBreaksDef ? &IID_IUniqueValuesDef : &IID_IClassBreaksDef}) {
            ComPtr<IUnknown> itf;
            EXPECT_EQ(E_NOINTERFACE, d->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
        }
        ExpectVersionAnswers<IDocumentVersionSupportGEN>(d, keloOndrelVersion101, c_xml_ns_kelo_101, S_OK);
        CLSID clsid = CLSID_NULL;
        EXPECT_EQ(S_OK, QueryAs<IPersistStream>(d.get())->GetClassID(&clsid));
        EXPECT_EQ(*c.clsid, clsid);
        // Left unset, since GetSizeMax is not implemented and just its answer is looked at.
        ULARGE_INTEGER size;
        EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(d.get())->GetSizeMax(&size));
        // S_FALSE is the COM answer for unchanged. Creating the object and asking it for versions
        // must not mark it.
        EXPECT_EQ(S_FALSE, IsDirty(d));

        // The shared operations by slot through IDataClassificationDef.
        ComPtr<IColorRamp> ramp = Ramp(u"Slot", 2);
        // Slots 0 to 2 belong to IUnknown, so the four shared operations take 3 to 6. Slot 4 sets
        // the symbol, 5 reads the ramp and 6 sets it. Moving an operation in the interface would
        // make these calls reach another one.
        EXPECT_EQ(S_OK, CallSlot(base.get(), 6, ramp.get()));
        // A raw pointer, because the call goes by slot number. The getter hands over a reference
        // of its own, so it has to be released by hand or the ramp would stay alive after the
        // test.
        IColorRamp* held = nullptr;
        EXPECT_EQ(S_OK, CallSlot(base.get(), 5, &held));
        // The same pointer comes back: the definition holds the ramp it was given and makes no
        // copy.
        EXPECT_EQ(ramp.get(), held);
        if (held) held->Release();
        EXPECT_EQ(E_INVALIDARG, CallSlot(base.get(), 4, static_cast<ISymbol*>(nullptr)));
    }
}

// Checks a new object first, then the refusals, then the operations by slot. The order matters,
// because the default values can be seen only before the first setter runs.
TEST_F(ClassificationTest, ClassBreaksDefaultsSettersAndSlots) {
    ComPtr<IClassBreaksDef> d = Create<IClassBreaksDef>(CLSID_ClassBreaksDef);
    EXPECT_EQ((BreaksState{u"", u"", 0, keloClassifyNaturalBreaks, keloNormalizeByNothing, 0.0}), StateOf(d));
    EXPECT_EQ(u"(none)", RampName(d));
    EXPECT_EQ(-1, SymbolRgb(d));
    // Refusals keep what was held.
    ASSERT_EQ(S_OK, d->put_ClassificationField(BString(u"POP")));
    EXPECT_EQ(E_INVALIDARG, d->put_ClassificationField(BString(u"")));
    EXPECT_EQ(E_INVALIDARG, d->put_ClassificationField(nullptr));
    // Both refused calls, the empty name and the null one, must leave "POP" in place.
    EXPECT_EQ(u"POP", TextOf(d.get(), &IClassBreaksDef::get_ClassificationField));
    // Unlike the classification field, the normalization field accepts an empty name.
    EXPECT_EQ(S_OK, d->put_NormalizationField(BString(u"")));
    // A ramp has to be held before the null one is tried; otherwise the name check further down
    // could not tell a refusal from a release.
    ASSERT_EQ(S_OK, d->putref_ColorRamp(Ramp(u"Kept", 1)));
    EXPECT_EQ(E_INVALIDARG, d->putref_ColorRamp(nullptr));
    EXPECT_EQ(E_INVALIDARG, d->putref_BaseSymbol(nullptr));
    EXPECT_EQ(u"Kept", RampName(d));
    // The five calls run while the list is built, before the loop starts, so a failure report
    // shows the wrong code but not the getter it came from.
    for (HRESULT hr : {d->get_BreakCount(nullptr), d->get_ClassificationField(nullptr), d->get_BaseSymbol(nullptr),
                       d->get_StandardDeviationInterval(nullptr), d->get_NormalizationType(nullptr)})
        EXPECT_EQ(E_POINTER, hr);
    // Slots 7 to 18 in the order of the interface.
    EXPECT_EQ(S_OK, CallSlot(d.get(), 10, LONG(9)));
    // Getter and setter alternate here: the odd slots called read and the even ones write. Slots 9
    // and 10 are the break count, 12 sets the method, 15 and 16 are the normalization type, 17 and
    // 18 the interval.
    LONG count = 0;
    EXPECT_EQ(S_OK, CallSlot(d.get(), 9, &count));
    EXPECT_EQ(9, count);
    EXPECT_EQ(S_OK, CallSlot(d.get(), 12, keloClassifyManual));
    EXPECT_EQ(S_OK, CallSlot(d.get(), 16, keloNormalizeByLog));
    EXPECT_EQ(S_OK, CallSlot(d.get(), 18, 1.5));
    // Set to something other than the keloNormalizeByLog stored through slot 16, so the later
    // comparison proves that slot 15 wrote the value.
    keloDataNormalization type = keloNormalizeByField;
    EXPECT_EQ(S_OK, CallSlot(d.get(), 15, &type));
    EXPECT_EQ(keloNormalizeByLog, type);
    double interval = 0;
    EXPECT_EQ(S_OK, CallSlot(d.get(), 17, &interval));
    EXPECT_EQ(1.5, interval);
}

// Every setter but the standard-deviation interval's and the field
// delimiter's marks the definition changed, also with the value held.
TEST_F(ClassificationTest, DirtyMatrix) {
    ComPtr<IClassBreaksDef> breaks = Breaks();
    ComPtr<IUniqueValuesDef> unique = Unique();
    // Kept in variables so that the cases can pass the very same objects again; an object made
    // inside the lambda would be a new one at each call.
    ComPtr<ISymbol> symbol = Symbol(1);
    ComPtr<IColorRamp> ramp = Ramp(u"R", 2);
    ComPtr<IStringArray> fields = Strings({u"A"});
    struct Case {
        // A borrowed pointer. The breaks and unique variables above keep the objects alive for as
        // long as the table is used.
        IUnknown* object;
        std::function<HRESULT()> set;
        // Whether the flag is set after the call, starting from an object just saved and therefore
        // unchanged.
        bool dirties;
    };
    // The cases share two objects and run in this order. That is why the first setter appears
    // twice: the second call finds the symbol already held and must still mark the object. "POP",
    // 7 and quantile are likewise what Breaks() has set. The two refusal cases turn the expected
    // E_INVALIDARG into S_OK so that the loop can check one answer.
    const Case cases[] = {
        {breaks, [&] { return breaks->putref_BaseSymbol(symbol); }, true},
        {breaks, [&] { return breaks->putref_BaseSymbol(symbol); }, true},
        {breaks, [&] { return breaks->putref_ColorRamp(ramp); }, true},
        {breaks, [&] { return breaks->put_ClassificationField(BString(u"POP")); }, true},
        {breaks, [&] { return breaks->put_BreakCount(7); }, true},
        {breaks, [&] { return breaks->put_ClassificationMethod(keloClassifyQuantile); }, true},
        {breaks, [&] { return breaks->put_NormalizationField(BString(u"")); }, true},
        {breaks, [&] { return breaks->put_NormalizationType(keloNormalizeByArea); }, true},
        {breaks, [&] { return breaks->put_StandardDeviationInterval(3.0); }, false},
        {unique, [&] { return unique->putref_BaseSymbol(symbol); }, true},
        {unique, [&] { return unique->putref_ColorRamp(ramp); }, true},
        {unique, [&] { return unique->putref_Fields(fields); }, true},
        {unique, [&] { return unique->put_FieldDelimiter(BString(u";")); }, false},
        // A refused value leaves the flag as it was.
        {breaks, [&] { return breaks->put_ClassificationField(BString(u"")) == E_INVALIDARG ? S_OK : E_FAIL; }, false},
        {unique, [&] { return unique->putref_Fields(nullptr) == E_INVALIDARG ? S_OK : E_FAIL; }, false},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        TestStream s;
        // Saving clears the flag and gives each case a known start. Without it the mark left by
        // one case would hide that the next one sets nothing.
        ASSERT_EQ(S_OK, Save(c.object, s));
        ASSERT_EQ(S_FALSE, IsDirty(c.object));
        EXPECT_EQ(S_OK, c.set()) << i;
        EXPECT_EQ(c.dirties ? S_OK : S_FALSE, IsDirty(c.object)) << i;
    }
    // A save that does not clear keeps the flag.
    TestStream s;
    ASSERT_EQ(S_OK, Save(unique, s, FALSE));
    // Sets the flag again after the loop has left it clear. The save that follows passes FALSE, so
    // the mark has to survive it.
    unique->putref_Fields(fields);
    ASSERT_EQ(S_OK, Save(unique, s, FALSE));
    EXPECT_EQ(S_OK, IsDirty(unique));
}

// Version words -1 at document versions 0 to 4, then 1; every field is
// written whatever the word, and each record reads back inside a holder.
TEST_F(ClassificationTest, StreamsAtEveryDocumentVersion) {
    ComPtr<IClassBreaksDef> breaks = Breaks();
    ComPtr<IUniqueValuesDef> unique = Unique();
    // The nested objects are fetched from the definitions so that their expected records can be
    // written at the same document version as the whole. Their bytes may differ between versions.
    ComPtr<ISymbol> breaksSymbol, uniqueSymbol;
    ComPtr<IColorRamp> breaksRamp, uniqueRamp;
    ComPtr<IStringArray> fields;
    breaks->get_BaseSymbol(&breaksSymbol);
    breaks->get_ColorRamp(&breaksRamp);
    unique->get_BaseSymbol(&uniqueSymbol);
    unique->get_ColorRamp(&uniqueRamp);
    unique->get_Fields(&fields);
    // Indexed by the document version, so it needs one entry for each round of the loop, 0 to 6.
    // Version 4 gives words[4], which is -1, and version 5 gives words[5], which is 1.
    const SHORT words[] = {-1, -1, -1, -1, -1, 1, 1};
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        // The class-breaks layout: 16-bit version word, symbol record, ramp record, the two field
        // names, then three 32-bit numbers. The method comes before the normalization type here,
        // while the XML writes them the other way round.
        EXPECT_EQ(I16(words[doc]) + Record(breaksSymbol, doc) + Record(breaksRamp, doc) + Str(u"POP") + Str(u"AREA") +
                      I32(7) + I32(keloClassifyQuantile) + I32(keloNormalizeByField),
                  Saved(breaks, doc));
        // The unique-values layout is the word and three records: symbol, ramp, fields.
        EXPECT_EQ(I16(words[doc]) + Record(uniqueSymbol, doc) + Record(uniqueRamp, doc) + Record(fields, doc),
                  Saved(unique, doc));
        // Each definition is loaded as part of a larger stream, so reading too few or too many
        // bytes would disturb what follows it.
        ComPtr<IUnknown> loadedBreaks = HeldRoundTrip(breaks, doc);
        ComPtr<IUnknown> loadedUnique = HeldRoundTrip(unique, doc);
        ASSERT_TRUE(loadedBreaks && loadedUnique);
        // The interval and the delimiter are not in the streams: the loaded
        // objects have a new object's.
        EXPECT_EQ((BreaksState{u"POP", u"AREA", 7, keloClassifyQuantile, keloNormalizeByField, 0.0}),
                  StateOf(QueryAs<IClassBreaksDef>(loadedBreaks.get())));
        EXPECT_EQ(0x102030, SymbolRgb(QueryAs<IDataClassificationDef>(loadedBreaks.get())));
        ComPtr<IUniqueValuesDef> u = QueryAs<IUniqueValuesDef>(loadedUnique.get());
        EXPECT_EQ(u"Cool", RampName(u));
        EXPECT_EQ(2, FieldCount(u));
        // The source object has " | ", so the ", " seen here is the default of a new object.
        EXPECT_EQ(u", ", TextOf(u.get(), &IUniqueValuesDef::get_FieldDelimiter));
    }
    // Loading into an object keeps its own delimiter and interval, and
    // clears its dirty flag.
    ComPtr<IUniqueValuesDef> other = Create<IUniqueValuesDef>(CLSID_UniqueValuesDef);
    other->put_FieldDelimiter(BString(u"/"));
    // This setter marks the object changed, which the delimiter's setter does not. The S_FALSE at
    // the end of the test therefore shows that loading cleared the flag.
    other->putref_Fields(Strings({}));
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(other, Saved(unique, 5), &exact));
    EXPECT_TRUE(exact);
    EXPECT_EQ(u"/", TextOf(other.get(), &IUniqueValuesDef::get_FieldDelimiter));
    EXPECT_EQ(S_FALSE, IsDirty(other));
}

TEST_F(ClassificationTest, NewerCutAndNullStreams) {
    ComPtr<IClassBreaksDef> breaks = Breaks();
    ComPtr<IUniqueValuesDef> unique = Unique();
    for (IUnknown* d : {static_cast<IUnknown*>(breaks.get()), static_cast<IUnknown*>(unique.get())}) {
        // Saved with FALSE so that taking the reference bytes does not touch the dirty flag.
        Bytes before = Saved(d, 5, FALSE);
        // The word 2 is above the newest known, 1. The refusal must come before anything is reset:
        // the null records behind it would otherwise replace the symbol and the ramp, and the
        // bytes compared next would differ.
        EXPECT_EQ(E_FAIL, LoadExactly(d, I16(2) + kNullRecord + kNullRecord + kNullRecord));
        EXPECT_EQ(before, Saved(d, 5));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(d)->Load(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(d)->Save(nullptr, TRUE));
    }
    // Between them these calls cut both kinds of stream: version 5 writes the word 1 and version 0
    // the word -1.
    ExpectEveryPrefixRefused(CLSID_ClassBreaksDef, Saved(breaks, 5));
    ExpectEveryPrefixRefused(CLSID_UniqueValuesDef, Saved(unique, 0));
    // Null records load as no objects.
    EXPECT_EQ(S_OK, LoadExactly(unique, I16(1) + kNullRecord + kNullRecord + kNullRecord));
    EXPECT_EQ(u"(none)", RampName(unique));
    // The array is gone, not merely empty; an empty one would give 0.
    EXPECT_EQ(-1, FieldCount(unique));
}

// ---------------------------------------------------------------- XML
TEST_F(ClassificationTest, ClassBreaksXml) {
    ComPtr<IClassBreaksDef> fresh = Create<IClassBreaksDef>(CLSID_ClassBreaksDef);
    std::u16string xml = WriteXml(fresh);
    // A new definition has no symbol and no ramp, and their elements are left out. The empty field
    // names are written nevertheless.
    EXPECT_EQ((Names{u"ClassificationField", u"NormalizationField", u"BreakCount", u"StandardDeviationInterval",
                     u"NormalizationType", u"ClassificationMethod"}),
              ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<NormalizationType>keloNormalizeByNothing</NormalizationType>"));
    EXPECT_NE(std::u16string::npos, xml.find(u"<ClassificationMethod>keloClassifyNaturalBreaks<"));
    EXPECT_NE(std::u16string::npos, xml.find(u"xsi:type=\"typens:ClassBreaksDef\""));

    ComPtr<IClassBreaksDef> full = Breaks();
    xml = WriteXml(full);
    EXPECT_EQ((Names{u"BaseSymbol", u"ColorRamp", u"ClassificationField", u"NormalizationField", u"BreakCount",
                     u"StandardDeviationInterval", u"NormalizationType", u"ClassificationMethod"}),
              ElementNames(xml));
    ComPtr<IClassBreaksDef> back = XmlCopy<IClassBreaksDef>(full, nullptr);
    ASSERT_TRUE(back);
    // Both field names and the interval come back (the interval is in XML).
    EXPECT_EQ(StateOf(full), StateOf(back));
    EXPECT_EQ(0x102030, SymbolRgb(back));
    EXPECT_EQ(u"Heat", RampName(back));
    EXPECT_EQ(S_FALSE, IsDirty(back));
}

TEST_F(ClassificationTest, ClassBreaksReadsWhatIsPresent) {
    ComPtr<IClassBreaksDef> d = Breaks();
    TestStream s;
    // Clears the flag that Breaks() set, so that the S_FALSE after reading shows that Deserialize
    // does not mark the object.
    ASSERT_EQ(S_OK, Save(d, s));
    // Absent elements: the symbol and the ramp are released, the rest stays.
    ASSERT_EQ(S_OK, DeserializeInto(d, Document(u"ClassBreaksDef", u"<BreakCount>3</BreakCount>")));
    // The count alone changes, from 7 to 3. The interval stays 0.25, because reading does not
    // reset the plain values first.
    EXPECT_EQ((BreaksState{u"POP", u"AREA", 3, keloClassifyQuantile, keloNormalizeByField, 0.25}), StateOf(d));
    EXPECT_EQ(u"(none)", RampName(d));
    EXPECT_EQ(-1, SymbolRgb(d));
    EXPECT_EQ(S_FALSE, IsDirty(d));
    // The empty field names a document gives are taken as they are.
    ASSERT_EQ(S_OK, DeserializeInto(d, Document(u"ClassBreaksDef", u"<ClassificationField/>")));
    // put_ClassificationField refuses this same empty name, so a definition read from XML can hold
    // a name that the setter would not take.
    EXPECT_EQ(u"", TextOf(d.get(), &IClassBreaksDef::get_ClassificationField));

    // A ramp with a size but no name, so RampName answers an empty text for it and not "(none)".
    const std::u16string ramp = u"<ColorRamp xsi:type=\"typens:AlgorithmicColorRamp\"><Size>2</Size></ColorRamp>";
    struct Case {
        std::u16string body;
        HRESULT answer;
    };
    // A document without a ColorRamp element is accepted, as shown above. An element that is there
    // but is nil or names an unknown type makes the whole read fail. An RgbColor can be made but
    // is no ramp, so the member stays empty and the answer is S_OK. The words are compared without
    // regard to case.
    const Case cases[] = {
        {ramp + u"<NormalizationType>KELONORMALIZEBYLOG</NormalizationType>", S_OK},
        {u"<NormalizationType>keloNormalizeBySomething</NormalizationType>", E_XML_UNKNOWN_WORD},
        {u"<ClassificationMethod>keloClassifyAtRandom</ClassificationMethod>", E_XML_UNKNOWN_WORD},
        {u"<ClassificationMethod/>", E_XML_UNKNOWN_WORD},
        // Without a ramp that reads, the definition is refused.
        {u"<ColorRamp xsi:nil=\"true\"/>", E_FAIL},
        {u"<ColorRamp xsi:type=\"typens:NoSuchRamp\"/>", E_FAIL},
        // A member of another kind is left empty, without an error.
        {u"<ColorRamp xsi:type=\"typens:RgbColor\"><Red>1</Red></ColorRamp>", S_OK},
        {u"<BreakCount>many</BreakCount>", XML_E_BADVALUE},
    };
    for (const Case& c : cases) {
        // A new target for each case, so that what one failed read leaves behind cannot reach the
        // next.
        ComPtr<IClassBreaksDef> target = Breaks();
        EXPECT_EQ(c.answer, DeserializeInto(target, Document(u"ClassBreaksDef", c.body)))
            << String(c.body.c_str()).ToUtf8();
    }
    ComPtr<IClassBreaksDef> read = Breaks();
    // Uses the first case again, so that entry must remain the one with a ramp and the logarithm
    // word.
    ASSERT_EQ(S_OK, DeserializeInto(read, Document(u"ClassBreaksDef", cases[0].body)));
    EXPECT_EQ(u"", RampName(read));
    keloDataNormalization type = keloNormalizeByField;
    read->get_NormalizationType(&type);
    EXPECT_EQ(keloNormalizeByLog, type);
}

// A base symbol with XML of its own is written as itself; one without
// through the XML object wrapper, and both read back.
TEST_F(ClassificationTest, BaseSymbolThroughTheLayerLibrary) {
    // Stays in scope to the end of the test, because the test's own symbol class is needed both
    // when writing and when reading back.
    TestDescriptionRegistration registered;
    ASSERT_EQ(S_OK, registered.result());
    ComPtr<ITestDescription> plain;
    ASSERT_EQ(S_OK, CreateTestFillSymbol(42, &plain));
    ComPtr<IClassBreaksDef> breaks = Breaks();
    ASSERT_EQ(S_OK, breaks->putref_BaseSymbol(QueryAs<ISymbol>(plain.get())));
    std::u16string xml = WriteXml(breaks);
    EXPECT_NE(std::u16string::npos, xml.find(u"XMLObjectWrapper")) << String(xml.c_str()).ToUtf8();
    ComPtr<IClassBreaksDef> back;
    ASSERT_EQ(S_OK, ReadXml(xml, nullptr, back));
    ComPtr<ISymbol> symbol;
    back->get_BaseSymbol(&symbol);
    // The number travels inside the wrapper, so getting 42 back shows that the symbol's own state
    // was restored and not just its class.
    EXPECT_EQ(42, TestDescriptionValue(symbol.get()));

    // The unique-values definition adds its symbol as an object: one that
    // cannot write itself fails the write.
    ComPtr<IUniqueValuesDef> unique = Unique();
    ASSERT_EQ(S_OK, unique->putref_BaseSymbol(QueryAs<ISymbol>(plain.get())));
    BString text;
    EXPECT_TRUE(FAILED(XmlWriteObject(unique, nullptr, c_xml_ns_kelo_101, &text)));
    // A symbol the reader cannot make is passed over: no symbol, S_OK.
    ASSERT_EQ(S_OK, DeserializeInto(back, Document(u"ClassBreaksDef", u"<BaseSymbol xsi:type=\"typens:Nope\"/>")));
    // The symbol read earlier is released although the new one could not be made: the member ends
    // up empty, not unchanged.
    back->get_BaseSymbol(&symbol);
    EXPECT_FALSE(symbol);
}

TEST_F(ClassificationTest, UniqueValuesXml) {
    ComPtr<IUniqueValuesDef> fresh = Create<IUniqueValuesDef>(CLSID_UniqueValuesDef);
    std::u16string xml = WriteXml(fresh, c_xml_ns_kelo_10);
    EXPECT_EQ((Names{u"FieldDelimiter"}), ElementNames(xml));
    EXPECT_NE(std::u16string::npos, xml.find(u"<FieldDelimiter>, </FieldDelimiter>"));
    // The document is in the namespace that was passed in, here the 10 one.
    EXPECT_NE(std::u16string::npos, xml.find(u"urn:kelo:tolvar:schemas:10.0"));

    ComPtr<IUniqueValuesDef> full = Unique();
    EXPECT_EQ((Names{u"BaseSymbol", u"ColorRamp", u"Fields", u"FieldDelimiter"}), ElementNames(WriteXml(full)));
    ComPtr<IUniqueValuesDef> back = XmlCopy<IUniqueValuesDef>(full, nullptr);
    ASSERT_TRUE(back);
    EXPECT_EQ(2, FieldCount(back));
    // The delimiter survives XML, though the stream does not carry it.
    EXPECT_EQ(u" | ", TextOf(back.get(), &IUniqueValuesDef::get_FieldDelimiter));
    EXPECT_EQ(0x405060, SymbolRgb(back));

    // Reading releases the three objects; a ramp of another kind is left
    // empty; one that cannot be read fails.
    ComPtr<IUniqueValuesDef> d = Unique();
    // The document has neither a symbol nor fields, and its ramp is of the wrong kind, so the
    // three objects end up empty. The delimiter, also absent, keeps its value.
    ASSERT_EQ(S_OK, DeserializeInto(d, Document(u"UniqueValuesDef",
                                                u"<ColorRamp xsi:type=\"typens:RgbColor\"><Red>1</Red></ColorRamp>")));
    EXPECT_EQ(u"(none)", RampName(d));
    EXPECT_EQ(-1, FieldCount(d));
    EXPECT_EQ(-1, SymbolRgb(d));
    EXPECT_EQ(u" | ", TextOf(d.get(), &IUniqueValuesDef::get_FieldDelimiter));
    // For an unknown ramp type this class passes on the reader's own code, where the class-breaks
    // definition answers E_FAIL.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(d, Document(u"UniqueValuesDef", u"<ColorRamp xsi:type=\"typens:Nope\"/>")));
    for (IUnknown* o : {static_cast<IUnknown*>(d.get()), static_cast<IUnknown*>(back.get())}) {
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o)->Serialize(nullptr));
        EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(o)->Deserialize(nullptr));
    }
}

}  // namespace
}  // namespace grivex
