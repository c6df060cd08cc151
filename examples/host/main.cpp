// grivex_host [--library PATH] [--unregister] COMMAND [ARGS...]
//
// The library is the one named by --library, else by the environment
// variable GRIVEX_LIBRARY, else the one built beside this host. The registry
// is the one the component runtime uses: the file named by
// KELO_REGISTRY_FILE, else the per-user registry file.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "platform/tessum.h"

namespace host {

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
