// The engine's program: the one function the code defines, parsed into a
// tree, and the Python values it computes with.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/script_tokens.h"

namespace kscript {

// Limits that keep every call bounded.
constexpr size_t kMaxCodeLength = 64 * 1024;  // units of code AddCode takes
constexpr int kMaxNesting = 100;              // nested parentheses, signs and calls
constexpr size_t kMaxTextLength = 1 << 20;    // units of a text value

// A Python value of the kinds the notation makes.
struct Value {
    enum class Kind { None, Bool, Int, Float, Str, Module, Function } kind = Kind::None;
    bool b = false;
    int64_t i = 0;
    double f = 0.0;
    std::u16string s;  // a text; a function's name
};

// What a Python exception stands for: the call gives no value.
struct ScriptError {
    const char* what;
};

struct Node;

class Program {
public:
    // Parses code of the engine's shape; false (and nothing kept) otherwise.
    bool Parse(std::u16string_view code);
    const std::u16string& Name() const { return name_; }
    size_t ParameterCount() const { return parameters_.size(); }
    // Calls the function; throws ScriptError.
    Value Call(const std::vector<Value>& arguments) const;

    Program();
    ~Program();
    Program(Program&&) noexcept;
    Program& operator=(Program&&) noexcept;

private:
    std::u16string name_;
    std::vector<std::u16string> parameters_;
    std::unique_ptr<Node> body_;  // null: "return" alone
};

}  // namespace kscript
