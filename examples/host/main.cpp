// grivex_host [--library PATH] [--unregister] COMMAND [ARGS...]
//
// The library is the one named by --library, else by the environment
// variable GRIVEX_LIBRARY, else the one built beside this host. The registry
// is the one the component runtime uses: the file named by
// KELO_REGISTRY_FILE, else the per-user registry file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>

#include "host.h"
#include "platform/tessum.h"

namespace host {

const std::vector<Command>& Commands() {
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
    };
    return commands;
}

bool Check(HRESULT hr, const char* what) {
    if (SUCCEEDED(hr)) return true;
    std::fprintf(stderr, "%s: 0x%08X\n", what, unsigned(hr));
    return false;
}

std::string Utf8(const char16_t* text) { return String(text ? text : u"").ToUtf8(); }

std::string GuidText(const GUID& guid) { return Guid(guid).ToString().ToUtf8(); }

bool ReadFile(const std::string& path, std::string* bytes) {
    std::ostringstream content;
    if (path == "-") {
        content << std::cin.rdbuf();
        *bytes = content.str();
        return !std::cin.bad();
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    content << in.rdbuf();
    *bytes = content.str();
    return !in.bad();
}

bool WriteFile(const std::string& path, const void* data, size_t size) {
    if (path == "-") return std::fwrite(data, 1, size, stdout) == size && std::fflush(stdout) == 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), std::streamsize(size));
    out.close();
    return bool(out);
}

namespace {

void PrintUsage(FILE* out) {
    std::fprintf(out, "usage: grivex_host [--library PATH] [--unregister] COMMAND [ARGS...]\ncommands:\n");
    for (const Command& command : Commands()) std::fprintf(out, "  %s\n", command.usage);
}

}  // namespace
}  // namespace host

int main(int argc, char** argv) {
    host::Options options;
    const char* fromEnvironment = std::getenv("GRIVEX_LIBRARY");
    options.libraryPath = fromEnvironment && *fromEnvironment ? fromEnvironment : GRIVEX_LIBRARY_PATH;

    const host::Command* command = nullptr;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--library") == 0 && i + 1 < argc) {
            options.libraryPath = argv[++i];
        } else if (std::strcmp(arg, "--unregister") == 0) {
            options.unregister = true;
        } else if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
            host::PrintUsage(stdout);
            return 0;
        } else if (!command) {
            for (const host::Command& c : host::Commands())
                if (std::strcmp(arg, c.name) == 0) command = &c;
            if (!command) {
                std::fprintf(stderr, "unknown command: %s\n", arg);
                host::PrintUsage(stderr);
                return 2;
            }
        } else {
            options.arguments.push_back(arg);
        }
    }
    if (!command) {
        host::PrintUsage(stderr);
        return 2;
    }

    grivex::Library library;
    std::string error;
    if (!library.Load(options.libraryPath.c_str(), &error)) {
        std::fprintf(stderr, "cannot load %s: %s\n", options.libraryPath.c_str(), error.c_str());
        return 1;
    }
    if (!host::Check(CoInitialize(nullptr), "CoInitialize")) return 1;
    int code = command->run(library, options);
    CoUninitialize();
    return code;
}
