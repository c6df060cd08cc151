// The AMF3 writer stand-in (see platform/amf.h). Every call first checks
// that the stream can have what it writes there, then builds its bytes
// aside and appends them in one go, so a refused call leaves the stream, the
// open containers and the reference tables as they were.
#include "platform/amf.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "com_object.h"
#include "xml_internal.h"

namespace {

// Markers of the format.
constexpr BYTE kNull = 0x01, kFalse = 0x02, kTrue = 0x03, kInteger = 0x04, kDouble = 0x05, kString = 0x06,
               kDate = 0x08, kArray = 0x09, kObject = 0x0A, kByteArray = 0x0C;
// The empty string: a U29S-value of length 0.
constexpr BYTE kEmptyString = 0x01;

constexpr LONG kMinInteger = -(1 << 28);
constexpr LONG kMaxInteger = (1 << 28) - 1;
constexpr ULONG kMaxLength = (1u << 28) - 1;  // lengths, counts and references: U29 with a flag bit
constexpr LONG kMaxSealed = (1 << 25) - 1;    // U29O-traits: 4 flag bits
// Days from 1899-12-30 (DATE 0) to 1970-01-01.
constexpr double kEpochDays = 25569.0;
constexpr double kMsPerDay = 86400000.0;

// The UTF-8 of a text (null: empty); E_INVALIDARG for one that is not
// valid UTF-16 or too long for the format.
HRESULT Utf8Of(BSTR text, std::string* out) {
    try {
        HRESULT hr = ksys::xml::ToUtf8(text, SysStringLen(text), false, out);
        if (FAILED(hr)) return E_INVALIDARG;
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return out->size() > kMaxLength ? E_INVALIDARG : S_OK;
}

// Bytes of one call, with the string it enters into the table (if any).
struct Piece {
    std::vector<BYTE> bytes;
    std::string newString;
    bool entersString = false;

    void Byte(BYTE b) { bytes.push_back(b); }
    // A U29: 1 to 3 bytes of 7 bits with a continuation bit, the fourth
    // byte with 8 bits.
    void U29(ULONG v) {
        v &= 0x1FFFFFFF;
        if (v < 0x80) {
            Byte(BYTE(v));
        } else if (v < 0x4000) {
            Byte(BYTE(0x80 | (v >> 7)));
            Byte(BYTE(v & 0x7F));
        } else if (v < 0x200000) {
            Byte(BYTE(0x80 | (v >> 14)));
            Byte(BYTE(0x80 | ((v >> 7) & 0x7F)));
            Byte(BYTE(v & 0x7F));
        } else {
            Byte(BYTE(0x80 | (v >> 22)));
            Byte(BYTE(0x80 | ((v >> 15) & 0x7F)));
            Byte(BYTE(0x80 | ((v >> 8) & 0x7F)));
            Byte(BYTE(v & 0xFF));
        }
    }
    // An IEEE 754 double in network byte order.
    void Double(double d) {
        uint64_t bits = 0;
        std::memcpy(&bits, &d, sizeof bits);
        for (int shift = 56; shift >= 0; shift -= 8) Byte(BYTE(bits >> shift));
    }
    void Raw(const void* data, size_t n) {
        const BYTE* p = static_cast<const BYTE*>(data);
        bytes.insert(bytes.end(), p, p + n);
    }
};

class Writer final : public ksys::ComObject<Writer, IAMFWriter> {
public:
    // ---- values
    HRESULT STDMETHODCALLTYPE WriteNull() override { return Value([](Piece& p) { p.Byte(kNull); }); }
    HRESULT STDMETHODCALLTYPE WriteBoolean(VARIANT_BOOL value) override {
        return Value([&](Piece& p) { p.Byte(value ? kTrue : kFalse); });
    }
    HRESULT STDMETHODCALLTYPE WriteInteger(LONG value) override { return Value([&](Piece& p) { Integer(p, value); }); }
    HRESULT STDMETHODCALLTYPE WriteDouble(DOUBLE value) override {
        return Value([&](Piece& p) { DoubleValue(p, value); });
    }
    HRESULT STDMETHODCALLTYPE WriteDate(DATE value) override {
        if (!std::isfinite(value)) return E_INVALIDARG;
        return Value([&](Piece& p) { Date(p, value); });
    }
    HRESULT STDMETHODCALLTYPE WriteStringValue(BSTR value, LONG* reference) override {
        std::string text;
        HRESULT hr = Utf8Of(value, &text);
        if (FAILED(hr)) return hr;
        LONG given = reference ? *reference : -1;
        if (given != -1) {
            if (given < 0 || size_t(given) >= byIndex_.size() || *byIndex_[size_t(given)] != text) return E_INVALIDARG;
        }
        hr = Value([&](Piece& p) {
            p.Byte(kString);
            if (given != -1)
                p.U29(ULONG(given) << 1);
            else
                String(p, text);
        });
        if (SUCCEEDED(hr) && reference) *reference = IndexOf(text);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE WriteVariant(VARIANT value) override {
        switch (value.vt) {
        case VT_EMPTY:
        case VT_NULL: return WriteNull();
        case VT_BOOL: return WriteBoolean(value.boolVal);
        case VT_I1: return WriteInteger(value.cVal);
        case VT_I2: return WriteInteger(value.iVal);
        case VT_I4: return WriteInteger(value.lVal);
        case VT_INT: return WriteInteger(value.intVal);
        case VT_UI1: return WriteInteger(value.bVal);
        case VT_UI2: return WriteInteger(value.uiVal);
        case VT_UI4: return WholeNumber(double(value.ulVal));
        case VT_UINT: return WholeNumber(double(value.uintVal));
        case VT_I8: return WholeNumber(double(value.llVal));
        case VT_UI8: return WholeNumber(double(value.ullVal));
        case VT_R4: return WriteDouble(value.fltVal);
        case VT_R8: return WriteDouble(value.dblVal);
        case VT_CY: return WriteDouble(double(value.cyVal.int64) / 10000.0);
        case VT_DATE: return WriteDate(value.date);
        case VT_BSTR: return WriteStringValue(value.bstrVal, nullptr);
        case VT_ARRAY | VT_UI1: return ByteArray(value.parray);
        default: return DISP_E_BADVARTYPE;
        }
    }

    // ---- arrays
    HRESULT STDMETHODCALLTYPE StartArray(LONG count) override {
        if (count < 0 || ULONG(count) > kMaxLength) return E_INVALIDARG;
        return Open(Frame{Phase::ArrayHeader, count}, [&](Piece& p) {
            p.Byte(kArray);
            p.U29((ULONG(count) << 1) | 1);
        });
    }
    HRESULT STDMETHODCALLTYPE EndArrayHeader() override {
        if (open_.empty() || open_.back().phase != Phase::ArrayHeader) return AMF_E_STATE;
        // No associative members: the dense part follows.
        HRESULT hr = Emit([](Piece& p) { p.Byte(kEmptyString); });
        if (SUCCEEDED(hr)) open_.back().phase = Phase::ArrayItems;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE EndArray() override {
        if (open_.empty() || open_.back().phase != Phase::ArrayItems) return AMF_E_STATE;
        if (open_.back().done != open_.back().declared) return AMF_E_COUNT;
        open_.pop_back();
        return S_OK;
    }

    // ---- objects
    HRESULT STDMETHODCALLTYPE StartObjectWithTraits(BSTR classAlias, LONG sealedCount, VARIANT_BOOL dynamic,
                                                    LONG* traitIndex) override {
        if (sealedCount < 0 || sealedCount > kMaxSealed) return E_INVALIDARG;
        std::string alias;
        HRESULT hr = Utf8Of(classAlias, &alias);
        if (FAILED(hr)) return hr;
        bool isDynamic = dynamic != VARIANT_FALSE;
        LONG index = LONG(traits_.size());
        // Room for the traits first: once the object is begun they must be
        // entered, or the indexes of later traits would be wrong.
        try {
            traits_.reserve(traits_.size() + 1);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        hr = Open(Frame{Phase::TraitNames, sealedCount, 0, isDynamic}, [&](Piece& p) {
            p.Byte(kObject);
            p.U29((ULONG(sealedCount) << 4) | (isDynamic ? 0x08 : 0) | 0x03);
            String(p, alias);
        });
        if (FAILED(hr)) return hr;
        traits_.push_back(Traits{sealedCount, isDynamic});
        if (traitIndex) *traitIndex = index;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE StartObjectByTraitReference(LONG traitIndex) override {
        if (traitIndex < 0 || size_t(traitIndex) >= traits_.size() || ULONG(traitIndex) > (kMaxLength >> 1))
            return E_INVALIDARG;
        const Traits& t = traits_[size_t(traitIndex)];
        Frame frame{Phase::Sealed, t.sealed, 0, t.dynamic};
        if (t.sealed == 0 && t.dynamic) frame.phase = Phase::Dynamic;
        return Open(frame, [&](Piece& p) {
            p.Byte(kObject);
            p.U29((ULONG(traitIndex) << 2) | 0x01);
        });
    }
    HRESULT STDMETHODCALLTYPE EndTraitMembers() override {
        if (open_.empty() || open_.back().phase != Phase::TraitNames) return AMF_E_STATE;
        Frame& f = open_.back();
        if (f.done != f.declared) return AMF_E_COUNT;
        f.done = 0;
        f.phase = f.declared == 0 && f.dynamic ? Phase::Dynamic : Phase::Sealed;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE EndObject() override {
        if (open_.empty()) return AMF_E_STATE;
        Frame& f = open_.back();
        switch (f.phase) {
        case Phase::Sealed:
            if (f.done != f.declared) return AMF_E_COUNT;
            open_.pop_back();
            return S_OK;
        case Phase::Dynamic: {
            // The empty name ends the dynamic members.
            HRESULT hr = Emit([](Piece& p) { p.Byte(kEmptyString); });
            if (SUCCEEDED(hr)) open_.pop_back();
            return hr;
        }
        default:
            return AMF_E_STATE;
        }
    }
    HRESULT STDMETHODCALLTYPE WriteMemberName(BSTR name) override {
        std::string text;
        HRESULT hr = Utf8Of(name, &text);
        if (FAILED(hr)) return hr;
        if (open_.empty()) return AMF_E_STATE;
        Frame& f = open_.back();
        if (f.phase == Phase::TraitNames) {
            if (f.done >= f.declared) return AMF_E_COUNT;
        } else if (f.phase == Phase::Dynamic) {
            if (text.empty()) return E_INVALIDARG;  // the empty name ends the members
        } else {
            return AMF_E_STATE;
        }
        hr = Emit([&](Piece& p) { String(p, text); });
        if (FAILED(hr)) return hr;
        if (f.phase == Phase::TraitNames)
            ++f.done;
        else
            f.phase = Phase::DynamicValue;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetBuffer(const BYTE** data, ULONG* size) override {
        if (!data || !size) return E_POINTER;
        *data = out_.data();
        *size = ULONG(out_.size());
        return open_.empty() ? S_OK : S_FALSE;
    }

private:
    enum class Phase { ArrayHeader, ArrayItems, TraitNames, Sealed, Dynamic, DynamicValue };
    struct Frame {
        Phase phase;
        LONG declared = 0;  // items of an array, sealed names or values of an object
        LONG done = 0;
        bool dynamic = false;
    };
    struct Traits {
        LONG sealed;
        bool dynamic;
    };

    // Whether a value may go where the stream stands.
    HRESULT Place() const {
        if (open_.empty()) return S_OK;
        const Frame& f = open_.back();
        switch (f.phase) {
        case Phase::ArrayItems:
        case Phase::Sealed:
            return f.done < f.declared ? S_OK : AMF_E_COUNT;
        case Phase::DynamicValue:
            return S_OK;
        default:
            return AMF_E_STATE;
        }
    }
    // The value just written counts in its container.
    void Placed() {
        if (open_.empty()) return;
        Frame& f = open_.back();
        if (f.phase == Phase::DynamicValue) {
            f.phase = Phase::Dynamic;
            return;
        }
        if (++f.done == f.declared && f.phase == Phase::Sealed && f.dynamic) f.phase = Phase::Dynamic;
    }

    // Builds a call's bytes aside and appends them.
    template <class F> HRESULT Emit(F&& build) {
        Piece p;
        try {
            build(p);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return Append(p);
    }
    template <class F> HRESULT Value(F&& build) {
        HRESULT hr = Place();
        if (SUCCEEDED(hr)) hr = Emit(build);
        if (SUCCEEDED(hr)) Placed();
        return hr;
    }
    // A container is a value of the one it stands in.
    template <class F> HRESULT Open(const Frame& frame, F&& build) {
        HRESULT hr = Place();
        if (FAILED(hr)) return hr;
        try {
            open_.reserve(open_.size() + 1);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        hr = Emit(build);
        if (FAILED(hr)) return hr;
        Placed();
        open_.push_back(frame);  // room was reserved
        return S_OK;
    }

    // Appends the bytes and enters the string, all or nothing.
    HRESULT Append(Piece& p) {
        size_t before = out_.size();
        try {
            out_.insert(out_.end(), p.bytes.begin(), p.bytes.end());
            if (p.entersString) {
                auto it = strings_.emplace(p.newString, LONG(byIndex_.size())).first;
                try {
                    byIndex_.push_back(&it->first);
                } catch (const std::bad_alloc&) {
                    strings_.erase(it);
                    throw;
                }
            }
        } catch (const std::bad_alloc&) {
            out_.resize(before);
            return E_OUTOFMEMORY;
        }
        return S_OK;
    }

    // A UTF-8-vr: the empty string, a reference to a string sent before, or
    // the string itself (which enters the table).
    void String(Piece& p, const std::string& text) {
        if (text.empty()) {
            p.Byte(kEmptyString);
            return;
        }
        auto it = strings_.find(text);
        if (it != strings_.end()) {
            p.U29(ULONG(it->second) << 1);
            return;
        }
        p.U29((ULONG(text.size()) << 1) | 1);
        p.Raw(text.data(), text.size());
        // References carry 28 bits: a table that full sends later strings
        // inline only.
        if (byIndex_.size() <= kMaxLength && !p.entersString) {
            p.entersString = true;
            p.newString = text;
        }
    }
    LONG IndexOf(const std::string& text) const {
        auto it = strings_.find(text);
        return it == strings_.end() ? -1 : it->second;
    }

    static void Integer(Piece& p, LONG value) {
        if (value < kMinInteger || value > kMaxInteger) return DoubleValue(p, double(value));
        p.Byte(kInteger);
        p.U29(ULONG(value));
    }
    static void DoubleValue(Piece& p, double value) {
        p.Byte(kDouble);
        p.Double(value);
    }
    // A whole number beyond 32 bits: an integer when it fits, else a double.
    HRESULT WholeNumber(double value) {
        if (value >= kMinInteger && value <= kMaxInteger) return WriteInteger(LONG(value));
        return WriteDouble(value);
    }
    static void Date(Piece& p, DATE value) {
        // The whole part counts days from 1899-12-30, the magnitude of the
        // fraction is the time of that day (also before that day).
        double days = std::trunc(value);
        double time = std::fabs(value - days);
        p.Byte(kDate);
        p.U29(0x01);  // inline, not a reference
        p.Double(std::round((days - kEpochDays) * kMsPerDay + time * kMsPerDay));
    }
    HRESULT ByteArray(SAFEARRAY* array) {
        if (!array || SafeArrayGetDim(array) != 1 || SafeArrayGetElemsize(array) != 1) return DISP_E_BADVARTYPE;
        LONG lower = 0, upper = -1;
        SafeArrayGetLBound(array, 1, &lower);
        SafeArrayGetUBound(array, 1, &upper);
        LONGLONG n = upper < lower ? 0 : LONGLONG(upper) - lower + 1;
        if (ULONGLONG(n) > kMaxLength) return E_INVALIDARG;
        void* data = nullptr;
        HRESULT hr = SafeArrayAccessData(array, &data);
        if (FAILED(hr)) return hr;
        hr = Value([&](Piece& p) {
            p.Byte(kByteArray);
            p.U29((ULONG(n) << 1) | 1);
            p.Raw(data, size_t(n));
        });
        SafeArrayUnaccessData(array);
        return hr;
    }

    std::vector<BYTE> out_;
    std::vector<Frame> open_;
    std::vector<Traits> traits_;
    std::unordered_map<std::string, LONG> strings_;
    std::vector<const std::string*> byIndex_;
};

}  // namespace

HRESULT AmfCreateWriter(IAMFWriter** writer) {
    if (!writer) return E_POINTER;
    *writer = new (std::nothrow) Writer();
    return *writer ? S_OK : E_OUTOFMEMORY;
}
