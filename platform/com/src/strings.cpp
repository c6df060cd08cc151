// BSTR, UTF-16 <-> UTF-8 and identifier text.
#include <algorithm>

#include "internal.h"

namespace kcom {
namespace {

// A BSTR block: four bytes that say where the block came from (they keep
// the text 8-byte aligned), then the 32-bit byte length, the text and a NUL
// character.
constexpr size_t kPrefix = 8;
constexpr UINT kMaxBytes = 0xFFFFFFF0u;
// Short strings come from the object storage: a load makes and frees one
// for every name and text it reads, and from the general heap each costs a
// search of its bins. Longer ones, and every one under AddressSanitizer,
// are blocks of the heap stand-in, marked 0.
constexpr uint32_t kStoredMark = 0x6B627374u;  // "kbst"

uint32_t& Mark(BSTR b) {
    return *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(b) - kPrefix);
}

UINT& ByteLength(BSTR b) {
    return *reinterpret_cast<UINT*>(reinterpret_cast<char*>(b) - sizeof(UINT));
}

// A block for bytes of text; copies them when given, else zero-fills.
BSTR NewBstr(const void* bytes, UINT len) {
    if (len > kMaxBytes) return nullptr;
    const size_t total = kPrefix + len + sizeof(OLECHAR);
    char* block;
    uint32_t mark = 0;
    if (KCOM_OBJECT_POOL && total <= kLargestObjectBlock) {
        if (InjectFailure() || !(block = static_cast<char*>(ObjectAlloc(total)))) return nullptr;
        mark = kStoredMark;
    } else if (!(block = static_cast<char*>(Alloc(total, false)))) {
        return nullptr;
    }
    BSTR b = reinterpret_cast<BSTR>(block + kPrefix);
    Mark(b) = mark;
    ByteLength(b) = len;
    if (bytes)
        std::memcpy(b, bytes, len);
    else
        std::memset(b, 0, len);
    // The terminator follows the last byte even for an odd byte length.
    std::memset(reinterpret_cast<char*>(b) + len, 0, sizeof(OLECHAR));
    return b;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

}  // namespace

BSTR AllocBstr(std::u16string_view text) {
    if (text.size() > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return NewBstr(text.data(), UINT(text.size() * sizeof(OLECHAR)));
}

std::string ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::u16string ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t c = extra == 0 ? b : extra == 1 ? (b & 0x1F) : extra == 2 ? (b & 0x0F) : (b & 0x07);
        bool ok = extra >= 0 && i + extra < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto cont = static_cast<unsigned char>(text[i + k]);
            ok = (cont & 0xC0) == 0x80;
            c = (c << 6) | (cont & 0x3F);
        }
        if (!ok || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            out += char16_t(0xFFFD);
            ++i;
            continue;
        }
        i += extra + 1;
        if (c >= 0x10000) {
            out += char16_t(0xD800 + ((c - 0x10000) >> 10));
            out += char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += char16_t(c);
        }
    }
    return out;
}

std::u16string GuidText(const GUID& g) {
    static const char16_t hex[] = u"0123456789ABCDEF";
    std::u16string s;
    s.reserve(38);
    auto put = [&](uint32_t v, int digits) {
        for (int i = digits - 1; i >= 0; --i) s += hex[(v >> (4 * i)) & 0xF];
    };
    s += u'{';
    put(g.Data1, 8);
    s += u'-';
    put(g.Data2, 4);
    s += u'-';
    put(g.Data3, 4);
    s += u'-';
    put(g.Data4[0], 2);
    put(g.Data4[1], 2);
    s += u'-';
    for (int i = 2; i < 8; ++i) put(g.Data4[i], 2);
    s += u'}';
    return s;
}

bool ParseGuid(std::u16string_view t, GUID& g) {
    if (t.size() != 38 || t[0] != u'{' || t[37] != u'}' || t[9] != u'-' || t[14] != u'-' || t[19] != u'-' ||
        t[24] != u'-')
        return false;
    auto field = [&](size_t at, int digits, uint32_t& v) {
        v = 0;
        for (int i = 0; i < digits; ++i) {
            int d = HexDigit(t[at + i]);
            if (d < 0) return false;
            v = (v << 4) | uint32_t(d);
        }
        return true;
    };
    uint32_t d1, d2, d3, b;
    GUID r{};
    if (!field(1, 8, d1) || !field(10, 4, d2) || !field(15, 4, d3)) return false;
    r.Data1 = d1;
    r.Data2 = uint16_t(d2);
    r.Data3 = uint16_t(d3);
    static const size_t bytes[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!field(bytes[i], 2, b)) return false;
        r.Data4[i] = uint8_t(b);
    }
    g = r;
    return true;
}

}  // namespace kcom

using namespace kcom;

KCOM_API BSTR SysAllocString(const OLECHAR* text) {
    if (!text) return nullptr;
    return AllocBstr(std::u16string_view(text, wcslen16(text)));
}

KCOM_API BSTR SysAllocStringLen(const OLECHAR* text, UINT chars) {
    if (chars > kMaxBytes / sizeof(OLECHAR)) return nullptr;
    return NewBstr(text, chars * UINT(sizeof(OLECHAR)));
}

KCOM_API BSTR SysAllocStringByteLen(const char* bytes, UINT len) {
    return NewBstr(bytes, len);
}

KCOM_API INT SysReAllocString(BSTR* bstr, const OLECHAR* text) {
    if (!bstr) return FALSE;
    // The new text may live inside the old string: copy before freeing.
    BSTR fresh = nullptr;
    if (text && !(fresh = SysAllocString(text))) return FALSE;
    SysFreeString(*bstr);
    *bstr = fresh;
    return TRUE;
}

KCOM_API INT SysReAllocStringLen(BSTR* bstr, const OLECHAR* text, UINT chars) {
    if (!bstr) return FALSE;
    BSTR fresh = SysAllocStringLen(text, chars);
    if (!fresh) return FALSE;
    if (!text && *bstr)  // no new text: keep what fits of the old one
        std::memcpy(fresh, *bstr, std::min(ByteLength(*bstr), chars * UINT(sizeof(OLECHAR))));
    SysFreeString(*bstr);
    *bstr = fresh;
    return TRUE;
}

KCOM_API void SysFreeString(BSTR bstr) {
    if (!bstr) return;
    void* block = reinterpret_cast<char*>(bstr) - kPrefix;
    if (Mark(bstr) == kStoredMark) {
        // Unmarked: freed again while its block lies free, the string
        // reaches the heap stand-in, which does not own it and leaves it.
        Mark(bstr) = 0;
        ObjectFree(block);
    } else {
        Free(block);
    }
}

KCOM_API UINT SysStringLen(BSTR bstr) {
    return bstr ? ByteLength(bstr) / UINT(sizeof(OLECHAR)) : 0;
}

KCOM_API UINT SysStringByteLen(BSTR bstr) {
    return bstr ? ByteLength(bstr) : 0;
}

KCOM_API INT StringFromGUID2(REFGUID guid, LPOLESTR buffer, INT chars) {
    std::u16string text = GuidText(guid);
    if (!buffer || chars < INT(text.size() + 1)) return 0;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
    return INT(text.size() + 1);
}

KCOM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* out) {
    if (!out) return E_INVALIDARG;
    if (!text) {
        *out = GUID_NULL;
        return S_OK;
    }
    if (ParseGuid(text, *out)) return S_OK;
    *out = GUID_NULL;
    return CO_E_CLASSSTRING;
}

KCOM_API HRESULT IIDFromString(LPCOLESTR text, IID* out) {
    return CLSIDFromString(text, out);
}
