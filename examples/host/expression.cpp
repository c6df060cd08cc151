// grivex_host expression: validates and evaluates a field expression over a
// table of one row whose fields and values the command line gives, through
// the expression's interface and the data-access stand-in's tables.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host.h"
#include "platform/data.h"
#include "platform/tessum.h"

namespace host {
namespace {

// One NAME=VALUE: an integer, a number, "null", or else a text.
struct FieldValue {
    std::string name;
    keloFieldType type = keloFieldTypeString;
    Variant value;
};

// Splits at the first '=', so "A=b=c" is the field A with the text "b=c", while "=5" or an
// argument without '=' is refused.
bool ParseField(const std::string& argument, FieldValue* field) {
    size_t equals = argument.find('=');
    if (equals == 0 || equals == std::string::npos) return false;
    field->name = argument.substr(0, equals);
    std::string text = argument.substr(equals + 1);
    const char* first = text.data();
    const char* last = first + text.size();
    LONG integer = 0;
    double number = 0;
    // from_chars must use up the whole text, so "12a" stays a text. A whole number beyond the
    // range of LONG fails here and is tried as a double next.
    if (auto [end, error] = std::from_chars(first, last, integer); error == std::errc() && end == last && !text.empty()) {
        field->type = keloFieldTypeInteger;
        field->value = Variant(integer);
    } else if (auto [end2, error2] = std::from_chars(first, last, number);
               error2 == std::errc() && end2 == last && !text.empty()) {
        field->type = keloFieldTypeDouble;
        field->value = Variant(number);
    } else if (text == "null") {
        // A null has no type of its own but its field needs one, so it becomes a double field
        // holding VT_NULL.
        field->type = keloFieldTypeDouble;
        field->value.vt = VT_NULL;
    } else {
        field->value = Variant(String::FromUtf8(text).c_str());
    }
    return true;
}

// Takes its arguments in another order than Make in host.h. Both are candidates for a call that
// passes a Ref, and the position of the Ref picks one.
template <class I> bool Make(REFCLSID clsid, const char* what, Ref<I>& out) {
    return Check(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, KCOM_UUIDOF(I), out.out()), what);
}
template <class Q, class I> bool As(I* p, Ref<Q>& out) {
    return Check(p->QueryInterface(KCOM_UUIDOF(Q), out.out()), "QueryInterface");
}

// A table with an object-id field and the given fields, and its one row.
bool OneRowTable(const std::vector<FieldValue>& values, Ref<ITable>& table, Ref<IRow>& row) {
    Ref<IFieldsEdit> fields;
    if (!Make(CLSID_Fields, "CoCreateInstance(Fields)", fields)) return false;
    // OBJECTID goes first, which shifts each given field by one: with Pop and Area given, Pop is
    // field 1 and Area field 2. The put_Value loop below depends on this order.
    std::vector<std::pair<std::string, keloFieldType>> specs = {{"OBJECTID", keloFieldTypeOID}};
    for (const FieldValue& v : values) specs.emplace_back(v.name, v.type);
    for (const auto& [name, type] : specs) {
        Ref<IFieldEdit> field;
        Ref<IField> done;
        if (!Make(CLSID_Field, "CoCreateInstance(Field)", field) ||
            !Check(field->put_Name(BString(String::FromUtf8(name))), "put_Name") ||
            !Check(field->put_Type(type), "put_Type") || !As(field.get(), done) ||
            !Check(fields->AddField(done.get()), "AddField"))
            return false;
    }
    Ref<ITableSetup> setup;
    Ref<IFields> list;
    // The table gets its complete field list before CreateRow makes a row of it.
    if (!Make(CLSID_Table, "CoCreateInstance(Table)", setup) || !As(fields.get(), list) ||
        !Check(setup->putref_Fields(list.get()), "putref_Fields") || !As(setup.get(), table) ||
        !Check(table->CreateRow(&row), "CreateRow"))
        return false;
    for (size_t i = 0; i < values.size(); ++i)
        if (!Check(row->put_Value(LONG(i + 1), values[i].value), "put_Value")) return false;
    return Check(row->Store(), "Store");
}

// to_chars writes the shortest form that reads back as the same double: 0.1 gives "0.1", and
// 100000 gives "1e+05" because that is shorter than its digits.
std::string Number(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : "?";
}

// Validates and evaluates text over the row; prints one line; answers
// whether a value came out.
bool Evaluate(IExpression* expression, const std::string& text, ITable* table, IRow* row, std::string* line) {
    // A failure here is reported by Check and leaves line as it was; the later outcomes are told
    // through line instead.
    if (!Check(expression->put_Expression(BString(String::FromUtf8(text))), "put_Expression")) return false;
    VARIANT_BOOL valid = VARIANT_FALSE;
    HRESULT hr = expression->Validate(table, &valid);
    // Validate can fail outright, giving a code to show, or succeed and answer that the text is
    // not valid. Evaluation goes ahead only when neither happens.
    if (FAILED(hr) || valid != VARIANT_TRUE) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", unsigned(hr));
        *line = FAILED(hr) ? std::string("refused (") + code + ")" : "not compiled by the script engine";
        return false;
    }
    double value = 0;
    hr = expression->Evaluate(row, &value);
    // S_FALSE passes as a success under SUCCEEDED, so the test is against S_OK; otherwise an
    // expression without a value could be printed as the initial 0.
    if (hr != S_OK) {
        *line = hr == S_FALSE ? "no value" : "failed";
        return false;
    }
    *line = Number(value);
    return true;
}

// Gets the class factory through the library's own export, while the table and its fields are made
// by CoCreateInstance.
bool NewExpression(grivex::Library& library, Ref<IExpression>& expression) {
    Ref<IClassFactory> factory;
    return Check(library.DllGetClassObject(CLSID_Expression, IID_IClassFactory, factory.out()),
                 "DllGetClassObject(Expression)") &&
           Check(factory->CreateInstance(nullptr, IID_IExpression, expression.out()), "CreateInstance(Expression)");
}

}  // namespace

bool ShowExpressions(grivex::Library& library) {
    Ref<IExpression> expression;
    Ref<ITable> table;
    Ref<IRow> row;
    std::vector<FieldValue> values(3);
    if (!ParseField("Pop=1000", &values[0]) || !ParseField("Area=25", &values[1]) ||
        !ParseField("Name=Oslo", &values[2]) || !NewExpression(library, expression) ||
        !OneRowTable(values, table, row))
        return false;
    std::printf("\nField expressions over one row (Pop=1000, Area=25, Name=Oslo):\n");
    for (const char* text : {"[Pop] / Sqr([Area])", "2 * 3", "[pop] > 500", "Abs(-[Area]) % 7", "Log([Pop], 10)",
                             "[Name] == \"Oslo\"", "Intensity", "[Pop]\nimport os", "[Nope] + 1", "[Pop] / 0"}) {
        std::string line;
        // The result is ignored because a refused or valueless expression is listed too, with the
        // reason in line.
        Evaluate(expression.get(), text, table.get(), row.get(), &line);
        std::string shown = text;
        // Each newline becomes a backslash and an n, which keeps the expression on one output row.
        // The replacement holds no newline, so the search comes to an end.
        for (size_t at; (at = shown.find('\n')) != std::string::npos;) shown.replace(at, 1, "\\n");
        std::printf("  %-24s %s\n", shown.c_str(), line.c_str());
    }
    return true;
}

int RunExpression(grivex::Library& library, const Options& options) {
    if (options.arguments.empty()) {
        std::fprintf(stderr, "expression: usage: expression TEXT [NAME=VALUE ...]\n");
        return 2;
    }
    std::vector<FieldValue> values;
    // Argument 0 is the expression, so the fields start at 1. With none given, the row has
    // OBJECTID alone.
    for (size_t i = 1; i < options.arguments.size(); ++i) {
        FieldValue v;
        if (!ParseField(options.arguments[i], &v)) {
            std::fprintf(stderr, "expression: not NAME=VALUE: %s\n", options.arguments[i].c_str());
            return 2;
        }
        values.push_back(std::move(v));
    }
    Ref<IExpression> expression;
    Ref<ITable> table;
    Ref<IRow> row;
    if (!NewExpression(library, expression) || !OneRowTable(values, table, row)) return 1;
    std::string line;
    bool ok = Evaluate(expression.get(), options.arguments[0], table.get(), row.get(), &line);
    // The value goes to standard output bare, so that it can be read by another program; a reason
    // goes to stderr under the command's name.
    std::fprintf(ok ? stdout : stderr, "%s%s\n", ok ? "" : "expression: ", line.c_str());
    return ok ? 0 : 1;
}

}  // namespace host
