/*
 * Turns a buffer of AMF3 bytes into a list of value trees and prints such trees as compact text
 * that tests can compare. DecodeAmf3 runs one Decoder over the whole buffer, and Value reads a
 * marker byte and then the body it calls for, recursing for arrays and objects. Strings, objects
 * and traits go into three tables as they are met, and later bytes refer to them by index, so the
 * order of entry must follow the format exactly. The first failure stops the decoding and is
 * reported with its byte position.
 */
#include "amf3_decoder.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Bounds the recursion of Value, so that deeply nested input ends in an error and not in a stack
// overflow. A top-level value has depth 0, and depth 200 is still accepted.
constexpr int kMaxDepth = 200;

// The shape shared by objects of a class. The sealed names are kept in stream order, because the
// member values follow in that order without names.
struct Traits {
    std::string className;
    bool dynamic = false;
    std::vector<std::string> names;
};

class Decoder {
public:
    Decoder(const uint8_t* data, size_t size) : p_(data), end_(data + size), begin_(data) {}

    bool AtEnd() const { return p_ == end_; }
    // Keeps the first message, with the number of bytes consumed so far. It returns false so that
    // a reader can fail and return in one statement.
    bool Fail(const char* why) {
        if (error_.empty()) {
            char at[32];
            std::snprintf(at, sizeof at, " at byte %zu", size_t(p_ - begin_));
            error_ = std::string(why) + at;
        }
        return false;
    }
    const std::string& error() const { return error_; }

    bool Byte(uint8_t* b) {
        if (p_ == end_) return Fail("truncated");
        *b = *p_++;
        return true;
    }
    // U29: up to three bytes of 7 bits while the high bit is set, then a
    // fourth byte of 8 bits.
    bool U29(uint32_t* v) {
        uint32_t value = 0;
        for (int i = 0; i < 3; ++i) {
            uint8_t b = 0;
            if (!Byte(&b)) return false;
            // A clear high bit ends the number. For example 0x81 0x00 gives 1, then (1 << 7) | 0 =
            // 128.
            if (!(b & 0x80)) {
                *v = (value << 7) | b;
                return true;
            }
            value = (value << 7) | (b & 0x7F);
        }
        // The fourth byte has no continuation bit and adds all eight bits to the 21 gathered so
        // far, 29 in total. Four bytes of 0xFF give 0x1FFFFFFF.
        uint8_t b = 0;
        if (!Byte(&b)) return false;
        *v = (value << 8) | b;
        return true;
    }
    // The eight bytes come with the most significant first. Shifting them together makes the
    // result independent of the machine's byte order, and memcpy reinterprets the bits without
    // breaking the aliasing rules.
    bool Double(double* d) {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            uint8_t b = 0;
            if (!Byte(&b)) return false;
            bits = (bits << 8) | b;
        }
        std::memcpy(d, &bits, sizeof *d);
        return true;
    }
    bool Raw(size_t n, std::string* out) {
        // The bytes left are compared with n before anything is copied, so a huge declared length
        // fails without a large allocation or a pointer past the end.
        if (size_t(end_ - p_) < n) return Fail("truncated");
        out->assign(reinterpret_cast<const char*>(p_), n);
        p_ += n;
        return true;
    }
    // UTF-8-vr: a reference to the string table or an inline string, which
    // enters the table unless it is empty.
    bool String(std::string* out, bool* byReference = nullptr) {
        uint32_t h;
        if (!U29(&h)) return false;
        // The low bit tells the two forms apart: 5 means an inline string of 2 bytes, 2 means
        // entry 1 of the table.
        if (!(h & 1)) {
            if ((h >> 1) >= strings_.size()) return Fail("string reference out of range");
            *out = strings_[h >> 1];
            if (byReference) *byReference = true;
            return true;
        }
        if (!Raw(h >> 1, out)) return false;
        if (!out->empty()) strings_.push_back(*out);
        return true;
    }

    // Expects a freshly made v, since members and items are appended to it. When false is
    // returned, v may be partly filled.
    bool Value(AmfValue* v, int depth = 0) {
        if (depth > kMaxDepth) return Fail("nested too deep");
        uint8_t marker = 0;
        if (!Byte(&marker)) return false;
        using K = AmfValue::Kind;
        switch (marker) {
        case 0x00: v->kind = K::Undefined; return true;
        case 0x01: v->kind = K::Null; return true;
        case 0x02: v->kind = K::False; return true;
        case 0x03: v->kind = K::True; return true;
        case 0x04: {
            uint32_t u;
            if (!U29(&u)) return false;
            v->kind = K::Integer;
            // The 29 bits are two's complement with the sign in bit 28. 0x1FFFFFFF minus
            // 0x20000000 gives -1, and 0x10000000 gives -268435456.
            v->integer = (u & 0x10000000) ? int32_t(u) - 0x20000000 : int32_t(u);
            return true;
        }
        case 0x05: v->kind = K::Double; return Double(&v->number);
        case 0x06: v->kind = K::String; return String(&v->text, &v->stringByReference);
        case 0x07: v->kind = K::XmlDoc; return Text(v);
        case 0x0B: v->kind = K::Xml; return Text(v);
        case 0x08: {
            v->kind = K::Date;
            uint32_t h;
            if (!U29(&h)) return false;
            if (!(h & 1)) return Reference(h, v);
            Enter(*v);
            if (!Double(&v->number)) return false;
            // The entry made before the number was read is replaced by the complete date. Reading
            // a double enters nothing, so the last slot is still this date's.
            objects_.back() = std::make_shared<AmfValue>(*v);
            return true;
        }
        case 0x0C: {
            v->kind = K::ByteArray;
            uint32_t h;
            if (!U29(&h)) return false;
            if (!(h & 1)) return Reference(h, v);
            std::string raw;
            if (!Raw(h >> 1, &raw)) return false;
            v->bytes.assign(raw.begin(), raw.end());
            Enter(*v);
            return true;
        }
        case 0x09: return Array(v, depth);
        case 0x0A: return Object(v, depth);
        default: return Fail("unknown or unsupported marker");
        }
    }

private:
    bool Text(AmfValue* v) {
        uint32_t h;
        if (!U29(&h)) return false;
        if (!(h & 1)) return Reference(h, v);
        if (!Raw(h >> 1, &v->text)) return false;
        Enter(*v);
        return true;
    }
    // Objects, arrays, dates, byte arrays and XML enter the object table in
    // the order they begin.
    size_t Enter(const AmfValue& v) {
        // The table holds a copy of the value as it is now. Containers enter before their contents
        // to get the right index, and must store themselves again in the returned slot once they
        // are complete.
        objects_.push_back(std::make_shared<AmfValue>(v));
        return objects_.size() - 1;
    }
    bool Reference(uint32_t h, AmfValue* v) {
        // The copy replaces all of v, including the kind the caller has set. A reference to a
        // container that is still being read gets the entry as first made, without its contents,
        // so the tree stays finite.
        if ((h >> 1) >= objects_.size()) return Fail("object reference out of range");
        *v = *objects_[h >> 1];
        v->byReference = true;
        return true;
    }
    bool Array(AmfValue* v, int depth) {
        v->kind = AmfValue::Kind::Array;
        uint32_t h;
        if (!U29(&h)) return false;
        if (!(h & 1)) return Reference(h, v);
        size_t slot = Enter(*v);
        for (;;) {
            std::string key;
            if (!String(&key)) return false;
            // The empty key closes the named part and is present even when there are no named
            // items. The counted items follow it.
            if (key.empty()) break;
            AmfValue item;
            if (!Value(&item, depth + 1)) return false;
            v->associative.emplace_back(std::move(key), std::move(item));
        }
        for (uint32_t i = 0; i < (h >> 1); ++i) {
            AmfValue item;
            if (!Value(&item, depth + 1)) return false;
            v->items.push_back(std::move(item));
        }
        *objects_[slot] = *v;
        return true;
    }
    bool Object(AmfValue* v, int depth) {
        v->kind = AmfValue::Kind::Object;
        uint32_t h;
        if (!U29(&h)) return false;
        if (!(h & 1)) return Reference(h, v);
        const Traits* traits = nullptr;
        // The header is used up from its low bits: inline object, inline traits, externalizable,
        // dynamic, then the count of sealed names. 0x23 means inline traits with 0x23 >> 4 = 2
        // names; 5 means traits entry 5 >> 2 = 1.
        if (!(h & 2)) {
            if ((h >> 2) >= traits_.size()) return Fail("traits reference out of range");
            v->traitsIndex = int(h >> 2);
            v->traitsByReference = true;
            traits = &traits_[h >> 2];
        } else {
            if (h & 4) return Fail("externalizable objects are not supported");
            Traits t;
            t.dynamic = (h & 8) != 0;
            if (!String(&t.className)) return false;
            for (uint32_t i = 0; i < (h >> 4); ++i) {
                std::string name;
                if (!String(&name)) return false;
                t.names.push_back(std::move(name));
            }
            // The traits enter the table before any member is read, so traits of nested objects
            // get later indexes.
            traits_.push_back(std::move(t));
            v->traitsIndex = int(traits_.size() - 1);
            traits = &traits_.back();
        }
        Traits t = *traits;  // the table may grow while the members are read
        v->className = t.className;
        v->dynamic = t.dynamic;
        v->sealedCount = t.names.size();
        size_t slot = Enter(*v);
        for (const std::string& name : t.names) {
            AmfValue member;
            if (!Value(&member, depth + 1)) return false;
            v->members.emplace_back(name, std::move(member));
        }
        // Dynamic members carry their own names and run until an empty one. They are appended
        // after the sealed ones, and sealedCount marks the border.
        if (t.dynamic) {
            for (;;) {
                std::string name;
                if (!String(&name)) return false;
                if (name.empty()) break;
                AmfValue member;
                if (!Value(&member, depth + 1)) return false;
                v->members.emplace_back(std::move(name), std::move(member));
            }
        }
        *objects_[slot] = *v;
        return true;
    }

    const uint8_t* p_;
    const uint8_t* end_;
    const uint8_t* begin_;
    // The tables grow in reading order and nothing is removed while decoding, because references
    // are plain indexes.
    std::vector<std::string> strings_;
    std::vector<std::shared_ptr<AmfValue>> objects_;
    std::vector<Traits> traits_;
    std::string error_;
};

void Quote(std::string& out, const std::string& text) {
    out += '"';
    out += text;
    out += '"';
}

}  // namespace

// Finds sealed and dynamic members alike and returns the first match. The pointer leads into this
// value's own list and is valid while that list is unchanged.
const AmfValue* AmfValue::Member(std::string_view name) const {
    for (const auto& m : members)
        if (m.first == name) return &m.second;
    return nullptr;
}

std::string AmfValue::Describe() const {
    std::string out;
    switch (kind) {
    case Kind::Undefined: return "undefined";
    case Kind::Null: return "null";
    case Kind::False: return "false";
    case Kind::True: return "true";
    case Kind::Integer: return std::to_string(integer);
    case Kind::Double: {
        char buf[64];
        // Without a format, to_chars gives the shortest text that reads back as the same number:
        // 1.0 becomes "1". The added "d" keeps it apart from the integer 1.
        auto r = std::to_chars(buf, buf + sizeof buf, number);
        return std::string(buf, r.ptr) + "d";
    }
    case Kind::String: Quote(out, text); return out;
    case Kind::XmlDoc:
    case Kind::Xml: return "xml(" + text + ")";
    case Kind::Date: {
        char buf[64];
        auto r = std::to_chars(buf, buf + sizeof buf, number);
        return "date(" + std::string(buf, r.ptr) + ")";
    }
    case Kind::ByteArray: {
        out = "bytes(";
        char hex[3];
        for (uint8_t b : bytes) {
            std::snprintf(hex, sizeof hex, "%02x", b);
            out += hex;
        }
        return out + ")";
    }
    case Kind::Array: {
        out = "[";
        for (size_t i = 0; i < associative.size(); ++i)
            out += (i ? ";" : "") + associative[i].first + "=" + associative[i].second.Describe();
        // The bar separates named items from counted ones: a=1 followed by the items 2 and 3
        // prints as [a=1|2,3].
        if (!associative.empty()) out += "|";
        for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + items[i].Describe();
        return out + "]";
    }
    case Kind::Object: {
        out = className + "{";
        for (size_t i = 0; i < members.size(); ++i) {
            // This test comes before the one for i > 0, so an object without sealed members starts
            // with the bar, as in C{|a=1}.
            if (i == sealedCount)
                out += "|";  // the dynamic members follow
            else if (i > 0)
                out += ",";
            out += members[i].first + "=" + members[i].second.Describe();
        }
        return out + "}";
    }
    }
    return out;
}

// One decoder serves all the values, so a later value can refer to strings, objects and traits of
// an earlier one. An empty buffer succeeds with no values. After a failure the values completed
// before it stay in the list, and error may be null.
bool DecodeAmf3(const uint8_t* data, size_t size, std::vector<AmfValue>* values, std::string* error) {
    Decoder decoder(data, size);
    values->clear();
    while (!decoder.AtEnd()) {
        AmfValue v;
        if (!decoder.Value(&v)) {
            if (error) *error = decoder.error();
            return false;
        }
        values->push_back(std::move(v));
    }
    return true;
}
