// The fixture of tests that use the component library as a host does: the
// library is loaded with dlopen for the test suite and reached only through
// its exports. Every test must leave no object and no server lock alive,
// which DllCanUnloadNow tells.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "grivex/library.h"

#ifndef GRIVEX_LIBRARY_PATH
#error "test programs that load the library are built with GRIVEX_LIBRARY_PATH"
#endif

class LibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        library_ = new grivex::Library;
        std::string error;
        ASSERT_TRUE(library_->Load(GRIVEX_LIBRARY_PATH, &error)) << error;
    }
    static void TearDownTestSuite() {
        delete library_;
        library_ = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(library_->IsLoaded());
        ASSERT_EQ(S_OK, library_->DllCanUnloadNow()) << "objects or server locks alive before the test";
    }
    void TearDown() override {
        if (library_->IsLoaded()) {
            EXPECT_EQ(S_OK, library_->DllCanUnloadNow()) << "the test left objects or server locks alive";
        }
    }

    static grivex::Library& Lib() { return *library_; }

    // The class object of a class, with the reference the caller owns.
    static IClassFactory* Factory(REFCLSID clsid) {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(S_OK, library_->DllGetClassObject(clsid, IID_IClassFactory, reinterpret_cast<void**>(&factory)));
        return factory;
    }

private:
    static inline grivex::Library* library_ = nullptr;
};
