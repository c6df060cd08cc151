/*
 * Runs HTML fragments through a node script and reports its output and exit code, and loads test
 * payloads from a shared JSON file. CheckWithBrowserParser passes the fragments in a JSON file
 * named after the check, since the command line carries only paths. The two functions do not call
 * each other; a caller turns loaded vectors into fragments itself.
 */
#include "browser_check.h"

#include <sys/wait.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include <rapidjson/document.h>

#include "platform/tessum.h"

namespace grivex::test {

namespace {

void AppendJsonString(const std::u16string& text, std::string* out) {
    *out += '"';
    // An escape takes six characters and the closing zero, 7 of the 8.
    char buffer[8];
    for (char16_t c : text) {
        if (c == u'"' || c == u'\\') {
            *out += '\\';
            *out += char(c);
        } else if (c >= 0x20 && c < 0x7F) {
            *out += char(c);
        } else {
            std::snprintf(buffer, sizeof buffer, "\\u%04x", unsigned(c));
            *out += buffer;
        }
    }
    *out += '"';
}

}  // namespace

BrowserVerdict CheckWithBrowserParser(const std::vector<Fragment>& fragments, const std::string& name) {
    BrowserVerdict verdict;
    std::string node = GRIVEX_NODE;
    if (node.empty()) {
        verdict.report = "node was not found when the build was configured (Debian: nodejs)";
        return verdict;
    }
    std::string json = "[";
    for (size_t i = 0; i < fragments.size(); ++i) {
        if (i) json += ",\n";
        json += "{\"label\":";
        AppendJsonString(String::FromUtf8(fragments[i].label).str(), &json);
        json += ",\"html\":";
        AppendJsonString(fragments[i].html, &json);
        json += "}";
    }
    json += "]\n";
    std::string path = std::string(GRIVEX_BINARY_DIR) + "/xss-" + name + ".json";
    {
        // The inner block closes the file, and so flushes it, before the script opens it.
        std::ofstream file(path, std::ios::binary | std::ios::trunc);
        file << json;
        if (!file) {
            verdict.report = "cannot write " + path;
            return verdict;
        }
    }
    // Error output joins the pipe, so the report also holds what node prints when the script
    // cannot run.
    std::string command = "'" + node + "' '" + GRIVEX_XSS_CHECK_SCRIPT + "' '" + path + "' 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        verdict.report = "cannot run " + command;
        return verdict;
    }
    char buffer[4096];
    // Reads to the end before pclose, as a child with a full pipe would wait for its reader.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) verdict.report.append(buffer, n);
    int status = pclose(pipe);
    // A script ended by a signal has no exit code and gives -1.
    verdict.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // The input file stays after a failed check, for running the script again by hand.
    if (verdict.exitCode == 0) std::remove(path.c_str());
    return verdict;
}

// Writes error only when it returns no vectors; otherwise the caller's text is left as it was.
std::vector<Vector> LoadXssVectors(std::string* error) {
    std::string path = std::string(GRIVEX_SHARED_DIR) + "/corpus/xss/vectors.json";
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        *error = "cannot read " + path;
        return {};
    }
    std::stringstream content;
    content << file.rdbuf();
    rapidjson::Document document;
    document.Parse(content.str().c_str());
    if (document.HasParseError() || !document.IsArray()) {
        *error = path + " is not a JSON array";
        return {};
    }
    std::vector<Vector> vectors;
    for (const auto& entry : document.GetArray()) {
        // Entries without a string payload are skipped silently, while a missing title only leaves
        // the title empty.
        if (!entry.IsObject() || !entry.HasMember("payload") || !entry["payload"].IsString()) continue;
        Vector v;
        if (entry.HasMember("title") && entry["title"].IsString()) v.title = entry["title"].GetString();
        const auto& payload = entry["payload"];
        // The explicit length keeps a payload whole when it contains a zero character.
        v.payload = String::FromUtf8(std::string_view(payload.GetString(), payload.GetStringLength())).str();
        vectors.push_back(std::move(v));
    }
    if (vectors.empty()) *error = path + " holds no vectors";
    return vectors;
}

}  // namespace grivex::test
