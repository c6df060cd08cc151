// Hands fragments to tests/utilities/xss_check.cjs, which reads each as a
// browser does and reports what the whitelist would not let through.
#pragma once

#include <string>
#include <vector>

namespace grivex::test {

struct Fragment {
    std::string label;
    std::u16string html;  // every UTF-16 unit, lone surrogates included
};

struct BrowserVerdict {
    int exitCode = -1;   // 0 all pass, 1 some fail, 2 or other: the check could not run
    std::string report;  // what the script printed
};

BrowserVerdict CheckWithBrowserParser(const std::vector<Fragment>& fragments, const std::string& name);

// The shared corpus of attack vectors: (title, payload) pairs; empty, with
// a reason, when the file cannot be read.
struct Vector {
    std::string title;
    std::u16string payload;
};
std::vector<Vector> LoadXssVectors(std::string* error);

}  // namespace grivex::test
