// The map library's image export: which image types get the PNG exporter
// and which extension, unique new file names, and the PNG files written
// (pixels decoded with libpng, the pHYs and tRNS chunks, refusals, the
// failure switches, no context left behind).
#include <unistd.h>

#include <cmath>
#include <filesystem>

#include "grivex/image_description.h"
#include "objects_test_util.h"
#include "platform/gdi.h"
#include "platform/sallowe.h"
#include "png_test.h"

namespace {

namespace fs = std::filesystem;

// The library's image type as the exporter utility reads it: its format.
class FakeImageType final : public IImageType {
public:
    // Takes a plain number so that tests can also pass values such as -1 and 99, for which no
    // exporter or extension is expected.
    explicit FakeImageType(LONG format) : format_(keloImageFormat(format)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
        // COM requires the out pointer to be null when the interface is refused.
        if (riid != IID_IUnknown && riid != IID_IImageType) {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        *ppv = static_cast<IImageType*>(this);
        // The pointer handed out carries a reference of its own, which the caller has to release.
        AddRef();
        return S_OK;
    }
    // The counter is not atomic, so an object of this class must stay on one thread.
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The new count is kept in a local variable because refs_ no longer exists once the object
        // has deleted itself. For the same reason instances must be created with new.
        ULONG n = --refs_;
        if (!n) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE get_ImageFormat(keloImageFormat* format) override {
        *format = format_;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ImageFormat(keloImageFormat format) override {
        format_ = format;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE get_ImageReturnType(keloImageReturnType* type) override {
        *type = keloImageReturnURL;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_ImageReturnType(keloImageReturnType) override { return S_OK; }

private:
    keloImageFormat format_;
    // Starts at one, the reference that belongs to whoever created the object.
    ULONG refs_ = 1;
};
Ref<IUnknown> TypeOf(LONG format) { return Ref<IUnknown>(new FakeImageType(format)); }

class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test is measured against the number at its start, so handles that were alive before
        // it do not count.
        live_ = kgdi::LiveHandles();
        // The process id keeps test programs that run at the same time out of each other's files.
        dir_ = fs::temp_directory_path() / ("exporter_test_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // The failure switches live outside the fixture, so one left on would break the exports of
        // later tests.
        SalloweTestExportFailures(S_OK, S_OK);
        fs::remove_all(dir_);
        EXPECT_EQ(kgdi::LiveHandles(), live_) << "device contexts left alive";
    }
    // The separator at the end is part of the value: GenerateFileName is given the directory with
    // it.
    String Dir() const { return String::FromUtf8(dir_.string() + "/"); }
    fs::path dir_;

private:
    size_t live_ = 0;
};

TEST_F(ExporterTest, PngFormatsAndNoTypeGetThePngExporter) {
    struct Case {
        LONG format;  // -2: no image type
        bool exporter;
        const char16_t* extension;
    };
    // Types without an exporter here can still have an extension, as 1 has with jpg. The extension
    // therefore says nothing about whether GetExporter will succeed.
    const Case cases[] = {{-2, true, u"png"},  {4, true, u"png"},   {5, true, u"png"},    {13, true, u"png"},
                          {14, true, u"png"},  {1, false, u"jpg"},  {0, false, u"bmp"},   {3, false, u"tif"},
                          {12, false, u"svgz"}, {-1, false, u""},   {99, false, u""}};
    ExporterUtil util;
    for (const Case& c : cases) {
        Ref<IUnknown> type = c.format == -2 ? Ref<IUnknown>() : TypeOf(c.format);
        Ref<IExport> exporter;
        // S_FALSE passes SUCCEEDED, so callers must look at the pointer, which stays null in that
        // case.
        EXPECT_EQ(util.GetExporter(type.get(), true, &exporter), c.exporter ? S_OK : S_FALSE) << c.format;
        EXPECT_EQ(bool(exporter), c.exporter) << c.format;
        EXPECT_EQ(std::u16string(c.extension), ExporterUtil::GetFileExtension(type.get()).str()) << c.format;
    }
    // An object that is no image type counts as none.
    Ref<IExport> fromOther;
    EXPECT_EQ(util.GetExporter(Make<IUnknown>(CLSID_Point).get(), true, &fromOther), S_OK);
    // New ones each time, or the one kept.
    Ref<IExport> a, b, kept1, kept2;
    util.GetExporter(nullptr, true, &a);
    util.GetExporter(nullptr, true, &b);
    EXPECT_NE(a.get(), b.get());
    // With false the utility answers from the exporter it keeps, so two callers share one object
    // and its settings.
    util.GetExporter(nullptr, false, &kept1);
    util.GetExporter(nullptr, false, &kept2);
    EXPECT_EQ(kept1.get(), kept2.get());
    EXPECT_EQ(util.GetExporter(nullptr, true, nullptr), E_POINTER);
}

TEST_F(ExporterTest, GeneratedNamesAreNewFilesOfTheirOwn) {
    String first = ExporterUtil::GenerateFileName(Dir(), String(u"_vnt_leg"), String(u"png"));
    // The extension may come with or without its dot; both names must end in a single .png.
    String second = ExporterUtil::GenerateFileName(Dir(), String(u"_vnt_leg"), String(u".png"));
    ASSERT_FALSE(first.IsEmpty());
    EXPECT_NE(first.str(), second.str());
    for (const String& name : {first, second}) {
        fs::path p(name.ToUtf8());
        // The name is claimed by creating an empty file, so a caller that never exports leaves
        // that file behind.
        EXPECT_TRUE(fs::exists(p));
        EXPECT_EQ(0u, fs::file_size(p));
        EXPECT_EQ(dir_, p.parent_path());
        EXPECT_EQ(".png", p.extension().string());
        // rfind with position 0 tests whether the name starts with the prefix.
        EXPECT_EQ(0u, p.filename().string().rfind("_vnt_leg", 0));
        // Between prefix and extension are 16 generated characters: 8 + 16 + 4 = 28 in all.
        EXPECT_EQ(std::string("_vnt_leg").size() + 16 + 4, p.filename().string().size());
    }
    // A directory that does not exist is not created; the empty string is the only sign of
    // failure.
    EXPECT_TRUE(ExporterUtil::GenerateFileName(String::FromUtf8(dir_.string() + "/missing/"), String(u"x"),
                                               String(u"png"))
                    .IsEmpty());
}

// An exporter of 5 by 3 pixels at 192 DPI with the legend's background: the
// pixels drawn come back, the background reads as transparent, the chunks
// name the resolution and the colour.
TEST_F(ExporterTest, WritesRgbWithResolutionAndTransparentColour) {
    Ref<IExport> exporter = Make<IExport>(CLSID_PngExporter);
    Ref<IColor> background = Make<IColor>(CLSID_RgbColor);
    // Packed as 0x00BBGGRR this is red 0xFE, green 0xFF and blue 0xFF, just off white, so pure
    // white remains a different colour.
    background->put_RGB(0xFFFFFE);
    ASSERT_EQ(As<IExportBackground>(exporter.get())->putref_BackgroundColor(background.get()), S_OK);
    Ref<IEnvelope> bounds = Make<IEnvelope>(CLSID_Envelope);
    bounds->PutCoords(0, 0, 5, 3);
    std::string path = (dir_ / "a.png").string();
    EXPECT_EQ(exporter->put_ExportFileName(B(String::FromUtf8(path).c_str())), S_OK);
    EXPECT_EQ(exporter->put_Resolution(192), S_OK);
    EXPECT_EQ(exporter->put_PixelBounds(bounds.get()), S_OK);
    LONG dc = 0;
    ASSERT_EQ(exporter->StartExporting(&dc), S_OK);
    EXPECT_FALSE(fs::exists(path)) << "the file is written only when finishing";
    HDC hdc = kgdi::FromLong(dc);
    EXPECT_EQ(192, GetDeviceCaps(hdc, LOGPIXELSX));
    HBRUSH red = CreateSolidBrush(0x0000FF);
    // Right and bottom are exclusive, so only the pixels (1, 1) and (2, 1) turn red, and (3, 1) is
    // still background.
    RECT r{1, 1, 3, 2};
    FillRect(hdc, &r, red);
    DeleteObject(red);
    ASSERT_EQ(exporter->FinishExporting(), S_OK);
    EXPECT_EQ(0, GetObjectType(hdc)) << "the context ends with the export";

    std::vector<uint8_t> file = FileBytes(path);
    DecodedPng png;
    std::string message;
    ASSERT_TRUE(DecodePng(file, &png, &message)) << message;
    EXPECT_EQ(5, png.width);
    EXPECT_EQ(3, png.height);
    // The decoded pixel reads as red, green, blue, alpha from the highest byte down.
    EXPECT_EQ(0xFF0000FFu, png.At(1, 1));
    EXPECT_EQ(0xFF0000FFu, png.At(2, 1));
    EXPECT_EQ(0xFEFFFF00u, png.At(0, 0)) << "the background, transparent";
    EXPECT_EQ(0xFEFFFF00u, png.At(3, 1));
    bool found = false;
    std::vector<uint8_t> trns = PngChunk(file, "tRNS", &found);
    EXPECT_TRUE(found);
    // For an RGB image tRNS holds one 16-bit sample per component, high byte first, which gives
    // the zeros in between.
    EXPECT_EQ((std::vector<uint8_t>{0, 0xFE, 0, 0xFF, 0, 0xFF}), trns);
    std::vector<uint8_t> phys = PngChunk(file, "pHYs", &found);
    ASSERT_EQ(9u, phys.size());
    const uint32_t perMetre = uint32_t(phys[0]) << 24 | uint32_t(phys[1]) << 16 | uint32_t(phys[2]) << 8 | phys[3];
    EXPECT_EQ(7559u, perMetre);  // 192 / 0.0254, rounded
    EXPECT_EQ(1, phys[8]);       // per metre
    std::vector<uint8_t> ihdr = PngChunk(file, "IHDR");
    ASSERT_EQ(13u, ihdr.size());
    EXPECT_EQ(8, ihdr[8]);  // bit depth
    EXPECT_EQ(2, ihdr[9]);  // RGB

    // Without a background colour: white, no tRNS.
    Ref<IExport> plain = Make<IExport>(CLSID_PngExporter);
    std::string other = (dir_ / "b.png").string();
    plain->put_ExportFileName(B(String::FromUtf8(other).c_str()));
    plain->put_PixelBounds(bounds.get());
    ASSERT_EQ(plain->StartExporting(&dc), S_OK);
    ASSERT_EQ(plain->FinishExporting(), S_OK);
    std::vector<uint8_t> white = FileBytes(other);
    // The variable found is still true from the lookups above, so PngChunk has to reset it for
    // this check to hold.
    PngChunk(white, "tRNS", &found);
    EXPECT_FALSE(found);
    ASSERT_TRUE(DecodePng(white, &png));
    EXPECT_EQ(0xFFFFFFFFu, png.At(4, 2));
}

TEST_F(ExporterTest, RefusalsAndFailuresLeaveNoContext) {
    Ref<IExport> exporter = Make<IExport>(CLSID_PngExporter);
    // A start value other than 0 shows that a failed start clears the handle.
    LONG dc = 7;
    EXPECT_EQ(exporter->StartExporting(&dc), E_INVALIDARG) << "no bounds";
    EXPECT_EQ(0, dc);
    EXPECT_EQ(exporter->StartExporting(nullptr), E_POINTER);
    EXPECT_EQ(exporter->FinishExporting(), E_FAIL) << "not started";
    struct Bounds {
        double w, h;
        HRESULT hr;
    };
    // A width of 0.4 is refused and 0.6 accepted, as sizes are rounded to whole pixels and must
    // not end up at 0. The accepted case has to stay last: it leaves an export started, which the
    // next check finishes.
    for (Bounds b : {Bounds{0, 0, E_INVALIDARG}, Bounds{0.4, 3, E_INVALIDARG}, Bounds{40000, 1, E_INVALIDARG},
                     Bounds{0.6, 1.4, S_OK}}) {
        Ref<IEnvelope> e = Make<IEnvelope>(CLSID_Envelope);
        e->PutCoords(0, 0, b.w, b.h);
        exporter->put_PixelBounds(e.get());
        EXPECT_EQ(exporter->StartExporting(&dc), b.hr) << b.w << " x " << b.h;
    }
    // Started, but no file name: the finish fails and the context ends.
    EXPECT_EQ(exporter->FinishExporting(), E_FAIL);
    EXPECT_EQ(exporter->put_Resolution(0), E_INVALIDARG);
    // NaN makes every ordered comparison false, so a check for values of 0 or below would not stop
    // it.
    EXPECT_EQ(exporter->put_Resolution(std::nan("")), E_INVALIDARG);
    double dpi = 0;
    exporter->get_Resolution(&dpi);
    EXPECT_EQ(96.0, dpi);

    // A file that cannot be written, and the failure switches.
    std::string missing = (dir_ / "no" / "such.png").string();
    exporter->put_ExportFileName(B(String::FromUtf8(missing).c_str()));
    ASSERT_EQ(exporter->StartExporting(&dc), S_OK);
    // The folder in the path was never created. The failed finish must also end the export, since
    // the same exporter is started again below.
    EXPECT_TRUE(FAILED(exporter->FinishExporting()));
    // The first argument makes the start fail, the second the finish.
    SalloweTestExportFailures(E_OUTOFMEMORY, S_OK);
    EXPECT_EQ(exporter->StartExporting(&dc), E_OUTOFMEMORY);
    std::string path = (dir_ / "c.png").string();
    exporter->put_ExportFileName(B(String::FromUtf8(path).c_str()));
    SalloweTestExportFailures(S_OK, E_ACCESSDENIED);
    ASSERT_EQ(exporter->StartExporting(&dc), S_OK);
    EXPECT_EQ(exporter->FinishExporting(), E_ACCESSDENIED);
    EXPECT_FALSE(fs::exists(path));
    // Cleanup and the exporter's end also end a context.
    SalloweTestExportFailures(S_OK, S_OK);
    ASSERT_EQ(exporter->StartExporting(&dc), S_OK);
    EXPECT_EQ(exporter->Cleanup(), S_OK);
    EXPECT_EQ(0, GetObjectType(kgdi::FromLong(dc)));
    // Left running on purpose: the exporter is released when the test body ends, before TearDown
    // compares the handle count.
    ASSERT_EQ(exporter->StartExporting(&dc), S_OK);
}

}  // namespace
