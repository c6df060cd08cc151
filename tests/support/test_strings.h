// A string table that tests lend the library's resource module while they
// run, so that error reporting can be tested with texts the shipped table
// does not hold (its entries come with the classes that report errors).
#pragma once

#include "grivex_strings.h"
#include "platform/tessum.h"

inline constexpr UINT IDS_TEST_EMPTY = 64000;
inline constexpr UINT IDS_TEST_FAILED = 64001;
inline constexpr const char16_t* kTestFailedText = u"The operation failed.";

class ScopedTestStrings {
public:
    explicit ScopedTestStrings(HMODULE module) : module_(module) { TsRegisterStringTable(module_, kTable); }
    ~ScopedTestStrings() { TsRegisterStringTable(module_, grivex_string_table); }
    ScopedTestStrings(const ScopedTestStrings&) = delete;
    ScopedTestStrings& operator=(const ScopedTestStrings&) = delete;

private:
    static constexpr TsStringTableEntry kTable[] = {{IDS_TEST_EMPTY, u""}, {IDS_TEST_FAILED, kTestFailedText}, {0, nullptr}};
    HMODULE module_;
};
