// Window and printer device contexts: their kind, their window and the
// capabilities they were made with.
#include <gtest/gtest.h>

#include "platform/gdi_devices.h"

namespace {

TEST(DeviceContexts, WindowsPrintersAndTheScreen) {
    const size_t live = kgdi::LiveHandles();
    HDC window = KgdiCreateWindowDC(1200, 120);
    HDC printer = KgdiCreatePrinterDC(0, 0);
    HDC screen = GetDC(nullptr);
    ASSERT_TRUE(window && printer && screen);
    EXPECT_EQ(OBJ_DC, GetObjectType(window));
    EXPECT_EQ(OBJ_DC, GetObjectType(printer));
    EXPECT_TRUE(WindowFromDC(window));
    EXPECT_TRUE(WindowFromDC(screen));  // the desktop's
    EXPECT_NE(WindowFromDC(window), WindowFromDC(screen));
    EXPECT_FALSE(WindowFromDC(printer));
    EXPECT_FALSE(WindowFromDC(nullptr));
    EXPECT_EQ(1200, GetDeviceCaps(window, VERTRES));
    EXPECT_EQ(120, GetDeviceCaps(window, LOGPIXELSY));
    EXPECT_EQ(0, GetDeviceCaps(printer, VERTRES));
    EXPECT_EQ(0, GetDeviceCaps(printer, LOGPIXELSY));

    // Each kind is ended by its own call only.
    EXPECT_EQ(0, ReleaseDC(nullptr, window));
    EXPECT_FALSE(KgdiDeleteDeviceDC(screen));
    EXPECT_EQ(1, ReleaseDC(nullptr, screen));
    EXPECT_TRUE(KgdiDeleteDeviceDC(window));
    EXPECT_TRUE(KgdiDeleteDeviceDC(printer));
    EXPECT_FALSE(KgdiDeleteDeviceDC(printer));
    EXPECT_FALSE(WindowFromDC(window));  // a stale handle names nothing
    EXPECT_EQ(live, kgdi::LiveHandles());
}

}  // namespace
