// Every registry test works on a registry file of its own, in a fresh
// directory, and puts the environment back as it found it.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/registry.h"

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* name : kEnvironment) {
            const char* v = getenv(name);
            saved_.push_back(v ? std::optional<std::string>(v) : std::nullopt);
        }
        std::string pattern = ::testing::TempDir() + "kreg-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ + "/registry.txt";
        UseFile(file_);
        unsetenv("KELO_REGISTRY_READONLY");
    }

    void TearDown() override {
        KregTestSetWriteHook(nullptr);
        for (size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(kEnvironment[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kEnvironment[i]);
        }
        KregReset();
        std::error_code ec;
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(dir_, ec);
    }

    void UseFile(const std::string& path) {
        setenv("KELO_REGISTRY_FILE", path.c_str(), 1);
        KregReset();
    }

    // The helpers are static so that code outside a test body can use them.
public:
    static std::string ReadBytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }
    static void WriteBytes(const std::string& path, const std::string& bytes) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static bool Exists(const std::string& path) { return std::filesystem::exists(path); }

    // Creates (or opens) a key with full access; the fixture's tests own it.
    static HKEY Create(HKEY parent, const char16_t* path, DWORD* disposition = nullptr) {
        HKEY key = nullptr;
        EXPECT_EQ(RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                                  disposition),
                  ERROR_SUCCESS);
        return key;
    }
    static LONG Open(HKEY parent, const char16_t* path, HKEY* key, REGSAM sam = KEY_ALL_ACCESS) {
        return RegOpenKeyExW(parent, path, 0, sam, key);
    }
    // REG_SZ written as the registration code writes it: length in bytes
    // with the terminating NUL.
    static LONG SetSz(HKEY key, const char16_t* name, const char16_t* text) {
        return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                              DWORD((wcslen16(text) + 1) * sizeof(char16_t)));
    }
    static LONG SetDword(HKEY key, const char16_t* name, DWORD v) {
        return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
    }
    // The stored bytes of a value, or nullopt when it cannot be read.
    static std::optional<std::vector<BYTE>> Query(HKEY key, const char16_t* name, DWORD* type = nullptr) {
        DWORD size = 0;
        if (RegQueryValueExW(key, name, nullptr, type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
        std::vector<BYTE> data(size);
        if (RegQueryValueExW(key, name, nullptr, type, data.data(), &size) != ERROR_SUCCESS) return std::nullopt;
        data.resize(size);
        return data;
    }
    // What querying a value answers (ERROR_SUCCESS when it is there).
    static LONG QueryError(HKEY key, const char16_t* name) {
        DWORD size = 0;
        return RegQueryValueExW(key, name, nullptr, nullptr, nullptr, &size);
    }
    // Every function that takes a key answers expected for this one.
    static void ExpectEveryCallAnswers(HKEY key, LONG expected) {
        HKEY out = nullptr;
        DWORD size = 0, chars = 8, disposition = 0;
        char16_t name[8];
        EXPECT_EQ(RegCreateKeyExW(key, u"Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &out, &disposition), expected);
        EXPECT_EQ(out, nullptr);
        EXPECT_EQ(Open(key, u"Sub", &out), expected);
        EXPECT_EQ(Open(key, nullptr, &out), expected);
        EXPECT_EQ(SetDword(key, u"v", 1), expected);
        EXPECT_EQ(RegQueryValueExW(key, u"v", nullptr, nullptr, nullptr, &size), expected);
        EXPECT_EQ(RegEnumKeyExW(key, 0, name, &chars, nullptr, nullptr, nullptr, nullptr), expected);
        EXPECT_EQ(RegDeleteKeyW(key, u"Sub"), expected);
        EXPECT_EQ(RegDeleteValueW(key, u"v"), expected);
    }
    static std::u16string QuerySz(HKEY key, const char16_t* name) {
        auto data = Query(key, name);
        if (!data || data->size() < 2) return u"<missing>";
        return std::u16string(reinterpret_cast<const char16_t*>(data->data()), data->size() / 2 - 1);
    }
    static std::vector<std::u16string> SubKeys(HKEY key) {
        std::vector<std::u16string> names;
        for (DWORD i = 0;; ++i) {
            char16_t name[300];
            DWORD chars = 300;
            LONG r = RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr);
            if (r != ERROR_SUCCESS) {
                EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
                return names;
            }
            names.emplace_back(name, chars);
        }
    }

    // Runs body in a child process; answers its exit code, or 128 + the
    // signal that ended it.
    static int InChild(const std::function<int()>& body) {
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        return Wait(pid);
    }
    static int Wait(pid_t pid) {
        int status = 0;
        if (waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

protected:
    std::string dir_;
    std::string file_;

private:
    static constexpr const char* kEnvironment[] = {"KELO_REGISTRY_FILE", "KELO_REGISTRY_READONLY", "XDG_CONFIG_HOME",
                                                   "HOME"};
    std::vector<std::optional<std::string>> saved_;
};

// Byte form of a UTF-16 text with its NUL, as REG_SZ data is stored.
inline std::vector<BYTE> SzBytes(const char16_t* text) {
    const BYTE* p = reinterpret_cast<const BYTE*>(text);
    return std::vector<BYTE>(p, p + (wcslen16(text) + 1) * sizeof(char16_t));
}
