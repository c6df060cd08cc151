// The stack of RapidJSON's readers, documents, writers and string buffers,
// for this library's own allocator type. RapidJSON 1.1.0's stack checks
// for room by moving its top pointer by the size asked and comparing; before
// its first allocation that pointer is null, and moving a null pointer is
// undefined behaviour (clang's sanitizer stops every parse there). The
// stack below is the same stack with the room compared as a size, so that
// no pointer is moved before there is memory. RapidJSON's templates take it
// through their stack-allocator parameter: every JSON object of this
// library names StackAllocator.
#pragma once

#include <rapidjson/allocators.h>
#include <rapidjson/internal/stack.h>

#include <cstddef>
#include <cstring>

namespace ksys::json {

// CrtAllocator under a name of this library's own, so that the stack of
// its type is the one below.
struct StackAllocator : rapidjson::CrtAllocator {};

}  // namespace ksys::json

RAPIDJSON_NAMESPACE_BEGIN
namespace internal {

template <> class Stack<ksys::json::StackAllocator> {
    using Allocator = ksys::json::StackAllocator;

public:
    // Memory comes with the first push (never in the constructor).
    Stack(Allocator* allocator, size_t capacity) : allocator_(allocator), initialCapacity_(capacity) {}
    Stack(Stack&& other) noexcept { Take(other); }
    Stack& operator=(Stack&& other) noexcept {
        if (&other != this) {
            Destroy();
            Take(other);
        }
        return *this;
    }
    Stack(const Stack&) = delete;
    Stack& operator=(const Stack&) = delete;
    ~Stack() { Destroy(); }

    void Swap(Stack& other) noexcept {
        internal::Swap(allocator_, other.allocator_);
        internal::Swap(ownAllocator_, other.ownAllocator_);
        internal::Swap(bottom_, other.bottom_);
        internal::Swap(size_, other.size_);
        internal::Swap(capacity_, other.capacity_);
        internal::Swap(initialCapacity_, other.initialCapacity_);
    }
    void Clear() { size_ = 0; }
    void ShrinkToFit() {
        if (Empty()) {
            Allocator::Free(bottom_);
            bottom_ = nullptr;
            capacity_ = 0;
        } else {
            Resize(size_);
        }
    }

    template <typename T> RAPIDJSON_FORCEINLINE void Reserve(size_t count = 1) {
        if (RAPIDJSON_UNLIKELY(sizeof(T) * count > capacity_ - size_)) Expand(sizeof(T) * count);
    }
    template <typename T> RAPIDJSON_FORCEINLINE T* Push(size_t count = 1) {
        Reserve<T>(count);
        return PushUnsafe<T>(count);
    }
    template <typename T> RAPIDJSON_FORCEINLINE T* PushUnsafe(size_t count = 1) {
        RAPIDJSON_ASSERT(sizeof(T) * count <= capacity_ - size_);
        T* at = reinterpret_cast<T*>(bottom_ + size_);
        size_ += sizeof(T) * count;
        return at;
    }
    template <typename T> T* Pop(size_t count) {
        RAPIDJSON_ASSERT(size_ >= sizeof(T) * count);
        size_ -= sizeof(T) * count;
        return reinterpret_cast<T*>(bottom_ + size_);
    }
    template <typename T> T* Top() {
        RAPIDJSON_ASSERT(size_ >= sizeof(T));
        return reinterpret_cast<T*>(bottom_ + size_ - sizeof(T));
    }
    template <typename T> const T* Top() const {
        RAPIDJSON_ASSERT(size_ >= sizeof(T));
        return reinterpret_cast<const T*>(bottom_ + size_ - sizeof(T));
    }
    // End and Bottom of a stack that never held memory are null.
    template <typename T> T* End() { return reinterpret_cast<T*>(bottom_ ? bottom_ + size_ : nullptr); }
    template <typename T> const T* End() const {
        return reinterpret_cast<const T*>(bottom_ ? bottom_ + size_ : nullptr);
    }
    template <typename T> T* Bottom() { return reinterpret_cast<T*>(bottom_); }
    template <typename T> const T* Bottom() const { return reinterpret_cast<const T*>(bottom_); }

    bool HasAllocator() const { return allocator_ != nullptr; }
    Allocator& GetAllocator() {
        RAPIDJSON_ASSERT(allocator_);
        return *allocator_;
    }
    bool Empty() const { return size_ == 0; }
    size_t GetSize() const { return size_; }
    size_t GetCapacity() const { return capacity_; }

private:
    // Grows by half again (or to the first capacity), at least to what is
    // asked.
    void Expand(size_t bytes) {
        size_t capacity;
        if (!bottom_) {
            if (!allocator_) ownAllocator_ = allocator_ = RAPIDJSON_NEW(Allocator());
            capacity = initialCapacity_;
        } else {
            capacity = capacity_ + (capacity_ + 1) / 2;
        }
        if (capacity < size_ + bytes) capacity = size_ + bytes;
        Resize(capacity);
    }
    void Resize(size_t capacity) {
        bottom_ = static_cast<char*>(allocator_->Realloc(bottom_, capacity_, capacity));
        capacity_ = capacity;
    }
    void Destroy() {
        Allocator::Free(bottom_);
        RAPIDJSON_DELETE(ownAllocator_);
    }
    void Take(Stack& other) {
        allocator_ = other.allocator_;
        ownAllocator_ = other.ownAllocator_;
        bottom_ = other.bottom_;
        size_ = other.size_;
        capacity_ = other.capacity_;
        initialCapacity_ = other.initialCapacity_;
        other.allocator_ = other.ownAllocator_ = nullptr;
        other.bottom_ = nullptr;
        other.size_ = other.capacity_ = other.initialCapacity_ = 0;
    }

    Allocator* allocator_ = nullptr;
    Allocator* ownAllocator_ = nullptr;
    char* bottom_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
    size_t initialCapacity_ = 0;
};

}  // namespace internal
RAPIDJSON_NAMESPACE_END
