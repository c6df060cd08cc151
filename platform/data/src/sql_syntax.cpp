// The stand-in data source's SQL dialect (see platform/data_sql.h).
#include <map>
#include <optional>
#include <vector>

#include "internal.h"
#include "workspace_links.h"

namespace ksys {

// The dotted parts of a name, double quotes kept from splitting and then
// removed ("" inside quotes is one quote).
HRESULT KdataParseColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table, BSTR* column) {
    // The order here must match the indexes of found below: 0 database, 1 owner, 2 table, 3
    // column. A caller may pass null for parts it does not want.
    BSTR* outs[] = {database, owner, table, column};
    for (BSTR* out : outs)
        if (out) *out = nullptr;
    return GuardAlloc([&] {
        // Starting with one empty part means a null or empty name still gives one part, so the
        // code below has a column to take.
        std::vector<String> parts(1);
        const std::u16string text = name ? TextOf(name).str() : std::u16string();
        bool quoted = false;
        for (size_t i = 0; i < text.size(); ++i) {
            char16_t c = text[i];
            if (c == u'"') {
                // Inside quotes a doubled quote adds one quote and the second is stepped over, so
                // "a""b" reads as a"b. Outside quotes the same pair just opens and closes, and
                // adds nothing.
                if (quoted && i + 1 < text.size() && text[i + 1] == u'"') {
                    parts.back().str().push_back(c);
                    ++i;
                } else {
                    // A quote that is never closed keeps the rest of the text, dots included, in
                    // the current part.
                    quoted = !quoted;
                }
            } else if (c == u'.' && !quoted) {
                parts.emplace_back();
            } else {
                parts.back().str().push_back(c);
            }
        }
        // column, table, owner from the end; the database is the rest.
        String found[4];
        size_t n = parts.size();
        // For a.b.c.d.e, n is 5: column is e, table d and owner c, and the next loop joins a and b
        // into the database a.b. For t.c only column and table are filled.
        for (size_t k = 0; k < 3 && k < n; ++k) found[3 - k] = parts[n - 1 - k];
        // Written as k + 3 < n because n is unsigned: n - 3 would wrap to a huge number for names
        // of one or two parts.
        for (size_t k = 0; k + 3 < n; ++k) found[0] = k ? found[0] + String(u".") + parts[k] : parts[k];
        for (int k = 0; k < 4; ++k) {
            if (!outs[k]) continue;
            HRESULT hr = CopyText(found[k], outs[k]);
            if (FAILED(hr)) {
                // All or nothing: strings already handed out are freed and cleared. This relies on
                // the outputs being set to null at the start, so a non-null one was filled by this
                // loop.
                for (BSTR* out : outs)
                    if (out && *out) SysFreeString(*out), *out = nullptr;
                return hr;
            }
        }
        return S_OK;
    });
}

namespace {

// A copy of a text that may be null (a null BSTR stays null).
struct Text {
    // Keeps null apart from empty, which value alone could not do. A default Text is null.
    bool null = true;
    String value;
    static Text Of(BSTR b) { return b ? Text{false, TextOf(b)} : Text{}; }
    HRESULT Hand(BSTR* out) const {
        if (!out) return E_POINTER;
        *out = nullptr;
        // A null text is a success with a null output, so callers must test the string as well as
        // the result.
        return null ? S_OK : CopyText(value, out);
    }
};

// Works on its own copy of the words, so keywords added later do not show up in an enumerator
// already handed out.
class KeywordEnumerator final : public ComObject<KeywordEnumerator, IEnumBSTR> {
public:
    explicit KeywordEnumerator(std::vector<String> words) : words_(std::move(words)) {}
    HRESULT STDMETHODCALLTYPE Next(BSTR* word) override {
        if (!word) return E_POINTER;
        *word = nullptr;
        if (next_ >= words_.size()) return S_FALSE;
        // The position moves on before the copy is made, so a word whose copy fails is skipped by
        // the next call.
        return CopyText(words_[next_++], word);
    }
    HRESULT STDMETHODCALLTYPE Reset() override {
        next_ = 0;
        return S_OK;
    }

private:
    std::vector<String> words_;
    size_t next_ = 0;
};

// One object carries both the readable settings and the interface that fills them. Before any
// setup, codes give E_INVALIDARG, the two bit sets give E_NOTIMPL, and the case flags read
// VARIANT_FALSE.
class SQLSyntax final : public ComObject<SQLSyntax, ISQLSyntax, ISQLSyntaxSetup> {
public:
    KELO_RESERVED_BODY(3)
    KELO_RESERVED_BODY(4)
    HRESULT STDMETHODCALLTYPE ParseColumnName(BSTR name, BSTR* database, BSTR* owner, BSTR* table,
                                              BSTR* column) override {
        // The parser's dot and double quote are fixed; characters set through put_SpecialCharacter
        // do not affect it.
        return KdataParseColumnName(name, database, owner, table, column);
    }
    KELO_RESERVED_BODY(6)
    HRESULT STDMETHODCALLTYPE GetFunctionName(LONG code, BSTR* name) override { return Lookup(functions_, code, name); }
    HRESULT STDMETHODCALLTYPE GetSpecialCharacter(LONG code, BSTR* text) override {
        return Lookup(characters_, code, text);
    }
    HRESULT STDMETHODCALLTYPE GetSupportedPredicates(LONG* bits) override { return Bits(predicates_, bits); }
    HRESULT STDMETHODCALLTYPE GetSupportedClauses(LONG* bits) override { return Bits(clauses_, bits); }
    HRESULT STDMETHODCALLTYPE GetIdentifierCase(VARIANT_BOOL* sensitive) override {
        return Answer(sensitive, identifierCase_);
    }
    HRESULT STDMETHODCALLTYPE GetDelimitedIdentifierCase(VARIANT_BOOL* sensitive) override {
        return Answer(sensitive, delimitedCase_);
    }
    HRESULT STDMETHODCALLTYPE GetStringComparisonCase(VARIANT_BOOL* sensitive) override {
        return Answer(sensitive, comparisonCase_);
    }
    HRESULT STDMETHODCALLTYPE GetKeywords(IEnumBSTR** keywords) override {
        if (!keywords) return E_POINTER;
        *keywords = nullptr;
        // Keywords that are not enumerable give S_OK with a null enumerator, so the result code
        // alone does not tell the caller there is something to walk.
        if (!enumerable_) return S_OK;
        return GuardAlloc([&] {
            return KeywordEnumerator::Create(IID_IEnumBSTR, reinterpret_cast<void**>(keywords), keywords_);
        });
    }
    HRESULT STDMETHODCALLTYPE GetInvalidCharacters(BSTR* characters) override { return invalid_.Hand(characters); }
    HRESULT STDMETHODCALLTYPE GetInvalidStartingCharacters(BSTR* characters) override {
        return invalidStart_.Hand(characters);
    }

    // ISQLSyntaxSetup
    HRESULT STDMETHODCALLTYPE put_FunctionName(LONG code, BSTR name) override { return Set(functions_, code, name); }
    HRESULT STDMETHODCALLTYPE put_SpecialCharacter(LONG code, BSTR text) override {
        return Set(characters_, code, text);
    }
    HRESULT STDMETHODCALLTYPE put_SupportedPredicates(LONG bits) override {
        // Setting 0 is not the same as leaving this unset: afterwards the getter answers S_OK with
        // 0 instead of E_NOTIMPL.
        predicates_ = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_SupportedClauses(LONG bits) override {
        clauses_ = bits;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_IdentifierCase(VARIANT_BOOL sensitive) override {
        identifierCase_ = sensitive;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_DelimitedIdentifierCase(VARIANT_BOOL sensitive) override {
        delimitedCase_ = sensitive;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_StringComparisonCase(VARIANT_BOOL sensitive) override {
        comparisonCase_ = sensitive;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AddKeyword(BSTR word) override {
        return GuardAlloc([&] {
            keywords_.push_back(TextOf(word));
            // Adding a word also turns enumeration on, so to hide the list put_KeywordsEnumerable
            // must be called after the last AddKeyword. Repeated words are kept.
            enumerable_ = true;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_KeywordsEnumerable(VARIANT_BOOL enumerable) override {
        // Only the flag changes. The words stay, and turning it on with none added gives an
        // enumerator that ends at once.
        enumerable_ = enumerable != VARIANT_FALSE;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_InvalidCharacters(BSTR characters) override {
        return GuardAlloc([&] {
            invalid_ = Text::Of(characters);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE put_InvalidStartingCharacters(BSTR characters) override {
        return GuardAlloc([&] {
            invalidStart_ = Text::Of(characters);
            return S_OK;
        });
    }

private:
    using Table = std::map<LONG, Text>;
    static HRESULT Lookup(const Table& table, LONG code, BSTR* out) {
        if (!out) return E_POINTER;
        *out = nullptr;
        auto it = table.find(code);
        // An unknown code is an error, while a code set to a null text is found and gives S_OK
        // with null.
        return it == table.end() ? E_INVALIDARG : it->second.Hand(out);
    }
    static HRESULT Set(Table& table, LONG code, BSTR text) {
        return GuardAlloc([&] {
            // A second call for the same code replaces the text. A null text keeps the entry
            // instead of removing it.
            table[code] = Text::Of(text);
            return S_OK;
        });
    }
    static HRESULT Bits(const std::optional<LONG>& bits, LONG* out) {
        // The output is written even when the answer is E_NOTIMPL, so the caller then reads 0.
        if (!out) return E_POINTER;
        *out = bits.value_or(0);
        return bits ? S_OK : E_NOTIMPL;
    }

    Table functions_, characters_;
    std::optional<LONG> predicates_, clauses_;
    VARIANT_BOOL identifierCase_ = VARIANT_FALSE, delimitedCase_ = VARIANT_FALSE, comparisonCase_ = VARIANT_FALSE;
    std::vector<String> keywords_;
    bool enumerable_ = false;
    // Both start null, so their getters give S_OK and a null string until something is set.
    Text invalid_, invalidStart_;
};

const ClassRegistration<SQLSyntax> registration(CLSID_SQLSyntax);

}  // namespace
}  // namespace ksys
