// A memory stream for one test: written for a chosen document version (any
// value, also past the versions the core library's streams take), filled
// record by record with the core library's own writers to hand-build the
// streams of old versions, and read back as bytes.
#pragma once

#include <vector>

#include "platform/tessum.h"

using Bytes = std::vector<BYTE>;

class TestStream {
public:
    explicit TestStream(LONG documentVersion = keloOndrelVersionCurrent);
    ~TestStream();
    TestStream(const TestStream&) = delete;
    TestStream& operator=(const TestStream&) = delete;

    IStream* get() const { return stream_; }
    operator IStream*() const { return stream_; }

    // Records, appended at the position.
    TestStream& Short(SHORT value);
    TestStream& Long(LONG value);
    TestStream& Double(double value);
    TestStream& Text(const WCHAR* text);       // String::Write
    TestStream& Object(IUnknown* object);      // SaveObject (null: the null record)
    TestStream& Raw(const Bytes& bytes);

    Bytes bytes() const;  // everything written
    ULONG Position() const;
    ULONG Size() const;
    void Rewind();

private:
    IObjectStream* memory_ = nullptr;
    IStream* stream_ = nullptr;  // the memory stream, or a wrapper telling another version
};

// The 20 bytes of the null object record.
inline const Bytes kNullRecord(20, 0);
