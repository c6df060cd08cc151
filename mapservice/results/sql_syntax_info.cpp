/*
 * Copies the description of an SQL dialect out of a live syntax object, so that it can be read,
 * streamed and sent as XML without asking that object again. Init empties the snapshot and refills
 * it through the helpers, which turn numbered codes into property sets, bit masks into name arrays
 * and an enumerator into a list. A part the source refuses stays null, false or empty and does not
 * stop the others. Loading and deserializing replace the snapshot and drop the source.
 */
#include "mapservice/results/sql_syntax_info.h"

#include <iterator>

namespace grivex {

namespace {

constexpr WCHAR kFunctionNames[] = u"FunctionNames";
constexpr WCHAR kSpecialCharacters[] = u"SpecialCharacters";
constexpr WCHAR kSupportedPredicates[] = u"SupportedPredicates";
constexpr WCHAR kSupportedClauses[] = u"SupportedClauses";
constexpr WCHAR kIdentifierCase[] = u"IdentifierCase";
constexpr WCHAR kDelimitedIdentifierCase[] = u"DelimitedIdentifierCase";
constexpr WCHAR kStringComparisonCase[] = u"StringComparisonCase";
constexpr WCHAR kKeywords[] = u"Keywords";
constexpr WCHAR kInvalidCharacters[] = u"InvalidCharacters";
constexpr WCHAR kInvalidStartingCharacters[] = u"InvalidStartingCharacters";
// The two type names are used for reading the nested objects; Serialize does not pass them.
constexpr WCHAR kPropertySetType[] = u"PropertySet";
constexpr WCHAR kStringArrayType[] = u"ArrayOfString";

// The property names of the function codes 1 to 51 and of the special
// character codes 1 to 6, and the names of the predicate and clause bits
// from bit 0 up.
constexpr const WCHAR* kFunctionKeys[] = {
    u"MIN",        u"MAX",         u"COUNT",     u"SUM",         u"AVG",         u"VAR",        u"STDDEV",
    u"CONCAT",     u"LEADING",     u"LOWER",     u"TRAILING",    u"SUBSTRING",   u"SUBSTRINGBYTES",
    u"UPPER",      u"ASCII",       u"CHAR",      u"SOUNDEX",     u"TRANSLATE",   u"TRIM",       u"ABS",
    u"ACOS",       u"ASIN",        u"ATAN",      u"CEILING",     u"COS",         u"FLOOR",      u"LOG",
    u"LN",         u"MOD",         u"SIGN",      u"SIN",         u"TAN",         u"LOG10",      u"POWER",
    u"ROUND",      u"TRUNCATE",    u"SINH",      u"COSH",        u"TANH",        u"HEX",        u"EXTRACT",
    u"BITLENGTH",  u"CHARLENGTH",  u"OCTETLENGTH", u"POSITION",  u"CURRENTDATE", u"CURRENTTIME",
    u"CURRENTUSER", u"COALESCE",   u"CONVERT",   u"CAST",
};
// A key's position is its code less one: MIN at index 0 answers code 1 and CAST at index 50
// answers code 51. The assertion catches a lost or added entry, but not two that changed places,
// which would file texts under the wrong keys.
static_assert(std::size(kFunctionKeys) == 51);
constexpr const WCHAR* kSpecialCharacterKeys[] = {
    u"WildcardManyMatch",       u"WildcardSingleMatch", u"DelimitedIdentifierPrefix",
    u"DelimitedIdentifierSuffix", u"EscapeKeyPrefix",   u"EscapeKeySuffix",
};
// The index is the bit number, so entries must not be reordered. A mask of 0x401 has bits 0 and 10
// set and gives EQ and LIKE.
constexpr const WCHAR* kPredicateNames[] = {
    u"EQ", u"NOT_EQ", u"LT",     u"GT",      u"LE",          u"GE",     u"BETWEEN",    u"NOT_BETWEEN",
    u"IN", u"NOT_IN", u"LIKE",   u"NOT_LIKE", u"IS_NULL",    u"IS_NOT_NULL", u"EXISTS", u"NOT_EXISTS",
};
// Read the same way: a mask of 0x0A has bits 1 and 3 set and gives ALL and ORDER_BY.
constexpr const WCHAR* kClauseNames[] = {u"DISTINCT", u"ALL", u"AS", u"ORDER_BY", u"GROUP_BY"};

using TextOfCode = HRESULT (STDMETHODCALLTYPE ISQLSyntax::*)(LONG, BSTR*);
using BitsOf = HRESULT (STDMETHODCALLTYPE ISQLSyntax::*)(LONG*);
// A reference to the whole array, not a pointer, so that N is deduced from the table and the loops
// follow its length.
template <size_t N> using Names = const WCHAR* const (&)[N];

// A new property set holding, for each code 1..N the source names, the
// text it gives as a VT_BSTR (a null text stays a null BSTR); codes the
// source refuses are left out. Null when no property set can be made.
template <size_t N>
ComPtr<IPropertySet> TextsByKey(ISQLSyntax* source, TextOfCode get, Names<N> keys) {
    ComPtr<IPropertySet> set;
    if (FAILED(CreateObject(CLSID_PropertySet, set))) return {};
    for (size_t i = 0; i < N; ++i) {
        BSTR text = nullptr;
        // Codes start at 1 while the index starts at 0. On refusal the text is freed in case the
        // call set one anyway; SysFreeString accepts null.
        if (FAILED((source->*get)(LONG(i + 1), &text))) {
            SysFreeString(text);
            continue;
        }
        VARIANT value;
        VariantInit(&value);
        value.vt = VT_BSTR;
        value.bstrVal = text;  // the variant takes the text over
        BString key(keys[i]);
        set->SetProperty(key, value);
        // Frees the text through the variant that owns it; a SysFreeString of text as well would
        // free it twice.
        VariantClear(&value);
    }
    return set;
}

// A new string array of the names of the bits the source sets, from bit 0
// up (bits beyond the names are passed over); null when the source refuses
// or no array can be made.
template <size_t N>
ComPtr<IStringArray> NamesOfBits(ISQLSyntax* source, BitsOf get, Names<N> names) {
    LONG bits = 0;
    // A refusal gives null, whereas a source that answers with no bits set gives an empty array,
    // so the two can be told apart.
    if (FAILED((source->*get)(&bits))) return {};
    ComPtr<IStringArray> array;
    if (FAILED(CreateObject(CLSID_StringArrayObject, array))) return {};
    for (size_t bit = 0; bit < N; ++bit) {
        // The mask is tested as unsigned, and the shift stays valid as long as a name table has no
        // more than 32 entries.
        if (!(ULONG(bits) & (1u << bit))) continue;
        BString name(names[bit]);
        array->Add(name);
    }
    return array;
}

// Every word the source's keyword enumerator yields; null when it hands
// out no enumerator.
ComPtr<IStringArray> KeywordsOf(ISQLSyntax* source) {
    ComPtr<IEnumBSTR> words;
    if (FAILED(source->GetKeywords(&words)) || !words) return {};
    ComPtr<IStringArray> array;
    if (FAILED(CreateObject(CLSID_StringArrayObject, array))) return {};
    for (;;) {
        BSTR word = nullptr;
        HRESULT hr = words->Next(&word);
        // Only S_OK brings a word. S_FALSE, the usual end of an enumeration, is a success code, so
        // a SUCCEEDED test here would never end the loop.
        if (hr == S_OK) array->Add(word);
        // Runs on the last round too, before the break, so a string set by a failing or final call
        // is not leaked. An error midway keeps the words gathered so far.
        SysFreeString(word);
        if (hr != S_OK) break;
    }
    return array;
}

// A text the source gives (empty when it gives none).
String TextFrom(ISQLSyntax* source, HRESULT (STDMETHODCALLTYPE ISQLSyntax::*get)(BSTR*)) {
    BSTR text = nullptr;
    HRESULT hr = (source->*get)(&text);
    // The text is taken over into value before the BSTR is freed below.
    String value = SUCCEEDED(hr) ? TextOfBstr(text) : String();
    SysFreeString(text);
    return value;
}

}  // namespace

// Leaves source_ alone, since Init has already stored the new source when it calls this;
// ResetForLoad releases the source itself.
void SQLSyntaxInfo::Empty() {
    functionNames_.Reset();
    specialCharacters_.Reset();
    predicates_.Reset();
    clauses_.Reset();
    keywords_.Reset();
    identifierCase_ = delimitedIdentifierCase_ = stringComparisonCase_ = VARIANT_FALSE;
    invalidCharacters_ = String();
    invalidStartingCharacters_ = String();
}

// Takes the snapshot once; later changes in the source show up only after another Init. A null
// source is accepted and leaves an empty snapshot. The answer is S_OK even when parts could not be
// had, so callers have to look at the single values.
HRESULT SQLSyntaxInfo::Init(ISQLSyntax* source) {
    if (source != source_.get()) source_ = source;
    Empty();
    if (!source) return S_OK;
    functionNames_ = TextsByKey(source, &ISQLSyntax::GetFunctionName, kFunctionKeys);
    specialCharacters_ = TextsByKey(source, &ISQLSyntax::GetSpecialCharacter, kSpecialCharacterKeys);
    predicates_ = NamesOfBits(source, &ISQLSyntax::GetSupportedPredicates, kPredicateNames);
    clauses_ = NamesOfBits(source, &ISQLSyntax::GetSupportedClauses, kClauseNames);
    // The results of these three calls are not looked at; Empty has set the flags to false, which
    // is what stays when a call fails without writing.
    source->GetIdentifierCase(&identifierCase_);
    source->GetDelimitedIdentifierCase(&delimitedIdentifierCase_);
    source->GetStringComparisonCase(&stringComparisonCase_);
    keywords_ = KeywordsOf(source);
    invalidCharacters_ = TextFrom(source, &ISQLSyntax::GetInvalidCharacters);
    invalidStartingCharacters_ = TextFrom(source, &ISQLSyntax::GetInvalidStartingCharacters);
    return S_OK;
}

// The order of the rows is the stream format for both saving and loading. No row depends on a
// version, as the class knows only version 1.
HRESULT SQLSyntaxInfo::PersistRows(StreamIO& io) {
    io.Row(functionNames_);
    io.Row(specialCharacters_);
    io.Row(predicates_);
    io.Row(clauses_);
    io.Row(identifierCase_);
    io.Row(delimitedIdentifierCase_);
    io.Row(stringComparisonCase_);
    io.Row(keywords_);
    io.Row(invalidCharacters_);
    io.Row(invalidStartingCharacters_);
    return io.hr();
}

HRESULT SQLSyntaxInfo::Serialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    XmlOut out(data, kClassName, c_xml_ns_kelo);
    out.Object(kFunctionNames, functionNames_);
    out.Object(kSpecialCharacters, specialCharacters_);
    out.Object(kSupportedPredicates, predicates_);
    out.Object(kSupportedClauses, clauses_);
    // Flags are written whether true or false, and any nonzero VARIANT_BOOL counts as true.
    out.Boolean(kIdentifierCase, identifierCase_ != VARIANT_FALSE, Check::Unchecked);
    out.Boolean(kDelimitedIdentifierCase, delimitedIdentifierCase_ != VARIANT_FALSE, Check::Unchecked);
    out.Boolean(kStringComparisonCase, stringComparisonCase_ != VARIANT_FALSE, Check::Unchecked);
    out.Object(kKeywords, keywords_);
    out.Text(kInvalidCharacters, invalidCharacters_, Check::Unchecked);
    out.Text(kInvalidStartingCharacters, invalidStartingCharacters_, Check::Unchecked);
    return out.hr();
}

HRESULT SQLSyntaxInfo::Deserialize(IXMLSerializeData* data) {
    if (!data) return E_POINTER;
    // Clears the old snapshot and the source first, so the values read are not mixed with those of
    // an earlier dialect.
    ResetForLoad();
    XmlIn in(data);
    in.Object(kFunctionNames, kPropertySetType, functionNames_);
    in.Object(kSpecialCharacters, kPropertySetType, specialCharacters_);
    in.Object(kSupportedPredicates, kStringArrayType, predicates_);
    in.Object(kSupportedClauses, kStringArrayType, clauses_);
    in.Boolean(kIdentifierCase, identifierCase_);
    in.Boolean(kDelimitedIdentifierCase, delimitedIdentifierCase_);
    in.Boolean(kStringComparisonCase, stringComparisonCase_);
    in.Object(kKeywords, kStringArrayType, keywords_);
    in.Text(kInvalidCharacters, invalidCharacters_);
    in.Text(kInvalidStartingCharacters, invalidStartingCharacters_);
    return in.hr();
}

}  // namespace grivex
