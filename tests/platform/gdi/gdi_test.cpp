// The graphics device interface stand-in: handles, their kinds and
// generations, and the screen's device context.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bitmap_font.h"
#include "platform/gdi.h"

namespace {

// Checks device context handles, objects of other kinds in the handle table, and font family
// enumeration. Every test runs on a fixture that notes the live handle count before the body and
// compares it afterwards, so a test has to release or remove each handle it obtains. The font test
// gathers its results through a callback that gets a collecting struct by way of the LPARAM
// argument.
class Gdi : public ::testing::Test {
protected:
    void SetUp() override { live_ = kgdi::LiveHandles(); }
    void TearDown() override { EXPECT_EQ(kgdi::LiveHandles(), live_) << "handles left alive"; }

private:
    size_t live_ = 0;
};

TEST_F(Gdi, TheScreenContextIs96DotsPerInch) {
    HDC dc = GetDC(nullptr);
    ASSERT_TRUE(dc);
    const uintptr_t value = reinterpret_cast<uintptr_t>(dc);
    EXPECT_GT(value, 0u);
    EXPECT_LE(value, 0x7FFFFFFFu);  // travels as a 32-bit LONG
    // The bound above keeps the LONG non-negative, so widening it back to a pointer cannot set
    // high bits by sign extension.
    EXPECT_EQ(kgdi::FromLong(kgdi::ToLong(dc)), dc);
    EXPECT_EQ(GetObjectType(dc), OBJ_DC);
    struct {
        int index, value;
    } caps[] = {{LOGPIXELSX, 96}, {LOGPIXELSY, 96}, {HORZRES, 1920}, {VERTRES, 1080}, {BITSPIXEL, 32}, {4, 0}};
    for (auto c : caps) EXPECT_EQ(GetDeviceCaps(dc, c.index), c.value) << c.index;
    HDC other = GetDC(nullptr);
    // Each GetDC hands out a handle of its own, so two calls need two releases.
    EXPECT_NE(other, dc);
    EXPECT_EQ(ReleaseDC(nullptr, other), 1);
    EXPECT_EQ(ReleaseDC(nullptr, dc), 1);
    // No windows here.
    EXPECT_FALSE(GetDC(reinterpret_cast<HWND>(uintptr_t(0x1234))));
}

TEST_F(Gdi, StaleAndWrongKindHandlesAreRefused) {
    HDC dc = GetDC(nullptr);
    ASSERT_EQ(ReleaseDC(nullptr, dc), 1);
    // Released: every function refuses it, also once its slot is reused.
    EXPECT_EQ(ReleaseDC(nullptr, dc), 0);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 0);
    HDC again = GetDC(nullptr);
    // If the new context got the old value, the stale handle would silently become valid again.
    EXPECT_NE(again, dc);
    EXPECT_EQ(GetObjectType(dc), 0u);
    EXPECT_EQ(ReleaseDC(nullptr, again), 1);

    // An object of another kind is no device context.
    struct Pen : kgdi::Object {};
    HGDIOBJ pen = kgdi::Add(OBJ_PEN, std::make_shared<Pen>());
    ASSERT_TRUE(pen);
    EXPECT_EQ(GetObjectType(pen), OBJ_PEN);
    EXPECT_EQ(GetDeviceCaps(static_cast<HDC>(pen), LOGPIXELSY), 0);
    EXPECT_EQ(ReleaseDC(nullptr, static_cast<HDC>(pen)), 0);
    // A lookup or removal under the wrong kind fails and leaves the object in place, as the two
    // OBJ_PEN calls after it confirm.
    EXPECT_FALSE(kgdi::Find(pen, OBJ_BRUSH));
    EXPECT_FALSE(kgdi::Remove(pen, OBJ_BRUSH));
    EXPECT_TRUE(kgdi::Find(pen, OBJ_PEN));
    EXPECT_TRUE(kgdi::Remove(pen, OBJ_PEN));
    EXPECT_FALSE(kgdi::Remove(pen, OBJ_PEN));

    // A memory context of another library answers its own capabilities,
    // but only DeleteDC's owner may end it: ReleaseDC refuses it.
    HGDIOBJ memory = kgdi::Add(OBJ_MEMDC, std::make_shared<kgdi::DeviceContext>(300, 10, 20, 24));
    EXPECT_EQ(GetDeviceCaps(static_cast<HDC>(memory), LOGPIXELSX), 300);
    EXPECT_EQ(GetDeviceCaps(static_cast<HDC>(memory), VERTRES), 20);
    EXPECT_EQ(ReleaseDC(nullptr, static_cast<HDC>(memory)), 0);
    EXPECT_TRUE(kgdi::Remove(memory, OBJ_MEMDC));

    for (uintptr_t junk : {uintptr_t(0), uintptr_t(1), uintptr_t(0xFFFF), uintptr_t(0x80000001u)})
        EXPECT_EQ(GetObjectType(reinterpret_cast<HGDIOBJ>(junk)), 0u) << junk;
    // GetObjectType answers 0 for an unknown handle, so an object of kind 0 could not be told from
    // none.
    EXPECT_FALSE(kgdi::Add(0, std::make_shared<Pen>()));
}

}  // namespace

// ---------------------------------------------------------------- fonts
namespace fonts {

struct Seen {
    std::vector<std::u16string> families;
    std::vector<DWORD> types;
    int stopAfter = 1000;
};
// The count is compared after the push, so stopAfter 1 records one family and then returns 0,
// which ends the enumeration.
int CALLBACK Record(const LOGFONTW* font, const TEXTMETRICW*, DWORD type, LPARAM data) {
    Seen* seen = reinterpret_cast<Seen*>(data);
    seen->families.push_back(font->lfFaceName);
    seen->types.push_back(type);
    return int(seen->families.size()) >= seen->stopAfter ? 0 : 1;
}
// The copy is unchecked: a name must be shorter than lfFaceName, whose zeroed remainder terminates
// it.
LOGFONTW Named(const char16_t* name) {
    LOGFONTW f{};
    f.lfCharSet = DEFAULT_CHARSET;
    std::u16string n(name);
    std::copy(n.begin(), n.end(), f.lfFaceName);
    return f;
}

}  // namespace fonts

TEST_F(Gdi, FontFamiliesAreTheTextLibrarysFacesOfThatFamily) {
    using namespace fonts;
    // Must come before the loop, or the BitmapOne case would have no face to find.
    ASSERT_TRUE(AddBitmapFont());
    struct Case {
        const char16_t* name;
        int stopAfter;
        int answer;
        size_t calls;
        DWORD type;
    } cases[] = {
        {u"DejaVu Sans", 1000, 1, 2, TRUETYPE_FONTTYPE},  // book and bold, no case rules broken
        {u"dejavu SANS", 1, 0, 1, TRUETYPE_FONTTYPE},     // stopped at the first
        {u"BitmapOne", 1000, 1, 1, RASTER_FONTTYPE},
        {u"Arial", 1000, 1, 0, 0},                        // nothing of that name: 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
        Seen seen;
        seen.stopAfter = c.stopAfter;
        LOGFONTW font = Named(c.name);
        HDC dc = GetDC(nullptr);
        // The answer is the callback's last return value, or 1 when it was never called.
        EXPECT_EQ(c.answer, EnumFontFamiliesExW(dc, &font, Record, reinterpret_cast<LPARAM>(&seen), 0));
        ReleaseDC(nullptr, dc);
        ASSERT_EQ(c.calls, seen.families.size());
        for (size_t i = 0; i < seen.types.size(); ++i) EXPECT_EQ(c.type, seen.types[i]);
    }
    LOGFONTW unterminated{};
    std::fill(std::begin(unterminated.lfFaceName), std::end(unterminated.lfFaceName), u'A');
    // No terminator lies within the array, so the name's length has to be bounded by the array's
    // size. The data argument is 0 here and below, and Record would dereference it, so these calls
    // also rely on no face being reported.
    EXPECT_EQ(1, EnumFontFamiliesExW(nullptr, &unterminated, Record, 0, 0));
    EXPECT_EQ(1, EnumFontFamiliesExW(nullptr, nullptr, Record, 0, 0));
}
