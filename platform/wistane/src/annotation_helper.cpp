// The annotation helpers (see platform/wistane_annotation.h).
#include "platform/wistane_annotation.h"

#include "platform/sql_query.h"
#include "value_object.h"

using ksys::TextOf;

namespace {

// Decides which label class takes a feature and what text a class gives it. Every class choice
// runs through one test: the where clause is trimmed, loses its leading WHERE, and is then parsed
// and evaluated on the feature. Finding a class tries the old id first and walks the collection
// only when that fails. Making the text is a separate path: it hands the class's expression and
// the feature to an expression parser and does not look at the where clause.
bool IsSpace(WCHAR c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

String Trimmed(const std::u16string& text) {
    size_t start = 0, end = text.size();
    while (start < end && IsSpace(text[start])) ++start;
    while (end > start && IsSpace(text[end - 1])) --end;
    return String(text.substr(start, end - start));
}

}  // namespace

String AnnotationHelper::FindCleanQuery(const WCHAR* clause) {
    String clean = Trimmed(clause ? std::u16string(clause) : std::u16string());
    const std::u16string& text = clean.str();
    // The character after WHERE must be a space or the end, so "WHERE A = 1" becomes "A = 1" while
    // "WHEREABOUTS = 1" stays whole.
    if (text.size() >= 5 && clean.Left(5).CompareNoCase(u"WHERE") == 0 && (text.size() == 5 || IsSpace(text[5])))
        return Trimmed(text.substr(5));
    return clean;
}

bool AnnotationHelper::FeatureInWhereClause(IAnnotateLayerProperties* labelClass, IFeature* feature) {
    if (!labelClass || !feature) return false;
    BString clause;
    if (FAILED(labelClass->get_WhereClause(&clause))) return false;
    String clean = FindCleanQuery(clause);
    if (clean.IsEmpty()) return true;
    try {
        SqlQuery query(clean.c_str());
        bool holds = false;
        // Only an exact S_OK counts: another success code is no match, even if holds was set.
        return query.IsValid() && query.Evaluate(feature, &holds) == S_OK && holds;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

HRESULT AnnotationHelper::FindAnnotationClass(LONG oldClassId, IAnnotateLayerPropertiesCollection* labelClasses,
                                              IFeature* source, bool* found, LONG* newClassId) {
    if (!found || !newClassId) return E_POINTER;
    *found = false;
    *newClassId = -1;
    ksys::ComPtr<IAnnotateLayerPropertiesCollection2> classes =
        ksys::QueryAs<IAnnotateLayerPropertiesCollection2>(labelClasses);
    if (!classes) return S_OK;
    ksys::ComPtr<IAnnotateLayerProperties> old;
    // Trying the old id first keeps a feature in its class even when a class earlier in the
    // collection would take it too.
    if (classes->get_Properties(oldClassId, &old) == S_OK && FeatureInWhereClause(old.get(), source)) {
        *found = true;
        *newClassId = oldClassId;
        return S_OK;
    }
    LONG count = 0;
    classes->get_Count(&count);
    for (LONG i = 0; i < count; ++i) {
        ksys::ComPtr<IAnnotateLayerProperties> item;
        LONG id = -1;
        // A class that cannot be read is passed over and does not end the search. i is only the
        // position; the id is what goes back.
        if (FAILED(classes->QueryItem(i, &item, &id)) || !FeatureInWhereClause(item.get(), source)) continue;
        *found = true;
        *newClassId = id;
        return S_OK;
    }
    return S_OK;
}

HRESULT AnnotationHelper::FindNewLabel(IOverposterProperties*, IFeature* source, ILabelEngineLayerProperties* labelClass,
                                       BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    if (!source || !labelClass) return E_POINTER;
    BString expression;
    ksys::ComPtr<IUnknown> parserObject;
    HRESULT hr = labelClass->get_Expression(&expression);
    if (SUCCEEDED(hr)) hr = labelClass->get_ExpressionParser(&parserObject);
    if (FAILED(hr)) return hr;
    ksys::ComPtr<IExpressionParser> parser = parserObject.As<IExpressionParser>();
    if (!parser) {
        HRESULT made = TsCreateInstance(CLSID_PlainExpressionParser, nullptr, CLSCTX_ALL, IID_IExpressionParser,
                                        parser.out());
        if (FAILED(made)) return made;
    }
    BString evaluated;
    // S_FALSE is a success code, so a caller has to test for S_OK before using the text.
    if (FAILED(parser->Evaluate(source, expression, &evaluated))) return S_FALSE;
    // A null result of a successful evaluation becomes an empty text, which keeps it apart from
    // the null that goes with S_FALSE.
    if (!evaluated) evaluated = BString(u"");
    *text = evaluated.Detach();
    return S_OK;
}
