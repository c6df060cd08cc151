/*
 * Sets values through the registry calls, reads them back and compares type, byte count and bytes,
 * then checks the error answers for short buffers, absent names and ill-fitting data. One
 * parameterised test runs over a table of cases; the rest are single scenarios on the shared
 * fixture, which gives each test its own file. KregReset between a set and a query makes the query
 * answer from the file instead of memory. Key handles opened before a reset are used after it, so
 * they must outlive it.
 */
#include "registry_fixture.h"

namespace {

using Bytes = std::vector<BYTE>;

// One row of the table below. The label becomes part of the test's name, so it must be unique and
// made of letters, digits or underscores, as GoogleTest demands.
struct ValueCase {
    const char* label;
    DWORD type;
    Bytes data;
};

// Takes ints so that characters and numbers can be mixed in one list; each is cut to its low eight
// bits.
Bytes Raw(std::initializer_list<int> bytes) {
    Bytes out;
    for (int b : bytes) out.push_back(BYTE(b));
    return out;
}

class ValueBytesTest : public RegistryTest, public ::testing::WithParamInterface<ValueCase> {};

// Whatever was set comes back with the same type and exactly the same bytes
// and byte count, from memory and after the file has been read anew.
TEST_P(ValueBytesTest, ComeBackExactlyAsSet) {
    const ValueCase& c = GetParam();
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Kelo\\Values");
    ASSERT_EQ(RegSetValueExW(key, u"v", 0, c.type, c.data.data(), DWORD(c.data.size())), ERROR_SUCCESS);
    for (int pass = 0; pass < 2; ++pass) {
        // Starts from a type that no case uses, so a query that leaves the type unwritten fails
        // the comparison.
        DWORD type = 0xDEAD, size = 0;
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());
        // Four spare bytes of 0xCC act as a guard behind the value. They also keep the buffer
        // pointer non-null for empty values, where a null pointer would turn the call into a mere
        // size query.
        Bytes got(size + 4, 0xCC);
        // Passes the full capacity in, so the query has to bring size down to the value's own
        // length.
        size = DWORD(got.size());
        ASSERT_EQ(RegQueryValueExW(key, u"v", nullptr, &type, got.data(), &size), ERROR_SUCCESS);
        EXPECT_EQ(size, c.data.size());
        EXPECT_EQ(Bytes(got.begin(), got.begin() + size), c.data);
        EXPECT_EQ(got[size], 0xCC) << "nothing is written past the value";
        // Makes the second pass read from the file. The reset after that pass also shows that the
        // old handle can still be closed.
        KregReset();
    }
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

// Sizes count bytes, not characters: "Apartment" is 9 characters plus the NUL, 10 * 2 = 20 bytes.
// Strings without a NUL or with an odd length must come back unrepaired, and a type number unknown
// to the registry is stored like the others.
INSTANTIATE_TEST_SUITE_P(
    Types, ValueBytesTest,
    ::testing::Values(ValueCase{"ApartmentTakes20Bytes", REG_SZ, SzBytes(u"Apartment")},
                      ValueCase{"SzWithoutNul", REG_SZ, Raw({'A', 0, 'b', 0})},
                      ValueCase{"SzOddLength", REG_SZ, Raw({'A', 0, 'b'})}, ValueCase{"SzEmpty", REG_SZ, Bytes{}},
                      ValueCase{"SzNonAscii", REG_SZ, SzBytes(u"Gr\u00FC\u00DFe \u6F22\U0001F600")},
                      ValueCase{"SzLoneSurrogateAndControls", REG_SZ, SzBytes(u"\xD800x\t\n\r%0041\x7F")},
                      ValueCase{"ExpandSz", REG_EXPAND_SZ, SzBytes(u"%HOME%/lib")},
                      ValueCase{"MultiSz", REG_MULTI_SZ, Raw({'a', 0, 0, 0, 'b', 0, 0, 0, 0, 0})},
                      ValueCase{"Dword", REG_DWORD, Raw({0x78, 0x56, 0x34, 0x12})},
                      ValueCase{"Qword", REG_QWORD, Raw({1, 2, 3, 4, 5, 6, 7, 0xFF})},
                      ValueCase{"BinaryAllBytes", REG_BINARY, Raw({0, 0x0A, 0x25, 0x5C, 0x7F, 0x80, 0xFF})},
                      ValueCase{"BinaryEmpty", REG_BINARY, Bytes{}}, ValueCase{"NoneType", REG_NONE, Raw({9})},
                      ValueCase{"UnknownType", 0x7FFFFFFF, Raw({1, 2, 3})}),
    [](const auto& info) { return std::string(info.param.label); });

TEST_F(RegistryTest, QueryAnswersSizesAndRefusesSmallBuffers) {
    HKEY key = Create(HKEY_CLASSES_ROOT, u"CLSID\\{X}\\InprocServer32");
    ASSERT_EQ(SetSz(key, u"ThreadingModel", u"Apartment"), ERROR_SUCCESS);

    DWORD size = 0, type = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(type, REG_SZ);
    // With neither buffer nor size the call just asks whether the value exists.
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);

    BYTE buffer[32];
    memset(buffer, 0xCC, sizeof buffer);
    // One byte too few: the call must report the needed 20 and leave the 0xCC fill alone, where a
    // partial copy would have put 'A' first.
    size = 19;
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 20u);
    EXPECT_EQ(buffer[0], 0xCC);

    size = 20;
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer, buffer + size), SzBytes(u"Apartment"));

    // A buffer whose capacity is not given is refused, unlike the call above with both pointers
    // null.
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key, u"ThreadingModel", &reserved, nullptr, nullptr, &size), ERROR_INVALID_PARAMETER);

    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key, u"Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key, nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND)
        << "a new key has no default value";
    RegCloseKey(key);
}

TEST_F(RegistryTest, NullAndEmptyNameAreTheDefaultValue) {
    HKEY key = Create(HKEY_CLASSES_ROOT, u"keloTolvar.Map");
    ASSERT_EQ(SetSz(key, nullptr, u"first"), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, u""), u"first");
    ASSERT_EQ(SetSz(key, u"", u"second"), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, nullptr), u"second");
    EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(QueryError(key, u""), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, ValueNamesIgnoreCaseAndKeepTheirFirstSpelling) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    ASSERT_EQ(SetSz(key, u"ThreadingModel", u"Apartment"), ERROR_SUCCESS);
    EXPECT_EQ(QuerySz(key, u"THREADINGMODEL"), u"Apartment");
    // Writing under another spelling replaces the data and type, not the name.
    ASSERT_EQ(SetDword(key, u"threadingmodel", 7), ERROR_SUCCESS);
    DWORD type = 0;
    // The DWORD 7 is stored low byte first, hence 7, 0, 0, 0.
    EXPECT_EQ(Query(key, u"ThreadingModel", &type), Raw({7, 0, 0, 0}));
    EXPECT_EQ(type, REG_DWORD);
    // Reads the file with no reset or close before it, so a set must have reached the file by the
    // time it returns. The search is case-sensitive, which tells the two spellings apart.
    std::string text = ReadBytes(file_);
    EXPECT_NE(text.find("\tThreadingModel\t"), std::string::npos) << text;
    EXPECT_EQ(text.find("threadingmodel"), std::string::npos) << text;
    EXPECT_EQ(RegDeleteValueW(key, u"THREADINGmodel"), ERROR_SUCCESS);
    // Finding nothing here shows that both spellings named a single value, not two.
    EXPECT_EQ(RegDeleteValueW(key, u"ThreadingModel"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(key);
}

TEST_F(RegistryTest, SetRefusesDataThatDoesNotFitItsType) {
    HKEY key = Create(HKEY_CURRENT_USER, u"Software\\Kelo");
    const BYTE bytes[8] = {};
    struct {
        DWORD type;
        const BYTE* data;
        DWORD size;
    } cases[] = {{REG_DWORD, bytes, 3},
                 {REG_DWORD, bytes, 8},
                 {REG_QWORD, bytes, 4},
                 {REG_SZ, nullptr, 2},
                 {REG_BINARY, nullptr, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RegSetValueExW(key, u"v", 0, c.type, c.data, c.size), ERROR_INVALID_PARAMETER)
            << c.type << "/" << c.size;
        // A refused set must not leave an empty or partial value behind.
        EXPECT_EQ(QueryError(key, u"v"), ERROR_FILE_NOT_FOUND);
    }
    // No data at all is a value of no bytes.
    EXPECT_EQ(RegSetValueExW(key, u"v", 0, REG_BINARY, nullptr, 0), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, u"v"), Bytes{});
    RegCloseKey(key);
}

TEST_F(RegistryTest, RootsHoldValuesOfTheirOwn) {
    ASSERT_EQ(SetDword(HKEY_CURRENT_USER, u"Height", 297), ERROR_SUCCESS);
    EXPECT_EQ(QueryError(HKEY_CLASSES_ROOT, u"Height"), ERROR_FILE_NOT_FOUND);
    KregReset();
    // 297 is 0x129, so the bytes are 0x29, 1, 0, 0. The lower-case name shows that case is still
    // ignored after reloading.
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"height"), Raw({0x29, 1, 0, 0}));
}

}  // namespace
