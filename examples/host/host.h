// The example host: loads the component library the way a host of the suite
// does and drives it through its exports and the component runtime.
#pragma once

#include <string>
#include <vector>

#include "grivex/library.h"

namespace host {

struct Options {
    std::string libraryPath;             // --library, else $GRIVEX_LIBRARY, else the built library
    bool unregister = false;             // --unregister: remove the registration when done
    std::vector<std::string> arguments;  // what follows the subcommand
};

// A subcommand: runs with the library loaded and the component runtime
// initialised; answers the process's exit code.
struct Command {
    const char* name;
    const char* usage;
    int (*run)(grivex::Library& library, const Options& options);
};

// Every subcommand, in the order the usage text lists them.
const std::vector<Command>& Commands();

int RunDemo(grivex::Library& library, const Options& options);
int RunUnregister(grivex::Library& library, const Options& options);

// Reports a failed call on stderr ("what: 0x80004005") and answers whether
// hr is a success.
bool Check(HRESULT hr, const char* what);
std::string Utf8(const char16_t* text);
std::string GuidText(const GUID& guid);

}  // namespace host
