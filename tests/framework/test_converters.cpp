// The enumeration converters over every word of every table, their
// fallbacks and case rules, and the feature-id-set pair.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/converters.h"
#include "module_lock_test.h"

namespace grivex {
namespace {

// The base fixture comes from module_lock_test.h; this one adds no state, so the tests share
// nothing but the helpers and tables below.
class Converters : public ModuleLockTest {};

// One row of a table: the numeric value and the exact spelling the forward converter gives for it.
// The tests derive the other spellings from this one.
struct Word {
    LONG value;
    std::u16string word;
};
using Words = std::vector<Word>;

// The composed tables: 5 x position + placement, 3 x vertical + horizontal.
Words Composed(const std::u16string& prefix, std::vector<std::u16string> outer, std::vector<std::u16string> inner) {
    // The inner list varies fastest. With five inner words, Center (2) and End (4) give 2 * 5 + 4
    // = 14; in the point table, three words wide, Center and Left give 2 * 3 + 1 = 7. Reordering
    // either list changes the values.
    Words out;
    for (size_t o = 0; o < outer.size(); ++o)
        for (size_t i = 0; i < inner.size(); ++i)
            out.push_back({LONG(o * inner.size() + i), prefix + outer[o] + inner[i]});
    return out;
}

// Describes one enumeration to the table-driven tests. They test a std::function for emptiness
// before calling it, since calling an empty one throws. Only reverse is tested before reverseHr is
// called too, so a row has to fill both or neither.
struct Table {
    const char* name;
    // Must not be empty and must run from the lowest value to the highest: the fallback test takes
    // front() and back() as the limits of the range.
    Words words;
    std::function<BString(LONG)> forward;       // empty: none
    std::function<LONG(const WCHAR*)> reverse;  // empty: none
    std::function<HRESULT(const WCHAR*, LONG*)> reverseHr;
    const char16_t* fallback;  // null: the empty (null) string
};

// A lambda rather than the bare function name, because a std::function cannot be built from an
// overloaded name. The lambda's argument types pick the overload.
#define FWD(f) [](LONG v) { return f(v); }
#define REV(f) [](const WCHAR* w) { return f(w); }
// For converters whose one-argument form takes a BString. The string is rebuilt from a bare
// pointer, which carries no length, so text after a NUL cannot be tested through the tables and
// has a test of its own.
#define REV_BSTR(f) [](const WCHAR* w) { return f(BString(w)); }
#define REV_HR(f) [](const WCHAR* w, LONG* v) { return f(w, v); }

// Builds the whole list anew on each call. A new converter is covered by adding a row here, as the
// two table tests loop over whatever this returns. Every fallback other than a null string has to
// be named in the row.
std::vector<Table> Tables() {
    return {
        {"image format",
         {{-1, u"keloImageNone"}, {0, u"keloImageBMP"}, {1, u"keloImageJPG"}, {2, u"keloImageDIB"},
          {3, u"keloImageTIFF"}, {4, u"keloImagePNG"}, {5, u"keloImagePNG24"}, {6, u"keloImageEMF"},
          {7, u"keloImagePS"}, {8, u"keloImagePDF"}, {9, u"keloImageAI"}, {10, u"keloImageGIF"},
          {11, u"keloImageSVG"}, {12, u"keloImageSVGZ"}, {13, u"keloImagePNG32"}, {14, u"keloImageJPGPNG"}},
         FWD(ConvertImageFormatToXMLString), REV_BSTR(ConvertXMLStringToImageFormat),
         REV_HR(ConvertXMLStringToImageFormat), nullptr},
        {"image return type",
         {{0, u"keloImageReturnURL"}, {1, u"keloImageReturnMimeData"}},
         FWD(ConvertImageReturnTypeToXMLString), {}, {}, nullptr},
        {"units",
         {{0, u"keloUnknownUnits"}, {1, u"keloInches"}, {2, u"keloPoints"}, {3, u"keloFeet"}, {4, u"keloYards"},
          {5, u"keloMiles"}, {6, u"keloNauticalMiles"}, {7, u"keloMillimeters"}, {8, u"keloCentimeters"},
          {9, u"keloMeters"}, {10, u"keloKilometers"}, {11, u"keloDecimalDegrees"}, {12, u"keloDecimeters"}},
         FWD(ConvertUnitsToXMLString), REV_BSTR(ConvertXMLStringToUnits), REV_HR(ConvertXMLStringToUnits), nullptr},
        {"cache service type",
         {{0, u"keloSingleFusedMapCache"}, {1, u"keloIndividualLayerCaches"}},
         FWD(ConvertCacheServiceTypeToXMLString), REV(ConvertXMLStringToCacheServiceType),
         REV_HR(ConvertXMLStringToCacheServiceType), nullptr},
        {"query result format",
         {{0, u"keloQueryResultRecordSetAsObject"}, {1, u"keloQueryResultKMLAsMime"},
          {2, u"keloQueryResultKMLAsURL"}, {3, u"keloQueryResultJsonAsMime"}, {4, u"keloQueryResultJsonAsURL"},
          {5, u"keloQueryResultAmfAsMime"}, {6, u"keloQueryResultAmfAsURL"}},
         FWD(ConvertQueryResultFormatToXMLString), REV(ConvertXMLStringToQueryResultFormat),
         REV_HR(ConvertXMLStringToQueryResultFormat), nullptr},
        {"relate result format",
         {{0, u"keloRelateResultRelatedRecordSetAsObject"}, {1, u"keloRelateResultJsonAsMime"},
          {2, u"keloRelateResultJsonAsURL"}, {3, u"keloRelateResultAmfAsMime"}, {4, u"keloRelateResultAmfAsURL"}},
         FWD(ConvertRelateResultFormatToXMLString), REV(ConvertXMLStringToRelateResultFormat),
         REV_HR(ConvertXMLStringToRelateResultFormat), nullptr},
        {"HTML popup type",
         {{0, u"keloServerHTMLPopupTypeNone"}, {1, u"keloServerHTMLPopupTypeAsURL"},
          {2, u"keloServerHTMLPopupTypeAsHTMLText"}},
         {}, REV(ConvertXMLStringToHTMLPopupType), REV_HR(ConvertXMLStringToHTMLPopupType), nullptr},
        {"polygon placement",
         {{0, u"keloServerPolygonPlacementAlwaysHorizontal"}},
         FWD(ConvertPolygonPlacementToXMLString), {}, {}, nullptr},
        {"line placement",
         Composed(u"keloServerLinePlacement", {u"Above", u"Below", u"Center"},
                  {u"After", u"Along", u"Before", u"Start", u"End"}),
         FWD(ConvertLinePlacementToXMLString), REV(ConvertXMLStringToLinePlacement),
         REV_HR(ConvertXMLStringToLinePlacement), nullptr},
        {"point label placement",
         Composed(u"keloServerPointLabelPlacement", {u"Above", u"Below", u"Center"}, {u"Center", u"Left", u"Right"}),
         FWD(ConvertPointLabelPlacementToXMLString), REV(ConvertXMLStringToPointLabelPlacement),
         REV_HR(ConvertXMLStringToPointLabelPlacement), nullptr},
        {"vertical alignment",
         {{0, u"top"}, {1, u"middle"}, {2, u"baseline"}, {3, u"bottom"}},
         FWD(ConvertVerticalAlignmentToXMLString), {}, {}, u"baseline"},
        {"horizontal alignment",
         {{0, u"left"}, {1, u"center"}, {2, u"right"}, {3, u"justify"}},
         FWD(ConvertHorizontalAlignmentToXMLString), {}, {}, nullptr},
        {"font weight",
         {{200, u"lighter"}, {400, u"normal"}, {700, u"bold"}, {800, u"bolder"}},
         [](LONG v) { return ConvertFontWeightToXMLString(SHORT(v)); }, {}, {}, u"normal"},
        {"picture output type",
         {{0, u"keloServerPictureOutputAsPNG"}, {1, u"keloServerPictureOutputAsPNGInMime"},
          {2, u"keloServerPictureOutputAsIPicture"}},
         FWD(ConvertPictureOutputTypeToXMLString), {}, {}, nullptr},
        {"join type",
         {{0, u"keloLeftOuterJoin"}, {1, u"keloLeftInnerJoin"}},
         FWD(ConvertJoinTypeToXMLString), {}, {}, nullptr},
        {"time relation",
         {{0, u"keloTimeRelationOverlaps"}, {1, u"keloTimeRelationOverlapsStartWithinEnd"},
          {2, u"keloTimeRelationAfterStartOverlapsEnd"}},
         FWD(ConvertTimeRelationToXMLString), {}, {}, nullptr},
        {"statistic type",
         {{0, u"keloDataStatTypeCount"}, {1, u"keloDataStatTypeSum"}, {2, u"keloDataStatTypeMin"},
          {3, u"keloDataStatTypeMax"}, {4, u"keloDataStatTypeAverage"}, {5, u"keloDataStatTypeStdDev"},
          {6, u"keloDataStatTypeVariance"}},
         FWD(ConvertStatisticTypeToXMLString), REV(ConvertXMLStringToStatisticType),
         REV_HR(ConvertXMLStringToStatisticType), nullptr},
        {"label expression type",
         {{0, u"keloLabelExpressionSimple"}, {1, u"keloLabelExpressionPython"}, {2, u"keloLabelExpressionVBScript"},
          {3, u"keloLabelExpressionJScript"}},
         FWD(ConvertLabelExpressionTypeToXMLString), REV(ConvertXMLStringToLabelExpressionType),
         REV_HR(ConvertXMLStringToLabelExpressionType), nullptr},
    };
}

// Uses the stored length, so a NUL inside the string would show up in a comparison. A null BString
// also comes out as empty text, which is why callers check get() where null and empty must be told
// apart.
std::u16string Text(const BString& b) { return b.get() ? std::u16string(b.get(), b.Length()) : std::u16string(); }

// Shifts ASCII letters only: 'a' is 97 and 'A' is 65, a distance of 32. Digits and other
// characters pass through, so "keloImagePNG24" becomes "KELOIMAGEPNG24".
std::u16string Cased(std::u16string s, bool upper) {
    for (auto& c : s) {
        if (upper && c >= u'a' && c <= u'z') c = char16_t(c - 32);
        if (!upper && c >= u'A' && c <= u'Z') c = char16_t(c + 32);
    }
    return s;
}

// Compares exactly, case included. It tells whether a deliberately damaged word happens to be
// another valid word of the same table.
bool HoldsWord(const Table& t, const std::u16string& word) {
    for (const Word& w : t.words)
        if (w.word == word) return true;
    return false;
}

TEST_F(Converters, EveryWordOfEveryTable) {
    for (const Table& t : Tables()) {
        // The same checks run for many tables, so a failure message needs the table's name, and
        // further down the value, to show which row broke.
        SCOPED_TRACE(t.name);
        for (const Word& w : t.words) {
            SCOPED_TRACE(std::to_string(w.value));
            if (t.forward) {
                BString word = t.forward(w.value);
                // A fatal check, because the word is handed on to the reverse converter below. A
                // failure here ends the whole test, leaving later tables unchecked.
                ASSERT_NE(word.get(), nullptr);
                EXPECT_EQ(Text(word), w.word);
                if (t.reverse) {
                    EXPECT_EQ(t.reverse(word), w.value);  // value -> word -> value
                }
            }
            // Independent of the forward branch above, since the HTML popup table has reverse
            // converters but no forward one.
            if (t.reverse) {
                // word -> value -> word, in any case.
                for (const std::u16string& spelled : {w.word, Cased(w.word, true), Cased(w.word, false)}) {
                    EXPECT_EQ(t.reverse(spelled.c_str()), w.value);
                    // No table holds 12345, so finding w.value afterwards proves that the call
                    // stored its result.
                    LONG v = 12345;
                    EXPECT_EQ(t.reverseHr(spelled.c_str(), &v), S_OK);
                    EXPECT_EQ(v, w.value);
                }
                // Starts from the word this time. It would catch two words sharing one value,
                // which the value-first trip does not by itself point out.
                if (t.forward) {
                    EXPECT_EQ(Text(t.forward(t.reverse(w.word.c_str()))), w.word);
                }
                // Only the whole word counts ("keloImageSVGZ" shortened is a word of its own).
                for (const std::u16string& bad : {w.word + u" ", u" " + w.word, w.word + u"x", w.word.substr(1),
                                                  w.word.substr(0, w.word.size() - 1)}) {
                    // Dropping the last letter of "keloImageSVGZ" leaves "keloImageSVG", which is
                    // rightly converted to 11. Without this skip the test would demand a failure
                    // for it.
                    if (HoldsWord(t, bad)) continue;
                    // The one-argument form has no separate status: E_FAIL itself, cast to LONG,
                    // comes back in place of a value.
                    EXPECT_EQ(t.reverse(bad.c_str()), LONG(E_FAIL));
                    LONG v = 12345;
                    EXPECT_EQ(t.reverseHr(bad.c_str(), &v), E_FAIL);
                    // On failure the output keeps what the caller put there, so a default set
                    // before the call survives an unknown word.
                    EXPECT_EQ(v, 12345);
                }
            }
        }
        // Two inputs that belong to no table: the empty but non-null text, and the prefix "kelo",
        // which must not match the longer words that begin with it.
        if (t.reverse) {
            EXPECT_EQ(t.reverse(u""), LONG(E_FAIL));
            EXPECT_EQ(t.reverse(u"kelo"), LONG(E_FAIL));
        }
    }
}

TEST_F(Converters, ValuesOutsideEveryTableGiveItsFallback) {
    for (const Table& t : Tables()) {
        if (!t.forward) continue;
        SCOPED_TRACE(t.name);
        // Relies on the ascending order of the rows. The image formats run from -1 to 14, so -2
        // and 15 are tried; font weights run from 200 to 800, so 199 and 801 are. Gaps inside a
        // table are not reached from here.
        LONG lo = t.words.front().value, hi = t.words.back().value;
        std::vector<LONG> outside = {lo - 1, hi + 1, SHRT_MIN, SHRT_MAX};
        // The "normal" fallback picks out the font weight row, whose lambda narrows its argument
        // to SHORT. INT_MIN would arrive there as 0 and INT_MAX as -1, so the extreme values would
        // not be what is tested.
        if (t.fallback == nullptr || std::u16string(t.fallback) != u"normal") {
            outside.push_back(INT_MIN);
            outside.push_back(INT_MAX);
        }
        for (LONG v : outside) {
            SCOPED_TRACE(std::to_string(v));
            BString word = t.forward(v);
            // Vertical alignment and font weight answer with a default word; the other tables
            // answer with a null string, which the caller has to be ready for.
            if (t.fallback) {
                EXPECT_EQ(Text(word), t.fallback);
            } else {
                EXPECT_EQ(word.get(), nullptr);
            }
        }
    }
}

// The cases the converters' users rely on, spelled out.
TEST_F(Converters, NamedCases) {
    EXPECT_EQ(ConvertXMLStringToImageFormat(BString(u"KELOIMAGEPNG")), 4);
    EXPECT_EQ(ConvertXMLStringToImageFormat(BString(u"keloimagepng")), 4);
    // Here -1 is a proper result, so a caller may not take a negative number, or -1, as the sign
    // of failure. Only a comparison with E_FAIL tells the two apart.
    EXPECT_EQ(ConvertXMLStringToImageFormat(BString(u"keloImageNone")), -1);
    EXPECT_NE(LONG(E_FAIL), -1);
    // The null string is an unknown image format, whereas the units converter below reads null as
    // value 0. The two rules must not be merged.
    EXPECT_EQ(ConvertXMLStringToImageFormat(BString()), LONG(E_FAIL));
    EXPECT_EQ(ConvertImageFormatToXMLString(15).get(), nullptr);
    EXPECT_EQ(ConvertImageFormatToXMLString(-2).get(), nullptr);

    EXPECT_EQ(ConvertUnitsToXMLString(13).get(), nullptr);
    EXPECT_EQ(ConvertXMLStringToUnits(BString()), 0);
    EXPECT_EQ(ConvertXMLStringToUnits(BString(u"keloUnknownUnits")), 0);
    EXPECT_EQ(ConvertXMLStringToUnits(BString(u"")), LONG(E_FAIL));  // empty is not null
    // Starts at 5 so that the 0 found afterwards must have been written: for units a null word is
    // a success that stores a value, not a failure that leaves it.
    LONG units = 5;
    EXPECT_EQ(ConvertXMLStringToUnits(nullptr, &units), S_OK);
    EXPECT_EQ(units, 0);

    // The same unlisted value, 7, gives "baseline" for the vertical alignment and a null string
    // for the horizontal one.
    EXPECT_TRUE(ConvertVerticalAlignmentToXMLString(7) == u"baseline");
    EXPECT_EQ(ConvertHorizontalAlignmentToXMLString(7).get(), nullptr);
    EXPECT_EQ(ConvertPolygonPlacementToXMLString(1).get(), nullptr);
    EXPECT_EQ(ConvertLinePlacementToXMLString(-1).get(), nullptr);
    // Weights between the listed ones are not rounded to a neighbour. 600 lies only 100 below
    // "bold" (700) and still gives "normal", and -200 is not read as 200.
    EXPECT_TRUE(ConvertFontWeightToXMLString(500) == u"normal");
    EXPECT_TRUE(ConvertFontWeightToXMLString(600) == u"normal");
    EXPECT_TRUE(ConvertFontWeightToXMLString(-200) == u"normal");

    // A null word matches nothing, and the HRESULT form leaves the value.
    EXPECT_EQ(ConvertXMLStringToStatisticType(nullptr), LONG(E_FAIL));
    // One variable goes through two failing calls, and the 77 must survive both.
    LONG v = 77;
    EXPECT_EQ(ConvertXMLStringToStatisticType(nullptr, &v), E_FAIL);
    EXPECT_EQ(ConvertXMLStringToImageFormat(nullptr, &v), E_FAIL);
    EXPECT_EQ(v, 77);
    // A word from another table is unknown.
    EXPECT_EQ(ConvertXMLStringToLinePlacement(u"keloServerPointLabelPlacementAboveLeft"), LONG(E_FAIL));
}

TEST_F(Converters, AWordWithTextAfterANulIsUnknown) {
    // The explicit length is what keeps the NUL and the tail: twelve letters, the NUL and the x
    // make 14. A converter that compared only up to the first NUL would see "keloImagePNG" and
    // return 4.
    BString word(u"keloImagePNG\0x", 14);
    EXPECT_EQ(ConvertXMLStringToImageFormat(word), LONG(E_FAIL));
    // Eight letters and one NUL. Even a lone NUL at the end, with nothing after it, makes the word
    // unknown.
    BString units(u"keloFeet\0", 9);
    EXPECT_EQ(ConvertXMLStringToUnits(units), LONG(E_FAIL));
}

TEST_F(Converters, WordConstantsAndTables) {
    // Pins the named constants to their text, so that code using a constant and code going through
    // a converter agree on the spelling.
    EXPECT_EQ(std::u16string(c_word_keloImagePNG24), u"keloImagePNG24");
    EXPECT_EQ(std::u16string(c_word_keloServerPolygonPlacementAlwaysHorizontal),
              u"keloServerPolygonPlacementAlwaysHorizontal");
    EXPECT_EQ(std::u16string(c_word_keloVerticalAlignTop), u"top");
    EXPECT_EQ(std::u16string(c_word_keloHorizontalAlignJustify), u"justify");
    // Ties the enumerators to the composed order: Center and End give 2 * 5 + 4 = 14, and for
    // points Below and Right give 1 * 3 + 2 = 5.
    EXPECT_EQ(keloServerLinePlacementCenterEnd, 14);
    EXPECT_EQ(keloServerPointLabelPlacementBelowRight, 5);
    LONG v = 0;
    // Calls the lookup functions on the word tables directly, with no converter in between. The
    // search by word ignores case at this level already.
    EXPECT_EQ(ValueOf(kJoinTypeWords, u"KELOLEFTINNERJOIN", &v), S_OK);
    EXPECT_EQ(v, 1);
    EXPECT_TRUE(WordOf(kTimeRelationWords, 2) == u"keloTimeRelationAfterStartOverlapsEnd");
}

// ---------------------------------------------------------------- feature ids
ComPtr<IFIDSet> SetOf(std::initializer_list<LONG> ids) {
    ComPtr<IFIDSet> s;
    // EXPECT instead of ASSERT, because a fatal gtest check can only stand in a function that
    // returns void.
    EXPECT_EQ(KsysCreateFIDSet(IID_IFIDSet, s.out()), S_OK);
    for (LONG id : ids) EXPECT_EQ(s->Add(id), S_OK);
    return s;
}
// Reads the array by index through its interface. If the count cannot be read, n stays 0 and the
// result is empty, with the failure already recorded.
std::vector<LONG> Values(ILongArray* a) {
    std::vector<LONG> out;
    LONG n = 0;
    EXPECT_EQ(a->get_Count(&n), S_OK);
    for (LONG i = 0; i < n; ++i) {
        LONG v = 0;
        EXPECT_EQ(a->get_Element(i, &v), S_OK);
        out.push_back(v);
    }
    return out;
}
// The position of the enumeration lives in the set itself, so it is rewound first and is left at
// the end afterwards.
std::vector<LONG> Ids(IFIDSet* s) {
    std::vector<LONG> out;
    EXPECT_EQ(s->Reset(), S_OK);
    LONG id = 0;
    while (s->Next(&id) == S_OK) out.push_back(id);
    return out;
}

// Objects of other makers, living on the test's stack.
template <class I> struct StackObject : I {
    // Knows two identifiers, IUnknown and the interface I. For others it stores null before
    // failing, as COM requires, so the caller holds no stale pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        *ppv = (riid == IID_IUnknown || riid == KCOM_UUIDOF(I)) ? this : nullptr;
        return *ppv ? S_OK : E_NOINTERFACE;
    }
    // The counts are fixed numbers, since the object's lifetime is that of the test's local
    // variable. References taken and released by the converter cannot delete it.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
};

// Hands out ids, then answers `end` from Next.
struct ScriptedSet : StackObject<IFIDSet> {
    std::vector<LONG> ids;
    HRESULT end = S_FALSE;
    size_t at = 0;
    // Lets a test check how often the converter rewound the set.
    int resets = 0;
    // Only Reset and Next are scripted. The converter has to produce its array from a set whose
    // other methods refuse to work, get_Count included.
    HRESULT STDMETHODCALLTYPE Add(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Find(LONG, VARIANT_BOOL*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Reset() override {
        ++resets;
        at = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Next(LONG* id) override {
        // The position does not move here, so every further call gives the same answer until
        // Reset, and the caller's id is left as it was.
        if (at >= ids.size()) return end;
        *id = ids[at++];
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_Count(LONG*) override { return E_NOTIMPL; }
};

// Claims count elements; get_Element fails from index failAt on.
struct LyingArray : StackObject<ILongArray> {
    LONG count = 0;
    // The default lets every read succeed: even with the largest possible count, the last index is
    // one below INT32_MAX.
    LONG failAt = INT32_MAX;
    HRESULT countResult = S_OK;
    LONG reads = 0;
    HRESULT STDMETHODCALLTYPE get_Count(LONG* n) override {
        *n = count;
        // The count is stored even when the result is a failure, so a caller that ignored the
        // HRESULT would go on reading elements.
        return countResult;
    }
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, LONG* v) override {
        // Counted before the check, so the read that fails is included.
        ++reads;
        if (index >= failAt) return E_INVALIDARG;
        *v = index * 10;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_Element(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Add(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Insert(LONG, LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Remove(LONG) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RemoveAll() override { return E_NOTIMPL; }
};

TEST_F(Converters, FIDSetToArrayAndBackKeepsTheOrder) {
    ComPtr<IFIDSet> set = SetOf({7, 3, 9});
    // Moves the set past 7. A converter that did not rewind it would return {3, 9}.
    LONG skip = 0;
    ASSERT_EQ(set->Next(&skip), S_OK);  // the converter starts from the first id
    ComPtr<ILongArray> array = ConvertFIDSetToArrayOfInt(set);
    ASSERT_TRUE(array);
    EXPECT_EQ(Values(array), (std::vector<LONG>{7, 3, 9}));
    // Asks the new array for its class, because code that stores or writes the object depends on
    // the class identifier as well as on the interface.
    ComPtr<IPersistStream> p = QueryAs<IPersistStream>(array.get());
    ASSERT_TRUE(p);
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(p->GetClassID(&clsid), S_OK);
    EXPECT_EQ(clsid, CLSID_IntArray);

    ComPtr<IFIDSet> back = ConvertArrayOfIntToFIDSet(array);
    ASSERT_TRUE(back);
    // The way back makes a new set; the array has no link to the one it was made from.
    EXPECT_NE(back.get(), set.get());
    EXPECT_EQ(Ids(back), (std::vector<LONG>{7, 3, 9}));
}

TEST_F(Converters, EmptyAndNullInputs) {
    ComPtr<ILongArray> empty = ConvertFIDSetToArrayOfInt(SetOf({}));
    ASSERT_TRUE(empty);  // an object, not null
    EXPECT_EQ(Values(empty), std::vector<LONG>{});
    ComPtr<IFIDSet> emptySet = ConvertArrayOfIntToFIDSet(empty);
    ASSERT_TRUE(emptySet);
    EXPECT_EQ(Ids(emptySet), std::vector<LONG>{});

    // Null in gives null out. An empty set or array gives an empty object, so the two cases stay
    // distinct for the caller.
    EXPECT_FALSE(ConvertFIDSetToArrayOfInt(nullptr));
    EXPECT_FALSE(ConvertArrayOfIntToFIDSet(nullptr));
}

TEST_F(Converters, ForeignSetsEndAtTheFirstAnswerOtherThanSOk) {
    ScriptedSet set;
    set.ids = {5, 6};
    // Leaves the set in the middle, so that 5 is found only if the converter calls Reset.
    set.at = 1;
    // HRESULT(2) is a success code other than S_OK. A loop testing SUCCEEDED would not end on it,
    // as this set repeats its last answer. E_FAIL ends the list too, and the ids read before it
    // are kept.
    for (HRESULT end : {S_FALSE, E_FAIL, HRESULT(2)}) {
        set.end = end;
        ComPtr<ILongArray> array = ConvertFIDSetToArrayOfInt(&set);
        ASSERT_TRUE(array);
        EXPECT_EQ(Values(array), (std::vector<LONG>{5, 6}));
    }
    // Three conversions with one rewind each.
    EXPECT_EQ(set.resets, 3);
}

TEST_F(Converters, AnArrayThatCannotBeReadGivesNoSet) {
    LyingArray array;
    // Reserving four bytes per claimed element would ask for about 8 GB, so the claim cannot be
    // used to set memory aside.
    array.count = 0x7FFFFFFF;  // far more than it holds
    array.failAt = 3;
    EXPECT_FALSE(ConvertArrayOfIntToFIDSet(&array));
    // Indexes 0, 1 and 2 are read, and index 3 fails. The three good ids are thrown away with the
    // set, unlike in the opposite direction, where a failing set still gives an array.
    EXPECT_EQ(array.reads, 4);  // stops at the first failed read

    LyingArray noCount;
    // The count of 2 is filled in beside the failure, so the null result shows that the HRESULT
    // was checked.
    noCount.count = 2;
    noCount.countResult = E_FAIL;
    EXPECT_FALSE(ConvertArrayOfIntToFIDSet(&noCount));

    LyingArray fine;
    fine.count = 3;
    ComPtr<IFIDSet> set = ConvertArrayOfIntToFIDSet(&fine);
    ASSERT_TRUE(set);
    EXPECT_EQ(Ids(set), (std::vector<LONG>{0, 10, 20}));
}

// What the value objects do: write the set as an "ArrayOfInt" element and
// read it back as a new set.
TEST_F(Converters, FIDSetThroughXml) {
    // The negative id checks that the sign survives being turned into text and back.
    ComPtr<ILongArray> array = ConvertFIDSetToArrayOfInt(SetOf({12, -4}));
    ASSERT_TRUE(array);
    BString xml;
    // Writing names c_xml_ns_kelo_101 while the read below names c_xml_ns_kelo, so the test also
    // holds the two calls to working with that pair.
    ASSERT_EQ(XmlWriteObject(array, nullptr, c_xml_ns_kelo_101, &xml), S_OK);
    ComPtr<ILongArray> read;
    ASSERT_EQ(XmlReadObject(xml, c_xml_ns_kelo, u"ArrayOfInt", IID_ILongArray, read.out()), S_OK);
    ComPtr<IFIDSet> set = ConvertArrayOfIntToFIDSet(read);
    ASSERT_TRUE(set);
    EXPECT_EQ(Ids(set), (std::vector<LONG>{12, -4}));
}

}  // namespace
}  // namespace grivex
