// Window and printer device contexts (see platform/gdi_devices.h).
#include "platform/gdi_devices.h"

namespace {

class DeviceSetupContext final : public kgdi::DeviceContext {
public:
    DeviceSetupContext(int verticalResolution, int pixelsPerInch, bool window)
        : DeviceContext(pixelsPerInch, 0, verticalResolution, 32), window(window) {}
    const bool window;
};

// The window of a window context is named by its context's handle; the
// desktop by the value 1 (no handle of the table is 1: generations start
// at 1 in the bits above the slot).
HWND DesktopWindow() { return reinterpret_cast<HWND>(uintptr_t(1)); }

HDC Make(int verticalResolution, int pixelsPerInch, bool window) {
    return static_cast<HDC>(
        kgdi::Add(OBJ_DC, std::make_shared<DeviceSetupContext>(verticalResolution, pixelsPerInch, window)));
}

}  // namespace

HWND WindowFromDC(HDC dc) {
    std::shared_ptr<kgdi::Object> object = kgdi::Find(dc, OBJ_DC);
    if (!object) return nullptr;
    auto setup = std::dynamic_pointer_cast<DeviceSetupContext>(object);
    if (!setup) return DesktopWindow();
    return setup->window ? reinterpret_cast<HWND>(dc) : nullptr;
}

HDC KgdiCreateWindowDC(int verticalResolution, int pixelsPerInch) { return Make(verticalResolution, pixelsPerInch, true); }
HDC KgdiCreatePrinterDC(int verticalResolution, int pixelsPerInch) {
    return Make(verticalResolution, pixelsPerInch, false);
}

BOOL KgdiDeleteDeviceDC(HDC dc) {
    if (!std::dynamic_pointer_cast<DeviceSetupContext>(kgdi::Find(dc, OBJ_DC))) return FALSE;
    return kgdi::Remove(dc, OBJ_DC) ? TRUE : FALSE;
}
