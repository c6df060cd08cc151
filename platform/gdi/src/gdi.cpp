// The handle table and the screen's device contexts (see platform/gdi.h).
#include "platform/gdi.h"

#include <atomic>
#include <mutex>
#include <vector>

namespace kgdi {
namespace {

constexpr uint32_t kSlotBits = 16;
constexpr uint32_t kSlots = (1u << kSlotBits) - 1;  // slot 0 is never used
// Fifteen bits keep a handle at or below 0x7FFFFFFF, so it stays positive as a LONG and survives
// ToLong and FromLong. Slot 5 in generation 3 is 0x00030005.
constexpr uint32_t kGenerations = 0x7FFF;

struct Slot {
    uint32_t generation = 1;
    DWORD kind = 0;  // 0: free
    std::shared_ptr<Object> object;
};

class Table {
public:
    HGDIOBJ Add(DWORD kind, std::shared_ptr<Object> object) {
        if (kind == 0) return nullptr;
        std::lock_guard<std::mutex> hold(lock_);
        uint32_t index;
        // The slot freed last is reused first; only its generation tells the new handle from the
        // stale one.
        if (!free_.empty()) {
            index = free_.back();
            free_.pop_back();
        } else {
            if (slots_.size() >= kSlots) return nullptr;
            slots_.emplace_back();
            index = uint32_t(slots_.size());  // slots are counted from 1
        }
        Slot& s = slots_[index - 1];
        s.kind = kind;
        s.object = std::move(object);
        ++live_;
        return Handle(index, s.generation);
    }
    std::shared_ptr<Object> Find(HGDIOBJ handle, DWORD kind) {
        std::lock_guard<std::mutex> hold(lock_);
        Slot* s = Live(handle);
        // The caller receives shared ownership, so the object outlives a Remove on another thread
        // while it is in use.
        return s && s->kind == kind ? s->object : nullptr;
    }
    DWORD KindOf(HGDIOBJ handle) {
        std::lock_guard<std::mutex> hold(lock_);
        Slot* s = Live(handle);
        return s ? s->kind : 0;
    }
    bool Remove(HGDIOBJ handle, DWORD kind) {
        // Declared before the guard, hence destroyed after it. A surface context's destructor
        // takes the selection lock, which must come before this one, so destroying it under lock_
        // could deadlock.
        std::shared_ptr<Object> gone;  // destroyed outside the lock
        std::lock_guard<std::mutex> hold(lock_);
        Slot* s = Live(handle);
        if (!s || s->kind != kind) return false;
        gone = std::move(s->object);
        s->kind = 0;
        // Runs 1, 2, up to 32767 and then back to 1, skipping 0.
        s->generation = s->generation % kGenerations + 1;
        free_.push_back(uint32_t(reinterpret_cast<uintptr_t>(handle)) & kSlots);
        --live_;
        return true;
    }
    size_t LiveCount() {
        std::lock_guard<std::mutex> hold(lock_);
        return live_;
    }

private:
    static HGDIOBJ Handle(uint32_t index, uint32_t generation) {
        return reinterpret_cast<HGDIOBJ>(uintptr_t(index | (generation << kSlotBits)));
    }
    // The slot a handle names while it is live (its generation current).
    Slot* Live(HGDIOBJ handle) {
        // Callers hold lock_: the pointer answered leads into slots_, whose elements move when Add
        // grows the vector.
        uintptr_t value = reinterpret_cast<uintptr_t>(handle);
        // Wider values are refused before the cast to 32 bits, which would cut a real pointer down
        // to something resembling a handle.
        if (value == 0 || value > 0x7FFFFFFFu) return nullptr;
        uint32_t index = uint32_t(value) & kSlots, generation = uint32_t(value) >> kSlotBits;
        if (index == 0 || index > slots_.size()) return nullptr;
        Slot& s = slots_[index - 1];
        // A free slot already carries its next generation, so the kind test is what refuses a
        // handle not yet given out.
        return s.kind != 0 && s.generation == generation ? &s : nullptr;
    }

    std::mutex lock_;
    std::vector<Slot> slots_;
    std::vector<uint32_t> free_;
    size_t live_ = 0;
};

// Built on first use, because the stock brushes are added while the library loads, in no fixed
// order relative to this source file.
Table& Handles() {
    static Table table;
    return table;
}

// The screen's device contexts: marked so that ReleaseDC takes only them.
class ScreenContext final : public DeviceContext {
public:
    ScreenContext() : DeviceContext(96, 1920, 1080, 32) {}
};

}  // namespace

Object::~Object() = default;

int DeviceContext::Capability(int index) const {
    switch (index) {
    case LOGPIXELSX:
    case LOGPIXELSY:
        return dpi_;
    case HORZRES:
        return width_;
    case VERTRES:
        return height_;
    case BITSPIXEL:
        return bits_;
    default:
        return 0;
    }
}

HGDIOBJ Add(DWORD kind, std::shared_ptr<Object> object) { return Handles().Add(kind, std::move(object)); }
std::shared_ptr<Object> Find(HGDIOBJ handle, DWORD kind) { return Handles().Find(handle, kind); }
bool Remove(HGDIOBJ handle, DWORD kind) { return Handles().Remove(handle, kind); }
size_t LiveHandles() { return Handles().LiveCount(); }

}  // namespace kgdi

namespace {
std::atomic<bool> failGetDC{false};
}  // namespace

void KgdiTestFailGetDC(BOOL fail) { failGetDC = fail != FALSE; }

HDC GetDC(HWND window) {
    if (window || failGetDC) return nullptr;
    return static_cast<HDC>(kgdi::Add(OBJ_DC, std::make_shared<kgdi::ScreenContext>()));
}

int ReleaseDC(HWND, HDC dc) {
    // Window and printer contexts are also of kind OBJ_DC; the cast is what makes them answer 0
    // here.
    if (!std::dynamic_pointer_cast<kgdi::ScreenContext>(kgdi::Find(dc, OBJ_DC))) return 0;
    return kgdi::Remove(dc, OBJ_DC) ? 1 : 0;
}

int GetDeviceCaps(HDC dc, int index) {
    DWORD kind = GetObjectType(dc);
    if (kind != OBJ_DC && kind != OBJ_MEMDC) return 0;
    // The handle may be ended between the two lookups; Find then gives null and the answer is 0.
    auto context = std::dynamic_pointer_cast<kgdi::DeviceContext>(kgdi::Find(dc, kind));
    return context ? context->Capability(index) : 0;
}

DWORD GetObjectType(HGDIOBJ object) { return kgdi::Handles().KindOf(object); }
