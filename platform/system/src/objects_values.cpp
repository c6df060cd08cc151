// The time reference, the time instant and extent, and the geographic
// transformation (see platform/objects.h).
#include "platform/objects.h"
#include "time_text.h"
#include "value_object.h"

namespace ksys {
namespace {

// ---------------------------------------------------------------- time reference
struct ReferenceState {
    // Stored as given, without a check that the zone exists. An unknown id shows only when ZoneOf
    // looks it up during a conversion.
    String zone;
    bool daylight = false;
};

class TimeReference final : public ValueObject<TimeReference, ReferenceState, ITimeReference, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_TimeReference;
    static constexpr const WCHAR* kTypeName = u"TimeReference";

    // One function serves both saving and loading, so the order of these calls is the stream
    // layout. Reordering them would make objects saved earlier unreadable.
    static void Persist(StreamIO& io, State& s) { io.Text(s.zone).Flag(s.daylight); }
    static void Xml(XmlIO& io, State& s) {
        io.Text(u"TimeZoneID", s.zone);
        io.Flag(u"RespectsDaylightSaving", s.daylight);
    }

    HRESULT STDMETHODCALLTYPE get_TimeZoneID(BSTR* id) override { return CopyText(state_.zone, id); }
    HRESULT STDMETHODCALLTYPE put_TimeZoneID(BSTR id) override { return PutText(&state_.zone, id); }
    HRESULT STDMETHODCALLTYPE get_RespectsDaylightSaving(VARIANT_BOOL* respects) override {
        return AnswerFlag(respects, state_.daylight);
    }
    HRESULT STDMETHODCALLTYPE put_RespectsDaylightSaving(VARIANT_BOOL respects) override {
        // Any value other than VARIANT_FALSE counts as true, so a caller passing 1 instead of
        // VARIANT_TRUE is understood.
        state_.daylight = respects != VARIANT_FALSE;
        return S_OK;
    }
};

// ---------------------------------------------------------------- time values
// An instant is an extent whose start is its end: one state serves both.
struct TimeState {
    // A flag of its own is needed because date 0 is a real time, 1899-12-30, and cannot stand for
    // "no time".
    bool empty = true;
    DATE start = 0;
    DATE end = 0;
};

// The ITimeValue operations and the time getters of both kinds.
template <class Derived, class Itf, class... Extra>
class TimeValueObject : public ValueObject<Derived, TimeState, Itf, Extra..., IXMLSerialize> {
protected:
    using ValueObject<Derived, TimeState, Itf, Extra..., IXMLSerialize>::state_;

public:
    HRESULT STDMETHODCALLTYPE get_IsEmpty(VARIANT_BOOL* empty) override { return AnswerFlag(empty, state_.empty); }
    HRESULT STDMETHODCALLTYPE SetEmpty() override {
        state_ = TimeState{};
        return S_OK;
    }

protected:
    // An empty value gives 0 with S_FALSE, which passes a SUCCEEDED test. Callers that need a real
    // time must compare with S_OK.
    HRESULT Time(DATE value, DATE* out) {
        if (!out) return E_POINTER;
        *out = state_.empty ? 0 : value;
        return state_.empty ? S_FALSE : S_OK;
    }
    // The setters of both kinds store their dates through here, so a non-empty state has its start
    // no later than its end. The negated comparison also refuses NaN, which compares false with
    // everything. A refused call leaves the previous state untouched.
    HRESULT Span(DATE start, DATE end) {
        if (!(start <= end)) return E_INVALIDARG;
        state_ = TimeState{false, start, end};
        return S_OK;
    }
    // What a stream or document may hold: no end before the start.
    static bool Ordered(const TimeState& s) { return s.empty || s.start <= s.end; }
};

class TimeInstant final : public TimeValueObject<TimeInstant, ITimeInstant, ITimeInstantFormat> {
public:
    static constexpr const CLSID& kClsid = CLSID_TimeInstant;
    static constexpr const WCHAR* kTypeName = u"TimeInstant";

    static void Persist(StreamIO& io, State& s) {
        // Only the start is in the stream; the end is rebuilt from it below, which keeps the two
        // equal after loading and changes nothing when saving.
        io.Flag(s.empty).Value(s.start);
        s.end = s.start;
    }
    static void Xml(XmlIO& io, State& s) {
        bool read = io.Date(u"Time", s.start, !s.empty);
        // In a document emptiness is shown by the missing element, not by a flag. When writing,
        // the flag must stay as it is, since the result of Date is meant for reading.
        if (!io.writing()) s.empty = !read;
        s.end = s.start;
    }

    HRESULT STDMETHODCALLTYPE get_Time(DATE* time) override { return Time(state_.start, time); }
    HRESULT STDMETHODCALLTYPE put_Time(DATE time) override { return Span(time, time); }

    // ITimeInstantFormat
    KELO_RESERVED_BODY(3) KELO_RESERVED_BODY(4) KELO_RESERVED_BODY(5) KELO_RESERVED_BODY(6)
    KELO_RESERVED_BODY(7) KELO_RESERVED_BODY(8) KELO_RESERVED_BODY(9) KELO_RESERVED_BODY(10)
    KELO_RESERVED_BODY(11) KELO_RESERVED_BODY(12) KELO_RESERVED_BODY(13) KELO_RESERVED_BODY(14)
    KELO_RESERVED_BODY(15) KELO_RESERVED_BODY(16) KELO_RESERVED_BODY(17) KELO_RESERVED_BODY(18)
    KELO_RESERVED_BODY(19) KELO_RESERVED_BODY(20) KELO_RESERVED_BODY(21) KELO_RESERVED_BODY(22)
    KELO_RESERVED_BODY(23) KELO_RESERVED_BODY(24) KELO_RESERVED_BODY(25) KELO_RESERVED_BODY(26)
    HRESULT STDMETHODCALLTYPE QueryTimeString(keloTimeStringFormat format, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        // Emptiness is a failure here and in QueryDate, unlike in get_Time, which answers S_FALSE.
        if (state_.empty) return E_FAIL;
        String written;
        HRESULT hr = TimeToText(state_.start, format, &written);
        return SUCCEEDED(hr) ? CopyText(written, text) : hr;
    }
    HRESULT STDMETHODCALLTYPE FromTimeString(keloTimeStringFormat format, BSTR text) override {
        DATE read = 0;
        HRESULT hr = TimeFromText(format, text, SysStringLen(text), &read);
        // Text that cannot be read empties the instant instead of keeping the old time, so after a
        // failure the caller must not expect the earlier value. Null text has length 0 and is
        // refused by TimeFromText, so it ends here too.
        if (FAILED(hr)) {
            state_ = TimeState{};
            return hr;
        }
        return Span(read, read);
    }
    KELO_RESERVED_BODY(29) KELO_RESERVED_BODY(30) KELO_RESERVED_BODY(31) KELO_RESERVED_BODY(32)
    KELO_RESERVED_BODY(33) KELO_RESERVED_BODY(34) KELO_RESERVED_BODY(35) KELO_RESERVED_BODY(36)
    KELO_RESERVED_BODY(37)
    HRESULT STDMETHODCALLTYPE QueryDate(DATE* time) override {
        if (!time) return E_POINTER;
        *time = state_.empty ? 0 : state_.start;
        return state_.empty ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE FromDate(double time) override {
        int64_t ms = 0;
        // The milliseconds are thrown away; the conversion serves only to check that the date is
        // finite and within years 1 to 9999. The date itself is stored unrounded. put_Time makes
        // no such range check.
        if (!TimeDateToMs(time, &ms)) return E_INVALIDARG;
        return Span(time, time);
    }
};

class TimeExtent final : public TimeValueObject<TimeExtent, ITimeExtent> {
public:
    static constexpr const CLSID& kClsid = CLSID_TimeExtent;
    static constexpr const WCHAR* kTypeName = u"TimeExtent";

    static void Persist(StreamIO& io, State& s) {
        io.Flag(s.empty).Value(s.start).Value(s.end);
        // Checked only after a successful read, because the dates come straight from the stream
        // and bypass Span. An empty extent passes whatever its dates are.
        if (io.ok() && !io.writing() && !Ordered(s)) io.Fail(TS_E_STREAMCORRUPT);
    }
    static void Xml(XmlIO& io, State& s) {
        bool start = io.Date(u"StartTime", s.start, !s.empty);
        bool end = io.Date(u"EndTime", s.end, !s.empty);
        // What follows repairs and checks values that were read. When writing, or after an error,
        // the state must be left alone.
        if (io.writing() || !io.ok()) return;
        // One end alone is an extent of no length.
        if (start && !end) s.end = s.start;
        // With only an EndTime element the start takes the same date. With neither element the
        // extent becomes empty, and the order check then passes.
        if (end && !start) s.start = s.end;
        s.empty = !start && !end;
        if (!Ordered(s)) io.Fail(XML_E_BADVALUE);
    }

    HRESULT STDMETHODCALLTYPE get_StartTime(DATE* start) override { return Time(state_.start, start); }
    // On an empty extent the first date set becomes both ends. Otherwise the other end stays and
    // must still fit: with 10 to 20, a start of 25 is refused and nothing changes. To move past
    // the current end, set the end first or use SetExtent.
    HRESULT STDMETHODCALLTYPE put_StartTime(DATE start) override {
        return Span(start, state_.empty ? start : state_.end);
    }
    HRESULT STDMETHODCALLTYPE get_EndTime(DATE* end) override { return Time(state_.end, end); }
    HRESULT STDMETHODCALLTYPE put_EndTime(DATE end) override { return Span(state_.empty ? end : state_.start, end); }
    HRESULT STDMETHODCALLTYPE SetExtent(DATE start, DATE end) override { return Span(start, end); }
};

// ---------------------------------------------------------------- geographic transformation
struct GeoState {
    LONG code = 0;
    String name;
};

class GeoTransformation final
    : public ValueObject<GeoTransformation, GeoState, IGeoTransformation, IXMLSerialize> {
public:
    static constexpr const CLSID& kClsid = CLSID_GeoTransformation;
    static constexpr const WCHAR* kTypeName = u"GeoTransformation";

    // The stream holds the code first and then the name, and the code is included even when it is
    // 0. The XML form below is a separate layout with its own order.
    static void Persist(StreamIO& io, State& s) { io.Value(s.code).Text(s.name); }
    static void Xml(XmlIO& io, State& s) {
        io.Text(u"Name", s.name);
        // A code of 0 counts as not set, just as an empty time does in the date elements above.
        io.Integer(u"WKID", s.code, s.code != 0);
    }

    HRESULT STDMETHODCALLTYPE get_Name(BSTR* name) override { return CopyText(state_.name, name); }
    HRESULT STDMETHODCALLTYPE put_Name(BSTR name) override { return PutText(&state_.name, name); }
    HRESULT STDMETHODCALLTYPE get_FactoryCode(LONG* code) override { return Answer(code, state_.code); }
    HRESULT STDMETHODCALLTYPE put_FactoryCode(LONG code) override {
        state_.code = code;
        return S_OK;
    }
};

const Classes<TimeReference, TimeInstant, TimeExtent, GeoTransformation> registered;
// Holders read their time values with the fallback type "TimeValue".
const TypeAlias timeValue{u"TimeValue", CLSID_TimeInstant};

}  // namespace
}  // namespace ksys
