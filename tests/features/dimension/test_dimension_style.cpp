// The dimension style: every put/get pair by its raw slot (defaults, kept
// values, refused values, null outs), the symbols it keeps as copies, and
// its stream (byte-exact new and full styles, refused versions, cut
// streams, values taken as stored, copies through the clone support).
#include <gtest/gtest.h>

#include <string>

#include "../../framework/module_lock_test.h"
#include "dimension_fakes.h"
#include "features/dimension/dimension_style.h"
#include "raw_slots.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

class DimensionStyleTest : public ModuleLockTest {};

ComPtr<IUnknown> NewStyle() { return Create<IUnknown>(CLSID_DimensionStyle); }

// ---------------------------------------------------------------- identity
TEST_F(DimensionStyleTest, InterfacesIdAndName) {
    ComPtr<IUnknown> style = NewStyle();
    for (const IID* iid : {&IID_IDimensionStyle, &IID_IDimensionStyleImpl, &IID_IDimensionStyleDisplay,
                           &IID_IDimensionStyleText, &IID_IClone, &IID_IPersistStream, &IID_IPersist, &IID_IClassID}) {
        ComPtr<IUnknown> p;
        EXPECT_EQ(S_OK, style->QueryInterface(*iid, p.out())) << Guid(*iid).ToString().ToUtf8();
    }
    ComPtr<IUnknown> none;
    EXPECT_EQ(E_NOINTERFACE, style->QueryInterface(IID_ISupportErrorInfo, none.out()));

    ComPtr<IDimensionStyle> s = QueryAs<IDimensionStyle>(style.get());
    // Starts at 0 so that the default of -1 has to come from the style.
    LONG id = 0;
    EXPECT_EQ(S_OK, s->get_ID(&id));
    EXPECT_EQ(-1, id);
    // The id is written through IDimensionStyleImpl but read through IDimensionStyle, so this also
    // shows that both interfaces reach the same field. Negative ids are accepted.
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleImpl>(style.get())->put_ID(-77));
    EXPECT_EQ(S_OK, s->get_ID(&id));
    EXPECT_EQ(-77, id);
    BString name;
    EXPECT_EQ(S_OK, s->get_Name(&name));
    EXPECT_EQ(0u, name.Length());
    EXPECT_EQ(S_OK, s->put_Name(BString(u"Arrows")));
    EXPECT_EQ(S_OK, s->get_Name(&name));
    EXPECT_TRUE(name == u"Arrows");
    EXPECT_EQ(E_POINTER, s->get_ID(nullptr));
    EXPECT_EQ(E_POINTER, s->get_Name(nullptr));
    // Nothing marks a style changed.
    EXPECT_EQ(S_FALSE, IsDirty(style.get()));
}

// ---------------------------------------------------------------- put/get pairs by slot
enum class Kind { Symbol, Long, Double, Length, Flag, Text, Option2 };
struct Pair {
    const IID* itf;
    const char* name;
    // Slots count from 0 in the interface's method table. The first three belong to IUnknown, so
    // an interface's own methods start at 3.
    size_t put;  // the get is the next slot
    Kind kind;
    // One double serves the numeric kinds and is cast back to the field's type for the comparison;
    // for flags, -1 is VARIANT_TRUE. Symbol and Text rows do not use it.
    double initial;
};
// Put slots step by two because each is followed by its get: TextOption2 is put through slot 11
// and read through slot 12. The numbers pin the binary layout, so reordering methods in the
// interface breaks these rows even when callers by name still compile.
const Pair kPairs[] = {
    {&IID_IDimensionStyleDisplay, "DimensionLineSymbol", 3, Kind::Symbol, 0},
    {&IID_IDimensionStyleDisplay, "ExtensionLineSymbol", 5, Kind::Symbol, 0},
    {&IID_IDimensionStyleDisplay, "BeginMarkerSymbol", 7, Kind::Symbol, 0},
    {&IID_IDimensionStyleDisplay, "EndMarkerSymbol", 9, Kind::Symbol, 0},
    {&IID_IDimensionStyleDisplay, "DisplayLength1", 11, Kind::Length, 0},
    {&IID_IDimensionStyleDisplay, "DisplayLength2", 13, Kind::Length, 0},
    {&IID_IDimensionStyleDisplay, "DimensionLineDisplay", 15, Kind::Long, 0},
    {&IID_IDimensionStyleDisplay, "ExtensionLineDisplay", 17, Kind::Long, 0},
    {&IID_IDimensionStyleDisplay, "MarkerDisplay", 19, Kind::Long, 0},
    {&IID_IDimensionStyleDisplay, "DisplayOption", 21, Kind::Long, 2},
    {&IID_IDimensionStyleDisplay, "DisplayLength3", 23, Kind::Length, 0},
    {&IID_IDimensionStyleDisplay, "DisplayFlag", 25, Kind::Flag, 0},
    {&IID_IDimensionStyleDisplay, "DisplayValue", 27, Kind::Double, 0},
    {&IID_IDimensionStyleText, "TextSymbol", 3, Kind::Symbol, 0},
    {&IID_IDimensionStyleText, "TextFlag1", 5, Kind::Flag, -1},
    {&IID_IDimensionStyleText, "TextOption1", 7, Kind::Long, 3},
    {&IID_IDimensionStyleText, "TextFlag2", 9, Kind::Flag, 0},
    {&IID_IDimensionStyleText, "TextOption2", 11, Kind::Option2, 2},
    {&IID_IDimensionStyleText, "TextOption3", 13, Kind::Long, 0},
    {&IID_IDimensionStyleText, "TextString1", 15, Kind::Text, 0},
    {&IID_IDimensionStyleText, "ExpressionParserName", 17, Kind::Text, 0},
    {&IID_IDimensionStyleText, "TextFlag3", 19, Kind::Flag, -1},
    {&IID_IDimensionStyleText, "TextString2", 21, Kind::Text, 0},
    {&IID_IDimensionStyleText, "TextString3", 23, Kind::Text, 0},
    {&IID_IDimensionStyleText, "TextOption4", 25, Kind::Long, 1},
    {&IID_IDimensionStyleText, "TextFlag4", 27, Kind::Flag, -1},
};

// Returns a borrowed pointer. The reference from QueryInterface is given back at once, so the
// result is good only while the caller holds the object, and the caller must not release it.
void* Itf(IUnknown* object, const IID& iid) {
    void* p = nullptr;
    EXPECT_EQ(S_OK, object->QueryInterface(iid, &p));
    object->Release();  // the test's object keeps it alive
    return p;
}

template <class T> T GetBySlot(void* itf, size_t slot) {
    // The slot's out parameter must be of exactly this T, since a slot number carries no parameter
    // types for the compiler to check.
    T value{};
    EXPECT_EQ(S_OK, CallSlot(itf, slot, &value));
    return value;
}
std::u16string TextBySlot(void* itf, size_t slot) {
    BSTR text = nullptr;
    EXPECT_EQ(S_OK, CallSlot(itf, slot, &text));
    // A null string is shown as "<null>", so a test that expects an empty text also proves that
    // the getter handed out a real, empty BSTR.
    std::u16string s = text ? std::u16string(text) : u"<null>";
    // The caller owns the string a getter returns and has to free it; SysFreeString accepts null.
    SysFreeString(text);
    return s;
}

TEST_F(DimensionStyleTest, EveryPairKeepsItsValueAndRefusesWhatItMust) {
    for (const Pair& p : kPairs) {
        SCOPED_TRACE(p.name);
        // A new style for each pair, so that the initial value is checked before anything has been
        // put.
        ComPtr<IUnknown> style = NewStyle();
        void* itf = Itf(style.get(), *p.itf);
        size_t put = p.put, get = p.put + 1;
        switch (p.kind) {
        case Kind::Symbol:
            // The getter takes a null out-pointer without complaint.
            EXPECT_EQ(S_OK, CallSlot(itf, get, static_cast<IUnknown**>(nullptr)));
            break;
        case Kind::Long:
            EXPECT_EQ(LONG(p.initial), GetBySlot<LONG>(itf, get));
            // No value is out of range for these options: a negative one and the largest LONG are
            // kept like any other.
            for (LONG v : {7, -3, 0x7FFFFFFF}) {
                EXPECT_EQ(S_OK, CallSlot(itf, put, v));
                EXPECT_EQ(v, GetBySlot<LONG>(itf, get));
            }
            break;
        case Kind::Double:
            EXPECT_EQ(p.initial, GetBySlot<double>(itf, get));
            EXPECT_EQ(S_OK, CallSlot(itf, put, -0.5));
            EXPECT_EQ(-0.5, GetBySlot<double>(itf, get));
            break;
        case Kind::Length:
            EXPECT_EQ(p.initial, GetBySlot<double>(itf, get));
            EXPECT_EQ(S_OK, CallSlot(itf, put, 2.5));
            // The refused -0.5 comes between a good put and the get, so reading 2.5 shows that a
            // failed put leaves the old length. Zero, the lower bound, is then accepted.
            EXPECT_EQ(E_INVALIDARG, CallSlot(itf, put, -0.5));
            EXPECT_EQ(2.5, GetBySlot<double>(itf, get));
            EXPECT_EQ(S_OK, CallSlot(itf, put, 0.0));
            EXPECT_EQ(0.0, GetBySlot<double>(itf, get));
            break;
        case Kind::Flag:
            EXPECT_EQ(VARIANT_BOOL(p.initial), GetBySlot<VARIANT_BOOL>(itf, get));
            // The 5 shows that a flag is not normalised to VARIANT_TRUE: it is kept and handed
            // back as 5.
            for (VARIANT_BOOL v : {VARIANT_BOOL(0), VARIANT_BOOL(-1), VARIANT_BOOL(5)}) {
                EXPECT_EQ(S_OK, CallSlot(itf, put, v));
                EXPECT_EQ(v, GetBySlot<VARIANT_BOOL>(itf, get));
            }
            break;
        case Kind::Text: {
            EXPECT_EQ(u"", TextBySlot(itf, get));
            BString text(u"Python");
            EXPECT_EQ(S_OK, CallSlot(itf, put, text.get()));
            EXPECT_EQ(u"Python", TextBySlot(itf, get));
            // Putting null is the way to clear a text: it succeeds and the getter then gives an
            // empty string in place of "Python".
            EXPECT_EQ(S_OK, CallSlot(itf, put, static_cast<BSTR>(nullptr)));
            EXPECT_EQ(u"", TextBySlot(itf, get));
            break;
        }
        case Kind::Option2:
            EXPECT_EQ(LONG(p.initial), GetBySlot<LONG>(itf, get));
            // Checks both ends of the range 0 to 9. The neighbours 10 and -1 and the lowest LONG
            // are refused, and the 9 put before them must still be there afterwards.
            EXPECT_EQ(S_OK, CallSlot(itf, put, LONG(9)));
            for (LONG v : {10, -1, LONG(0x80000000u)}) EXPECT_EQ(E_INVALIDARG, CallSlot(itf, put, v)) << v;
            EXPECT_EQ(9, GetBySlot<LONG>(itf, get));
            EXPECT_EQ(S_OK, CallSlot(itf, put, LONG(0)));
            EXPECT_EQ(0, GetBySlot<LONG>(itf, get));
            break;
        }
        // The symbol getters are left out because they return S_OK for a null out-pointer, as
        // their case above expects.
        if (p.kind != Kind::Symbol) {
            EXPECT_EQ(E_POINTER, CallSlot(itf, get, static_cast<void*>(nullptr)));
        }
    }
}

// The five symbol pairs: each keeps a copy, hands out what it holds, and is
// left empty by a failed put.
struct SymbolPair {
    const char* name;
    const IID* itf;
    size_t put;
    const CLSID* clsid;  // a symbol of the field's kind
    const IID* symbol;   // and its interface
};
// Slots and interfaces match the Symbol rows of kPairs and must be changed together with them. The
// marker fields take any IMarkerSymbol; an arrow marker is used as the concrete class.
const SymbolPair kSymbolPairs[] = {
    {"DimensionLineSymbol", &IID_IDimensionStyleDisplay, 3, &CLSID_LineSymbol, &IID_ILineSymbol},
    {"ExtensionLineSymbol", &IID_IDimensionStyleDisplay, 5, &CLSID_LineSymbol, &IID_ILineSymbol},
    {"BeginMarkerSymbol", &IID_IDimensionStyleDisplay, 7, &CLSID_ArrowMarkerSymbol, &IID_IMarkerSymbol},
    {"EndMarkerSymbol", &IID_IDimensionStyleDisplay, 9, &CLSID_ArrowMarkerSymbol, &IID_IMarkerSymbol},
    {"TextSymbol", &IID_IDimensionStyleText, 3, &CLSID_TextSymbol, &IID_ITextSymbol},
};

// The colour of any of the three symbol kinds, as an RGB value (-1: none).
LONG ColourOf(IUnknown* symbol) {
    // Asks for each interface in turn, and the one the symbol supports fills in the colour. For a
    // missing colour the pointer stays null, which RgbOf has to cope with.
    ComPtr<IColor> colour;
    if (auto line = QueryAs<ILineSymbol>(symbol)) line->get_Color(&colour);
    if (auto marker = QueryAs<IMarkerSymbol>(symbol)) marker->get_Color(&colour);
    if (auto text = QueryAs<ITextSymbol>(symbol)) text->get_Color(&colour);
    return RgbOf(colour);
}
void Recolour(IUnknown* symbol, LONG rgb) {
    ComPtr<IColor> colour = Rgb(rgb);
    // Starts as a failure, so that a symbol with none of the three interfaces fails the check
    // below instead of passing without having been coloured.
    HRESULT hr = E_NOINTERFACE;
    if (auto line = QueryAs<ILineSymbol>(symbol)) hr = line->put_Color(colour);
    if (auto marker = QueryAs<IMarkerSymbol>(symbol)) hr = marker->put_Color(colour);
    if (auto text = QueryAs<ITextSymbol>(symbol)) hr = text->put_Color(colour);
    EXPECT_EQ(S_OK, hr);
}
ComPtr<IUnknown> HeldSymbol(void* itf, size_t get) {
    // The pointer starts as a non-null dummy, so a getter that holds no symbol must write null
    // itself. If it left the dummy alone, the smart pointer would take it for an object.
    IUnknown* held = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(S_OK, CallSlot(itf, get, &held));
    ComPtr<IUnknown> out;
    // The getter hands out a reference of its own, which Attach takes over without adding another.
    out.Attach(held);
    return out;
}

TEST_F(DimensionStyleTest, SymbolPutsKeepACopyAndGetsHandOutTheSymbolHeld) {
    for (const SymbolPair& p : kSymbolPairs) {
        SCOPED_TRACE(p.name);
        ComPtr<IUnknown> style = NewStyle();
        void* itf = Itf(style.get(), *p.itf);
        ASSERT_TRUE(HeldSymbol(itf, p.put + 1));  // a new style holds a new symbol

        ComPtr<IUnknown> mine = Create<IUnknown>(*p.clsid);
        Recolour(mine, 0x0000FF);
        // The symbol goes in as a pointer to exactly the interface the slot expects. A call by
        // slot makes no conversion, so passing the IUnknown pointer would be wrong. The pointer is
        // borrowed from mine, which outlives the call.
        EXPECT_EQ(S_OK, CallSlot(itf, p.put, Itf(mine.get(), *p.symbol)));
        ComPtr<IUnknown> held = HeldSymbol(itf, p.put + 1);
        // A different object with the same colour: the put made a copy, and the copy carries the
        // content.
        EXPECT_FALSE(SameObject(held, mine));
        EXPECT_EQ(0x0000FF, ColourOf(held));
        // The caller's symbol is not the style's ...
        Recolour(mine, 0x00FF00);
        EXPECT_EQ(0x0000FF, ColourOf(HeldSymbol(itf, p.put + 1)));
        // ... the one handed out is.
        Recolour(held, 0xFF0000);
        EXPECT_EQ(0xFF0000, ColourOf(HeldSymbol(itf, p.put + 1)));

        // Null: E_POINTER and no symbol.
        EXPECT_EQ(E_POINTER, CallSlot(itf, p.put, static_cast<IUnknown*>(nullptr)));
        // The put fails and still has an effect: the symbol held before is gone. Callers cannot
        // count on the old one after an error.
        EXPECT_FALSE(HeldSymbol(itf, p.put + 1));
    }
}

TEST_F(DimensionStyleTest, FailedSymbolPutsLeaveTheFieldEmpty) {
    ComPtr<IUnknown> style = NewStyle();
    ComPtr<IDimensionStyleDisplay> display = QueryAs<IDimensionStyleDisplay>(style.get());
    // A valid clonable object that is not a line symbol; the third fake returns it from Clone, so
    // the copy is made but lacks the interface the field needs.
    ComPtr<IClone> textSymbol = Create<IClone>(CLSID_TextSymbol);
    struct Case {
        const char* name;
        // Raw pointers that own one reference each, released at the end of their round in the loop
        // below.
        CloneChoiceLineSymbol* symbol;
        HRESULT expected;
    } cases[] = {
        {"no IClone", new CloneChoiceLineSymbol(false, S_OK), E_NOINTERFACE},
        {"Clone fails", new CloneChoiceLineSymbol(true, E_OUTOFMEMORY), E_OUTOFMEMORY},
        {"clone of another kind", new CloneChoiceLineSymbol(true, S_OK, textSymbol.get()), E_NOINTERFACE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Puts a good symbol first in each round, so that the empty field afterwards is the work
        // of the failed put and not left over from the round before.
        EXPECT_EQ(S_OK, display->put_DimensionLineSymbol(Create<ILineSymbol>(CLSID_LineSymbol)));
        EXPECT_EQ(c.expected, display->put_DimensionLineSymbol(c.symbol));
        ComPtr<ILineSymbol> held;
        EXPECT_EQ(S_OK, display->get_DimensionLineSymbol(&held));
        EXPECT_FALSE(held);
        c.symbol->Release();
    }
    // After each fake's own reference is released none may be left, which shows that the failed
    // puts kept no reference to them.
    EXPECT_EQ(0, FakeObjectsAlive());
}

// ---------------------------------------------------------------- stream
Bytes NewStyleBytes() {
    // Version 1, the id -1 of a new style and an empty name, ten bytes in all.
    // NullSymbolIsStoredAsTheNullRecord counts on these sizes.
    Bytes head = Cat({I16(1), I32(-1), Str(u"")});
    Bytes symbols = Cat({Record(Create<IUnknown>(CLSID_LineSymbol)), Record(Create<IUnknown>(CLSID_LineSymbol)),
                         Record(Create<IUnknown>(CLSID_ArrowMarkerSymbol)),
                         Record(Create<IUnknown>(CLSID_ArrowMarkerSymbol))});
    // The three display options, two lengths, DisplayOption with its default 2, the third length
    // and the flag. Both leading lengths are 0 here, so their order shows only in the full style.
    Bytes display = Cat({I32(0), I32(0), I32(0), F64(0), F64(0), I32(2), F64(0), I16(0)});
    Bytes text = Record(Create<IUnknown>(CLSID_TextSymbol));
    Bytes tail = Cat({I32(0), I16(-1), I32(3), I16(0), I32(2), Str(u""), Str(u""), Str(u""), Str(u""), I32(1),
                      I16(-1), I16(-1), F64(0)});
    // Guards the hand-written layout: 16 bytes up to TextOption2, four empty strings of 4 bytes
    // each, 4 for TextOption4, 2 for each of two flags and 8 for the closing double make 48.
    EXPECT_EQ(48u, tail.size());
    return Cat({head, symbols, display, text, tail});
}

TEST_F(DimensionStyleTest, NewStyleStream) {
    ComPtr<IUnknown> style = NewStyle();
    Bytes bytes = Saved(style.get(), keloOndrelVersionCurrent);
    EXPECT_EQ(NewStyleBytes(), bytes);
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(NewStyle().get(), bytes, &exact));
    EXPECT_TRUE(exact);
}

// A style with every field set to a value of its own.
struct FullStyle {
    // The members are initialised before the constructor body runs, so the symbols exist when they
    // are put. They stay here as the originals of the style's copies, and Expected() writes its
    // records from them; changing one later changes the expected bytes but not the style.
    ComPtr<IUnknown> style = Create<IUnknown>(CLSID_DimensionStyle);
    ComPtr<ILineSymbol> line1 = Create<ILineSymbol>(CLSID_LineSymbol);
    ComPtr<ILineSymbol> line2 = Create<ILineSymbol>(CLSID_LineSymbol);
    ComPtr<IMarkerSymbol> marker1 = Create<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    ComPtr<IMarkerSymbol> marker2 = Create<IMarkerSymbol>(CLSID_ArrowMarkerSymbol);
    ComPtr<ITextSymbol> text = Create<ITextSymbol>(CLSID_TextSymbol);

    FullStyle() {
        // The two line symbols and the two markers get different settings, so their records differ
        // and a swap of two symbol fields changes the stream.
        line1->put_Width(2);
        line2->put_Width(3);
        marker1->put_Size(8);
        // The length belongs to the arrow marker's own interface, not to IMarkerSymbol, hence the
        // query.
        QueryAs<IArrowMarkerSymbol>(marker2.get())->put_Length(9);
        text->put_Size(12);
        QueryAs<IDimensionStyleImpl>(style.get())->put_ID(42);
        QueryAs<IDimensionStyle>(style.get())->put_Name(BString(u"Main"));
        ComPtr<IDimensionStyleDisplay> d = QueryAs<IDimensionStyleDisplay>(style.get());
        EXPECT_EQ(S_OK, d->put_DimensionLineSymbol(line1));
        EXPECT_EQ(S_OK, d->put_ExtensionLineSymbol(line2));
        EXPECT_EQ(S_OK, d->put_BeginMarkerSymbol(marker1));
        EXPECT_EQ(S_OK, d->put_EndMarkerSymbol(marker2));
        d->put_DimensionLineDisplay(1);
        d->put_ExtensionLineDisplay(2);
        d->put_MarkerDisplay(3);
        d->put_DisplayLength2(4.5);
        d->put_DisplayLength1(5.5);
        d->put_DisplayOption(6);
        d->put_DisplayLength3(7.5);
        // VARIANT_TRUE is -1, which is why the flag appears as I16(-1) in the stream.
        d->put_DisplayFlag(VARIANT_TRUE);
        d->put_DisplayValue(-2.25);
        ComPtr<IDimensionStyleText> t = QueryAs<IDimensionStyleText>(style.get());
        EXPECT_EQ(S_OK, t->put_TextSymbol(text));
        t->put_TextOption3(8);
        t->put_TextFlag1(VARIANT_FALSE);
        t->put_TextOption1(9);
        t->put_TextFlag2(VARIANT_TRUE);
        t->put_TextOption2(7);
        t->put_TextString1(BString(u"one"));
        t->put_ExpressionParserName(BString(u"Python"));
        t->put_TextString2(BString(u"two"));
        t->put_TextString3(BString(u"three"));
        t->put_TextOption4(10);
        t->put_TextFlag4(VARIANT_FALSE);
        t->put_TextFlag3(VARIANT_FALSE);
    }
    // The stream, with TextOption2 and DisplayLength1 as given.
    Bytes Expected(LONG option2 = 7, double length1 = 5.5) const {
        // The stream does not follow the order of the slots: DisplayLength2 (4.5) comes before
        // DisplayLength1 (5.5), and TextOption3 (8) opens the text options. DisplayValue stands at
        // the very end, after the text fields, though it belongs to the display interface.
        return Cat({I16(1), I32(42), Str(u"Main"), Record(line1), Record(line2), Record(marker1), Record(marker2),
                    I32(1), I32(2), I32(3), F64(4.5), F64(length1), I32(6), F64(7.5), I16(-1), Record(text), I32(8),
                    I16(0), I32(9), I16(-1), I32(option2), Str(u"one"), Str(u"Python"), Str(u"two"), Str(u"three"),
                    I32(10), I16(0), I16(0), F64(-2.25)});
    }
};

TEST_F(DimensionStyleTest, FullStyleStreamFollowsTheStoredOrder) {
    FullStyle full;
    Bytes expected = full.Expected();
    EXPECT_EQ(expected, Saved(full.style.get(), keloOndrelVersionCurrent));
    // Saving for the older document version must give the same bytes; the layout does not depend
    // on it.
    EXPECT_EQ(expected, Saved(full.style.get(), keloOndrelVersion90));

    ComPtr<IUnknown> copy = NewStyle();
    bool exact = false;
    EXPECT_EQ(S_OK, LoadExactly(copy.get(), expected, &exact));
    EXPECT_TRUE(exact);
    // Saving the loaded copy again catches a field that was read into the wrong place, which a
    // successful load alone would not show.
    EXPECT_EQ(expected, Saved(copy.get(), keloOndrelVersionCurrent));
    VARIANT_BOOL equal = VARIANT_FALSE;
    EXPECT_EQ(S_OK, QueryAs<IClone>(copy.get())->IsEqual(QueryAs<IClone>(full.style.get()), &equal));
    EXPECT_EQ(VARIANT_TRUE, equal);
}

TEST_F(DimensionStyleTest, NullSymbolIsStoredAsTheNullRecord) {
    ComPtr<IUnknown> style = NewStyle();
    // The failing put is used for its effect: it empties the field, which gives a style without a
    // begin marker.
    EXPECT_EQ(E_POINTER, QueryAs<IDimensionStyleDisplay>(style.get())->put_BeginMarkerSymbol(nullptr));
    Bytes expected = NewStyleBytes();
    Bytes marker = Record(Create<IUnknown>(CLSID_ArrowMarkerSymbol));
    // Offset of the begin marker's record: 2 bytes of version, 4 of id, 4 of empty name, then the
    // records of the two line symbols.
    size_t at = 2 + 4 + 4 + 2 * Record(Create<IUnknown>(CLSID_LineSymbol)).size();
    // Replaces the marker's record with the null record. The positions are worked out from begin()
    // again for the insert, because erasing invalidates earlier iterators. The casts to long give
    // the signed offset that iterators take.
    expected.erase(expected.begin() + long(at), expected.begin() + long(at + marker.size()));
    expected.insert(expected.begin() + long(at), kNullRecord.begin(), kNullRecord.end());
    Bytes saved = Saved(style.get(), keloOndrelVersionCurrent);
    EXPECT_EQ(expected, saved);
    ComPtr<IUnknown> loaded = NewStyle();
    EXPECT_EQ(S_OK, LoadExactly(loaded.get(), saved));
    // The new style held a marker before loading, so the null record has to clear it. The dummy
    // value proves that the getter writes the null.
    IMarkerSymbol* begin = reinterpret_cast<IMarkerSymbol*>(1);
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(loaded.get())->get_BeginMarkerSymbol(&begin));
    EXPECT_EQ(nullptr, begin);
}

TEST_F(DimensionStyleTest, LoadTakesValuesAsStored) {
    // TextOption2 12 and DisplayLength1 -1: no range is checked on reading.
    FullStyle full;
    // Through the setters, 12 is refused for TextOption2 and -1 for DisplayLength1, so a stream is
    // the way to get them into a style.
    Bytes bytes = full.Expected(12, -1.0);
    ComPtr<IUnknown> style = NewStyle();
    EXPECT_EQ(S_OK, LoadExactly(style.get(), bytes));
    LONG option2 = 0;
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleText>(style.get())->get_TextOption2(&option2));
    EXPECT_EQ(12, option2);
    double length1 = 0;
    EXPECT_EQ(S_OK, QueryAs<IDimensionStyleDisplay>(style.get())->get_DisplayLength1(&length1));
    EXPECT_EQ(-1.0, length1);
    // The values must also be written back untouched, so that loading and saving such a document
    // does not alter it.
    EXPECT_EQ(bytes, Saved(style.get(), keloOndrelVersionCurrent));
}

TEST_F(DimensionStyleTest, NewerVersionIsRefusedAndChangesNothing) {
    FullStyle full;
    Bytes before = full.Expected();
    // The stream holds a new style's values while the target is a full style, so if even one field
    // were taken over before the version check, the saved bytes would differ.
    Bytes newer = NewStyleBytes();
    newer[0] = 2;
    EXPECT_EQ(E_FAIL, LoadExactly(full.style.get(), newer));
    EXPECT_EQ(before, Saved(full.style.get(), keloOndrelVersionCurrent));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(full.style.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(full.style.get())->Save(nullptr, TRUE));
}

TEST_F(DimensionStyleTest, CutStreamsFailAndKeepWhatWasRead) {
    FullStyle full;
    ExpectEveryPrefixRefused(CLSID_DimensionStyle, full.Expected());
    // Cut in the extension-line symbol's record: id, name and the first
    // symbol are the stored ones, the symbol being read is gone, the rest
    // as it was.
    FullStyle target;
    // The id is set to 5 so that the 99 read below must have come from the cut stream.
    QueryAs<IDimensionStyleImpl>(target.style.get())->put_ID(5);
    // Ends in twelve zero bytes where the second line symbol's record should be, so the load fails
    // after the first symbol has been replaced.
    Bytes head = Cat({I16(1), I32(99), Str(u"Cut"), Record(Create<IUnknown>(CLSID_LineSymbol)), Bytes(12, 0)});
    EXPECT_TRUE(FAILED(LoadExactly(target.style.get(), head)));
    LONG id = 0;
    QueryAs<IDimensionStyle>(target.style.get())->get_ID(&id);
    EXPECT_EQ(99, id);
    ComPtr<IDimensionStyleDisplay> d = QueryAs<IDimensionStyleDisplay>(target.style.get());
    ComPtr<ILineSymbol> first, second;
    d->get_DimensionLineSymbol(&first);
    d->get_ExtensionLineSymbol(&second);
    double width = 0;
    ASSERT_TRUE(first);
    first->get_Width(&width);
    // 1 is the width of the new line symbol in the stream; the target's own symbol had 2, so it
    // was replaced before the failure.
    EXPECT_EQ(1.0, width);
    // The old symbol of width 3 is not restored: a field is given up once its reading begins, and
    // a failed load leaves a mixed style behind.
    EXPECT_FALSE(second);
    ComPtr<IMarkerSymbol> marker;
    d->get_BeginMarkerSymbol(&marker);
    double size = 0;
    ASSERT_TRUE(marker);
    marker->get_Size(&size);
    // The begin marker comes later in the stream and was not reached, so it keeps the size 8 that
    // FullStyle gave it.
    EXPECT_EQ(8.0, size);
}

TEST_F(DimensionStyleTest, CloneCarriesIdAndNameAndAssignRefusesAnotherClass) {
    FullStyle full;
    ComPtr<IClone> copy;
    ASSERT_EQ(S_OK, QueryAs<IClone>(full.style.get())->Clone(&copy));
    LONG id = 0;
    QueryAs<IDimensionStyle>(copy.get())->get_ID(&id);
    // The id travels with the clone; a copy does not go back to the -1 of a new style.
    EXPECT_EQ(42, id);
    EXPECT_EQ(full.Expected(), Saved(copy.get(), keloOndrelVersionCurrent));

    ComPtr<IClone> target = Create<IClone>(CLSID_DimensionStyle);
    EXPECT_EQ(S_OK, target->Assign(copy));
    EXPECT_EQ(full.Expected(), Saved(target.get(), keloOndrelVersionCurrent));
    EXPECT_EQ(E_FAIL, target->Assign(Create<IClone>(CLSID_DimensionShape)));
    // The refused Assign must leave the target as it was, with the values from the successful one
    // before it.
    EXPECT_EQ(full.Expected(), Saved(target.get(), keloOndrelVersionCurrent));
}

}  // namespace
}  // namespace grivex
