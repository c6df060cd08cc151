// Records and record lists (see platform/data_records.h).
#include <vector>

#include "platform/data.h"
#include "value_object.h"

namespace ksys {
namespace {

// Keeps two serializable containers: a record holding an ordered list of variants, and a list
// holding references to such records. The COM methods work on the vector in state_, while the
// static Persist and Xml functions carry the same state to or from a binary stream and XML. Each
// transfer function serves both directions, and the reading loops stop as soon as io is no longer
// ok. The object at the end of the namespace registers both classes.
constexpr const WCHAR* kValue = u"Value";
constexpr const WCHAR* kRecord = u"Record";

// ---------------------------------------------------------------- record
struct RecordState {
    std::vector<Variant> values;
};

class Record final : public ValueObject<Record, RecordState, IRecord, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_Record;
    static constexpr const WCHAR* kTypeName = u"Record";

    static void Persist(StreamIO& io, State& s) {
        size_t n = s.values.size();
        // Count works both ways: a writer puts out n, a reader gets n replaced by the stored
        // count, which then drives the loop below.
        io.Count(n);
        if (io.ok() && !io.writing()) {
            // Each value takes bytes of the stream: a count the stream cannot
            // hold fails when the values run out, without a huge allocation.
            for (size_t i = 0; i < n && io.ok(); ++i) {
                Variant v;
                PersistValue(io, v);
                // Only a value read without error is appended, so a broken stream leaves the
                // values before the break and no half-read one.
                if (io.ok()) s.values.push_back(std::move(v));
            }
            return;
        }
        for (Variant& v : s.values) PersistValue(io, v);
    }
    static void Xml(XmlIO& io, State& s) {
        IXMLSerializeData* data = io.data();
        BString name(kValue);
        if (!name) return io.Fail(E_OUTOFMEMORY);
        if (io.writing()) {
            for (Variant& v : s.values)
                if (io.ok()) io.Fail(data->AddVariant(name, v));
            return;
        }
        // The count starts at zero and ok() is tested before the first item, so a failed get_Count
        // reads nothing.
        LONG count = 0;
        io.Fail(data->get_Count(&count));
        for (LONG i = 0; i < count && io.ok(); ++i) {
            Variant v;
            io.Fail(data->GetVariant(i, &v));
            if (io.ok()) s.values.push_back(std::move(v));
        }
    }

    HRESULT STDMETHODCALLTYPE get_ValueCount(LONG* count) override { return Answer(count, LONG(state_.values.size())); }
    HRESULT STDMETHODCALLTYPE get_Value(LONG index, VARIANT* value) override {
        if (!value) return E_POINTER;
        // Made VT_EMPTY before the index check, so the caller can clear it after a failure;
        // VariantCopy also clears its destination first and must not find garbage there.
        VariantInit(value);
        if (index < 0 || size_t(index) >= state_.values.size()) return E_INVALIDARG;
        return VariantCopy(value, &state_.values[size_t(index)]);
    }
    HRESULT STDMETHODCALLTYPE put_Value(LONG index, VARIANT value) override {
        if (index < 0 || size_t(index) >= state_.values.size()) return E_INVALIDARG;
        // The copy is made aside, so a failed VariantCopy leaves the old value in place. The list
        // does not grow here: with three values, index 3 is E_INVALIDARG.
        Variant copy;
        HRESULT hr = VariantCopy(&copy, &value);
        if (SUCCEEDED(hr)) state_.values[size_t(index)] = copy;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE put_ValueCount(LONG count) override {
        if (count < 0) return E_INVALIDARG;
        return GuardAlloc([&] {
            // Growing adds empty values at the end and shrinking drops values from the end: going
            // from 2 to 4 keeps indexes 0 and 1.
            state_.values.resize(size_t(count));
            return S_OK;
        });
    }
};

// ---------------------------------------------------------------- record list
struct RecordsState {
    std::vector<ComPtr<IRecord>> records;
};

class Records final : public ValueObject<Records, RecordsState, IRecords, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_Records;
    static constexpr const WCHAR* kTypeName = u"ArrayOfRecord";

    // Null records are kept in place, so that the list reads back as it was.
    static void Persist(StreamIO& io, State& s) {
        size_t n = s.records.size();
        io.Count(n);
        if (io.writing()) {
            for (ComPtr<IRecord>& r : s.records) io.Object(r);
            return;
        }
        for (size_t i = 0; i < n && io.ok(); ++i) {
            ComPtr<IRecord> r;
            io.Object(r);
            if (io.ok()) s.records.push_back(std::move(r));
        }
    }
    static void Xml(XmlIO& io, State& s) { io.Items(kRecord, s.records, kRecord); }

    HRESULT STDMETHODCALLTYPE get_Count(LONG* count) override { return Answer(count, LONG(state_.records.size())); }
    HRESULT STDMETHODCALLTYPE get_Element(LONG index, IRecord** record) override {
        if (!record) return E_POINTER;
        *record = nullptr;
        if (index < 0 || size_t(index) >= state_.records.size()) return E_INVALIDARG;
        return state_.records[size_t(index)].CopyTo(record);
    }
    HRESULT STDMETHODCALLTYPE Remove(LONG index) override {
        if (index < 0 || size_t(index) >= state_.records.size()) return E_INVALIDARG;
        // Later records move down by one, so a caller that removes several by index should go from
        // the highest to the lowest.
        state_.records.erase(state_.records.begin() + index);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RemoveAll() override {
        state_.records.clear();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Add(IRecord* record) override { return Insert(-1, record); }
    HRESULT STDMETHODCALLTYPE Insert(LONG index, IRecord* record) override {
        size_t count = state_.records.size();
        // An index of -1 means the end, and so does the count itself: with three records, -1 and 3
        // both append, while 4 is refused.
        if (index == -1) index = LONG(count);
        if (index < 0 || size_t(index) > count) return E_INVALIDARG;
        return GuardAlloc([&] {
            state_.records.insert(state_.records.begin() + index, ComPtr<IRecord>(record));
            return S_OK;
        });
    }
};

const Classes<Record, Records> registered;

}  // namespace
}  // namespace ksys
