// Text value classes: String, BString, Guid, StringArray, DelimitedList,
// and the text hash.
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <cstdio>
#include <memory>

#include "internal.h"

// Holds text as UTF-16 values, converts it to and from UTF-8 and GUIDs, and compares, searches,
// splits and hashes it. Comparison and search without regard to case go through FoldUnit one unit
// at a time, so folding never changes a text's length. String keeps its text in a standard string,
// while BString owns a single BSTR, which it frees when it is replaced, emptied or destroyed. The
// UTF-8 conversions cast between the two character types, which needs the equal size asserted
// here.
static_assert(sizeof(UChar) == sizeof(WCHAR), "ICU works on the same UTF-16 units");

namespace tessum {

// Surrogates come back unchanged, so characters beyond the 16-bit range match only exactly. A
// folding that would need more than one unit is dropped in favour of the original unit, which
// keeps the mapping one to one.
WCHAR FoldUnit(WCHAR c) {
    if (c >= 0xD800 && c <= 0xDFFF) return c;
    UChar32 f = u_foldCase(c, U_FOLD_CASE_DEFAULT);
    return f > 0xFFFF ? c : WCHAR(f);
}

std::u16string Fold(const WCHAR* text, size_t chars) {
    std::u16string out(chars, u'\0');
    for (size_t i = 0; i < chars; ++i) out[i] = FoldUnit(text[i]);
    return out;
}

}  // namespace tessum

using tessum::Fold;
using tessum::FoldUnit;

namespace {

// Orders by folded unit value, not by any language's rules: "A" folds to 0x61 and so sorts after
// "_" (0x5F). When one text is a prefix of the other the shorter comes first, so "Ab" against
// "abc" gives -1.
int CompareFolded(const WCHAR* a, size_t na, const WCHAR* b, size_t nb) {
    size_t n = na < nb ? na : nb;
    for (size_t i = 0; i < n; ++i) {
        WCHAR x = FoldUnit(a[i]), y = FoldUnit(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    return na == nb ? 0 : (na < nb ? -1 : 1);
}

// Changes units in place and never the length; surrogates and results above 0xFFFF are left as
// they were.
template <class Map> void MapUnits(std::u16string& s, Map map) {
    for (auto& c : s) {
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        UChar32 m = map(c);
        if (m <= 0xFFFF) c = WCHAR(m);
    }
}

}  // namespace

// ---------------------------------------------------------------- String
String::String(const WCHAR* text) : s_(text ? text : u"") {}
// Takes exactly the given count, so zero units inside the text are kept. A null text gives an
// empty string whatever the count.
String::String(const WCHAR* text, size_t chars) {
    if (text) s_.assign(text, chars);
}

String& String::operator=(const WCHAR* text) {
    s_ = text ? text : u"";
    return *this;
}

String String::FromUtf8(std::string_view utf8) {
    if (utf8.empty()) return String();
    std::u16string out(utf8.size(), u'\0');  // never more units than bytes
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    // Malformed input becomes U+FFFD instead of failing. The buffer may be filled to its last unit
    // with no terminator; ICU reports that as a warning, which U_FAILURE lets through.
    u_strFromUTF8WithSub(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &len, utf8.data(),
                         int32_t(utf8.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return String();
    out.resize(size_t(len));
    return String(std::move(out));
}

std::string String::ToUtf8() const {
    if (s_.empty()) return std::string();
    // A surrogate pair is two units but only four bytes, and a lone surrogate becomes U+FFFD,
    // which is three, so the bound holds for broken text too.
    std::string out(s_.size() * 3, '\0');  // a unit takes at most 3 bytes
    int32_t len = 0;
    UErrorCode err = U_ZERO_ERROR;
    u_strToUTF8WithSub(out.data(), int32_t(out.size()), &len, reinterpret_cast<const UChar*>(s_.data()),
                       int32_t(s_.size()), 0xFFFD, nullptr, &err);
    if (U_FAILURE(err)) return std::string();
    out.resize(size_t(len));
    return out;
}

int String::CompareNoCase(const WCHAR* other) const {
    return CompareFolded(s_.data(), s_.size(), other ? other : u"", wcslen16(other));
}

long String::FindNoCase(const WCHAR* what, size_t start) const {
    if (start > s_.size()) return -1;
    // Folding keeps every unit at its index, so a position found in the folded copy is also the
    // position in the original text.
    std::u16string hay = Fold(s_.data(), s_.size());
    std::u16string needle = Fold(what ? what : u"", wcslen16(what));
    size_t at = hay.find(needle, start);
    return at == std::u16string::npos ? -1 : long(at);
}

long String::Find(WCHAR c, size_t start) const {
    size_t at = s_.find(c, start);
    return at == std::u16string::npos ? -1 : long(at);
}

// A count past the end is cut short: Mid(3, 10) of "abcde" is "de". The check on start matters
// because substr throws when start lies beyond the end.
String String::Mid(size_t start, size_t n) const {
    if (start >= s_.size()) return String();
    return String(s_.substr(start, n));
}

void String::MakeUpper() { MapUnits(s_, u_toupper); }
void String::MakeLower() { MapUnits(s_, u_tolower); }

// ---------------------------------------------------------------- BString
BString::BString(const WCHAR* text) : b_(SysAllocString(text)) {}
BString::BString(const WCHAR* text, UINT chars) : b_(SysAllocStringLen(text, chars)) {}
BString::BString(const BString& other) : b_(other.Copy()) {}
BString::~BString() { SysFreeString(b_); }

BString& BString::operator=(const BString& other) {
    if (this != std::addressof(other)) Attach(other.Copy());
    return *this;
}

BString& BString::operator=(BString&& other) noexcept {
    // other is not const here, so a plain & would pick this class's own operator, which empties
    // the source; addressof gets the real address.
    if (this != std::addressof(other)) {
        SysFreeString(b_);
        b_ = other.b_;
        other.b_ = nullptr;
    }
    return *this;
}

BString& BString::operator=(const WCHAR* text) {
    // text may point into the held BSTR: allocate before freeing.
    Attach(SysAllocString(text));
    return *this;
}

// Meant for out parameters: the held text is freed first, because the callee overwrites the
// pointer without releasing it. Taking the address therefore always loses the current value.
BSTR* BString::operator&() {
    Empty();
    return &b_;
}

// Copies by stored length, so embedded zeros survive, and keeps null as null instead of turning it
// into an allocated empty BSTR.
BSTR BString::Copy() const { return b_ ? SysAllocStringLen(b_, SysStringLen(b_)) : nullptr; }

// The caller becomes the owner and must free the result.
BSTR BString::Detach() {
    BSTR b = b_;
    b_ = nullptr;
    return b;
}

// Takes ownership of b. Attaching the BSTR already held must do nothing, or it would be freed and
// then kept.
void BString::Attach(BSTR b) {
    if (b == b_) return;
    SysFreeString(b_);
    b_ = b;
}

void BString::Empty() {
    SysFreeString(b_);
    b_ = nullptr;
}

// A null BSTR and a null text both count as the empty text.
bool BString::operator==(const WCHAR* other) const {
    size_t n = wcslen16(other);
    // The length test comes first, so a BSTR with a zero inside differs from a text that ends at
    // that zero. With n at 0 memcmp is skipped, as either pointer may be null.
    return n == Length() && (n == 0 || std::memcmp(b_, other, n * sizeof(WCHAR)) == 0);
}

int BString::CompareNoCase(const WCHAR* other) const {
    return CompareFolded(b_ ? b_ : u"", Length(), other ? other : u"", wcslen16(other));
}

// ---------------------------------------------------------------- Guid
String Guid::ToString() const {
    // The braced form is 38 characters, 39 with the terminator.
    char buf[40];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", unsigned(g_.Data1),
                  unsigned(g_.Data2), unsigned(g_.Data3), g_.Data4[0], g_.Data4[1], g_.Data4[2], g_.Data4[3],
                  g_.Data4[4], g_.Data4[5], g_.Data4[6], g_.Data4[7]);
    return String::FromUtf8(buf);
}

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or the same without braces, hex
// digits of either case; anything else is refused and *out left alone.
bool Guid::FromString(const WCHAR* text, GUID* out) {
    if (!text || !out) return false;
    size_t n = wcslen16(text);
    // Dropping the opening brace and setting n to 36 lets both forms share the loop below; the
    // closing brace is never reached.
    if (n == 38) {
        if (text[0] != u'{' || text[37] != u'}') return false;
        ++text;
        n = 36;
    }
    if (n != 36) return false;
    uint8_t bytes[16];
    size_t b = 0;
    // The index advances inside the body, by one for a hyphen and by two for a digit pair. The
    // groups have 8, 4, 4, 4 and 12 digits, all even, so no pair straddles a hyphen, and the 32
    // digits fill the 16 bytes exactly.
    for (size_t i = 0; i < 36;) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (text[i] != u'-') return false;
            ++i;
            continue;
        }
        int v = 0;
        for (int k = 0; k < 2; ++k, ++i) {
            WCHAR c = text[i];
            int d = (c >= u'0' && c <= u'9')   ? c - u'0'
                    : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                    : (c >= u'A' && c <= u'F') ? c - u'A' + 10
                                               : -1;
            if (d < 0) return false;
            v = v * 16 + d;
        }
        bytes[b++] = uint8_t(v);
    }
    GUID g;
    // The first three fields are written most significant digit first, so "00112233" gives Data1
    // 0x00112233 on any byte order. The last eight bytes are stored in the order written.
    g.Data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.Data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.Data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    *out = g;
    return true;
}

// ---------------------------------------------------------------- lists
long StringArray::FindNoCase(const WCHAR* s) const {
    for (size_t i = 0; i < items_.size(); ++i)
        if (items_[i].CompareNoCase(s) == 0) return long(i);
    return -1;
}

// Every delimiter separates two items, so "a,,b" has three and "a," two;
// only an empty (or null) text has none.
DelimitedList::DelimitedList(const WCHAR* text, WCHAR delimiter) {
    size_t n = wcslen16(text);
    if (n == 0) return;
    size_t begin = 0;
    // Runs one step past the last unit so that the end closes the final item. For "a," the comma
    // at 1 adds "a" and sets begin to 2, then i == n adds an empty item.
    for (size_t i = 0; i <= n; ++i) {
        if (i == n || text[i] == delimiter) {
            items_.Add(String(text + begin, i - begin));
            begin = i + 1;
        }
    }
}

// ---------------------------------------------------------------- hash
// 32-bit FNV-1a over the text's UTF-16 units taken as little-endian bytes.
ULONG HashProc(const WCHAR* text) {
    // Null hashes to 0, whereas an empty text gives the starting value below. Units are hashed
    // unfolded, so texts differing only in case are hashed as different input.
    if (!text) return 0;
    uint32_t h = 2166136261u;
    for (; *text; ++text) {
        h = (h ^ uint8_t(*text & 0xFF)) * 16777619u;
        h = (h ^ uint8_t(*text >> 8)) * 16777619u;
    }
    return h;
}
