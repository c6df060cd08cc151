// Files and paths of the core library: opening existing and new files,
// reading whole and short, lengths, refusals, and the parts of a path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/tessum.h"

namespace {

namespace fs = std::filesystem;

// Runs the file class against real files in a scratch directory and the path class against plain
// strings. The fixture makes the directory before each file test and removes it with its contents
// afterwards, so no test depends on files left by another. PathOf turns a name in it into the
// library's string type.
class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running at the same time out of each other's
        // directory.
        dir_ = fs::temp_directory_path() / ("tessum_files_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    String PathOf(const std::string& name) const { return String::FromUtf8((dir_ / name).string()); }
    fs::path dir_;
};

TEST_F(FilesTest, ReadsAnExistingFileWholeAndTellsItsLength) {
    // The temporary stream is closed at the end of this statement, so the bytes are on file before
    // Open. The explicit length 4 is needed because the data contains a zero byte.
    std::ofstream(dir_ / "a.bin", std::ios::binary) << std::string("\x01\x02\x00\x03", 4);
    File file(PathOf("a.bin"));
    EXPECT_EQ(-1, file.GetLength());
    ASSERT_TRUE(file.Open(File::kRead, File::kShareRead, nullptr, File::kOpenExisting, 0));
    EXPECT_EQ(4, file.GetLength());
    BYTE bytes[8] = {};
    ULONG read = 99;
    EXPECT_TRUE(file.Read(bytes, 8, &read));
    EXPECT_EQ(4u, read);
    EXPECT_EQ(3, bytes[3]);
    // At the end of the file Read still succeeds and reports 0 bytes; failure is kept for a file
    // that is not open for reading.
    EXPECT_TRUE(file.Read(bytes, 8, &read));
    EXPECT_EQ(0u, read);
    file.Close();
    EXPECT_EQ(-1, file.GetLength());
    EXPECT_FALSE(file.Read(bytes, 1, &read));
}

TEST_F(FilesTest, RefusesWhatIsNoFileToOpen) {
    struct Case {
        const char* what;
        String path;
        DWORD access, disposition;
    };
    // Must exist, so that the cases using it are refused for their access or disposition and not
    // because the file is missing.
    std::ofstream(dir_ / "there", std::ios::binary) << "x";
    const Case cases[] = {
        {"missing", PathOf("missing"), File::kRead, File::kOpenExisting},
        {"a directory", String::FromUtf8(dir_.string()), File::kRead, File::kOpenExisting},
        {"an empty path", String(), File::kRead, File::kOpenExisting},
        {"no access", PathOf("there"), 0, File::kOpenExisting},
        {"an unknown disposition", PathOf("there"), File::kRead, 9},
        {"a new file that exists", PathOf("there"), File::kWrite, File::kCreateNew},
        {"in a missing directory", PathOf("none/new"), File::kWrite, File::kCreateAlways},
    };
    for (const Case& c : cases) {
        File file(c.path);
        EXPECT_FALSE(file.Open(c.access, 0, nullptr, c.disposition, 0)) << c.what;
        EXPECT_FALSE(file.IsOpen()) << c.what;
    }
}

TEST_F(FilesTest, WritesNewAndEmptiedFiles) {
    File made(PathOf("new"));
    ASSERT_TRUE(made.Open(File::kWrite, 0, nullptr, File::kCreateNew, 0));
    ULONG written = 0;
    EXPECT_TRUE(made.Write("abc", 3, &written));
    EXPECT_EQ(3u, written);
    BYTE b;
    ULONG read = 0;
    EXPECT_FALSE(made.Read(&b, 1, &read)) << "a file opened for writing only is not read";
    made.Close();
    File again(PathOf("new"));
    // The file holds three bytes from the first part, so a length of 0 shows that kCreateAlways
    // emptied it.
    ASSERT_TRUE(again.Open(File::kRead | File::kWrite, 0, nullptr, File::kCreateAlways, 0));
    EXPECT_EQ(0, again.GetLength());
}

TEST(FileSystemPathTest, PartsOfPaths) {
    struct Case {
        const char16_t* path;
        const char16_t *directory, *bare, *name, *base, *extension;
    };
    // The file name is what follows the last slash, so a trailing slash makes it empty, although
    // GetPath(false) drops such slashes. The extension starts at the last dot, giving .gz for
    // a.tar.gz, but a leading dot as in .hidden starts none.
    const Case cases[] = {
        {u"/tmp/out", u"/tmp/out/", u"/tmp/out", u"out", u"out", u""},
        {u"/tmp/out//", u"/tmp/out/", u"/tmp/out", u"", u"", u""},
        {u"/tmp/_vnt_leg1a.png", u"/tmp/_vnt_leg1a.png/", u"/tmp/_vnt_leg1a.png", u"_vnt_leg1a.png", u"_vnt_leg1a",
         u".png"},
        {u"a.tar.gz", u"a.tar.gz/", u"a.tar.gz", u"a.tar.gz", u"a.tar", u".gz"},
        {u"/x/.hidden", u"/x/.hidden/", u"/x/.hidden", u".hidden", u".hidden", u""},
        {u"/", u"/", u"/", u"", u"", u""},
        {u"", u"/", u"", u"", u"", u""},
    };
    for (const Case& c : cases) {
        FileSystemPath p{String(c.path)};
        // Compared as std::u16string so that the characters are compared and not the pointers.
        EXPECT_EQ(std::u16string(c.directory), p.GetPath(true).str());
        EXPECT_EQ(std::u16string(c.bare), p.GetPath(false).str());
        EXPECT_EQ(std::u16string(c.name), p.GetFileName().str());
        EXPECT_EQ(std::u16string(c.base), p.GetBaseName().str());
        EXPECT_EQ(std::u16string(c.extension), p.GetExtension().str());
    }
}

}  // namespace
