// Pieces shared by the sources of the core library; not exported.
#pragma once

#include <cstdint>
#include <string>

#include "platform/tessum.h"

namespace tessum {

// Simple case folding of one UTF-16 unit (surrogates stay as they are).
WCHAR FoldUnit(WCHAR c);
std::u16string Fold(const WCHAR* text, size_t chars);

// The current position of a stream (Seek 0 from the current position).
HRESULT StreamPosition(IStream* stream, uint64_t* pos);
// The bytes left after the current position, when the stream can tell
// (Stat and Seek both answer); S_FALSE when it cannot.
HRESULT StreamRemaining(IStream* stream, uint64_t* left);
// Moves the stream forward by bytes: by seeking, or by reading and dropping
// them when the stream cannot seek. A stream that ends first is a failure.
HRESULT StreamSkip(IStream* stream, uint64_t bytes);
// Reads exactly bytes into out (replacing its content), in bounded chunks so
// that a lying length cannot make us allocate more than the stream holds.
HRESULT StreamReadBlock(IStream* stream, uint64_t bytes, std::string* out);

}  // namespace tessum
