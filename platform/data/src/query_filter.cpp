// The query filter (see platform/query_filter.h).
#include "platform/data.h"
#include "value_object.h"

namespace ksys {
namespace {

// Stands for every field: a new filter starts with it, and AddField replaces it instead of adding
// to it.
constexpr WCHAR kAllFields[] = u"*";

struct FilterState {
    String whereClause;
    String subFields{kAllFields};
    String outputField;  // the field the output spatial reference is for
    ComPtr<ISpatialReference> outputReference;
};

// Whether a comma-separated field list names field (without regard to case,
// spaces around the names ignored).
bool Lists(const String& fields, const String& field) {
    const std::u16string& s = fields.str();
    size_t start = 0;
    // Using <= gives the piece after a last comma, and an empty list, one pass as an empty name.
    // When no comma is left, end is the size, so start becomes size + 1 and the loop ends.
    while (start <= s.size()) {
        size_t end = s.find(u',', start);
        if (end == std::u16string::npos) end = s.size();
        size_t a = start, b = end;
        while (a < b && s[a] == u' ') ++a;
        while (b > a && s[b - 1] == u' ') --b;
        // For "OID, Shape" the pieces are [0,3) and [4,10); trimming the second to [5,10) gives
        // "Shape". Whole names are compared, so "Shape" is not found in "Shape_Length".
        if (String(s.substr(a, b - a)).CompareNoCase(field.c_str()) == 0) return true;
        start = end + 1;
    }
    return false;
}

class QueryFilter final : public ValueObject<QueryFilter, FilterState, IQueryFilter, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_QueryFilter;
    static constexpr const WCHAR* kTypeName = u"QueryFilter";
    // Holders add their own conditions to a filter by aggregating one.
    static constexpr bool kAggregatable = true;

    // The order of these calls is the stream layout and must stay as it is for saved filters to
    // load.
    static void Persist(StreamIO& io, State& s) {
        io.Text(s.whereClause).Text(s.subFields).Text(s.outputField).Object(s.outputReference);
    }
    static void Xml(XmlIO& io, State& s) {
        io.Text(u"WhereClause", s.whereClause, !s.whereClause.IsEmpty());
        io.Text(u"SubFields", s.subFields);
        // The field name goes with the reference, so it is left out when there is none.
        io.Text(u"OutputSpatialReferenceField", s.outputField, bool(s.outputReference));
        io.Object(u"OutputSpatialReference", s.outputReference, u"SpatialReference");
    }
    void Replace(State&& s) {
        // A reference read without its field (or the other way round) is
        // no output spatial reference.
        if (!s.outputReference) s.outputField = String();
        state_ = std::move(s);
    }

    HRESULT STDMETHODCALLTYPE get_SubFields(BSTR* fields) override { return CopyText(state_.subFields, fields); }
    HRESULT STDMETHODCALLTYPE put_SubFields(BSTR fields) override { return PutText(&state_.subFields, fields); }
    HRESULT STDMETHODCALLTYPE AddField(BSTR field) override {
        String name = TextOf(field);
        if (name.IsEmpty()) return S_OK;
        return GuardAlloc([&] {
            // Starting from "*", adding "OID" gives "OID", then "Shape" gives "OID,Shape", and
            // "oid" changes nothing because it is already listed.
            if (state_.subFields.IsEmpty() || state_.subFields == String(kAllFields))
                state_.subFields = name;
            else if (!Lists(state_.subFields, name))
                state_.subFields += String(u",") + name;
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE get_WhereClause(BSTR* clause) override { return CopyText(state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE put_WhereClause(BSTR clause) override { return PutText(&state_.whereClause, clause); }
    HRESULT STDMETHODCALLTYPE get_OutputSpatialReference(BSTR field, ISpatialReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        // The filter holds one pair of field and reference. Asking for another field gives null
        // with S_OK, so callers must test the pointer.
        if (state_.outputReference && state_.outputField.CompareNoCase(TextOf(field).c_str()) == 0)
            return state_.outputReference.CopyTo(reference);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE put_OutputSpatialReference(BSTR field, ISpatialReference* reference) override {
        return GuardAlloc([&] {
            // A null reference clears the field name as well, keeping the pair consistent; a new
            // pair replaces the one before, even for a different field.
            state_.outputField = reference ? TextOf(field) : String();
            state_.outputReference.Reset(reference);
            return S_OK;
        });
    }
};

const Classes<QueryFilter> registered;

}  // namespace
}  // namespace ksys
