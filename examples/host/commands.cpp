// What the host's commands share: the list of commands, and the small
// helpers of their messages and files.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host.h"
#include "platform/registry.h"
#include "platform/tessum.h"

namespace host {

// The table that ties a command's name to its usage text and its handler. CommandUsage and the
// convert command's own Usage search it by exact name, so renaming a row means changing the name
// those callers pass too. The usage texts are printed as they stand, which is why their
// continuation lines carry their own indent.
const std::vector<Command>& Commands() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for whoever holds it.
    static const std::vector<Command> commands = {
        {"demo", "demo [--unregister]   register the library, create every class by ProgID and list it",
         RunDemo},
        {"unregister", "unregister            remove the library's registration", RunUnregister},
        {"convert",
         "convert --to stream|xml --version 9.0|9.2|9.3|10|10.1 [--type CLASS] [--strict] INPUT OUTPUT\n"
         "                        turn a document between its XML and its stream form",
         RunConvert},
        {"sanitize",
         "sanitize [--check] [--repair] [--batch] INPUT OUTPUT\n"
         "                        clean an HTML fragment (UTF-8) to the whitelist, or with --check write\n"
         "                        \"safe\" or \"unsafe\"; --batch reads a JSON array of fragments and writes\n"
         "                        a JSON array of answers; - is standard input or output",
         RunSanitize},
        {"expression",
         "expression TEXT [NAME=VALUE ...]\n"
         "                        validate and evaluate a field expression over one row whose fields are\n"
         "                        the NAMEs (an integer, a number, null or a text each)",
         RunExpression},
        {"draw",
         "draw --width W --height H [--dpi D] [--words] INPUT OUTPUT.png\n"
         "                        draw an element document (XML or stream) into a PNG image of that size,\n"
         "                        its bounds centred; --words splits a text element into one part per word\n"
         "                        on that display first",
         RunDraw},
        {"words",
         "words INPUT           split a text element (XML or stream) into one part per word and print each\n"
         "                        part's word and path ends, in visual order",
         RunWords},
        {"annotate",
         "annotate [--version 0|2] [--release M.m] [--symbol-id N] [--reference-scale S] [--records FILE]\n"
         "                        INPUT OUTPUT.png\n"
         "                        store a text element (XML or stream) as the feature of a new annotation\n"
         "                        class (blob header and size, shape envelope printed) and draw it with\n"
         "                        its class into a PNG image; --records writes the class's custom-feature\n"
         "                        records and imports them into a second class",
         RunAnnotate},
        {"dimension",
         "dimension [--reference-scale S] [--srid 3857|4326] [--move DX,DY] [--rotate DEG] [--records FILE]\n"
         "                        INPUT.json OUTPUT.png\n"
         "                        store the dimension features of a JSON document (its styles and features)\n"
         "                        through Store in a new dimension class and print each one's DIMLENGTH,\n"
         "                        SHAPE envelope and displays; move or turn them about (0, 0) as one set;\n"
         "                        draw the class into a PNG image; --records writes the class's\n"
         "                        custom-feature records and imports them into a second class",
         RunDimension},
        {"label",
         "label [--class WHERE|EXPRESSION]... [--edit ID:FIELD=VALUE]... [--move DX,DY] SOURCES.csv OUT.png\n"
         "                        label the points of a CSV file (x, y, named attributes) through a linked\n"
         "                        annotation class, one label class per --class; --edit changes and stores a\n"
         "                        source, --move moves and stores all annotation; print each annotation\n"
         "                        feature and draw the class (and the moved selection)",
         RunLabel},
    };
    return commands;
}

// Returns 1 so that a command can print the problem and end with an exit code in one return
// statement. A name that is not in the table still gets the problem line, but no usage line.
int CommandUsage(const char* command, const std::string& problem) {
    std::fprintf(stderr, "%s: %s\n", command, problem.c_str());
    for (const Command& c : Commands())
        if (std::strcmp(c.name, command) == 0) std::fprintf(stderr, "usage: grivex_host %s\n", c.usage);
    return 1;
}

// Accepts a text only when all of it is one finite number. *value is written even when the answer
// is false, so use it only after true.
bool Number(const std::string& text, double* value) {
    char* end = nullptr;
    // strtod reports overflow through errno and does not reset errno on success, so an old value
    // must be cleared first.
    errno = 0;
    *value = std::strtod(text.c_str(), &end);
    // "12" passes. "12abc" stops at the a, "1e999" sets errno, and "inf" parses but is not finite.
    // The empty text needs its own test, because there end points at the terminator just as it
    // does after a good number.
    return !text.empty() && end && *end == '\0' && errno == 0 && std::isfinite(*value);
}


// Silent on any success code, S_FALSE included. Answering a bool lets callers chain calls with &&,
// so that the first failure is printed and the calls after it are not made.
bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "%s: 0x%08X\n", what, unsigned(hr));
    return false;
}

// Like Check, but for calls that use the registry file: it asks the registry why its last
// operation failed and names the file.
bool CheckRegistry(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    char path[4096] = "";
    const char* why = nullptr;
    // The answer concerns the last failure, so it is asked for before anything else can touch the
    // registry. The call also fills path.
    switch (KregGetLastFailure(path, sizeof path)) {
    // Returns on its own because there is no path to put into the common message.
    case KREG_FAILURE_NOLOCATION:
        std::fprintf(stderr, "%s: 0x%08X: no registry file is named (set KELO_REGISTRY_FILE or HOME)\n", what,
                     unsigned(hr));
        return false;
    case KREG_FAILURE_CORRUPT: why = "is corrupt: it is not a registry file"; break;
    case KREG_FAILURE_UNREADABLE: why = "cannot be read"; break;
    case KREG_FAILURE_UNWRITABLE: why = "cannot be written"; break;
    case KREG_FAILURE_LOCKED: why = "is locked: another program kept it locked too long"; break;
    // Not a failure of the registry file. It must return here, since why is still null and the
    // message below prints it.
    default: return Check(hr, what);
    }
    std::fprintf(stderr, "%s: 0x%08X: the registry file %s %s\n", what, unsigned(hr), path, why);
    return false;
}

// A null text becomes the empty string, so optional results can be passed straight in.
std::string Utf8(const char16_t* text) { return String(text ? text : u"").ToUtf8(); }

std::string GuidText(const GUID& guid) { return Guid(guid).ToString().ToUtf8(); }

// Reads everything into memory before answering. The path "-" means standard input.
bool ReadFile(const std::string& path, std::string* bytes) {
    std::ostringstream content;
    if (path == "-") {
        content << std::cin.rdbuf();
        *bytes = content.str();
        // Only bad() counts as failure. An empty input sets the fail state of content, which is
        // not looked at, so it gives an empty string and true.
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content << in.rdbuf();
    *bytes = content.str();
    return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    // The flush is part of the test: fwrite may only have filled the buffer, and a full disk shows
    // when it is emptied.
    if (path == "-") return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    // Closing writes out what is still buffered, so the state is tested after it. A file that
    // could not be opened also ends up false here.
    out.close();
    return bool(out);
}

}  // namespace host
