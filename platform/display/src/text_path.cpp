// The text path, the object that stands for no text-path override, and the
// dynamic-text parser (see platform/display.h).
#include "platform/display.h"
#include "value_object.h"

namespace ksys {
namespace {

// Supplies three symbol objects that carry no data and a parser that replaces dyn tags in a text
// with stored values. The three value objects share one empty state, so their Persist and Xml have
// nothing to transfer and their type alone tells them apart. For the parser, SetValue fills a list
// of names and values; ParseText then copies the input across, has ReadTag check each tag and find
// its end, and puts in what ValueOf finds. Values stay for later calls, so they must be set before
// the text that uses them is parsed.
struct NoFields {};

class TextPath final : public ValueObject<TextPath, NoFields, ISymbolObject, ITextPath, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_TextPath;
    static constexpr const WCHAR* kTypeName = u"TextPath";
    static void Persist(StreamIO&, State&) {}
    static void Xml(XmlIO&, State&) {}
};

class OverrideObjectDefault final
    : public ValueObject<OverrideObjectDefault, NoFields, ISymbolObject, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_OverrideObjectDefault;
    static constexpr const WCHAR* kTypeName = u"OverrideObjectDefault";
    static void Persist(StreamIO&, State&) {}
    static void Xml(XmlIO&, State&) {}
};

// The text symbol asks its text path for IMultiPartTextPath when it draws or bounds text; together
// with a geometry of the matching kind, this object makes it put one word on each part.
class MultiPartTextPath final
    : public ValueObject<MultiPartTextPath, NoFields, ISymbolObject, IMultiPartTextPath, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_MultiPartTextPath;
    static constexpr const WCHAR* kTypeName = u"MultiPartTextPath";
    static void Persist(StreamIO&, State&) {}
    static void Xml(XmlIO&, State&) {}
};

class DynamicTextParser final : public ComObject<DynamicTextParser, IDynamicTextParser> {
public:
    static constexpr const CLSID& kClsid = CLSID_DynamicTextParser;
    static constexpr const WCHAR* kTypeName = nullptr;

    HRESULT STDMETHODCALLTYPE SetValue(BSTR name, BSTR value) override {
        return GuardAlloc([&] {
            const std::u16string key = TextOf(name).str();
            // A known name gets its value replaced in place, which keeps names unique in the list
            // and lets ValueOf stop at the first match.
            for (auto& [k, v] : values_)
                if (k == key) {
                    v = TextOf(value).str();
                    return S_OK;
                }
            values_.emplace_back(key, TextOf(value).str());
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE ParseText(BSTR text, BSTR* parsed) override {
        if (!parsed) return E_POINTER;
        *parsed = nullptr;
        return GuardAlloc([&] {
            const std::u16string in = TextOf(text).str();
            std::u16string out;
            size_t at = 0;
            while (at < in.size()) {
                size_t tag = in.find(u"<dyn", at);
                if (tag == std::u16string::npos) {
                    out.append(in, at, std::u16string::npos);
                    break;
                }
                out.append(in, at, tag - at);
                std::u16string name;
                size_t end = 0;
                // One malformed tag fails the whole parse and leaves parsed null. Any text that
                // starts like a tag counts, even a longer word beginning with those four
                // characters.
                if (!ReadTag(in, tag, &name, &end)) return E_INVALIDARG;
                // The value goes straight to the output and the scan resumes behind the tag in the
                // input, so a tag inside a value is not expanded. An unknown name adds nothing.
                out += ValueOf(name);
                at = end;
            }
            return CopyText(String(out.c_str(), out.size()), parsed);
        });
    }

private:
    // <dyn name="NAME"/>, blanks allowed between the parts; end is just past
    // the tag.
    static bool ReadTag(const std::u16string& s, size_t at, std::u16string* name, size_t* end) {
        size_t i = at + 4;
        auto blanks = [&] {
            while (i < s.size() && s[i] == u' ') ++i;
        };
        auto word = [&](const char16_t* w) {
            for (; *w; ++w, ++i)
                if (i >= s.size() || s[i] != *w) return false;
            return true;
        };
        if (i >= s.size() || s[i] != u' ') return false;
        blanks();
        if (!word(u"name")) return false;
        blanks();
        if (!word(u"=")) return false;
        blanks();
        if (!word(u"\"")) return false;
        size_t close = s.find(u'"', i);
        if (close == std::u16string::npos) return false;
        *name = s.substr(i, close - i);
        i = close + 1;
        blanks();
        if (!word(u"/>")) return false;
        *end = i;
        return true;
    }
    std::u16string ValueOf(const std::u16string& name) const {
        for (const auto& [k, v] : values_)
            if (k == name) return v;
        return {};
    }

    std::vector<std::pair<std::u16string, std::u16string>> values_;
};

const Classes<TextPath, OverrideObjectDefault, MultiPartTextPath, DynamicTextParser> registered;

}  // namespace
}  // namespace ksys
