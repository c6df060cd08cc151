// The fixture of the tests that run the example host as a user runs it: a
// directory of the test's own (with its own registry file), files put in it,
// and grivex_host run with arguments, its output and exit code kept.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace grivex_host_test {

namespace fs = std::filesystem;

struct HostRun {
    int exit = -1;
    std::string out, err;
};

inline std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}
inline void WriteAll(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

class HostCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/grivex-host-XXXXXX";
        ASSERT_NE(nullptr, mkdtemp(pattern));
        dir_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    fs::path File(const std::string& name) const { return dir_ / name; }
    fs::path Put(const std::string& name, const std::string& bytes) const {
        WriteAll(File(name), bytes);
        return File(name);
    }

    // Runs grivex_host with the arguments (each quoted), on a registry of
    // the test's own, with input (when given) as its standard input.
    HostRun Host(const std::vector<std::string>& args, const std::string* input = nullptr) const {
        // A test's registry needs no durability against a power loss.
        std::string command = env_ + " KELO_REGISTRY_FILE='" + File("registry.txt").string() + "' '" +
                              std::string(GRIVEX_BINARY_DIR) + "/bin/grivex_host'";
        for (const std::string& a : args) command += " '" + a + "'";
        if (input) command += " <'" + Put("stdin.txt", *input).string() + "'";
        command += " >'" + File("stdout.txt").string() + "' 2>'" + File("stderr.txt").string() + "'";
        int status = std::system(command.c_str());
        HostRun run;
        run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.out = ReadAll(File("stdout.txt"));
        run.err = ReadAll(File("stderr.txt"));
        return run;
    }

    fs::path dir_;
    // Further settings of the run, as NAME=VALUE words.
    std::string env_;
};

}  // namespace grivex_host_test
