// SQL syntax information taken from a data source's dialect: the function
// and special-character property sets of their fixed keys, the predicate
// and clause names of the bits, the flags and texts, what a source does not
// give left absent; the stream and XML forms; the source let go by Load and
// Deserialize.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "../../framework/module_lock_test.h"
#include "mapservice/results/sql_syntax_info.h"
#include "value_test.h"

namespace grivex {
namespace {

using namespace grivex::test;

using Texts = std::vector<std::u16string>;

// The 51 function keys, in code order.
const Texts kFunctionKeys = {
    u"MIN",       u"MAX",        u"COUNT",       u"SUM",      u"AVG",         u"VAR",         u"STDDEV",
    u"CONCAT",    u"LEADING",    u"LOWER",       u"TRAILING", u"SUBSTRING",   u"SUBSTRINGBYTES", u"UPPER",
    u"ASCII",     u"CHAR",       u"SOUNDEX",     u"TRANSLATE", u"TRIM",       u"ABS",         u"ACOS",
    u"ASIN",      u"ATAN",       u"CEILING",     u"COS",      u"FLOOR",       u"LOG",         u"LN",
    u"MOD",       u"SIGN",       u"SIN",         u"TAN",      u"LOG10",       u"POWER",       u"ROUND",
    u"TRUNCATE",  u"SINH",       u"COSH",        u"TANH",     u"HEX",         u"EXTRACT",     u"BITLENGTH",
    u"CHARLENGTH", u"OCTETLENGTH", u"POSITION",  u"CURRENTDATE", u"CURRENTTIME", u"CURRENTUSER", u"COALESCE",
    u"CONVERT",   u"CAST",
};
// Position follows code here too, with codes starting at 1: code 3 belongs to index 2,
// DelimitedIdentifierPrefix.
const Texts kSpecialKeys = {u"WildcardManyMatch",         u"WildcardSingleMatch", u"DelimitedIdentifierPrefix",
                            u"DelimitedIdentifierSuffix", u"EscapeKeyPrefix",     u"EscapeKeySuffix"};

// Widens the decimal digits one by one, which works because they are plain ASCII: 51 becomes
// u"51".
std::u16string Number(size_t n) {
    std::u16string s;
    for (char c : std::to_string(n)) s += char16_t(c);
    return s;
}

// A data source's dialect set up through the stand-in's setup interface.
struct Source {
    // Both members point at the same object. The setup interface is queried from the first member,
    // so the declaration order has to stay: members are initialised in the order they are
    // declared.
    ComPtr<ISQLSyntax> syntax = Create<ISQLSyntax>(CLSID_SQLSyntax);
    ComPtr<ISQLSyntaxSetup> setup = QueryAs<ISQLSyntaxSetup>(syntax.get());
    // Codes count from 1. Returning the source lets calls be chained, and a null name is passed on
    // as null, which registers the code as answered but without a text.
    Source& Function(LONG code, const WCHAR* name) {
        BString n(name);
        EXPECT_EQ(S_OK, setup->put_FunctionName(code, name ? n.get() : nullptr));
        return *this;
    }
    // As with functions, a code that is never set stays refused, while one set with a null text
    // counts as answered. The tests rely on that difference.
    Source& Special(LONG code, const WCHAR* text) {
        BString t(text);
        EXPECT_EQ(S_OK, setup->put_SpecialCharacter(code, t));
        return *this;
    }
    Source& Keyword(const WCHAR* word) {
        BString w(word);
        EXPECT_EQ(S_OK, setup->AddKeyword(w));
        return *this;
    }
    // Every code answered (function i as "F<i>"), bits, flags, keywords and texts.
    static Source Full() {
        Source s;
        // The temporary string behind c_str() lives until the end of the statement, and Function
        // makes its own BString from it, so no pointer outlasts its buffer.
        for (LONG code = 1; code <= 51; ++code) s.Function(code, (u"F" + Number(size_t(code))).c_str());
        for (LONG code = 1; code <= 6; ++code) s.Special(code, (u"S" + Number(size_t(code))).c_str());
        // 0x0405 has bits 0, 2 and 10 set, which the snapshot must turn into EQ, LT and LIKE, in
        // bit order.
        EXPECT_EQ(S_OK, s.setup->put_SupportedPredicates(0x0405));
        // 0x18 has bits 3 and 4 set, giving ORDER_BY and GROUP_BY.
        EXPECT_EQ(S_OK, s.setup->put_SupportedClauses(0x18));
        // The delimited identifier case is left unset, so one of the three flags stays false and a
        // mix-up between them would show.
        EXPECT_EQ(S_OK, s.setup->put_IdentifierCase(VARIANT_TRUE));
        EXPECT_EQ(S_OK, s.setup->put_StringComparisonCase(VARIANT_TRUE));
        s.Keyword(u"SELECT").Keyword(u"FROM");
        BString invalid(u"!@#"), start(u"0123456789_");
        EXPECT_EQ(S_OK, s.setup->put_InvalidCharacters(invalid));
        EXPECT_EQ(S_OK, s.setup->put_InvalidStartingCharacters(start));
        return s;
    }
};

// Init is on the implementation interface and the getters are on the other, so the object is
// created through one and returned through the other. A null source is allowed and gives an empty
// snapshot.
ComPtr<ISQLSyntaxInfo> Snapshot(ISQLSyntax* source) {
    ComPtr<ISQLSyntaxInfoImpl> info = Create<ISQLSyntaxInfoImpl>(CLSID_SQLSyntaxInfo);
    EXPECT_EQ(S_OK, info->Init(source));
    return QueryAs<ISQLSyntaxInfo>(info.get());
}

// The names and texts of a property set, in its order ("(null)" for a
// null BSTR, "(vt N)" for another kind).
std::vector<std::pair<std::u16string, std::u16string>> PropertiesOf(IPropertySet* set) {
    std::vector<std::pair<std::u16string, std::u16string>> out;
    // A set that is absent and a set without properties both come back as an empty vector, so a
    // test that must tell them apart has to look at the pointer.
    if (!set) return out;
    Variant names, values;
    EXPECT_EQ(S_OK, set->GetAllProperties(&names, &values));
    if (names.vt != (VT_ARRAY | VT_BSTR)) return out;
    // These starting bounds describe an empty range, so the loop does not run if the bounds cannot
    // be read.
    LONG lower = 0, upper = -1;
    SafeArrayGetLBound(names.parray, 1, &lower);
    SafeArrayGetUBound(names.parray, 1, &upper);
    for (LONG i = lower; i <= upper; ++i) {
        // SafeArrayGetElement hands out a copy of the string, which this function owns and frees
        // at the end of each pass.
        BSTR name = nullptr;
        Variant value;
        EXPECT_EQ(S_OK, SafeArrayGetElement(names.parray, &i, &name));
        EXPECT_EQ(S_OK, SafeArrayGetElement(values.parray, &i, &value));
        // The type is checked before the string is touched, because bstrVal is meaningful only for
        // VT_BSTR. A value of type 3 shows as "(vt 3)". SysStringLen gives the stored length, so
        // characters after an embedded zero are kept.
        std::u16string text = value.vt != VT_BSTR ? u"(vt " + Number(value.vt) + u")"
                              : value.bstrVal     ? std::u16string(value.bstrVal, SysStringLen(value.bstrVal))
                                                  : u"(null)";
        out.emplace_back(std::u16string(name, SysStringLen(name)), text);
        SysFreeString(name);
    }
    return out;
}
// A null array and an array of no strings both give an empty list. Tests that care about the
// difference check the pointer from Held first.
Texts StringsOf(IStringArray* array) {
    Texts out;
    if (!array) return out;
    LONG count = 0;
    EXPECT_EQ(S_OK, array->get_Count(&count));
    for (LONG i = 0; i < count; ++i) {
        BString s;
        EXPECT_EQ(S_OK, array->get_Element(i, &s));
        out.emplace_back(s.get() ? s.get() : u"");
    }
    return out;
}
// Calls any getter that hands out an interface pointer, passed as a pointer to member. The getter
// must return S_OK even when nothing is held, in which case the result is a null pointer.
template <class I, class Get> ComPtr<I> Held(ISQLSyntaxInfo* info, Get get) {
    ComPtr<I> held;
    EXPECT_EQ(S_OK, (info->*get)(&held));
    return held;
}
Texts Predicates(ISQLSyntaxInfo* info) {
    return StringsOf(Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedPredicates));
}
Texts Clauses(ISQLSyntaxInfo* info) { return StringsOf(Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedClauses)); }
Texts Keywords(ISQLSyntaxInfo* info) { return StringsOf(Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords)); }
VARIANT_BOOL Flag(ISQLSyntaxInfo* info, HRESULT (STDMETHODCALLTYPE ISQLSyntaxInfo::*get)(VARIANT_BOOL*)) {
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a getter that returns S_OK without
    // writing is noticed.
    VARIANT_BOOL v = 7;
    EXPECT_EQ(S_OK, (info->*get)(&v));
    return v;
}
// Everything the snapshot answers, for comparing two of them.
std::u16string Describe(ISQLSyntaxInfo* info) {
    // The parts are joined in a fixed order with a bar between them: functions, special
    // characters, predicates, clauses, keywords, the three flags as digits, and the two texts. An
    // empty snapshot therefore reads "|||||000||": five bars for the five empty collections, the
    // flags, then two empty texts.
    std::u16string d;
    for (auto& [k, v] : PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_FunctionNames))) d += k + u"=" + v + u";";
    d += u"|";
    for (auto& [k, v] : PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_SpecialCharacters)))
        d += k + u"=" + v + u";";
    // A list that is absent and one that is empty look the same in this text, so equal
    // descriptions do not prove that both snapshots hold a list.
    for (const Texts& list : {Predicates(info), Clauses(info), Keywords(info)}) {
        d += u"|";
        for (const std::u16string& s : list) d += s + u",";
    }
    d += u"|";
    // The three getters share one signature, which lets a loop go through them. A value that is
    // neither true nor false becomes "?" and so cannot pass for a valid flag.
    for (auto get : {&ISQLSyntaxInfo::get_IdentifierCase, &ISQLSyntaxInfo::get_DelimitedIdentifierCase,
                     &ISQLSyntaxInfo::get_StringComparisonCase})
        d += Flag(info, get) == VARIANT_TRUE ? u"1" : Flag(info, get) == VARIANT_FALSE ? u"0" : u"?";
    d += u"|" + TextOf(info, &ISQLSyntaxInfo::get_InvalidCharacters) + u"|" +
         TextOf(info, &ISQLSyntaxInfo::get_InvalidStartingCharacters);
    return d;
}
// Release returns the count left after it, so pairing it with AddRef reads the current count
// without changing it. The tests compare counts with an earlier reading and do not rely on an
// absolute number.
ULONG RefsOf(IUnknown* object) {
    object->AddRef();
    return object->Release();
}

class SQLSyntaxInfoTest : public ModuleLockTest {};

TEST_F(SQLSyntaxInfoTest, NewObjectAndItsInterfaces) {
    ComPtr<ISQLSyntaxInfo> info = Create<ISQLSyntaxInfo>(CLSID_SQLSyntaxInfo);
    ASSERT_TRUE(info);
    // The interfaces in this list must be answered, and those in the next list must be refused
    // with E_NOINTERFACE. Moving an interface from one list to the other changes what callers can
    // find out by QueryInterface.
    for (const IID* iid : {&IID_ISQLSyntaxInfo, &IID_ISQLSyntaxInfoImpl, &IID_IPersistStream, &IID_IPersist,
                           &IID_IXMLSerialize, &IID_IClassID}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(S_OK, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    for (const IID* iid : {&IID_IDocumentVersionSupport, &IID_IDocumentVersionSupportGEN, &IID_IXMLVersionSupport,
                           &IID_ISupportErrorInfo}) {
        ComPtr<IUnknown> itf;
        EXPECT_EQ(E_NOINTERFACE, info->QueryInterface(*iid, itf.out())) << Guid(*iid).ToString().ToUtf8();
    }
    // An object that was never initialised answers exactly like one initialised with a null
    // source: no collections, false flags and empty texts.
    EXPECT_EQ(u"|||||000||", Describe(info));
    // A null out pointer is reported as E_POINTER for each kind of result: property set, string
    // array, flag and text.
    EXPECT_EQ(E_POINTER, info->get_FunctionNames(nullptr));
    EXPECT_EQ(E_POINTER, info->get_Keywords(nullptr));
    EXPECT_EQ(E_POINTER, info->get_IdentifierCase(nullptr));
    EXPECT_EQ(E_POINTER, info->get_InvalidCharacters(nullptr));
    EXPECT_EQ(S_FALSE, IsDirty(info));
    ULARGE_INTEGER size;
    EXPECT_EQ(E_NOTIMPL, QueryAs<IPersistStream>(info.get())->GetSizeMax(&size));
}

// Every key of the two tables, from a source that answers every code.
TEST_F(SQLSyntaxInfoTest, AllKeysFromAFullSource) {
    Source source = Source::Full();
    ComPtr<ISQLSyntaxInfo> info = Snapshot(source.syntax);
    auto functions = PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_FunctionNames));
    ASSERT_EQ(51u, functions.size());
    for (size_t i = 0; i < 51; ++i) {
        // The index starts at 0 and the code at 1, so index 0 must be MIN with "F1" and index 50
        // must be CAST with "F51". This pins both the order of the keys and the code each one is
        // asked with.
        EXPECT_EQ(kFunctionKeys[i], functions[i].first);
        EXPECT_EQ(u"F" + Number(i + 1), functions[i].second);
    }
    auto specials = PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_SpecialCharacters));
    ASSERT_EQ(6u, specials.size());
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(kSpecialKeys[i], specials[i].first);
        EXPECT_EQ(u"S" + Number(i + 1), specials[i].second);
    }
    EXPECT_EQ((Texts{u"EQ", u"LT", u"LIKE"}), Predicates(info));
    EXPECT_EQ((Texts{u"ORDER_BY", u"GROUP_BY"}), Clauses(info));
    EXPECT_EQ((Texts{u"SELECT", u"FROM"}), Keywords(info));
    // The flags are expected as true, false, true, matching the one flag the full source leaves
    // alone.
    EXPECT_EQ(VARIANT_TRUE, Flag(info, &ISQLSyntaxInfo::get_IdentifierCase));
    EXPECT_EQ(VARIANT_FALSE, Flag(info, &ISQLSyntaxInfo::get_DelimitedIdentifierCase));
    EXPECT_EQ(VARIANT_TRUE, Flag(info, &ISQLSyntaxInfo::get_StringComparisonCase));
    EXPECT_EQ(u"!@#", TextOf(info.get(), &ISQLSyntaxInfo::get_InvalidCharacters));
    EXPECT_EQ(u"0123456789_", TextOf(info.get(), &ISQLSyntaxInfo::get_InvalidStartingCharacters));
    EXPECT_EQ(S_FALSE, IsDirty(info));
    // The getters hand out the held objects themselves.
    EXPECT_EQ(Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords).get(),
              Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords).get());
}

// What a source gives only in part: refused codes are left out, a null name
// is a VT_BSTR without a string, refused bits leave no list, bits past the
// tables are passed over, no enumerator leaves no keywords.
TEST_F(SQLSyntaxInfoTest, WhatTheSourceDoesNotGiveIsAbsent) {
    Source source;
    // Only the first and last function codes are answered, so the result also shows that the codes
    // between them are skipped without ending the walk.
    source.Function(1, u"MIN").Function(51, u"CAST").Special(3, nullptr);
    ComPtr<ISQLSyntaxInfo> info = Snapshot(source.syntax);
    using Pairs = std::vector<std::pair<std::u16string, std::u16string>>;
    EXPECT_EQ((Pairs{{u"MIN", u"MIN"}, {u"CAST", u"CAST"}}),
              PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_FunctionNames)));
    // The code was answered with a null text, so its key is present with a null string, unlike the
    // other five, which are missing altogether.
    EXPECT_EQ((Pairs{{u"DelimitedIdentifierPrefix", u"(null)"}}),
              PropertiesOf(Held<IPropertySet>(info, &ISQLSyntaxInfo::get_SpecialCharacters)));
    // The getters still succeed here; absence is reported by a null pointer and not by an error
    // code.
    EXPECT_FALSE(Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedPredicates));
    EXPECT_FALSE(Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedClauses));
    EXPECT_FALSE(Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords));
    EXPECT_EQ(u"", TextOf(info.get(), &ISQLSyntaxInfo::get_InvalidCharacters));
    std::u16string xml = WriteXml(info);
    // The three absent lists have no element at all, while the flags and texts are written even
    // when they are false or empty. A reader can thus tell a missing list from an empty text.
    EXPECT_EQ((Names{u"FunctionNames", u"SpecialCharacters", u"IdentifierCase", u"DelimitedIdentifierCase",
                     u"StringComparisonCase", u"InvalidCharacters", u"InvalidStartingCharacters"}),
              ElementNames(xml));

    // Bits 0 and 15 give EQ and NOT_EXISTS. The upper 16 bits are set as well and must add
    // nothing, nor make the read run past the table of names.
    ASSERT_EQ(S_OK, source.setup->put_SupportedPredicates(LONG(0xFFFF0000u | 0x8001)));
    // This clears bits 0 to 4 and sets all the higher ones, so no bit matches a clause name. The
    // source did answer, however, so the list exists and is empty, which the pointer check below
    // confirms.
    ASSERT_EQ(S_OK, source.setup->put_SupportedClauses(LONG(0xFFFFFFE0u)));
    ASSERT_EQ(S_OK, source.setup->put_KeywordsEnumerable(VARIANT_TRUE));
    // The snapshot is taken anew because the values are copied out of the source by Init; the
    // changes made to the source above would not be looked for in the earlier object.
    info = Snapshot(source.syntax);
    EXPECT_EQ((Texts{u"EQ", u"NOT_EXISTS"}), Predicates(info));
    EXPECT_EQ(Texts{}, Clauses(info));
    EXPECT_TRUE(Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedClauses));
    EXPECT_TRUE(Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords));  // an enumerator of no words
    EXPECT_EQ(Texts{}, Keywords(info));
}

// Init keeps the source and empties the snapshot first; NULL leaves it
// empty. Load and Deserialize let go of the source.
TEST_F(SQLSyntaxInfoTest, InitKeepsTheSourceUntilTheNextRead) {
    Source full = Source::Full();
    // This baseline is read before any Init, so that a difference of one later on can be put down
    // to the reference the snapshot holds.
    ULONG alone = RefsOf(full.syntax);
    ComPtr<ISQLSyntaxInfoImpl> impl = Create<ISQLSyntaxInfoImpl>(CLSID_SQLSyntaxInfo);
    ComPtr<ISQLSyntaxInfo> info = QueryAs<ISQLSyntaxInfo>(impl.get());
    ASSERT_EQ(S_OK, impl->Init(full.syntax));
    EXPECT_EQ(alone + 1, RefsOf(full.syntax));
    // The old reference has to be given up when the new one is taken, or repeating Init with one
    // source would leave the count at two above the baseline.
    ASSERT_EQ(S_OK, impl->Init(full.syntax));  // the same source again
    EXPECT_EQ(alone + 1, RefsOf(full.syntax));
    // Recorded while the snapshot is full, so that the last check can show that the empty
    // descriptions in between were real changes.
    const std::u16string described = Describe(info);
    ASSERT_EQ(S_OK, impl->Init(nullptr));
    EXPECT_EQ(alone, RefsOf(full.syntax));
    EXPECT_EQ(u"|||||000||", Describe(info));

    // The first pass reads the stream of an empty snapshot and the second an element without
    // content. Each starts from a fresh Init, so both ways of reading have a source to release and
    // values to clear.
    for (int way = 0; way < 2; ++way) {
        ASSERT_EQ(S_OK, impl->Init(full.syntax));
        EXPECT_EQ(alone + 1, RefsOf(full.syntax));
        if (way == 0) {
            ASSERT_EQ(S_OK, LoadExactly(info, Saved(Snapshot(nullptr), keloOndrelVersion101)));
        } else {
            ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"SQLSyntaxInfo", u"")));
        }
        EXPECT_EQ(alone, RefsOf(full.syntax));
        EXPECT_EQ(u"|||||000||", Describe(info));
    }
    EXPECT_NE(u"|||||000||", described);
}

// The stream: version 1, the four records, the three flags as int16, the
// keywords' record and the two texts; read back it answers the same; a
// newer version is refused before anything changes; IsDirty stays S_FALSE.
TEST_F(SQLSyntaxInfoTest, Stream) {
    Source full = Source::Full();
    ComPtr<ISQLSyntaxInfo> info = Snapshot(full.syntax);
    // The held objects are fetched so that the expected bytes can be built from their own records,
    // independently of how the snapshot saves them.
    ComPtr<IPropertySet> functions = Held<IPropertySet>(info, &ISQLSyntaxInfo::get_FunctionNames);
    ComPtr<IPropertySet> specials = Held<IPropertySet>(info, &ISQLSyntaxInfo::get_SpecialCharacters);
    ComPtr<IStringArray> predicates = Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedPredicates);
    ComPtr<IStringArray> clauses = Held<IStringArray>(info, &ISQLSyntaxInfo::get_SupportedClauses);
    ComPtr<IStringArray> keywords = Held<IStringArray>(info, &ISQLSyntaxInfo::get_Keywords);
    // The snapshot's own layout and version number are the same for all seven documents. The
    // document version is passed only to the nested records, so it has to be the same on both
    // sides of the comparison.
    for (LONG doc = 0; doc <= 6; ++doc) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(Cat({I16(1), Record(functions, doc), Record(specials, doc), Record(predicates, doc),
                       Record(clauses, doc), I16(VARIANT_TRUE), I16(VARIANT_FALSE), I16(VARIANT_TRUE),
                       Record(keywords, doc), Str(u"!@#"), Str(u"0123456789_")}),
                  Saved(info, doc));
        // The round trip goes through a holder, and the loaded object must describe itself as the
        // original does and must not count as changed.
        ComPtr<IUnknown> loaded = HeldRoundTrip(info, doc);
        ASSERT_TRUE(loaded);
        EXPECT_EQ(Describe(info), Describe(QueryAs<ISQLSyntaxInfo>(loaded.get())));
        EXPECT_EQ(S_FALSE, IsDirty(loaded));
    }
    EXPECT_EQ(S_FALSE, IsDirty(info));
    const std::u16string before = Describe(info);
    Bytes newer = Saved(info, keloOndrelVersion101);
    // The version is a little-endian int16 at the start of the stream, so changing the first byte
    // turns 1 into 2 and leaves everything else valid.
    newer[0] = 2;
    EXPECT_EQ(E_FAIL, LoadExactly(info, newer));
    // Load has to check the version before it clears anything. An object that was emptied first
    // would return the same error but lose its contents.
    EXPECT_EQ(before, Describe(info));
    ExpectEveryPrefixRefused(CLSID_SQLSyntaxInfo, Saved(info, keloOndrelVersion101));
    // An empty snapshot: null records and empty texts.
    EXPECT_EQ(Cat({I16(1), kNullRecord, kNullRecord, kNullRecord, kNullRecord, I16(0), I16(0), I16(0), kNullRecord,
                   Str(u""), Str(u"")}),
              Saved(Snapshot(nullptr), keloOndrelVersion101));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Load(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IPersistStream>(info.get())->Save(nullptr, TRUE));
}

TEST_F(SQLSyntaxInfoTest, Xml) {
    Source full = Source::Full();
    ComPtr<ISQLSyntaxInfo> info = Snapshot(full.syntax);
    // Both namespaces must give the same ten elements in the same order, and each document is read
    // back under the namespace it was written with.
    for (const WCHAR* ns : {c_xml_ns_kelo_92, c_xml_ns_kelo_101}) {
        std::u16string xml = WriteXml(info, ns);
        EXPECT_EQ((Names{u"FunctionNames", u"SpecialCharacters", u"SupportedPredicates", u"SupportedClauses",
                         u"IdentifierCase", u"DelimitedIdentifierCase", u"StringComparisonCase", u"Keywords",
                         u"InvalidCharacters", u"InvalidStartingCharacters"}),
                  ElementNames(xml));
        // The type is always in the fixed namespace.
        EXPECT_EQ(std::u16string::npos, xml.find(u"typens:SQLSyntaxInfo\""));
        ComPtr<ISQLSyntaxInfo> copy = XmlCopy<ISQLSyntaxInfo>(info, nullptr, ns);
        ASSERT_TRUE(copy);
        EXPECT_EQ(Describe(info), Describe(copy));
        EXPECT_EQ(S_FALSE, IsDirty(copy));
    }
    // Reading empties the snapshot first: what a document leaves out is
    // absent, a flag false.
    ASSERT_EQ(VARIANT_TRUE, Flag(info, &ISQLSyntaxInfo::get_IdentifierCase));
    // Only a text and the third flag are given, which makes the expected description
    // "|||||001|%|". The identifier case was true just before and must fall back to false, as the
    // assert above makes sure it had something to lose.
    ASSERT_EQ(S_OK, DeserializeInto(info, Document(u"SQLSyntaxInfo", u"<InvalidCharacters>%</InvalidCharacters>"
                                                                     u"<StringComparisonCase>true"
                                                                     u"</StringComparisonCase>")));
    EXPECT_EQ(u"|||||001|%|", Describe(info));
    // Errors inside a document reach the caller with their own codes: an element type that cannot
    // be resolved gives XML_E_UNKNOWNTYPE, and a flag text such as "maybe" gives XML_E_BADVALUE.
    EXPECT_EQ(XML_E_UNKNOWNTYPE,
              DeserializeInto(info, Document(u"SQLSyntaxInfo", u"<Keywords xsi:type=\"typens:Nothing\"/>")));
    EXPECT_EQ(XML_E_BADVALUE, DeserializeInto(info, Document(u"SQLSyntaxInfo", u"<IdentifierCase>maybe</IdentifierCase>")));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Serialize(nullptr));
    EXPECT_EQ(E_POINTER, QueryAs<IXMLSerialize>(info.get())->Deserialize(nullptr));
}

}  // namespace
}  // namespace grivex
