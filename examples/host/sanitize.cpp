// grivex_host sanitize: cleans HTML fragments to the library's whitelist
// (or checks them) through the sanitiser's interface, one fragment from a
// file or a JSON array of them.
#include <cstdio>
#include <cstring>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "host.h"
#include "platform/tessum.h"

namespace host {
namespace {

// The options and paths of one run. ShowSanitizer fills it by brace lists in field order (check,
// repair, batch, input, output), so a field moved or put in between changes what its calls ask
// for.
struct Arguments {
    bool check = false;
    bool repair = false;
    bool batch = false;
    std::string input, output;
};

// Options and paths may come in any order. An argument that does not begin with two dashes counts
// as a path, so "-x" is a file name, while a bare "--" is refused as an unknown option.
bool ParseArguments(const std::vector<std::string>& args, Arguments* parsed) {
    std::vector<std::string> files;
    for (const std::string& a : args) {
        if (a == "--check") {
            parsed->check = true;
        } else if (a == "--repair") {
            parsed->repair = true;
        } else if (a == "--batch") {
            parsed->batch = true;
        } else if (a.size() > 1 && a[0] == '-' && a[1] == '-') {
            std::fprintf(stderr, "sanitize: unknown option %s\n", a.c_str());
            return false;
        } else {
            files.push_back(a);
        }
    }
    // Checking and repairing exclude each other because Answer looks at check first and would not
    // come to repair. Batch goes with either.
    if (files.size() != 2 || (parsed->check && parsed->repair)) {
        std::fprintf(stderr, "sanitize: usage: sanitize [--check | --repair] [--batch] INPUT OUTPUT\n");
        return false;
    }
    parsed->input = files[0];
    parsed->output = files[1];
    return true;
}

// One fragment: its answer as UTF-8 ("safe"/"unsafe" when checking).
bool Answer(IXssPrevention* x, const Arguments& args, const std::string& utf8, std::string* answer) {
    BString html(String::FromUtf8(utf8));
    if (args.check) {
        // Starting from false makes an answer that the call leaves unset read as unsafe.
        VARIANT_BOOL safe = VARIANT_FALSE;
        if (!Check(x->IsSafe(html, &safe), "IsSafe")) return false;
        *answer = safe == VARIANT_TRUE ? "safe" : "unsafe";
        return true;
    }
    BString cleaned;
    if (!Check(x->Sanitize(html, args.repair ? VARIANT_TRUE : VARIANT_FALSE, &cleaned), "Sanitize")) return false;
    *answer = Utf8(cleaned.get());
    return true;
}

// The answers are collected in input order, and *output is set at the very end, so an entry that
// fails leaves no partial result for RunSanitize to write. An empty array gives "[]" and a
// newline.
bool Batch(IXssPrevention* x, const Arguments& args, const std::string& input, std::string* output) {
    rapidjson::Document document;
    document.Parse(input.data(), input.size());
    if (document.HasParseError() || !document.IsArray()) {
        std::fprintf(stderr, "sanitize: %s is not a JSON array\n", args.input.c_str());
        return false;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartArray();
    size_t index = 0;
    for (const auto& item : document.GetArray()) {
        if (!item.IsString()) {
            std::fprintf(stderr, "sanitize: entry %zu of %s is not a text\n", index, args.input.c_str());
            return false;
        }
        std::string answer;
        if (!Answer(x, args, std::string(item.GetString(), item.GetStringLength()), &answer)) return false;
        if (args.check)
            writer.Bool(answer == "safe");
        else
            writer.String(answer.data(), rapidjson::SizeType(answer.size()));
        ++index;
    }
    writer.EndArray();
    *output = std::string(buffer.GetString(), buffer.GetSize()) + "\n";
    return true;
}

}  // namespace

// Unlike RunSanitize, this makes the object through the component runtime, so the class has to be
// registered before the call. The first failure ends the listing.
bool ShowSanitizer() {
    Ref<IXssPrevention> x;
    if (!Check(CoCreateInstance(CLSID_XssPrevention, nullptr, CLSCTX_INPROC_SERVER, IID_IXssPrevention, x.out()),
               "CoCreateInstance(XssPrevention)"))
        return false;
    const char* fragments[] = {
        "<B>Bold</B> and <i>italic</i><br>",
        "<a href=\"http://example.com/\" target=\"_blank\" onclick=\"steal()\">a link",
        "<a href=\"&#106;avascript:alert(1)\">x</a><script>alert(2)</script>",
        "<span style=\"width:expression(alert(3))\">styled</span>",
        "<img src=x onerror=alert(4)",
        "b>bold & \"quoted\"<br",
    };
    std::printf("\nHTML sanitiser (IsSafe; Sanitize; Sanitize with repair):\n");
    for (const char* fragment : fragments) {
        std::string safe, cleaned, repaired;
        if (!Answer(x.get(), Arguments{true, false, false, {}, {}}, fragment, &safe) ||
            !Answer(x.get(), Arguments{false, false, false, {}, {}}, fragment, &cleaned) ||
            !Answer(x.get(), Arguments{false, true, false, {}, {}}, fragment, &repaired))
            return false;
        std::printf("  %s\n    %s\n    cleaned:  %s\n    repaired: %s\n", fragment, safe.c_str(), cleaned.c_str(),
                    repaired.c_str());
    }
    return true;
}

// The exit code is 2 for a bad command line and 1 for a failure to read, create, answer or write.
// The output file is not touched until the whole input has been answered.
int RunSanitize(grivex::Library& library, const Options& options) {
    Arguments args;
    if (!ParseArguments(options.arguments, &args)) return 2;
    std::string input;
    if (!ReadFile(args.input, &input)) {
        std::fprintf(stderr, "sanitize: cannot read %s\n", args.input.c_str());
        return 1;
    }
    Ref<IClassFactory> factory;
    Ref<IXssPrevention> x;
    // The class object comes from the loaded library itself, so this lookup does not depend on
    // what is registered.
    if (!Check(library.DllGetClassObject(CLSID_XssPrevention, IID_IClassFactory, factory.out()),
               "DllGetClassObject(XssPrevention)") ||
        !Check(factory->CreateInstance(nullptr, IID_IXssPrevention, x.out()), "CreateInstance(XssPrevention)"))
        return 1;

    std::string output;
    if (args.batch) {
        if (!Batch(x.get(), args, input, &output)) return 1;
    } else {
        if (!Answer(x.get(), args, input, &output)) return 1;
        // Batch ends its own text with a newline and a cleaned fragment is written just as it was
        // returned, so the bare word of a check is the one case that needs a newline here.
        if (args.check) output += "\n";
    }
    if (!WriteFile(args.output, output.data(), output.size())) {
        std::fprintf(stderr, "sanitize: cannot write %s\n", args.output.c_str());
        return 1;
    }
    return 0;
}

}  // namespace host
