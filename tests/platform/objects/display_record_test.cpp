// The display records what it is asked to draw; the text symbol's direction
// flag, which a record's copy of the symbol carries.
#include "objects_test_util.h"

namespace {

// GetCall reports each call's kind as 22, 24 and 23, the same numbers that the slot test in
// display_test.cpp pins for DrawPolyline, DrawText and DrawPolygon.
TEST(Display, RecordsItsDrawCallsWithTheSymbolSetAtEach) {
    Ref<IDisplay> d = Make<IDisplay>(CLSID_Display);
    Ref<IDisplayRecord> record = As<IDisplayRecord>(d.get());
    ASSERT_TRUE(record);
    Ref<ITextSymbol> text = Make<ITextSymbol>(CLSID_TextSymbol);
    Ref<IPoint> at = Make<IPoint>(CLSID_Point);
    at->PutCoords(1, 2);
    EXPECT_EQ(S_OK, d->DrawPolyline(As<IGeometry>(at.get()).get()));  // nothing to draw, still recorded
    EXPECT_EQ(S_OK, d->SetSymbol(As<ISymbol>(text.get()).get()));
    // The symbol is already set on the display, so this change goes through the caller's own
    // pointer. The angle of 30 expected below shows that the display reads the symbol when it
    // draws, not when it is set.
    text->put_Angle(30);
    EXPECT_EQ(S_OK, d->DrawText(As<IGeometry>(at.get()).get(), B(u"Hi")));
    text->put_Angle(60);
    // A refused call leaves no record: four draw calls are made from first to last, yet the count
    // is 3.
    EXPECT_EQ(E_POINTER, d->DrawText(nullptr, B(u"Hi")));
    EXPECT_EQ(S_OK, d->SetSymbol(nullptr));
    EXPECT_EQ(S_OK, d->DrawPolygon(As<IGeometry>(at.get()).get()));
    LONG count = 0;
    EXPECT_EQ(S_OK, record->get_CallCount(&count));
    ASSERT_EQ(3, count);
    const LONG kinds[] = {22, 24, 23};
    for (LONG i = 0; i < 3; ++i) {
        LONG kind = 0;
        Ref<IGeometry> geometry;
        BString drawn;
        Ref<ISymbol> symbol;
        ASSERT_EQ(S_OK, record->GetCall(i, &kind, &geometry, &drawn, &symbol));
        EXPECT_EQ(kinds[i], kind);
        // Call 0 came before the first SetSymbol and call 2 after the reset to null, so only the
        // middle record has a symbol.
        EXPECT_EQ(i == 1, bool(symbol));
        if (i == 1) {
            EXPECT_EQ("Hi", Utf8(drawn));
            double angle = 0;
            As<ITextSymbol>(symbol.get())->get_Angle(&angle);
            EXPECT_EQ(30.0, angle);  // as it was at the call
        }
    }
    EXPECT_EQ(S_OK, record->ClearCalls());
    EXPECT_EQ(S_OK, record->get_CallCount(&count));
    EXPECT_EQ(0, count);
}

TEST(TextSymbol, TheDirectionFlagIsCopiedButNotStored) {
    Ref<ITextSymbol> s = Make<ITextSymbol>(CLSID_TextSymbol);
    Ref<ITextDirectionFlag> flag = As<ITextDirectionFlag>(s.get());
    ASSERT_TRUE(flag);
    EXPECT_EQ(4u, Slot(&ITextDirectionFlag::put_Flag));
    VARIANT_BOOL f = VARIANT_TRUE;
    EXPECT_EQ(S_OK, flag->get_Flag(&f));
    EXPECT_EQ(VARIANT_FALSE, f);
    EXPECT_EQ(E_POINTER, flag->get_Flag(nullptr));
    // These bytes are taken while the flag is clear, so equal bytes after setting it prove that
    // the stream ignores it.
    const Bytes clear = Saved(s.get());
    EXPECT_EQ(S_OK, flag->put_Flag(VARIANT_TRUE));
    EXPECT_EQ(clear, Saved(s.get()));
    Ref<IClone> copy;
    ASSERT_EQ(S_OK, As<IClone>(s.get())->Clone(&copy));
    EXPECT_EQ(S_OK, As<ITextDirectionFlag>(copy.get())->get_Flag(&f));
    EXPECT_EQ(VARIANT_TRUE, f);
}

}  // namespace
