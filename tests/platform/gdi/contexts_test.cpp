// Memory and surface device contexts: their surfaces, brushes and stock
// brushes, FillRect's exact pixels, the stretch mode, refusals of handles of
// the wrong kind or stale, and the failure switches for tests.
#include <gtest/gtest.h>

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

}  // namespace
