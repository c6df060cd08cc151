// Memory and surface device contexts: their surfaces, brushes and stock
// brushes, bitmaps selected into them, FillRect's exact pixels, the stretch
// mode and resolution, refusals of handles of the wrong kind or stale, and
// the failure switches for tests.
#include <gtest/gtest.h>

#include <climits>

#include "platform/gdi.h"

namespace {

class Contexts : public ::testing::Test {
protected:
    void SetUp() override { live_ = kgdi::LiveHandles(); }
    void TearDown() override {
        KgdiTestFailGetDC(FALSE);
        KgdiTestFailCreateCompatibleDC(FALSE);
        EXPECT_EQ(kgdi::LiveHandles(), live_) << "handles left alive";
    }

private:
    size_t live_ = 0;
};

TEST_F(Contexts, AMemoryContextIsOnePixelAtItsReferenceResolution) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    ASSERT_TRUE(memory);
    EXPECT_EQ(OBJ_MEMDC, GetObjectType(memory));
    EXPECT_EQ(96, GetDeviceCaps(memory, LOGPIXELSX));
    EXPECT_EQ(1, GetDeviceCaps(memory, HORZRES));
    auto surface = kgdi::SurfaceOf(memory);
    ASSERT_TRUE(surface);
    EXPECT_TRUE(surface->Cairo());
    // A memory context of a surface context takes its resolution.
    HDC wide = kgdi::CreateSurfaceDC(4, 3, 300, 0xFFFFFF);
    HDC fromWide = CreateCompatibleDC(wide);
    EXPECT_EQ(300, GetDeviceCaps(fromWide, LOGPIXELSX));
    HDC ofNull = CreateCompatibleDC(nullptr);
    EXPECT_EQ(96, GetDeviceCaps(ofNull, LOGPIXELSX));
    // A handle that is no device context gives none.
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(nullptr, CreateCompatibleDC(static_cast<HDC>(brush)));
    EXPECT_TRUE(DeleteObject(brush));
    // DeleteDC ends memory contexts only; ReleaseDC the screen's.
    EXPECT_FALSE(DeleteDC(screen));
    EXPECT_EQ(0, ReleaseDC(nullptr, memory));
    for (HDC dc : {memory, fromWide, ofNull, wide}) EXPECT_TRUE(DeleteDC(dc));
    EXPECT_FALSE(DeleteDC(memory)) << "stale";
    EXPECT_EQ(0, GetObjectType(memory));
    EXPECT_FALSE(kgdi::SurfaceOf(memory));
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
}

TEST_F(Contexts, SurfaceContextsRefuseSizesTheyCannotHold) {
    struct Case {
        int width, height, dpi;
        bool made;
    };
    const Case cases[] = {{1, 1, 96, true},  {34, 14, 96, true},  {0, 5, 96, false},
                          {5, -1, 96, false}, {32768, 1, 96, false}, {3, 3, 0, false}};
    for (const Case& c : cases) {
        HDC dc = kgdi::CreateSurfaceDC(c.width, c.height, c.dpi, 0xFFFFFE);
        EXPECT_EQ(c.made, dc != nullptr) << c.width << " x " << c.height << " at " << c.dpi;
        if (!dc) continue;
        auto surface = kgdi::SurfaceOf(dc);
        EXPECT_EQ(c.width, surface->Width());
        EXPECT_EQ(c.height, surface->Height());
        EXPECT_EQ(c.dpi, GetDeviceCaps(dc, LOGPIXELSY));
        // Filled with the colour given (0x00BBGGRR), read as 0x00RRGGBB.
        EXPECT_EQ(0xFEFFFFu, surface->Pixel(0, 0));
        EXPECT_EQ(0u, surface->Pixel(c.width, 0)) << "outside";
        DeleteDC(dc);
    }
}

// FillRect covers [left, right) x [top, bottom) exactly, with the brush's
// colour; the context's own brush is the stock white one.
TEST_F(Contexts, FillRectCoversExactlyItsPixels) {
    HDC dc = kgdi::CreateSurfaceDC(10, 8, 96, 0x000000);
    auto surface = kgdi::SurfaceOf(dc);
    HBRUSH red = CreateSolidBrush(0xFF0000FF);  // the high byte is ignored
    HGDIOBJ old = SelectObject(dc, red);
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), old);
    RECT r{2, 1, 5, 4};
    EXPECT_EQ(1, FillRect(dc, &r, red));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 10; ++x) {
            bool inside = x >= 2 && x < 5 && y >= 1 && y < 4;
            EXPECT_EQ(inside ? 0xFF0000u : 0u, surface->Pixel(x, y)) << x << "," << y;
        }
    EXPECT_EQ(red, SelectObject(dc, old));
    EXPECT_TRUE(DeleteObject(red));
    EXPECT_FALSE(DeleteObject(red)) << "stale";
    EXPECT_EQ(0, FillRect(dc, &r, red));
    // Hollow, empty and turned-round rectangles paint nothing.
    RECT backwards{5, 4, 2, 1};
    EXPECT_EQ(1, FillRect(dc, &backwards, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))));
    EXPECT_EQ(1, FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(NULL_BRUSH))));
    EXPECT_EQ(0xFF0000u, surface->Pixel(2, 1)) << "unchanged";
    EXPECT_EQ(0u, surface->Pixel(5, 4)) << "unchanged";
    EXPECT_EQ(0, FillRect(dc, nullptr, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    EXPECT_EQ(0, FillRect(static_cast<HDC>(GetStockObject(BLACK_BRUSH)), &r,
                          static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))));
    // Stock brushes stay whatever DeleteObject is told.
    EXPECT_TRUE(DeleteObject(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(OBJ_BRUSH, GetObjectType(GetStockObject(GRAY_BRUSH)));
    EXPECT_EQ(nullptr, GetStockObject(6));
    DeleteDC(dc);
}

// A brush deleted while selected stays usable by the context that holds it.
TEST_F(Contexts, ASelectedBrushOutlivesItsHandle) {
    HDC dc = kgdi::CreateSurfaceDC(2, 2, 96, 0);
    HBRUSH green = CreateSolidBrush(0x00FF00);
    SelectObject(dc, green);
    EXPECT_TRUE(DeleteObject(green));
    EXPECT_EQ(nullptr, SelectObject(dc, green)) << "a stale brush is not selected";
    EXPECT_EQ(nullptr, SelectObject(nullptr, GetStockObject(WHITE_BRUSH)));
    DeleteDC(dc);
}

TEST_F(Contexts, StretchModeOfPixelContextsOnly) {
    HDC dc = kgdi::CreateSurfaceDC(2, 2, 96, 0);
    EXPECT_EQ(BLACKONWHITE, GetStretchBltMode(dc));
    EXPECT_EQ(BLACKONWHITE, SetStretchBltMode(dc, COLORONCOLOR));
    EXPECT_EQ(COLORONCOLOR, GetStretchBltMode(dc));
    EXPECT_EQ(0, SetStretchBltMode(dc, 5));
    EXPECT_EQ(COLORONCOLOR, GetStretchBltMode(dc));
    HDC screen = GetDC(nullptr);
    EXPECT_EQ(0, SetStretchBltMode(screen, HALFTONE));
    ReleaseDC(nullptr, screen);
    DeleteDC(dc);
    EXPECT_EQ(0, SetStretchBltMode(dc, COLORONCOLOR));
}

TEST_F(Contexts, OffsetRectMovesAllFourSides) {
    RECT r{0, 0, 34, 14};
    EXPECT_TRUE(OffsetRect(&r, -3, 2));
    EXPECT_EQ(-3, r.left);
    EXPECT_EQ(31, r.right);
    EXPECT_EQ(2, r.top);
    EXPECT_EQ(16, r.bottom);
    EXPECT_FALSE(OffsetRect(nullptr, 1, 1));
}

TEST_F(Contexts, TestsCanMakeContextsFail) {
    KgdiTestFailGetDC(TRUE);
    EXPECT_EQ(nullptr, GetDC(nullptr));
    KgdiTestFailGetDC(FALSE);
    HDC screen = GetDC(nullptr);
    KgdiTestFailCreateCompatibleDC(TRUE);
    EXPECT_EQ(nullptr, CreateCompatibleDC(screen));
    KgdiTestFailCreateCompatibleDC(FALSE);
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_TRUE(memory);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
}

// A memory context draws on the bitmap selected into it; the bitmap keeps
// its pixels when selected out and into another context, is held by one
// context at a time and ends only once no context holds it.
TEST_F(Contexts, AMemoryContextDrawsOnTheBitmapSelectedIntoIt) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 5, 4);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(bitmap));
    auto context = kgdi::SurfaceOf(memory);
    cairo_surface_t* first = context->Surface();

    HGDIOBJ own = SelectObject(memory, bitmap);
    ASSERT_TRUE(own) << "answers the context's own 1 x 1 bitmap";
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(own));
    EXPECT_NE(first, context->Surface());
    EXPECT_EQ(context->Surface(), kgdi::SurfaceOf(memory)->Surface());
    EXPECT_EQ(5, GetDeviceCaps(memory, HORZRES));
    EXPECT_EQ(4, GetDeviceCaps(memory, VERTRES));
    EXPECT_EQ(96, GetDeviceCaps(memory, LOGPIXELSX)) << "the resolution stays the context's";
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(0u, context->Pixel(x, y)) << "a new bitmap is black";
    HBRUSH blue = CreateSolidBrush(0xFF0000);
    RECT r{1, 1, 4, 3};
    EXPECT_EQ(1, FillRect(memory, &r, blue));
    EXPECT_EQ(0x0000FFu, context->Pixel(3, 2));
    EXPECT_EQ(0u, context->Pixel(4, 2));
    EXPECT_EQ(bitmap, SelectObject(memory, bitmap)) << "selected again: itself";

    HDC other = CreateCompatibleDC(nullptr);
    EXPECT_EQ(nullptr, SelectObject(other, bitmap)) << "held by another context";
    EXPECT_FALSE(DeleteObject(bitmap)) << "still selected";
    EXPECT_EQ(OBJ_BITMAP, GetObjectType(bitmap));

    EXPECT_EQ(bitmap, SelectObject(memory, own));
    EXPECT_EQ(first, context->Surface());
    EXPECT_EQ(1, GetDeviceCaps(memory, HORZRES));
    ASSERT_TRUE(SelectObject(other, bitmap));
    EXPECT_EQ(0x0000FFu, kgdi::SurfaceOf(other)->Pixel(1, 1)) << "the pixels went with the bitmap";
    EXPECT_FALSE(DeleteObject(own)) << "selected into its context";

    // A context that ends lets go of its bitmap; its own bitmap's handle ends
    // with it.
    EXPECT_TRUE(DeleteDC(other));
    EXPECT_TRUE(DeleteObject(bitmap));
    EXPECT_FALSE(DeleteObject(bitmap)) << "stale";
    EXPECT_EQ(nullptr, SelectObject(memory, bitmap));
    EXPECT_TRUE(DeleteObject(blue));
    context.reset();
    EXPECT_TRUE(DeleteDC(memory));
    EXPECT_EQ(0u, GetObjectType(own));
    ReleaseDC(nullptr, screen);
}

// Bitmaps are made for device contexts only, of 1 to 16384 pixels a side:
// other sizes are refused before anything is allocated.
TEST_F(Contexts, BitmapsRefuseSizesAndHandlesTheyCannotTake) {
    HDC surface = kgdi::CreateSurfaceDC(2, 2, 96, 0xFFFFFF);
    struct Case {
        int width, height;
        bool made;
    };
    const Case cases[] = {{1, 1, true},      {16384, 1, true},  {1, 16384, true},  {0, 5, false},
                          {5, -1, false},    {16385, 1, false}, {1, 16385, false}, {INT_MAX, INT_MAX, false},
                          {INT_MIN, 1, false}};
    for (const Case& c : cases) {
        HBITMAP bitmap = CreateCompatibleBitmap(surface, c.width, c.height);
        EXPECT_EQ(c.made, bitmap != nullptr) << c.width << " x " << c.height;
        if (!bitmap) continue;
        // A surface context takes a bitmap as a memory context does.
        HGDIOBJ own = SelectObject(surface, bitmap);
        EXPECT_EQ(c.width, kgdi::SurfaceOf(surface)->Width());
        EXPECT_EQ(0u, kgdi::SurfaceOf(surface)->Pixel(c.width - 1, c.height - 1));
        EXPECT_EQ(bitmap, SelectObject(surface, own));
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    EXPECT_EQ(0xFFFFFFu, kgdi::SurfaceOf(surface)->Pixel(1, 1)) << "its own bitmap is back";
    HBRUSH brush = CreateSolidBrush(0);
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(static_cast<HDC>(brush), 2, 2));
    EXPECT_EQ(nullptr, CreateCompatibleBitmap(nullptr, 2, 2));
    EXPECT_EQ(nullptr, SelectObject(surface, nullptr));
    EXPECT_TRUE(DeleteObject(brush));
    DeleteDC(surface);
}

// Each context answers its own resolution; a memory context's is set by the
// stand-in call and passed on to the contexts made for it.
TEST_F(Contexts, ResolutionIsPerContext) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    EXPECT_TRUE(kgdi::SetContextResolution(memory, 300));
    EXPECT_EQ(300, GetDeviceCaps(memory, LOGPIXELSX));
    EXPECT_EQ(300, GetDeviceCaps(memory, LOGPIXELSY));
    EXPECT_EQ(96, GetDeviceCaps(screen, LOGPIXELSX));
    HDC child = CreateCompatibleDC(memory);
    EXPECT_EQ(300, GetDeviceCaps(child, LOGPIXELSX));
    EXPECT_FALSE(kgdi::SetContextResolution(memory, 0));
    EXPECT_FALSE(kgdi::SetContextResolution(memory, -72));
    EXPECT_EQ(300, GetDeviceCaps(memory, LOGPIXELSX));
    EXPECT_FALSE(kgdi::SetContextResolution(screen, 300)) << "the screen's is fixed";
    EXPECT_FALSE(kgdi::SetContextResolution(nullptr, 300));
    DeleteDC(child);
    DeleteDC(memory);
    EXPECT_FALSE(kgdi::SetContextResolution(memory, 120)) << "stale";
    ReleaseDC(nullptr, screen);
}

}  // namespace
