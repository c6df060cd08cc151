// The shared colour and clone helpers.
#include "../../framework/module_lock_test.h"
#include "features/annotation/symbol_helpers.h"
#include "value_test.h"

namespace grivex::test {
namespace {

using SymbolHelpers = ModuleLockTest;

// The same helper is given a line symbol and a fill symbol, and each colour is read back through
// the symbol's own interface.
TEST_F(SymbolHelpers, TheDefaultColourIs255AndHeldByTheSymbolAlone) {
    ComPtr<ISimpleLineSymbol> line = Create<ISimpleLineSymbol>(CLSID_LineSymbol);
    SetDefaultSymbolColor(line.get());
    ComPtr<IColor> color;
    ASSERT_EQ(S_OK, line->get_Color(&color));
    EXPECT_EQ(255, RgbOf(color.get()));
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    SetDefaultSymbolColor(fill.get());
    ASSERT_EQ(S_OK, fill->get_Color(&color));
    EXPECT_EQ(255, RgbOf(color.get()));
    SetDefaultSymbolColor(nullptr);  // nothing to colour: nothing happens
}

TEST_F(SymbolHelpers, AssignByCloneCopiesOnlyBetweenTwoCloneableObjects) {
    ComPtr<IPoint> source = Create<IPoint>(CLSID_Point), target = Create<IPoint>(CLSID_Point);
    source->PutCoords(3, 4);
    // The target starts at (1, 1), which differs from both the source and the zeroed x and y, so a
    // wrong copy and a failed read can be told apart.
    target->PutCoords(1, 1);
    // The source comes first and the target second; a null on either side leaves the target as it
    // was.
    AssignByClone(nullptr, target.get());
    AssignByClone(source.get(), nullptr);
    double x = 0, y = 0;
    target->QueryCoords(&x, &y);
    EXPECT_EQ(1.0, x);
    AssignByClone(source.get(), target.get());
    target->QueryCoords(&x, &y);
    EXPECT_EQ(3.0, x);
    EXPECT_EQ(4.0, y);
    // Moving the source after the copy shows whether the two points share their coordinates.
    source->PutCoords(9, 9);
    target->QueryCoords(&x, &y);
    EXPECT_EQ(3.0, x);  // a copy, not a link
    // Objects of another class: the assignment is refused, silently.
    AssignByClone(QueryAs<IUnknown>(Envelope(0, 0, 1, 1).get()).get(), target.get());
    // The target keeps its 3 from the earlier copy, so the refused assignment has not overwritten
    // its x.
    target->QueryCoords(&x, &y);
    EXPECT_EQ(3.0, x);
}

}  // namespace
}  // namespace grivex::test
