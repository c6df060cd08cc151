// The rendering of a legend group's swatches: the PNG files it writes (sizes
// from the patch and the symbol, the transparent background, the symbol's
// pixels where its rectangle puts them), URLs and image bytes, layer
// effects, the rendered flag, failures leaving nothing behind, and groups
// sharing one output file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "fake_object.h"
#include "failing_class.h"
#include "grivex/image_description.h"
#include "grivex/legend.h"
#include "mapservice/results/legend.h"
#include "platform/carto.h"
#include "platform/gdi.h"
#include "platform/sallowe.h"
#include "png_test.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;
namespace fs = std::filesystem;

// Colours as the symbols take them (0x00BBGGRR) and as decoded (0xRRGGBB).
constexpr LONG kRed = 0x0000FF;
// Symbols keep red in the low byte while decoded pixels keep it in the high byte, so the same red
// is 0x0000FF going in and 0xFF0000 coming out. Mixing up the two forms would swap red and blue
// without any error.
constexpr uint32_t kRedPixel = 0xFF0000;
constexpr LONG kBlue = 0xFF0000;
constexpr uint32_t kBluePixel = 0x0000FF;
// This is the transparent colour that the tests read back as 0xFFFFFE in symbol order: blue FF,
// green FF, red FE. Being one step away from white, it leaves pure white free for symbols to paint
// with.
constexpr uint32_t kBackgroundPixel = 0xFEFFFF;

// A source group that forwards to the map side's group and also tells
// whether layer effects apply (AdminFlag1); get_Class of one index can be
// made to fail or to hand out nothing.
class AdminSource : public FakeObject<ILegendGroup, ILegendGroupAdmin> {
public:
    // The wrapper keeps its own reference to the inner group, so callers can pass in a temporary
    // such as the result of Source.
    explicit AdminSource(ComPtr<ILegendGroup> inner) : inner_(std::move(inner)) {}
    VARIANT_BOOL flag1 = VARIANT_TRUE;
    // No index equals -1, so by default each class is forwarded. A test sets this to the index
    // whose class is to be withheld.
    LONG refusedIndex = -1;
    // The result returned for the refused index. S_OK is a meaningful choice too: it plays a
    // source that reports success and still gives no class.
    HRESULT refusal = E_FAIL;

    STDMETHOD(AddClass)(ILegendClass* c) override { return inner_->AddClass(c); }
    STDMETHOD(RemoveClass)(LONG i) override { return inner_->RemoveClass(i); }
    STDMETHOD(ClearClasses)() override { return inner_->ClearClasses(); }
    STDMETHOD(put_Heading)(BSTR h) override { return inner_->put_Heading(h); }
    STDMETHOD(get_Heading)(BSTR* h) override { return inner_->get_Heading(h); }
    STDMETHOD(InsertClass)(LONG i, ILegendClass* c) override { return inner_->InsertClass(i, c); }
    STDMETHOD(get_ClassCount)(LONG* n) override { return inner_->get_ClassCount(n); }
    STDMETHOD(get_Class)(LONG i, ILegendClass** c) override {
        // The out pointer is cleared before returning, so a caller sees null whether the refusal
        // is an error or a success. The inner group is not asked at all for this index.
        if (i == refusedIndex) {
            *c = nullptr;
            return refusal;
        }
        return inner_->get_Class(i, c);
    }
    STDMETHOD(get_AdminFlag1)(VARIANT_BOOL* f) override { return Answer(f, flag1); }
    STDMETHOD(put_AdminFlag1)(VARIANT_BOOL f) override { return Store(flag1, f); }
    // The second flag is fixed at false and its setter accepts a value without keeping it. Only
    // the first flag takes part in these tests.
    STDMETHOD(get_AdminFlag2)(VARIANT_BOOL* f) override { return Answer(f, VARIANT_FALSE); }
    STDMETHOD(put_AdminFlag2)(VARIANT_BOOL) override { return S_OK; }

private:
    // The null check comes before the write, so a getter called without an out pointer returns
    // E_POINTER and touches nothing.
    static HRESULT Answer(VARIANT_BOOL* out, VARIANT_BOOL v) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    static HRESULT Store(VARIANT_BOOL& field, VARIANT_BOOL v) {
        field = v;
        return S_OK;
    }
    ComPtr<ILegendGroup> inner_;
};

ComPtr<ISymbol> Fill(LONG rgb) {
    ComPtr<IFillSymbol> fill = Create<IFillSymbol>(CLSID_SolidFillSymbol);
    fill->put_Color(Rgb(rgb));
    return QueryAs<ISymbol>(fill.get());
}
ComPtr<ISymbol> Line(LONG rgb, double width) {
    ComPtr<ILineSymbol> line = Create<ILineSymbol>(CLSID_LineSymbol);
    line->put_Color(Rgb(rgb));
    line->put_Width(width);
    return QueryAs<ISymbol>(line.get());
}
ComPtr<ISymbol> Marker(LONG rgb, double size) {
    ComPtr<IMarkerSymbol> marker = Create<IMarkerSymbol>(CLSID_SimpleMarkerSymbol);
    marker->put_Color(Rgb(rgb));
    marker->put_Size(size);
    return QueryAs<ISymbol>(marker.get());
}
// The description is derived from the label ("class 0" gives "class 0 described"), so a test can
// check both texts of a rendered class from its index alone. The symbol may be null, which makes
// an entry with texts and nothing to draw.
ComPtr<ILegendClass> SourceClass(const WCHAR* label, ISymbol* symbol) {
    ComPtr<ILegendClass> c = Create<ILegendClass>(CLSID_LegendClass);
    c->put_Label(BString(label));
    c->put_Description(BString((std::u16string(label) + u" described").c_str()));
    c->putref_Symbol(symbol);
    return c;
}
// Builds a map side group headed "Roads" with one class per symbol, in the order given. A null
// symbol still adds a class, so the count and the later indices do not shift.
ComPtr<ILegendGroup> Source(std::initializer_list<ComPtr<ISymbol>> symbols) {
    ComPtr<ILegendGroup> group = Create<ILegendGroup>(CLSID_LegendGroup);
    group->put_Heading(BString(u"Roads"));
    int n = 0;
    for (const ComPtr<ISymbol>& s : symbols) {
        // The label's number is a single character counted up from '0', so labels read as numbers
        // for at most ten symbols: the third one is "class 2".
        const std::u16string label = u"class " + std::u16string(1, char16_t(u'0' + n++));
        group->AddClass(SourceClass(label.c_str(), s.get()));
    }
    return group;
}
// The sides are in points and the resolution is in pixels per inch, so a side of 10 at 96 covers
// 10 × 96 / 72 = 13.3 pixels, which the swatch rounds up to 14.
ComPtr<IMapServerLegendPatch> Patch(double width, double height, double dpi = 96) {
    ComPtr<IMapServerLegendPatch> patch = Create<IMapServerLegendPatch>(CLSID_MapServerLegendPatch);
    patch->put_Width(width);
    patch->put_Height(height);
    patch->put_ImageDPI(dpi);
    return patch;
}
// The return type decides what a rendered class carries: a URL naming its file, or the bytes of
// the image themselves. The format is PNG in both cases so that the pixels can be decoded exactly.
ComPtr<IImageType> PngType(keloImageReturnType returnType) {
    ComPtr<IImageType> type = Create<IImageType>(CLSID_ImageType);
    type->put_ImageFormat(keloImagePNG);
    type->put_ImageReturnType(returnType);
    return type;
}

std::string Utf8(const std::u16string& s) { return String(s.c_str()).ToUtf8(); }
std::u16string Utf16(const std::string& s) { return String::FromUtf8(s).str(); }

// A missing collection gives -1 instead of 0, so a test can tell "no collection" from "an empty
// collection". Loops running up to this count do nothing in either case.
LONG CountOf(IMapServerLegendClasses* classes) {
    LONG n = -1;
    if (classes) classes->get_Count(&n);
    return n;
}

// One rendered class, as a client sees it.
struct Swatch {
    std::u16string label, description, url;
    // The -1 here and in the sizes below means that no value was read. Neither a 24-bit colour nor
    // a real size can be negative, so a value that was never filled in cannot pass for a result.
    LONG transparent = -1;
    bool hasImage = false;
    LONG width = -1, height = -1;
    double dpi = -1;
    Bytes data;
};

// Gives each test a directory of its own and checks afterwards that drawing handles and fake
// objects are back to their numbers from before. Tests build a group with Group, trigger the
// rendering through SwatchesOf and look at pixels with Decoded. The objects a test creates must be
// released by the end of its body, because the counts are compared right after it.
class LegendSwatches : public ModuleLockTest {
protected:
    void SetUp() override {
        ModuleLockTest::SetUp();
        // This has to be a writable array: mkdtemp replaces the X characters in place with the
        // unique part of the name.
        char pattern[] = "/tmp/legend_swatches_XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
        // The counters belong to the whole process and may not be zero here, so tests compare
        // against these starting values instead of fixed numbers.
        handles_ = kgdi::LiveHandles();
        fakes_ = FakeObjectsAlive();
        exported_ = SalloweTestFilesExported();
    }
    void TearDown() override {
        // This runs after the test body has returned, so its local groups and symbols are already
        // gone. A count that differs points to a handle or reference kept or dropped by the
        // rendering.
        EXPECT_EQ(handles_, kgdi::LiveHandles()) << "a device context, brush or surface was left";
        EXPECT_EQ(fakes_, FakeObjectsAlive());
        // With an error code the removal does not throw, so a failed cleanup cannot hide the
        // result of the test.
        std::error_code ec;
        fs::remove_all(dir_, ec);
        ModuleLockTest::TearDown();
    }

    // A group over the source, writing PNG files into the directory.
    ComPtr<IMapServerLegendGroup> Group(IUnknown* source, IMapServerLegendPatch* patch,
                                        keloImageReturnType returnType = keloImageReturnURL,
                                        const std::u16string& virtualDirectory = u"") {
        // Only properties are set here. Nothing is drawn until the group is first read or saved,
        // so a test can still change the image type, layer or map on the returned group.
        ComPtr<IMapServerLegendGroupImpl> impl = Create<IMapServerLegendGroupImpl>(CLSID_MapServerLegendGroup);
        impl->putref_LegendGroup(QueryAs<ILegendGroup>(source).get());
        impl->putref_LegendPatch(patch);
        impl->putref_ImageType(PngType(returnType));
        // The output property is used in two ways. For URLs it is a directory in which each swatch
        // gets a generated name. For image bytes it is the path of one file that each class
        // overwrites in turn.
        impl->put_OutputDirectory(BString(Utf16(returnType == keloImageReturnURL ? dir_ : MimePath()).c_str()));
        impl->put_VirtualDirectory(BString(virtualDirectory.c_str()));
        return QueryAs<IMapServerLegendGroup>(impl.get());
    }
    std::string MimePath() const { return dir_ + "/swatch.png"; }

    // Reads a group the way a client would, copying the values out so that they outlive the COM
    // objects. Asking for the classes is what renders a group not rendered yet, so failures to be
    // injected must be set up before this call. It uses no fixture members, which lets two threads
    // run it at the same time on different groups.
    static std::vector<Swatch> SwatchesOf(IMapServerLegendGroup* group) {
        std::vector<Swatch> out;
        ComPtr<IMapServerLegendClasses> classes;
        EXPECT_EQ(S_OK, group->get_LegendClasses(&classes));
        for (LONG i = 0; i < CountOf(classes.get()); ++i) {
            ComPtr<IMapServerLegendClass> c;
            EXPECT_EQ(S_OK, classes->get_Element(i, &c));
            Swatch s;
            s.label = TextOf(c.get(), &IMapServerLegendClass::get_Label);
            s.description = TextOf(c.get(), &IMapServerLegendClass::get_Description);
            ComPtr<IColor> colour;
            c->get_TransparentColor(&colour);
            // A class without a transparent colour gives -1, which differs from black, whose value
            // is 0.
            s.transparent = colour ? RgbOf(colour.get()) : -1;
            ComPtr<IImageResult> image;
            c->get_SymbolImage(&image);
            // A class whose source had no symbol has no image object. Its sizes then stay at -1
            // and hasImage stays false.
            if (image) {
                s.hasImage = true;
                s.url = TextOf(image.get(), &IImageResult::get_ImageURL);
                image->get_ImageWidth(&s.width);
                image->get_ImageHeight(&s.height);
                image->get_ImageDPI(&s.dpi);
                SAFEARRAY* data = nullptr;
                image->get_ImageData(&data);
                if (data) {
                    s.data = ContentsOf(data);
                    // The array handed out belongs to the caller, so it is destroyed once its
                    // bytes are copied.
                    SafeArrayDestroy(data);
                }
            }
            out.push_back(std::move(s));
        }
        return out;
    }
    // The PNG of a swatch written under a URL that is the file's path.
    static DecodedPng Decoded(const Swatch& s) {
        DecodedPng png;
        std::string message;
        // Bytes carried by the swatch are preferred, and without them the URL is opened as a path.
        // That works only for groups without a virtual directory, since otherwise the URL does not
        // name a file on disk.
        EXPECT_TRUE(DecodePng(s.data.empty() ? FileBytes(Utf8(s.url)) : s.data, &png, &message)) << message;
        // Each decoding also checks that the size reported to clients is the size of the actual
        // picture.
        EXPECT_EQ(s.width, png.width);
        EXPECT_EQ(s.height, png.height);
        return png;
    }
    size_t FilesWritten() const {
        size_t n = 0;
        // The boolean adds 0 or 1, and subdirectories are not entered or counted.
        for (const auto& entry : fs::directory_iterator(dir_)) n += entry.is_regular_file();
        return n;
    }

    std::string dir_;
    size_t handles_ = 0;
    LONG fakes_ = 0;
    LONG exported_ = 0;
};

// ---------------------------------------------------------------- sizes and pixels
TEST_F(LegendSwatches, SizesAndPixelsOfEachKindOfSymbol) {
    // One kind of symbol with the size and the pixels expected of it. The pixel lists name points
    // on both sides of an edge, so a drawing shifted or grown by one pixel fails. For the first
    // fill, 25 points give 33.3 and so 34 pixels. Two pixels of margin leave columns 2 to 31,
    // which makes (31, 11) painted and (32, 11) clear.
    struct Case {
        const char* name;
        ComPtr<ISymbol> symbol;
        ComPtr<IMapServerLegendPatch> patch;
        LONG width, height;
        double dpi;
        // Pixels of the symbol's colour and of the background.
        std::vector<std::pair<int, int>> painted, clear;
    };
    const Case cases[] = {
        // 1.25 × 20 points and 10 points at 96 DPI, drawn 2 pixels inside.
        {"fill in a 20 by 10 patch", Fill(kRed), Patch(20, 10), 34, 14, 96,
         {{2, 2}, {31, 2}, {2, 11}, {31, 11}, {16, 7}},
         {{0, 0}, {1, 2}, {2, 1}, {32, 11}, {31, 12}, {33, 13}}},
        {"fill without a patch", Fill(kRed), nullptr, 20, 16, 96, {{2, 2}, {17, 13}}, {{1, 1}, {18, 13}, {17, 14}}},
        {"fill at 192 DPI", Fill(kRed), Patch(20, 10, 192), 67, 27, 192, {{2, 2}, {64, 24}},
         {{1, 2}, {65, 24}, {64, 25}}},
        // A patch 4 points wide measures the line over 10 pixels; the line
        // (3 points: 4 pixels) runs across the middle row 7.
        {"line in a 4 by 10 patch", Line(kRed, 3), Patch(4, 10), 10, 14, 96, {{0, 5}, {9, 8}, {5, 7}},
         {{0, 4}, {9, 9}, {5, 0}, {5, 13}}},
        // A disc of 20 points (26.7 pixels) at the middle of 27 by 27.
        {"marker of size 20", Marker(kRed, 20), nullptr, 27, 27, 96, {{13, 13}, {1, 13}, {13, 25}},
         {{0, 0}, {26, 26}, {3, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The patch pointer is null for the cases without one, which makes the group fall back to
        // its own default size.
        ComPtr<IMapServerLegendGroup> group = Group(Source({c.symbol}), c.patch.get());
        std::vector<Swatch> swatches = SwatchesOf(group.get());
        ASSERT_EQ(1u, swatches.size());
        const Swatch& s = swatches[0];
        EXPECT_EQ(c.width, s.width);
        EXPECT_EQ(c.height, s.height);
        EXPECT_EQ(c.dpi, s.dpi);
        EXPECT_EQ(0xFFFFFE, s.transparent);
        // A group returning URLs must not carry the bytes as well, so the decoding below reads the
        // written file.
        EXPECT_TRUE(s.data.empty());
        const DecodedPng png = Decoded(s);
        for (auto [x, y] : c.painted) {
            EXPECT_EQ(kRedPixel, png.Rgb(x, y)) << x << "," << y;
            EXPECT_EQ(0xFF, png.Alpha(x, y)) << x << "," << y;
        }
        for (auto [x, y] : c.clear) {
            EXPECT_EQ(kBackgroundPixel, png.Rgb(x, y)) << x << "," << y;
            // Colour and alpha are checked separately: the file stores the near white colour, and
            // the decoder makes it fully clear through the transparency entry.
            EXPECT_EQ(0, png.Alpha(x, y)) << x << "," << y << ": the background is the transparent colour";
        }
    }
}

// A marker's offset widens its swatch by the shift that brings it back (6
// points right: 16 points wide, 22 pixels); a text symbol's swatch is the
// larger of its measured boundary and the patch.
TEST_F(LegendSwatches, OffsetMarkersAndTextsAreMeasured) {
    ComPtr<ISymbol> marker = Marker(kRed, 10);
    // At 96 DPI an offset of 6 points is 8 pixels, which without the correcting shift would push
    // the disc towards the edge of its picture.
    QueryAs<IMarkerSymbol>(marker.get())->put_XOffset(6);
    ComPtr<ITextSymbol> text = Create<ITextSymbol>(CLSID_TextSymbol);
    text->put_Size(40);
    QueryAs<ISimpleTextSymbol>(text.get())->put_Text(BString(u"Wide text"));
    // The text's boundary as the swatch measures it: on a memory context at
    // a point at the origin, in pixels of 96 per inch.
    double textWidth = 0, textHeight = 0;
    {
        // The boundary is measured here independently of the swatch code, and the block lets the
        // context be deleted before any swatch is drawn.
        HDC dc = CreateCompatibleDC(nullptr);
        ComPtr<IPoint> origin = Create<IPoint>(CLSID_Point);
        origin->PutCoords(0, 0);
        ComPtr<IPolygon> boundary = Create<IPolygon>(CLSID_Polygon);
        ASSERT_EQ(S_OK, QueryAs<ISymbol>(text.get())->QueryBoundary(kgdi::ToLong(dc), nullptr,
                                                                      QueryAs<IGeometry>(origin.get()).get(),
                                                                      boundary.get()));
        DeleteDC(dc);
        ComPtr<IEnvelope> box = Create<IEnvelope>(CLSID_Envelope);
        boundary->QueryEnvelope(box.get());
        box->get_Width(&textWidth);
        box->get_Height(&textHeight);
    }
    // This guards the test itself. The patch's 16 points are 21.3 pixels, and a narrower text
    // would leave the measured width untested.
    ASSERT_GT(textWidth, 16.0 * 96 / 72) << "wider than the patch";
    ComPtr<IMapServerLegendGroup> group = Group(Source({marker, QueryAs<ISymbol>(text.get())}), Patch(16, 12));
    std::vector<Swatch> swatches = SwatchesOf(group.get());
    ASSERT_EQ(2u, swatches.size());
    EXPECT_EQ(22, swatches[0].width);
    // The height comes from the patch: 12 points are 16 pixels, more than the 13.3 of the disc.
    // The disc's middle is therefore looked for in row 8.
    EXPECT_EQ(16, swatches[0].height);
    EXPECT_EQ(kRedPixel, Decoded(swatches[0]).Rgb(13, 8)) << "the disc's centre";
    // (Pixels to points and back may cross a whole number.)
    EXPECT_NEAR(std::ceil(textWidth), swatches[1].width, 1);
    EXPECT_NEAR(std::max(std::ceil(textHeight), 16.0), swatches[1].height, 1);
}

TEST_F(LegendSwatches, FilesNameTheTransparentColourAndTheirResolution) {
    ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed)}), Patch(20, 10, 192));
    std::vector<Swatch> swatches = SwatchesOf(group.get());
    ASSERT_EQ(1u, swatches.size());
    const Bytes file = FileBytes(Utf8(swatches[0].url));
    bool found = false;
    // For a truecolour PNG this chunk holds three 16-bit samples, high byte first. The bytes 00
    // FE, 00 FF, 00 FF are thus red FE, green FF and blue FF, the background colour.
    EXPECT_EQ((std::vector<uint8_t>{0, 0xFE, 0, 0xFF, 0, 0xFF}), PngChunk(file, "tRNS", &found));
    EXPECT_TRUE(found);
    // 192 per inch: 7559 per metre, both ways, unit metre.
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0x1D, 0x87, 0, 0, 0x1D, 0x87, 1}), PngChunk(file, "pHYs", &found));
}

// ---------------------------------------------------------------- classes, URLs and bytes
TEST_F(LegendSwatches, EachClassKeepsItsTextsAndEntriesWithoutSymbolsHaveNoImage) {
    // The null symbol stands in the middle, so the test also shows that the class after it keeps
    // its own texts and picture.
    ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed), nullptr, Marker(kBlue, 6)}), Patch(20, 10));
    BString heading;
    EXPECT_EQ(S_OK, group->get_Heading(&heading));
    EXPECT_EQ(std::u16string(u"Roads"), heading.get());
    std::vector<Swatch> swatches = SwatchesOf(group.get());
    ASSERT_EQ(3u, swatches.size());
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u"class " + std::u16string(1, char16_t(u'0' + i)), swatches[i].label);
        EXPECT_EQ(swatches[i].label + u" described", swatches[i].description);
        // The transparent colour is set even on the class without an image, so clients need no
        // special case for it.
        EXPECT_EQ(0xFFFFFE, swatches[i].transparent);
    }
    EXPECT_TRUE(swatches[0].hasImage);
    EXPECT_FALSE(swatches[1].hasImage);
    EXPECT_TRUE(swatches[2].hasImage);
    EXPECT_NE(swatches[0].url, swatches[2].url) << "each swatch has its own file";
    // The count shows that the class without a symbol did not leave an empty file behind either.
    EXPECT_EQ(2u, FilesWritten());
}

TEST_F(LegendSwatches, UrlsAreTheFileOrTheVirtualDirectoryBaseNameAndExtension) {
    ComPtr<IMapServerLegendGroup> plain = Group(Source({Fill(kRed)}), nullptr);
    const std::u16string path = SwatchesOf(plain.get())[0].url;
    // The generated part of the name varies, so only the directory, the fixed start of the name
    // and the extension are compared.
    const std::u16string dir = Utf16(dir_) + u"/_vnt_leg";
    ASSERT_EQ(dir, path.substr(0, dir.size())) << "the generated file in the output directory";
    EXPECT_EQ(u".png", path.substr(path.size() - 4));
    EXPECT_TRUE(fs::exists(Utf8(path)));

    ComPtr<IMapServerLegendGroup> virtualOne = Group(Source({Fill(kRed)}), nullptr, keloImageReturnURL, u"http://h/v/");
    const std::u16string url = SwatchesOf(virtualOne.get())[0].url;
    const std::u16string prefix = u"http://h/v/_vnt_leg";
    ASSERT_EQ(prefix, url.substr(0, prefix.size()));
    EXPECT_EQ(u".png", url.substr(url.size() - 4));
    EXPECT_EQ(std::u16string::npos, url.find(u'/', prefix.size())) << "nothing between the parts";
    // The virtual directory is 11 characters long, so what follows is the bare file name. The file
    // must still lie in the real output directory: the virtual one changes only the URL.
    EXPECT_TRUE(fs::exists(dir_ + "/" + Utf8(url.substr(11))));
}

TEST_F(LegendSwatches, ImageBytesAreTheFileReadAfterEachClass) {
    ComPtr<IMapServerLegendGroup> group =
        Group(Source({Fill(kRed), Fill(kBlue)}), Patch(20, 10), keloImageReturnMimeData);
    std::vector<Swatch> swatches = SwatchesOf(group.get());
    ASSERT_EQ(2u, swatches.size());
    for (const Swatch& s : swatches) {
        EXPECT_TRUE(s.url.empty());
        EXPECT_FALSE(s.data.empty());
    }
    // (16, 7) is near the middle of the 34 by 14 picture, far from the margins. Both classes went
    // to the same path, so red here proves that the first file was read before the second class
    // overwrote it.
    EXPECT_EQ(kRedPixel, Decoded(swatches[0]).Rgb(16, 7));
    EXPECT_EQ(kBluePixel, Decoded(swatches[1]).Rgb(16, 7));
    EXPECT_EQ(FileBytes(MimePath()), swatches[1].data) << "the file holds the last swatch";
    EXPECT_EQ(1u, FilesWritten());
}

TEST_F(LegendSwatches, NoFileForGroupsWithoutClassesOrLoadedOrRead) {
    // A source without classes is still rendered in the sense that its heading is taken over,
    // although there is nothing to draw.
    ComPtr<IMapServerLegendGroup> empty = Group(Source({}), Patch(20, 10));
    EXPECT_TRUE(SwatchesOf(empty.get()).empty());
    BString heading;
    empty->get_Heading(&heading);
    EXPECT_EQ(std::u16string(u"Roads"), heading.get());

    // A group read from a stream or XML has its classes: it renders nothing.
    ComPtr<IMapServerLegendGroup> loaded = Group(Source({Fill(kRed)}), Patch(20, 10));
    {
        // The saved group is new and has no classes. Loading it into a group that does have a
        // source shows whether the loaded state wins over the source.
        ComPtr<IUnknown> saved = Create<IUnknown>(CLSID_MapServerLegendGroup);
        TestStream stream;
        ASSERT_EQ(S_OK, Save(saved.get(), stream));
        stream.Rewind();
        ASSERT_EQ(S_OK, QueryAs<IPersistStream>(loaded.get())->Load(stream.get()));
    }
    ComPtr<IMapServerLegendGroup> read = Group(Source({Fill(kRed)}), Patch(20, 10));
    ASSERT_EQ(S_OK, DeserializeInto(read.get(), WriteXml(Create<IUnknown>(CLSID_MapServerLegendGroup).get())));
    EXPECT_TRUE(SwatchesOf(loaded.get()).empty());
    EXPECT_TRUE(SwatchesOf(read.get()).empty());
    EXPECT_EQ(0u, FilesWritten());
    // The count of exports is compared as well as the files, since a swatch drawn and then deleted
    // would leave the directory empty too.
    EXPECT_EQ(exported_, SalloweTestFilesExported());
}

// ---------------------------------------------------------------- layer effects
TEST_F(LegendSwatches, ParentLayerEffectsBlendTheSymbolUnlessTurnedOff) {
    // The layer sits in a group layer, which sits in the map, because the effect under test is the
    // one inherited from the parent.
    ComPtr<ILayer> layer = Create<ILayer>(CLSID_FeatureLayer);
    ComPtr<IUnknown> parent = Create<IUnknown>(CLSID_GroupLayer);
    QueryAs<IGroupLayerSetup>(parent.get())->Add(layer);
    QueryAs<ILayerEffects>(parent.get())->put_Transparency(50);
    // The layer's own value gives way to its parent's.
    QueryAs<ILayerEffects>(layer.get())->put_Transparency(90);
    ComPtr<IUnknown> map = Create<IUnknown>(CLSID_Map);
    QueryAs<IMapSetup>(map.get())->AddLayer(QueryAs<ILayer>(parent.get()));

    struct Case {
        const char* name;
        VARIANT_BOOL adminFlag1, mapUses;
        bool blended;
    } cases[] = {
        {"effects applied", VARIANT_TRUE, VARIANT_TRUE, true},
        {"the group's admin flag off", VARIANT_FALSE, VARIANT_TRUE, false},
        {"the map's switch off", VARIANT_TRUE, VARIANT_FALSE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueryAs<IMapLayerEffects>(map.get())->put_UseLayerEffects(c.mapUses);
        // The pointer to the fake starts out with one reference owned by this test. The rendered
        // group takes its own, and the Release below gives up the first, so the fake goes away
        // together with the group.
        auto* source = new AdminSource(Source({Fill(kRed)}));
        source->flag1 = c.adminFlag1;
        ComPtr<IMapServerLegendGroup> group = Group(static_cast<ILegendGroup*>(source), Patch(20, 10));
        source->Release();
        ComPtr<IMapServerLegendGroupImpl> impl = QueryAs<IMapServerLegendGroupImpl>(group.get());
        // Layer and map are set before the first read. Set afterwards they would come too late,
        // since the swatch would already have been rendered without them.
        impl->putref_Layer(layer);
        impl->putref_Map(map);
        const DecodedPng png = Decoded(SwatchesOf(group.get())[0]);
        const uint32_t pixel = png.Rgb(16, 7);
        if (c.blended) {
            // Half of red over the background (0xFE, 0xFF, 0xFF).
            const int r = pixel >> 16, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
            // At 50 percent green and blue are about 255 / 2, near 0x80, while red hardly moves
            // because both colours are nearly full in it. The layer's own 90 would leave green and
            // blue near 230, well outside the tolerance of 1.
            EXPECT_NEAR(0xFE, r, 1);
            EXPECT_NEAR(0x80, g, 1);
            EXPECT_NEAR(0x80, b, 1);
        } else {
            EXPECT_EQ(kRedPixel, pixel);
        }
    }
}

// ---------------------------------------------------------------- rendered flag
TEST_F(LegendSwatches, RenderedOnceByEachFirstUse) {
    using Use = std::function<void(IMapServerLegendGroup*)>;
    // Each entry is a way of touching a group that needs its contents and so must cause the
    // rendering.
    struct Case {
        const char* name;
        Use use;
    } cases[] = {
        {"get_Heading", [](IMapServerLegendGroup* g) { BString h; g->get_Heading(&h); }},
        {"get_LegendClasses", [](IMapServerLegendGroup* g) { ComPtr<IMapServerLegendClasses> c; g->get_LegendClasses(&c); }},
        {"Save", [](IMapServerLegendGroup* g) { TestStream s; Save(g, s, FALSE); }},
        {"Serialize", [](IMapServerLegendGroup* g) { WriteXml(g); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count is taken anew for each case because the exports of earlier cases add to it.
        // With one class in the source, one rendering is one export.
        const LONG before = SalloweTestFilesExported();
        ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed)}), nullptr);
        c.use(group.get());
        EXPECT_EQ(before + 1, SalloweTestFilesExported());
        // Later uses keep what the first rendered.
        for (const Case& again : cases) again.use(group.get());
        EXPECT_EQ(1u, SwatchesOf(group.get()).size());
        EXPECT_EQ(before + 1, SalloweTestFilesExported());
    }
}

TEST_F(LegendSwatches, WithoutAnExporterTheNextReadTriesAgain) {
    ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed)}), nullptr);
    ComPtr<IMapServerLegendGroupImpl> impl = QueryAs<IMapServerLegendGroupImpl>(group.get());
    ComPtr<IImageType> jpg = Create<IImageType>(CLSID_ImageType);
    // No exporter is available for this format here, so the run ends before any class is made. The
    // read still succeeds and does not mark the group as rendered.
    jpg->put_ImageFormat(keloImageJPG);
    impl->putref_ImageType(jpg);
    ComPtr<IMapServerLegendClasses> classes;
    EXPECT_EQ(S_OK, group->get_LegendClasses(&classes));
    EXPECT_EQ(0, CountOf(classes.get())) << "a new, empty collection";
    BString heading;
    group->get_Heading(&heading);
    EXPECT_EQ(std::u16string(u"Roads"), heading.get());
    // With a usable format restored, the same group renders on its next read. A group marked as
    // done by the first attempt would stay empty here.
    impl->putref_ImageType(PngType(keloImageReturnURL));
    EXPECT_EQ(1u, SwatchesOf(group.get()).size());
    EXPECT_EQ(1u, FilesWritten());
}

// ---------------------------------------------------------------- failures
TEST_F(LegendSwatches, FailedContextsAndCreationsEndTheRunUnrendered) {
    struct Case {
        const char* name;
        // Turns one failure on and returns a guard that turns it off when released. A shared
        // pointer made from null with a deleter still calls that deleter, which is why the first
        // two cases can use one without owning any object. The others keep a ScopedFailingClass
        // alive behind the untyped pointer, and it is destroyed with its real type.
        std::function<std::shared_ptr<void>()> inject;
    } cases[] = {
        {"GetDC", [] { KgdiTestFailGetDC(TRUE); return std::shared_ptr<void>(nullptr, [](void*) { KgdiTestFailGetDC(FALSE); }); }},
        {"CreateCompatibleDC",
         [] {
             KgdiTestFailCreateCompatibleDC(TRUE);
             return std::shared_ptr<void>(nullptr, [](void*) { KgdiTestFailCreateCompatibleDC(FALSE); });
         }},
        {"the transparent colour", [] { return std::make_shared<ScopedFailingClass>(CLSID_RgbColor, 0); }},
        // The first envelope is a scratch object, the second the pixel bounds.
        {"the pixel bounds", [] { return std::make_shared<ScopedFailingClass>(CLSID_Envelope, 1); }},
        {"a legend class", [] { return std::make_shared<ScopedFailingClass>(CLSID_MapServerLegendClass, 0); }},
        {"an image result", [] { return std::make_shared<ScopedFailingClass>(CLSID_ImageResult, 0); }},
        {"the classes", [] { return std::make_shared<ScopedFailingClass>(CLSID_MapServerLegendClasses, 0); }},
        {"the transformation", [] { return std::make_shared<ScopedFailingClass>(CLSID_DeviceTransformation, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed), Fill(kBlue)}), Patch(20, 10));
        // The render method is called on the implementation class to see its result directly,
        // which the reading methods do not pass on. The pointer carries no reference of its own:
        // the group variable keeps the object alive.
        auto* impl = static_cast<MapServerLegendGroup*>(QueryAs<IMapServerLegendGroupImpl>(group.get()).get());
        {
            // The guard lives only in this block, so the failure is over before the classes are
            // read below.
            std::shared_ptr<void> failing = c.inject();
            EXPECT_FALSE(impl->RenderLegendSwatches());
            EXPECT_FALSE(impl->RenderLegendSwatches()) << "not rendered: tried again";
        }
        // Both classes are present exactly once, so the failed attempts left no partial classes
        // behind to be added to.
        EXPECT_EQ(2u, SwatchesOf(group.get()).size()) << "rendered once the failure is gone";
    }
}

TEST_F(LegendSwatches, ASwatchNotWrittenHasItsSizeButNoPicture) {
    struct Case {
        const char* name;
        // The results the exporter gives at its two stages. A failure at the start comes before
        // any pixels are drawn, while one at the finish comes when a file may already exist.
        HRESULT start, finish;
        keloImageReturnType returnType;
    } cases[] = {
        {"start fails, URL", E_OUTOFMEMORY, S_OK, keloImageReturnURL},
        {"finish fails, URL", S_OK, E_FAIL, keloImageReturnURL},
        {"start fails, bytes", E_OUTOFMEMORY, S_OK, keloImageReturnMimeData},
        {"finish fails, bytes", S_OK, E_FAIL, keloImageReturnMimeData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A swatch written before lies at the output path: it must not be
        // taken for the new one.
        if (c.returnType == keloImageReturnMimeData) {
            ComPtr<IMapServerLegendGroup> before = Group(Source({Fill(kBlue)}), Patch(20, 10), c.returnType);
            // Makes sure that there really is an old picture at the path. Without it the check for
            // stale bytes would prove nothing.
            ASSERT_FALSE(SwatchesOf(before.get())[0].data.empty());
        }
        ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed)}), Patch(20, 10), c.returnType);
        SalloweTestExportFailures(c.start, c.finish);
        std::vector<Swatch> swatches = SwatchesOf(group.get());
        // The failures are switched off before the first assertion that can leave the test, so
        // they cannot leak into later tests.
        SalloweTestExportFailures(S_OK, S_OK);
        ASSERT_EQ(1u, swatches.size());
        EXPECT_TRUE(swatches[0].hasImage);
        // The size comes from the patch and the symbol and not from the file, so a client can
        // still lay out the legend: 34 by 14, as for a swatch that was written.
        EXPECT_EQ(34, swatches[0].width);
        EXPECT_EQ(14, swatches[0].height);
        EXPECT_EQ(96.0, swatches[0].dpi);
        EXPECT_TRUE(swatches[0].url.empty());
        EXPECT_TRUE(swatches[0].data.empty());
        if (c.returnType == keloImageReturnURL) {
            // The URL cases come first in the list, so the file made by the earlier swatch of the
            // bytes cases cannot be counted here.
            EXPECT_EQ(0u, FilesWritten()) << "no empty file left";
        }
    }
}

TEST_F(LegendSwatches, AClassTheSourceCannotHandOutKeepsItsPlace) {
    for (HRESULT refusal : {E_FAIL, S_OK}) {
        SCOPED_TRACE(refusal);
        auto* source = new AdminSource(Source({Fill(kRed), Fill(kBlue), Fill(kRed)}));
        // The refused class lies between two good ones, so both an early stop of the loop and a
        // shift of the later classes would show.
        source->refusedIndex = 1;
        source->refusal = refusal;  // S_OK: success without a class
        ComPtr<IMapServerLegendGroup> group = Group(static_cast<ILegendGroup*>(source), Patch(20, 10));
        source->Release();
        std::vector<Swatch> swatches = SwatchesOf(group.get());
        // Clients match classes by position, so the one that could not be read is kept as an entry
        // without texts or image instead of being skipped.
        ASSERT_EQ(3u, swatches.size());
        EXPECT_EQ(u"class 0", swatches[0].label);
        EXPECT_TRUE(swatches[1].label.empty());
        EXPECT_TRUE(swatches[1].description.empty());
        EXPECT_EQ(0xFFFFFE, swatches[1].transparent);
        EXPECT_FALSE(swatches[1].hasImage);
        EXPECT_EQ(u"class 2", swatches[2].label);
    }
}

TEST_F(LegendSwatches, PatchValuesThatMakeNoSizeAreHeldToUsableOnes) {
    const double nan = std::nan(""), inf = INFINITY;
    // The inputs are chosen so that a direct conversion to whole pixels would be meaningless or
    // out of range. A finite side of 1e300 is held to 4096, whereas an infinite one counts as 0,
    // so the check for finite values has to come before the limit.
    struct Case {
        const char* name;
        double width, height, dpi;
        LONG expectWidth, expectHeight;
        double expectDpi;
    } cases[] = {
        {"resolution NaN counts as 96", 20, 10, nan, 34, 14, 96},
        {"resolution 0 counts as 96", 20, 10, 0, 34, 14, 96},
        {"negative resolution counts as 96", 20, 10, -192, 34, 14, 96},
        {"infinite resolution counts as 96", 20, 10, inf, 34, 14, 96},
        {"negative sides count as 0", -20, -10, 96, 0, 0, 96},
        {"NaN sides count as 0", nan, nan, 96, 0, 0, 96},
        {"huge sides stop at 4096", 1e300, 1e12, 96, 4096, 4096, 96},
        {"infinite sides count as 0", inf, inf, 96, 0, 0, 96},
        {"a new patch's 0 by 0 is used as it is", 0, 0, 96, 0, 0, 96},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ComPtr<IMapServerLegendGroup> group = Group(Source({Fill(kRed)}), Patch(c.width, c.height, c.dpi));
        std::vector<Swatch> swatches = SwatchesOf(group.get());
        ASSERT_EQ(1u, swatches.size());
        // Only the reported values are compared and the picture is not decoded, because a PNG
        // cannot have a side of 0 pixels.
        EXPECT_EQ(c.expectWidth, swatches[0].width);
        EXPECT_EQ(c.expectHeight, swatches[0].height);
        EXPECT_EQ(c.expectDpi, swatches[0].dpi);
    }
}

TEST_F(LegendSwatches, ReadFileBytesTakesWholeFilesOnly) {
    // The pointer starts with a value that is neither null nor valid, so finding null afterwards
    // proves that the function cleared it on failure.
    SAFEARRAY* out = reinterpret_cast<SAFEARRAY*>(0x1);
    EXPECT_EQ(E_FAIL, ReadFileBytes(String(Utf16(dir_ + "/missing").c_str()), &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_FAIL, ReadFileBytes(String(Utf16(dir_).c_str()), &out)) << "a directory";

    const std::string small = dir_ + "/small";
    {
        int fd = open(small.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(3, write(fd, "abc", 3));
        close(fd);
    }
    ASSERT_EQ(S_OK, ReadFileBytes(String(Utf16(small).c_str()), &out));
    EXPECT_EQ((Bytes{'a', 'b', 'c'}), ContentsOf(out));
    // The caller owns the array that was returned. The pointer keeps its old value afterwards,
    // which the last part uses to see it cleared again.
    SafeArrayDestroy(out);
    EXPECT_TRUE(fs::exists(small)) << "the file is left on disk";

    // A file longer than a 32-bit element count (sparse: no space used).
    const std::string big = dir_ + "/big";
    int fd = open(big.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // The length is 2^32 + 1 bytes. Cut down to 32 bits it would read as 1, so a careless
    // conversion would return one byte and report success.
    const bool sized = ftruncate(fd, off_t(0x100000000LL) + 1) == 0;
    close(fd);
    // A file system may refuse a file of this length, in which case this part is left out instead
    // of failing the test.
    if (sized) {
        EXPECT_EQ(E_FAIL, ReadFileBytes(String(Utf16(big).c_str()), &out));
        EXPECT_EQ(nullptr, out);
    }
}

// ---------------------------------------------------------------- concurrency
TEST_F(LegendSwatches, GroupsSharingAnOutputFileEachGetTheirOwnSwatch) {
    // Whether the two threads really meet at the file depends on timing, so the same situation is
    // repeated to give a clash a fair chance to appear.
    constexpr int kRounds = 20;
    for (int round = 0; round < kRounds; ++round) {
        // Both groups write to the same path, since Group uses MimePath for image bytes. They are
        // built on this thread without rendering, so that the writing and reading of the file
        // happens inside the two threads.
        ComPtr<IMapServerLegendGroup> red = Group(Source({Fill(kRed)}), Patch(20, 10), keloImageReturnMimeData);
        ComPtr<IMapServerLegendGroup> blue = Group(Source({Fill(kBlue)}), Patch(20, 10), keloImageReturnMimeData);
        std::vector<Swatch> reds, blues;
        std::thread a([&] { reds = SwatchesOf(red.get()); });
        std::thread b([&] { blues = SwatchesOf(blue.get()); });
        // The vectors are filled by the threads, so both must be joined before they are read.
        a.join();
        b.join();
        ASSERT_EQ(1u, reds.size());
        ASSERT_EQ(1u, blues.size());
        // Each group must return its own colour. Red bytes in the blue group would mean that the
        // file was replaced between one group's writing and its reading back.
        ASSERT_EQ(kRedPixel, Decoded(reds[0]).Rgb(16, 7)) << "round " << round;
        ASSERT_EQ(kBluePixel, Decoded(blues[0]).Rgb(16, 7)) << "round " << round;
    }
}

}  // namespace
}  // namespace grivex
