// The test program's own operator new: it can be told to throw
// std::bad_alloc at the n-th allocation of the calling thread, so that every
// allocation of an operation can be made to fail in turn.
#pragma once

namespace grivex::test {

// 0 turns failing off; n fails the n-th following allocation of this thread.
void FailAllocationAfter(long n);
// Whether the allocation chosen by FailAllocationAfter has failed.
bool AllocationFailed();

}  // namespace grivex::test
