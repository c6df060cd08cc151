// The registry file's text form: a header line, then one line per key and
// per value, fields separated by tabs. Names are UTF-8 with the characters
// that would break a line or a field written as %XXXX (one UTF-16 unit), so
// every name, lone surrogates included, comes back unit for unit. Data is
// kept byte for byte: strings as escaped text, everything else as hex.
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include "internal.h"

namespace kreg {

namespace {

constexpr std::string_view kHeader = "kelo-registry 1\n";
constexpr std::string_view kRootNames[kRootCount] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER"};
constexpr char kHex[] = "0123456789abcdef";

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool NeedsEscape(UChar32 c) {
    return c < 0x20 || c == 0x7F || c == '%' || U_IS_SURROGATE(c);
}

void AppendEscaped(std::u16string_view text, std::string* out) {
    // Nearly every name is printable ASCII: written as it is.
    bool plain = true;
    for (char16_t c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '%';
    if (plain) {
        size_t at = out->size();
        out->resize(at + text.size());
        for (size_t k = 0; k < text.size(); ++k) (*out)[at + k] = char(text[k]);
        return;
    }
    size_t i = 0;
    while (i < text.size()) {
        UChar32 c;
        U16_NEXT(text.data(), i, text.size(), c);
        if (NeedsEscape(c)) {
            *out += '%';
            for (int shift = 12; shift >= 0; shift -= 4) *out += kHex[(c >> shift) & 0xF];
            continue;
        }
        char buffer[U8_MAX_LENGTH];
        int32_t n = 0;
        U8_APPEND_UNSAFE(buffer, n, c);
        out->append(buffer, size_t(n));
    }
}

// The inverse of AppendEscaped; false on malformed UTF-8, a bad escape or a
// raw control character (which a file we wrote never holds).
bool Unescape(std::string_view text, std::u16string* out) {
    out->clear();
    bool plain = true;
    for (char c : text) plain = plain && c >= 0x20 && c < 0x7F && c != '%';
    if (plain) {
        out->assign(text.begin(), text.end());
        return true;
    }
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = int32_t(text.size());
    int32_t i = 0;
    while (i < length) {
        if (bytes[i] == '%') {
            if (length - i < 5) return false;
            uint32_t unit = 0;
            for (int k = 1; k <= 4; ++k) {
                int d = HexDigit(char(bytes[i + k]));
                if (d < 0) return false;
                unit = (unit << 4) | uint32_t(d);
            }
            *out += char16_t(unit);
            i += 5;
            continue;
        }
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0 || NeedsEscape(c)) return false;
        char16_t units[2];
        int32_t n = 0;
        U16_APPEND_UNSAFE(units, n, c);
        out->append(units, size_t(n));
    }
    return true;
}

bool IsStringType(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

void AppendData(const Value& value, std::string* out) {
    const std::vector<BYTE>& data = value.data;
    if (IsStringType(value.type) && data.size() % 2 == 0) {
        std::u16string units(data.size() / 2, u'\0');
        for (size_t i = 0; i < units.size(); ++i) units[i] = char16_t(data[2 * i] | (data[2 * i + 1] << 8));
        *out += "s:";
        AppendEscaped(units, out);
        return;
    }
    *out += "x:";
    for (BYTE b : data) {
        *out += kHex[b >> 4];
        *out += kHex[b & 0xF];
    }
}

bool ParseData(std::string_view field, std::vector<BYTE>* data) {
    data->clear();
    std::string_view body = field.substr(field.size() < 2 ? field.size() : 2);
    if (field.starts_with("s:")) {
        std::u16string units;
        if (!Unescape(body, &units)) return false;
        for (char16_t u : units) {
            data->push_back(BYTE(u & 0xFF));
            data->push_back(BYTE(u >> 8));
        }
        return true;
    }
    if (!field.starts_with("x:") || body.size() % 2 != 0) return false;
    for (size_t i = 0; i < body.size(); i += 2) {
        int hi = HexDigit(body[i]), lo = HexDigit(body[i + 1]);
        if (hi < 0 || lo < 0) return false;
        data->push_back(BYTE(hi << 4 | lo));
    }
    return true;
}

bool ParseType(std::string_view field, DWORD* type) {
    if (field.empty() || field.size() > 10) return false;
    uint64_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + uint64_t(c - '0');
    }
    if (v > 0xFFFFFFFFu) return false;
    *type = DWORD(v);
    return true;
}

// Writes the key's line (a root's only when it holds values: the roots
// always exist), its values, then its sub-keys in folded order.
void AppendKey(const Key& key, std::string_view rootName, const std::string& path, std::string* out) {
    if (!path.empty() || !key.values.empty()) {
        *out += "key\t";
        *out += rootName;
        *out += '\t';
        *out += path;
        *out += '\n';
    }
    for (const auto& [folded, value] : key.values) {
        *out += "value\t";
        *out += std::to_string(value.type);
        *out += '\t';
        AppendEscaped(value.name, out);
        *out += '\t';
        AppendData(value, out);
        *out += '\n';
    }
    for (const auto& [folded, sub] : key.subKeys) {
        std::string subPath = path;
        if (!subPath.empty()) subPath += '\\';
        AppendEscaped(sub.name, &subPath);
        AppendKey(sub, rootName, subPath, out);
    }
}

// The path of the key line before, kept so that the next line (keys come
// in pre-order, sharing their parents' names) need not look its parents up
// again: the escaped names and the keys they lead to.
struct PathCache {
    int root = -1;
    std::vector<std::string_view> names;
    std::vector<Key*> keys;
};

// A key line: the root, then the path from it (empty for the root itself,
// which is written only when it holds values). Each key appears once and
// after its parent.
Key* ParseKeyLine(std::string_view rootField, std::string_view pathField, Tree* tree, bool rootSeen[kRootCount],
                  PathCache* cache) {
    int root = 0;
    while (root < kRootCount && rootField != kRootNames[root]) ++root;
    if (root == kRootCount) return nullptr;
    Key* key = &tree->roots[root];
    if (pathField.empty()) {
        if (rootSeen[root]) return nullptr;
        rootSeen[root] = true;
        cache->root = -1;
        return key;
    }
    std::vector<std::string_view> names;
    for (size_t start = 0;;) {
        size_t end = pathField.find('\\', start);
        names.push_back(pathField.substr(start, end == pathField.npos ? pathField.npos : end - start));
        if (end == pathField.npos) break;
        start = end + 1;
    }
    // The parents the line before walked through already.
    size_t known = 0;
    if (cache->root == root)
        while (known + 1 < names.size() && known < cache->names.size() && names[known] == cache->names[known])
            ++known;
    std::vector<Key*> keys(cache->keys.begin(), cache->keys.begin() + long(known));
    if (known) key = keys.back();
    for (size_t i = known; i < names.size(); ++i) {
        std::u16string name;
        if (names[i].empty() || !Unescape(names[i], &name) || name.find(u'\\') != std::u16string::npos) return nullptr;
        std::u16string folded = Fold(name);
        auto it = key->subKeys.find(folded);
        bool last = i + 1 == names.size();
        if (last == (it != key->subKeys.end())) return nullptr;  // a missing parent, or a key seen before
        if (last) {
            Key& created = key->subKeys[folded];
            created.name = std::move(name);
            key = &created;
        } else {
            key = &it->second;
        }
        keys.push_back(key);
    }
    cache->root = root;
    cache->names = std::move(names);
    cache->keys = std::move(keys);
    return key;
}

bool ParseValueLine(std::string_view typeField, std::string_view nameField, std::string_view dataField, Key* key) {
    Value value;
    if (!key || !ParseType(typeField, &value.type) || !Unescape(nameField, &value.name) ||
        !ParseData(dataField, &value.data))
        return false;
    return key->values.emplace(Fold(value.name), std::move(value)).second;
}

// Splits a line at its tabs into exactly n fields; false for another count.
template <size_t n> bool Fields(std::string_view line, std::string_view (&fields)[n]) {
    size_t start = 0;
    for (size_t i = 0; i < n; ++i) {
        size_t end = line.find('\t', start);
        if ((end == std::string_view::npos) != (i + 1 == n)) return false;
        fields[i] = line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        start = end + 1;
    }
    return true;
}

bool ParseLines(std::string_view text, Tree* tree) {
    if (!text.starts_with(kHeader)) return false;
    text.remove_prefix(kHeader.size());
    bool rootSeen[kRootCount] = {};
    PathCache cache;
    Key* current = nullptr;
    while (!text.empty()) {
        size_t end = text.find('\n');
        if (end == std::string_view::npos) return false;  // a cut-off last line
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end + 1);
        if (line.starts_with("key\t")) {
            std::string_view f[3];
            if (!Fields(line, f) || !(current = ParseKeyLine(f[1], f[2], tree, rootSeen, &cache))) return false;
        } else if (line.starts_with("value\t")) {
            std::string_view f[4];
            if (!Fields(line, f) || !ParseValueLine(f[1], f[2], f[3], current)) return false;
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

std::u16string Fold(std::u16string_view name) {
    std::u16string folded(name);
    for (char16_t& unit : folded) {
        if (unit < 0x80) {
            if (unit >= u'a' && unit <= u'z') unit = char16_t(unit - 0x20);
            continue;
        }
        if (U16_IS_SURROGATE(unit)) continue;
        UChar32 upper = u_toupper(unit);
        if (upper <= 0xFFFF) unit = char16_t(upper);
    }
    return folded;
}

std::string Serialize(const Tree& tree) {
    std::string out(kHeader);
    for (int root = 0; root < kRootCount; ++root) AppendKey(tree.roots[root], kRootNames[root], std::string(), &out);
    return out;
}

bool Parse(std::string_view text, Tree* tree) {
    tree->Clear();
    if (ParseLines(text, tree)) return true;
    tree->Clear();
    return false;
}

}  // namespace kreg
