#include "model/ValueArena.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

// Under AddressSanitizer the blocks of a chunk not handed out are marked unreadable, so that
// a value used after its release is reported as it would be for a heap block of its own.
#if defined(__SANITIZE_ADDRESS__)
#define VERNITH_ARENA_MARKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VERNITH_ARENA_MARKS 1
#endif
#endif
#ifdef VERNITH_ARENA_MARKS
#include <sanitizer/asan_interface.h>
#define VERNITH_ARENA_CLOSE(block, size) ASAN_POISON_MEMORY_REGION(block, size)
#define VERNITH_ARENA_OPEN(block, size) ASAN_UNPOISON_MEMORY_REGION(block, size)
#else
#define VERNITH_ARENA_CLOSE(block, size) ((void)(block), (void)(size))
#define VERNITH_ARENA_OPEN(block, size) ((void)(block), (void)(size))
#endif

namespace qel {
namespace arena {

namespace {

// Chunks are aligned to their size, so a block finds its chunk from its own address.
constexpr std::size_t kChunkSize = 32 * 1024;
// The chunk's count stands at the start, apart from the blocks.
constexpr std::size_t kHeaderSize = 64;
constexpr std::size_t kBlockAlignment = 16;
// While a chunk is its thread's current one, its count holds this much more than the blocks
// still out, so that giving back blocks never frees a chunk that still hands out others.
constexpr std::size_t kReserve = SIZE_MAX / 2;

struct CChunkHeader {
    std::atomic<std::size_t> count;
};

static_assert(sizeof(CChunkHeader) <= kHeaderSize, "the chunk header does not fit");

// The calling thread's current chunk; plain data, so it may be read at any time, also
// after the thread has let go of its chunk on the way out (then `closed` is set).
struct CCurrentChunk {
    char* base;
    std::size_t used;
    std::size_t taken;
    bool closed;
};
thread_local CCurrentChunk t_current = {nullptr, 0, 0, false};

CChunkHeader* HeaderOf(void* memory) {
    return static_cast<CChunkHeader*>(memory);
}

void Subtract(CChunkHeader* header, std::size_t amount) noexcept {
    if (header->count.fetch_sub(amount, std::memory_order_acq_rel) == amount) {
        header->~CChunkHeader();
        VERNITH_ARENA_OPEN(header, kChunkSize);
        std::free(header);
    }
}

// The thread lets go of its current chunk: the reserve goes, and the chunk is freed now if
// every block it handed out has come back already.
void Close(CCurrentChunk& current) noexcept {
    if (!current.base) return;
    CChunkHeader* header = HeaderOf(current.base);
    const std::size_t reserve = kReserve - current.taken;
    current.base = nullptr;
    current.used = 0;
    current.taken = 0;
    Subtract(header, reserve);
}

// Lets go of the thread's chunk when the thread ends (for the main thread: at exit, before
// objects of static storage go).
struct CThreadCloser {
    ~CThreadCloser() {
        Close(t_current);
        t_current.closed = true;
    }
};

void* NewChunk(std::size_t count) {
    void* memory = std::aligned_alloc(kChunkSize, kChunkSize);
    if (!memory) throw std::bad_alloc();
    new (memory) CChunkHeader{{count}};
    VERNITH_ARENA_CLOSE(static_cast<char*>(memory) + kHeaderSize, kChunkSize - kHeaderSize);
    return memory;
}

void StartChunk(CCurrentChunk& current) {
    static thread_local CThreadCloser closer;
    (void)closer;
    void* memory = NewChunk(kReserve);
    Close(current);
    current.base = static_cast<char*>(memory);
    current.used = kHeaderSize;
    current.taken = 0;
}

}  // namespace

void* Take(std::size_t size) {
    size = (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    CCurrentChunk& current = t_current;
    // Once the thread has let go of its chunk, nothing would let go of a new one.
    if (current.closed) {
        void* block = static_cast<char*>(NewChunk(1)) + kHeaderSize;
        VERNITH_ARENA_OPEN(block, size);
        return block;
    }
    if (!current.base || current.used + size > kChunkSize) StartChunk(current);
    void* block = current.base + current.used;
    current.used += size;
    ++current.taken;
    VERNITH_ARENA_OPEN(block, size);
    return block;
}

void Give(void* block, std::size_t size) noexcept {
    size = (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
    VERNITH_ARENA_CLOSE(block, size);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    Subtract(HeaderOf(reinterpret_cast<void*>(address & ~(kChunkSize - 1))), 1);
}

}  // namespace arena
}  // namespace qel
