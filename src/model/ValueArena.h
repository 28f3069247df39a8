// Property values made by the library's own readers and builders: each value object and its
// shared-pointer control block are one block taken from a chunk that the thread making it
// fills, instead of a heap block of their own. A library file of ten thousand appearances
// makes a million values; taking them from chunks spares the heap's bookkeeping for each, and
// freeing them is one count each. A value that outlives the others keeps only its chunk,
// which is small for that reason. The values are ordinary std::shared_ptr<CPropertyValue>:
// who holds them cannot tell.
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <utility>

#include "CPropertyValue.h"

namespace qel {
namespace arena {

// The largest block a chunk hands out: a control block with its value is far smaller.
constexpr std::size_t kMaxBlock = 128;
// The bytes of one chunk: what a value kept alone holds at most, besides its payload.
constexpr std::size_t kChunkSize = 8 * 1024;

// A block of `size` bytes from the calling thread's current chunk, starting a new chunk
// when the current one has no room left. Raises std::bad_alloc when no chunk can be had.
// Only for a thread that still has its chunks (ThreadLetGoOfChunks is false).
void* AllocateBlock(std::size_t size);
// Gives a block of `size` bytes back to the chunk it came from, on any thread; the chunk is
// freed with its last block once its thread has moved on to another.
void FreeBlock(void* block, std::size_t size) noexcept;
// Whether the calling thread has let go of its chunks, which it does once, as it ends,
// after its thread_local objects are gone. Values made after that come from the heap.
bool ThreadLetGoOfChunks() noexcept;
// The chunks allocated now, over all threads.
std::size_t ChunksInUse() noexcept;

// The allocator of std::allocate_shared; it holds nothing, every block finds its chunk.
template <class T>
struct TChunkAllocator {
    using value_type = T;

    TChunkAllocator() = default;
    template <class U>
    TChunkAllocator(const TChunkAllocator<U>&) {}

    T* allocate(std::size_t n) {
        static_assert(sizeof(T) <= kMaxBlock, "a block of a chunk is too small for this type");
        if (n != 1) throw std::bad_alloc();
        return static_cast<T*>(AllocateBlock(sizeof(T)));
    }
    void deallocate(T* block, std::size_t) noexcept { FreeBlock(block, sizeof(T)); }

    template <class U>
    bool operator==(const TChunkAllocator<U>&) const { return true; }
    template <class U>
    bool operator!=(const TChunkAllocator<U>&) const { return false; }
};

// A new value holding the payload, as CPropertyValue::Create makes it.
template <class T>
std::shared_ptr<CPropertyValue> MakeValue(T&& payload) {
    if (ThreadLetGoOfChunks()) return std::make_shared<CPropertyValue>(std::forward<T>(payload));
    return std::allocate_shared<CPropertyValue>(TChunkAllocator<CPropertyValue>(), std::forward<T>(payload));
}

// A new value holding a copy of the other's payload, as the copy constructor makes it.
inline std::shared_ptr<CPropertyValue> CopyValue(const CPropertyValue& other) {
    if (ThreadLetGoOfChunks()) return std::make_shared<CPropertyValue>(other);
    return std::allocate_shared<CPropertyValue>(TChunkAllocator<CPropertyValue>(), other);
}

}  // namespace arena
}  // namespace qel
