/*
 * Turns a formula with [field] references into a one-line Python function and runs it on a row's
 * values to get a double. Validate replaces the references by parameters, translates the function
 * names, checks the tokens and hands the code to the script engine; Evaluate validates first if
 * needed, then passes the values and converts the answer. The two share fieldIndexes_, whose first
 * fieldCount_ entries must stay in parameter order. compiled_ and constant_ tell whether the code
 * or a kept result still serves, and a changed text clears both.
 */
#include "utilities/expression.h"

#include <algorithm>
#include <iterator>

#include "grivex_strings.h"
#include "platform/gdi.h"
#include "platform/script_tokens.h"

namespace grivex {

namespace {

// Every python entry has to begin with "math.", since WithinNotation skips those five characters
// to compare the bare function name.
struct FunctionName {
    const WCHAR* name;
    const WCHAR* python;
};
// The rows are applied one after another to the same text, so their order matters. Tan stands
// before Atn because Atn writes "math.atan", in which a later Tan pass would find "tan" and
// produce "math.amath.tan".
constexpr FunctionName kFunctions[] = {
    {u"Abs", u"math.fabs"}, {u"Tan", u"math.tan"},     {u"Atn", u"math.atan"},  {u"Cos", u"math.cos"},
    {u"Exp", u"math.exp"},  {u"Fix", u"math.trunc"},   {u"Int", u"math.floor"}, {u"Log", u"math.log"},
    {u"Sin", u"math.sin"},  {u"Sqr", u"math.sqrt"},
};

// A join leads from table to table; a chain longer than this (or a loop)
// has no table behind it.
constexpr int kMaxJoins = 64;

// The table behind a chain of joins, or null for a loop.
ComPtr<IUnknown> FindFieldSource(ITable* table) {
    // The walk ends at the first object that is no join, or at a join whose source cannot be had.
    // A chain of 64 joins still reaches its table; with 65 the loop runs out and the answer is
    // null.
    ComPtr<IUnknown> current = table;
    for (int hops = 0; hops <= kMaxJoins; ++hops) {
        ComPtr<IRelateLookupSource> join = QueryAs<IRelateLookupSource>(current.get());
        if (!join) return current;
        ComPtr<ITable> next;
        if (FAILED(join->get_Source(&next)) || !next) return current;
        current = next.get();
    }
    return nullptr;
}

// A field that cannot be read gives an empty name instead of an error, so the search in
// SubstituteFields goes on to the next one.
String FieldName(IFields* fields, LONG index) {
    ComPtr<IField> field;
    BString name;
    if (FAILED(fields->get_Field(index, &field)) || !field || FAILED(field->get_Name(&name))) return String();
    return String(name.get() ? name.get() : u"", name.Length());
}

}  // namespace

// Matches text in any letter case and not whole words: "Point" becomes "Pomath.floor", which
// WithinNotation then refuses. The parameter prefix must contain none of the names, or the body
// would no longer agree with the parameter list.
String TranslateFunctions(const String& text) {
    String current = text;
    for (const FunctionName& f : kFunctions) {
        String out;
        const size_t length = std::char_traits<WCHAR>::length(f.name);
        size_t at = 0;
        // The search resumes behind the hit in the source text, so a replacement is not searched
        // again in the same pass. In "2*sin(x)" the hit is at 2, out becomes "2*math.sin", and
        // "(x)" is added as the tail from 5.
        for (long hit; (hit = current.FindNoCase(f.name, at)) >= 0; at = size_t(hit) + length) {
            out += current.Mid(at, size_t(hit) - at);
            out += f.python;
        }
        out += current.Mid(at);
        current = out;
    }
    return current;
}

HRESULT Expression::get_Expression(BSTR* expression) {
    if (!expression) return E_POINTER;
    *expression = SysAllocStringLen(expression_.c_str(), UINT(expression_.Length()));
    // A null BSTR stands for the empty string, so null counts as out of memory only when there was
    // text to copy.
    return *expression || expression_.IsEmpty() ? S_OK : E_OUTOFMEMORY;
}

HRESULT Expression::put_Expression(BSTR expression) {
    String text(expression ? expression : u"", SysStringLen(expression));
    // Setting the same text again keeps the compiled code and the kept constant.
    if (text == expression_) return S_OK;
    expression_ = text;
    compiled_ = VARIANT_FALSE;
    // Evaluate looks at constant_ first, so leaving it set would return the old text's value for
    // the new one.
    constant_ = VARIANT_FALSE;
    return S_OK;
}

// Writes the text with parameters for references and lists each parameter once, in order of first
// use. With prefix p and fields A and B at indexes 3 and 1, "[A]+[B]*[A]" gives "p3+p1*p3", the
// list "p3,p1" and fieldIndexes_ 3, 1. An unknown field or an open quote gives false.
bool Expression::SubstituteFields(IFields* fields, LONG fieldCount, String* text, String* parameters) {
    fieldCount_ = 0;
    const std::u16string& in = expression_.str();
    std::u16string& out = text->str();
    bool inText = false;
    for (size_t i = 0; i < in.size(); ++i) {
        const WCHAR c = in[i];
        // Brackets between double quotes are text, not references, and are copied as they stand.
        if (c == u'"') inText = !inText;
        if (inText || c != u'[') {
            out += c;
            continue;
        }
        size_t close = in.find(u']', i + 1);
        // An unclosed reference ends the text there.
        if (close == std::u16string::npos) return true;
        String name(in.substr(i + 1, close - i - 1));
        LONG found = -1;
        for (LONG f = 0; fields && f < fieldCount && found < 0; ++f)
            if (FieldName(fields, f).CompareNoCase(name) == 0) found = f;
        if (found < 0) return false;
        LONG index = -1;
        // The lookup uses the field's own spelling, not the one typed in the expression. The index
        // it returns names the parameter and later fetches the value.
        if (FAILED(fields->FindField(BString(FieldName(fields, found)), &index)) || index < 0) return false;
        String parameter = prefix_ + String::Format(u"%ld", long(index));
        out += parameter.str();
        // Only this validation's fields count as used already.
        auto used = fieldIndexes_.begin() + fieldCount_;
        if (std::find(fieldIndexes_.begin(), used, index) == used) {
            // Slots left from an earlier validation are overwritten before the vector grows. The
            // iterator used is not touched after push_back, which may move the storage.
            if (size_t(fieldCount_) == fieldIndexes_.size()) fieldIndexes_.push_back(index);
            else fieldIndexes_[size_t(fieldCount_)] = index;
            ++fieldCount_;
            if (!parameters->IsEmpty()) *parameters += u",";
            *parameters += parameter;
        }
        i = close;
    }
    return !inText;
}

// Accepts a token only if it is listed here: plain numbers and strings, the operators below, the
// parameters, and the math functions of kFunctions when called. Whether the tokens form a proper
// expression, such as balanced brackets, is left to AddCode.
bool Expression::WithinNotation(const String& text, const String& parameters) const {
    std::vector<std::u16string> names;
    DelimitedList list(parameters, u',');
    for (size_t i = 0; i < list.Count(); ++i) names.push_back(list[i].str());
    const std::u16string_view line(text.str());
    std::vector<kscript::Token> tokens = kscript::TokenizeLine(line);
    auto is = [&](size_t k, kscript::TokenKind kind, std::u16string_view t) {
        return k < tokens.size() && tokens[k].kind == kind && tokens[k].Text(line) == t;
    };
    for (size_t k = 0; k < tokens.size(); ++k) {
        const kscript::Token& t = tokens[k];
        std::u16string_view word = t.Text(line);
        switch (t.kind) {
        case kscript::TokenKind::Number:
            if (!t.plainDecimal) return false;
            break;
        case kscript::TokenKind::String:
            if (!t.plainDoubleQuoted) return false;
            break;
        case kscript::TokenKind::Operator:
            // The goto leaves both the loop and the switch; a break would leave the loop alone and
            // fall to the refusal.
            for (const char16_t* op : {u"+", u"-", u"*", u"/", u"%", u"(", u")", u",", u"<", u"<=", u">", u">=",
                                       u"==", u"!="})
                if (word == op) goto allowed;
            return false;
        case kscript::TokenKind::Name:
            if (std::find(names.begin(), names.end(), word) != names.end()) break;
            if (word == u"math" && is(k + 1, kscript::TokenKind::Operator, u".") && k + 2 < tokens.size() &&
                is(k + 3, kscript::TokenKind::Operator, u"(")) {
                std::u16string_view function = tokens[k + 2].Text(line);
                for (const FunctionName& f : kFunctions) {
                    if (tokens[k + 2].kind == kscript::TokenKind::Name && function == f.python + 5) {
                        // Moves to the "(", and the loop's own step then goes to the first
                        // argument: in "math.sqrt(p3)" the next token examined is p3.
                        k += 3;
                        goto allowed;
                    }
                }
            }
            return false;
        default:  // a comment, or what Python refuses
            return false;
        }
    allowed:;
    }
    return true;
}

// Reports failure through engine_ alone, which stays null; callers test it before use.
void Expression::CreateScriptEngine() {
    engine_.Reset();
    ComPtr<IUnknown> unknown;
    if (FAILED(TsCreateInstance(CLSID_ScriptEngine, nullptr, 23, IID_IUnknown, unknown.out())) || !unknown) return;
    engine_ = QueryAs<IScriptEngine>(unknown.get());
}

HRESULT Expression::Validate(ITable* table, VARIANT_BOOL* valid) {
    if (!valid) return E_POINTER;
    *valid = VARIANT_FALSE;
    constant_ = VARIANT_FALSE;

    ComPtr<IFields> fields;
    LONG fieldCount = 0;
    if (table) {
        ComPtr<IUnknown> source = FindFieldSource(table);
        if (!source) return Refuse();
        // A joined table is accepted only if the table at the end of its joins has object IDs; an
        // unjoined one is not asked. The fields are still read from the table passed in, not from
        // that source.
        if (!SameObject(source.get(), table)) {
            ComPtr<ITable> sourceTable = QueryAs<ITable>(source.get());
            VARIANT_BOOL answer = VARIANT_FALSE;
            if (!sourceTable || FAILED(sourceTable->get_HasOID(&answer)) || answer == VARIANT_FALSE) return Refuse();
        }
        if (SUCCEEDED(table->get_Fields(&fields)) && fields && FAILED(fields->get_FieldCount(&fieldCount)))
            fieldCount = 0;
    }
    if (expression_.IsEmpty()) return Refuse();
    if (fieldIndexes_.size() < size_t(fieldCount) + 1) fieldIndexes_.resize(size_t(fieldCount) + 1);

    String substituted, parameters;
    if (!SubstituteFields(fields.get(), fieldCount, &substituted, &parameters)) return Refuse();
    // Translation must follow substitution: the field names are gone by then, whereas "[Interest]"
    // would have turned into "[math.floorerest]" and matched no field.
    String translated = TranslateFunctions(substituted);
    // With prefix p, "[A]*2" and A at index 3 the last lines read "def pCalResult ( p3 ):" and "
    // return p3*2". Python needs the indent.
    code_ = String(u"import math\r\ndef ") + prefix_ + String(u"CalResult ( ") + parameters +
            String(u" ):\r\n    return ") + translated + String(u"\r\n");
    // What reaches the engine is one line of the notation, or nothing.
    if (expression_.str().find_first_of(u"\r\n") != std::u16string::npos || !WithinNotation(translated, parameters))
        return Refuse();

    if (!engine_) {
        CreateScriptEngine();
        if (!engine_) {
            MessageBeep(MB_ICONHAND);
            return Refuse();
        }
        engine_->put_Language(BString(String::LoadStringW(IDS_SCRIPT_LANGUAGE, ResourceInstance)));
    }
    // Code the engine rejects is no error of the call: the result is S_OK with *valid false, so
    // callers have to look at both.
    compiled_ = SUCCEEDED(engine_->AddCode(BString(code_))) ? VARIANT_TRUE : VARIANT_FALSE;
    *valid = compiled_;
    return S_OK;
}

// S_OK comes with a number; S_FALSE means there is none, because the expression is invalid, a row
// is lacking or the outcome does not convert. When validation fails *result is left as the caller
// had it.
HRESULT Expression::Evaluate(IRow* row, double* result) {
    if (!result) return E_POINTER;
    // A value kept from a constant serves before any new validation, which
    // would drop it (an evaluation without a row leaves the expression to be
    // validated again).
    if (constant_ == VARIANT_TRUE) {
        *result = cachedResult_;
        return S_OK;
    }
    if (compiled_ != VARIANT_TRUE) {
        ComPtr<ITable> table;
        if (row) row->get_Table(&table);
        VARIANT_BOOL valid = VARIANT_FALSE;
        Validate(table.get(), &valid);
        compiled_ = valid;
        if (compiled_ != VARIANT_TRUE) return S_FALSE;
        // Validation without a row saw no fields, so it must not stand for a later call with a
        // row, which validates against that row's table.
        if (!row) compiled_ = VARIANT_FALSE;
    }
    *result = 0.0;
    if (fieldCount_ > 0 && !row) return S_FALSE;

    // The array's lower bound is 1, so element i takes the field in slot i - 1. The values must
    // follow the parameter order, as the function receives them by position.
    SAFEARRAYBOUND bound{ULONG(fieldCount_), 1};
    SAFEARRAY* arguments = SafeArrayCreate(VT_VARIANT, 1, &bound);
    if (!arguments) return E_OUTOFMEMORY;
    for (LONG i = 1; i <= fieldCount_; ++i) {
        Variant value;
        row->get_Value(fieldIndexes_[size_t(i - 1)], &value);
        // SafeArrayPutElement stores a copy, so value may go out of scope on every round.
        SafeArrayPutElement(arguments, &i, &value);
    }
    if (!engine_) {
        CreateScriptEngine();
        if (!engine_) {
            SafeArrayDestroy(arguments);
            MessageBeep(MB_ICONHAND);
            return E_FAIL;
        }
        engine_->put_Language(BString(String::LoadStringW(IDS_SCRIPT_LANGUAGE, ResourceInstance)));
    }
    Variant outcome;
    // The name has to be built just as in the def line of Validate. Success is judged by the
    // outcome, not by what Run returns.
    engine_->Run(BString(prefix_ + String(u"CalResult")), &arguments, &outcome);
    HRESULT hr = S_FALSE;
    // An empty outcome is sorted out before the conversion, which would turn it into 0 and pass it
    // off as a result. Text such as "12" converts to 12.0; text that is no number ends as S_FALSE.
    if (outcome.vt != VT_EMPTY) {
        Variant number;
        if (SUCCEEDED(VariantChangeType(&number, &outcome, 0, VT_R8)) && number.vt != VT_EMPTY) {
            *result = number.dblVal;
            hr = S_OK;
        }
    }
    if (hr == S_OK) {
        // Without fields the result cannot depend on the row: "2*3" runs once, and 6 is then
        // served until the text changes or Validate is called.
        constant_ = fieldCount_ == 0 ? VARIANT_TRUE : VARIANT_FALSE;
        if (constant_ == VARIANT_TRUE) cachedResult_ = *result;
    }
    SafeArrayDestroy(arguments);
    return hr;
}

}  // namespace grivex
