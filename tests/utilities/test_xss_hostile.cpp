// Hostile input: recombined attack vectors and random units read back by a
// browser's parser, megabyte texts of the shapes that defeat backtracking,
// every allocation failing in turn, and two threads making the process's
// first calls together.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <latch>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

#include "../framework/module_lock_test.h"
#include "browser_check.h"
#include "failing_new.h"
#include "xss_helpers.h"

// POSIX leaves this declaration to the program; the last test copies the environment from it.
extern char** environ;

namespace grivex::test {
namespace {

class XssHostileTest : public ModuleLockTest {};

// Pieces of markup an attack is made of, and units a parser may trip on.
const char16_t* const kTokens[] = {
    u"<", u">", u"</", u"/>", u"<!--", u"-->", u"--!>", u"<!", u"<?", u"\"", u"'", u"=", u" ", u"\t", u"\n", u"\r",
    u"\f", u"\x0B", u"\xA0", u"\x85", u"\x2028", u"\u3000", u"&", u"&#", u"&#x", u";", u"%", u":", u"/", u"`", u"\\",
    u"a", u"b", u"img", u"br", u"td", u"span", u"div", u"font", u"script", u"svg", u"iframe", u"style", u"href",
    u"src", u"alt", u"target", u"nowrap", u"onerror", u"onload", u"javascript", u"vbscript", u"data", u"http",
    u"expression(", u"url(", u"@import", u"behavior", u"6A", u"106", u"0", u"colon", u"Tab", u"amp", u"lt", u"gt",
    u"quot", u"x", u"1",
};

// Joins 0 to 39 pieces, so an empty text is possible. Three of the six cases fall to the default,
// which makes about half the pieces markup tokens.
std::u16string RandomUnits(std::mt19937& random) {
    std::u16string s;
    size_t pieces = random() % 40;
    for (size_t i = 0; i < pieces; ++i) {
        switch (random() % 6) {
        case 0: s += char16_t(random() % 0x80); break;                      // any ASCII unit, NUL included
        case 1: s += char16_t(0xD800 + random() % 0x800); break;            // a lone surrogate
        case 2: s += char16_t(random() % 0x10000); break;                   // any unit
        default: s += kTokens[random() % std::size(kTokens)];
        }
    }
    return s;
}

// Joins one to four random slices of payloads, with a token after about a third of them. The
// vectors must not be empty, or the modulo would divide by zero.
std::u16string Recombined(std::mt19937& random, const std::vector<Vector>& vectors) {
    std::u16string s;
    size_t pieces = 1 + random() % 4;
    for (size_t i = 0; i < pieces; ++i) {
        const std::u16string& p = vectors[random() % vectors.size()].payload;
        size_t begin = p.empty() ? 0 : random() % p.size();
        // The + 1 lets a slice reach the payload's end: with 5 units and begin 3, the length is 0,
        // 1 or 2. An empty payload gives an empty slice instead of a modulo by zero.
        size_t length = p.empty() ? 0 : random() % (p.size() - begin + 1);
        s += p.substr(begin, length);
        if (random() % 3 == 0) s += kTokens[random() % std::size(kTokens)];
    }
    return s;
}

TEST_F(XssHostileTest, FuzzedTextsKeepTheWhitelist) {
    std::string error;
    std::vector<Vector> vectors = LoadXssVectors(&error);
    ASSERT_FALSE(vectors.empty()) << error;
    // The seed is fixed and the engine's sequence is set by the standard, so the same corpus gives
    // the same texts on each run and a fuzz number in a report can be reproduced.
    std::mt19937 random(20240601);
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    std::vector<Fragment> fragments;
    for (int i = 0; i < 800; ++i) {
        std::u16string html = i % 2 ? RandomUnits(random) : Recombined(random, vectors);
        std::string label = "fuzz #" + std::to_string(i);
        for (VARIANT_BOOL repair : {VARIANT_FALSE, VARIANT_TRUE}) {
            SanitizeOutcome o = SanitizeUnits(x, html, repair);
            ASSERT_EQ(S_OK, o.hr) << label;
            fragments.push_back({label + (repair ? " [repaired]" : " [cleaned]"), o.text});
        }
        // An accepted text is checked exactly as it came in, because IsSafe changes nothing in it.
        if (IsSafeUnits(x, html)) fragments.push_back({label + " [accepted as safe]", html});
    }
    x->Release();
    BrowserVerdict verdict = CheckWithBrowserParser(fragments, "fuzz");
    EXPECT_EQ(0, verdict.exitCode) << verdict.report;
}

// Appends whole pieces until the length is at least units, so it may overshoot by less than one
// piece: "a\n>" for 1048576 units gives 349526 copies, 1048578 units. An empty piece would loop
// for ever.
std::u16string Repeat(const std::u16string& piece, size_t units) {
    std::u16string s;
    s.reserve(units + piece.size());
    while (s.size() < units) s += piece;
    return s;
}

// The text is made by a function, so the table itself holds no megabyte strings; each is built
// when its test runs.
struct Shape {
    const char* name;
    std::u16string (*make)();
};
constexpr size_t M = 1 << 20;
const Shape kShapes[] = {
    {"ManyOpeners", [] { return Repeat(u"<", M); }},
    {"ManyCommentOpeners", [] { return Repeat(u"<!--", M); }},
    {"ManyCommentClosers", [] { return u"<!--" + Repeat(u"-->", M); }},
    {"ManyLines", [] { return Repeat(u"\n", M); }},
    {"LinesAndClosers", [] { return Repeat(u"a\n>", M); }},
    {"DistinctTags",
     [] {
         // The running number makes each tag differ from the others, so work done once per
         // distinct tag cannot be shared between them.
         std::u16string s;
         for (unsigned i = 0; s.size() < M; ++i) s += u"<t" + String::Format(u"%u", i).str() + u" a=\"x\">";
         return s;
     }},
    {"DistinctAllowedTags",
     [] {
         std::u16string s;
         for (unsigned i = 0; s.size() < M; ++i) s += u"<b id=" + String::Format(u"%u", i).str() + u"><br/>";
         return s;
     }},
    {"OneLongTag", [] { return u"<a " + Repeat(u"a", M) + u">"; }},
    {"OneLongTagOfLines", [] { return u"<b " + Repeat(u"!--x\n", M) + u">"; }},
    {"CommentTagOfLines", [] { return u"<" + Repeat(u"!--x\n", M) + u">"; }},
    {"UnclosedQuotes", [] { return u"<img " + Repeat(u"a='b=\"", M) + u">"; }},
    {"UnquotedPairs", [] { return u"<td " + Repeat(u"width=1 ", M) + u">"; }},
    {"LongAddress", [] { return u"<a href=\"" + Repeat(u"&#x6A;\n", M) + u"\">"; }},
    {"LongStyle", [] { return u"<span style=\"" + Repeat(u"url(\\6a /*", M) + u"\">"; }},
    {"OpenTags", [] { return Repeat(u"<b><i><span>", M); }},
    {"ClosingTags", [] { return Repeat(u"</b>", M); }},
    {"Ampersands", [] { return Repeat(u"&", M); }},
    {"Quotes", [] { return Repeat(u"\"x>", M); }},
    {"EmptyElements", [] { return Repeat(u"<b></b><a href=x></a>", M); }},
};

class XssShapeTest : public ModuleLockTest, public ::testing::WithParamInterface<Shape> {};

// A megabyte of one shape through both operations: linear work takes well
// under the bound even in the sanitizer build; backtracking over it takes
// hours.
TEST_P(XssShapeTest, MegabyteIsReadInSeconds) {
    const std::u16string html = GetParam().make();
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    // Timing starts after the text is built, and one bound covers all three calls. IsSafe's answer
    // is ignored, since only its time matters here.
    auto start = std::chrono::steady_clock::now();
    IsSafeUnits(x, html);
    for (VARIANT_BOOL repair : {VARIANT_FALSE, VARIANT_TRUE}) EXPECT_EQ(S_OK, SanitizeUnits(x, html, repair).hr);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 60.0);
    x->Release();
}

// The shape's name becomes the end of the test's name, so names must be unique and hold only
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Shapes, XssShapeTest, ::testing::ValuesIn(kShapes),
                         [](const ::testing::TestParamInfo<Shape>& info) { return std::string(info.param.name); });

// Every allocation of each operation fails in turn: the method answers as
// documented (or, where a library absorbed the failure, as it would have
// anyway), hands out nothing on failure and leaks nothing.
TEST_F(XssHostileTest, AllocationFailuresStayInside) {
    IXssPrevention* x = NewXssPrevention();
    ASSERT_TRUE(x);
    const std::u16string text = u"<!--c--><a href=\"&#106;avascript:x\" style=\"color:red\">b>x & \"y\"</a><b></b><img src=x>";
    BString html(text.c_str());
    // These undisturbed runs give the answers to compare with. They also get the work of a first
    // use done before allocations are counted.
    const std::u16string expected = SanitizeUnits(x, text, VARIANT_TRUE).text;
    const bool expectedSafe = IsSafeUnits(x, text);
    // Moves the failure one allocation further each round and stops when the call ends before
    // reaching it: a call making 12 allocations is run with n from 1 to 13.
    for (long n = 1;; ++n) {
        // A non-null start value shows that a failing call really sets the result to null.
        BSTR out = reinterpret_cast<BSTR>(0x1);
        FailAllocationAfter(n);
        HRESULT hr = x->Sanitize(html, VARIANT_TRUE, &out);
        // Read the flag before switching off, which resets it, and switch off before the checks
        // below, whose own allocations would otherwise be counted.
        bool failed = AllocationFailed();
        FailAllocationAfter(0);
        // Success is accepted even when an allocation failed, but then the text must be complete
        // and equal to the undisturbed one.
        if (hr == S_OK) {
            EXPECT_EQ(expected, std::u16string(out, SysStringLen(out))) << n;
            SysFreeString(out);
        } else {
            EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == E_FAIL) << n;
            EXPECT_EQ(nullptr, out) << n;
        }
        if (!failed) break;
    }
    for (long n = 1;; ++n) {
        VARIANT_BOOL safe = VARIANT_TRUE;
        FailAllocationAfter(n);
        HRESULT hr = x->IsSafe(html, &safe);
        bool failed = AllocationFailed();
        FailAllocationAfter(0);
        EXPECT_EQ(S_OK, hr);
        // A failure may turn the answer to unsafe, but never an unsafe text to safe.
        EXPECT_TRUE(safe == VARIANT_FALSE || (safe == VARIANT_TRUE && expectedSafe)) << n;
        if (!failed) break;
    }
    x->Release();
}

// The patterns are made on first use: run in a fresh process, two threads
// make the first calls at the same moment and both get the right answers.
TEST_F(XssHostileTest, TwoThreadsFirstCallsTogether) {
    // The test plays two parts: without the variable it starts its own program again, and with it,
    // in that new process, it runs the two threads. The return below keeps the child from starting
    // another.
    if (std::getenv("GRIVEX_XSS_FIRST_USE")) {
        // Neither thread passes the latch until both have arrived, so the first calls overlap as
        // closely as possible.
        std::latch start(2);
        std::string results[2];
        bool safe[2] = {};
        // Each thread writes only its own element, and the results are read after both joins, so
        // no lock is needed.
        auto work = [&](int i) {
            start.arrive_and_wait();
            results[i] = Sanitize("<b>x</b><a href=\"javascript:y\">z", false);
            safe[i] = IsSafe("<img src=x>");
        };
        std::thread a(work, 0), b(work, 1);
        a.join();
        b.join();
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ("<b>x</b><a href=\"#:y\">z</a>", results[i]);
            EXPECT_TRUE(safe[i]);
        }
        return;
    }
    std::string self = "/proc/self/exe";
    // The child runs this test alone, so no other test can make the first call before the threads
    // do.
    std::string filter = "--gtest_filter=XssHostileTest.TwoThreadsFirstCallsTogether";
    char* argv[] = {self.data(), filter.data(), nullptr};
    std::vector<std::string> env;
    // All strings are in place before any pointer is taken, because a growing vector moves its
    // strings and would leave earlier pointers dangling. Both arrays end in null, as posix_spawn
    // needs.
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.emplace_back("GRIVEX_XSS_FIRST_USE=1");
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t child = 0;
    ASSERT_EQ(0, posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, envp.data()));
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    // A child killed by a signal has not exited normally, so a crash in the race fails here just
    // as a failed check does.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the fresh process failed: " << status;
}

}  // namespace
}  // namespace grivex::test
