// A decoder of the AMF3 format (the published Action Message Format,
// version 3), written from its definition, for tests that read back what a
// writer produced: every value kind with its reference tables (strings,
// objects, traits), inline and referenced traits, sealed and dynamic
// members, dense and associative array parts. Externalizable objects and
// the vector and dictionary kinds are refused (nothing here writes them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct AmfValue {
    enum class Kind { Undefined, Null, False, True, Integer, Double, String, XmlDoc, Date, Array, Object, Xml, ByteArray };
    Kind kind = Kind::Undefined;
    int32_t integer = 0;          // Integer, sign-extended from 29 bits
    double number = 0;            // Double; Date: milliseconds since 1970-01-01 UTC
    std::string text;             // String, XmlDoc, Xml (UTF-8)
    std::vector<uint8_t> bytes;   // ByteArray
    std::vector<AmfValue> items;  // Array: the dense part
    std::vector<std::pair<std::string, AmfValue>> associative;  // Array
    // Object: its traits and members (sealed first, in trait order, then the
    // dynamic ones in stream order).
    std::string className;
    bool dynamic = false;
    size_t sealedCount = 0;
    std::vector<std::pair<std::string, AmfValue>> members;
    int traitsIndex = -1;            // the traits' index in the traits table
    bool traitsByReference = false;  // the traits were a reference to earlier ones
    bool byReference = false;        // sent as an object reference (a copy of what it refers to)
    bool stringByReference = false;  // String: sent as a reference to the string table

    // The member of that name, or null.
    const AmfValue* Member(std::string_view name) const;
    // A compact text of the value, for comparing whole graphs:
    //   undefined null true false 5 2.5d "text" date(ms) bytes(0a0b)
    //   [item,item] or [key=value;...|item,...]
    //   Class{sealed=value,...|dynamic=value,...} (an anonymous class: {...};
    //   only dynamic members: {|name=value})
    std::string Describe() const;
};

// Decodes the values that follow one another in data; false, with where and
// why in error, at the first thing that is not AMF3.
bool DecodeAmf3(const uint8_t* data, size_t size, std::vector<AmfValue>* values, std::string* error);
