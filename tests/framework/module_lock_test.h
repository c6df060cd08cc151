// The fixture of the framework's own tests: every test leaves the module
// lock count where it found it.
#pragma once

#include <gtest/gtest.h>

#include "framework/unknown.h"

class ModuleLockTest : public ::testing::Test {
protected:
    void SetUp() override { locks_ = grivex::ModuleLockCount.load(); }
    void TearDown() override {
        EXPECT_EQ(locks_, grivex::ModuleLockCount.load()) << "objects or server locks left alive";
    }

private:
    LONG locks_ = 0;
};
