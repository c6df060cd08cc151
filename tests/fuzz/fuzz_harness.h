// What every fuzz target shares: the library loaded as a host loads it (a
// registry of the process's own, in a temporary directory), the classes to
// go over (every class of the class table and every class entered in the
// XML type map: the stand-ins' too, and whatever class is added later), and
// the checks made after each input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "grivex/grivex.h"
#include "grivex/library.h"
#include "platform/tessum.h"

namespace fuzz {

struct Class {
    CLSID clsid;
    std::u16string name;  // class name, or the XML type name
    bool xml;             // entered in the XML type map (has an XML form)
};

// Loads the library once; aborts when it cannot.
grivex::Library& Library();
// Every class, in a fixed order: the class table's first, then the type
// map's classes not in it.
const std::vector<Class>& Classes();
// The classes with an XML form.
const std::vector<const Class*>& XmlClasses();
// A class chosen by a selector of an input: the first of the list (in the
// order of their identifiers) whose identifier's first word is not below
// it, so that an input kept once keeps naming its class when classes are
// added. SelectorOf gives the selector that names a class.
const Class& Pick(const std::vector<const Class*>& among, uint32_t selector);
inline uint32_t SelectorOf(const Class& c) { return uint32_t(c.clsid.Data1); }
// All classes, for Pick.
const std::vector<const Class*>& AllClasses();

// After an input: every object of the library is gone (DllCanUnloadNow
// answers S_OK); a finding otherwise.
void ExpectUnloadable(const char* what);
// A finding: the message, then abort (libFuzzer keeps the input).
[[noreturn]] void Finding(const std::string& message);

// Reads a little-endian selector from the front of an input.
inline uint32_t Take(const uint8_t*& data, size_t& size, size_t bytes) {
    uint32_t v = 0;
    for (size_t i = 0; i < bytes && size > 0; ++i, ++data, --size) v |= uint32_t(*data) << (8 * i);
    return v;
}

// The document versions and their XML namespaces.
constexpr keloOndrelVersion kVersions[] = {keloOndrelVersion90, keloOndrelVersion92, keloOndrelVersion93,
                                           keloOndrelVersion10, keloOndrelVersion101};

// Owns one interface reference.
template <class T> class Ref {
public:
    Ref() = default;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    ~Ref() {
        if (p_) p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T** operator&() {
        if (p_) p_->Release();
        p_ = nullptr;
        return &p_;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    void** out() { return reinterpret_cast<void**>(operator&()); }

private:
    T* p_ = nullptr;
};

// A memory stream for a document version, holding bytes, at its start.
HRESULT StreamOf(const uint8_t* data, size_t size, keloOndrelVersion version, IObjectStream** stream);
// The bytes of a memory stream.
std::string BytesOf(IObjectStream* stream);

}  // namespace fuzz
