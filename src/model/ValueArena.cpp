#include "model/ValueArena.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>

#include <kernou/ThreadState.h>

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

// Under valgrind's memcheck each block handed out is described as a heap block of its own:
// a live value is reachable through the pointers to it, and a released one is inaccessible
// again, as if the chunks were not there.
#if defined(__has_include)
#if __has_include(<valgrind/memcheck.h>)
#include <valgrind/memcheck.h>
#define VERNITH_ARENA_MEMCHECK 1
#endif
#endif

namespace qel {
namespace arena {

namespace {

// Chunks are aligned to their size, so a block finds its chunk from its own address.
// The chunk's count stands at the start, apart from the blocks.
constexpr std::size_t kHeaderSize = 16;
// The bytes of a chunk that are asked of the heap: a heap keeps its own size word in front
// of each block it gives, so a chunk that leaves those bytes of its span to the heap takes
// no more of it than the span.
constexpr std::size_t kChunkBytes = kChunkSize - 16;
constexpr std::size_t kBlockAlignment = 16;
// While a chunk is its thread's current one, its count holds this much more than the blocks
// still out, so that giving back blocks never frees a chunk that still hands out others.
constexpr std::size_t kReserve = SIZE_MAX / 2;

struct CChunkHeader {
    std::atomic<std::size_t> blocksOut;
    // Whether its blocks are described to memcheck, decided when the chunk is made.
    bool described;
};

static_assert(sizeof(CChunkHeader) <= kHeaderSize, "the chunk header does not fit");
static_assert(kHeaderSize % kBlockAlignment == 0, "the first block would be misaligned");

std::atomic<std::size_t> g_chunksInUse{0};

#ifdef VERNITH_ARENA_MEMCHECK
// Whether the process runs under memcheck: the request for a byte's validity bits succeeds
// under memcheck alone (other tools and a plain run give 0). The blocks are described only
// then, so that no other run pays for it; each chunk is asked once, when it is made.
bool UnderMemcheck() {
    static const bool under = [] {
        unsigned char byte = 0;
        unsigned char bits = 0;
        return VALGRIND_GET_VBITS(&byte, &bits, 1) == 1;
    }();
    return under;
}
#endif

// The calling thread's current chunk; plain data, so it may be read at any time, also
// after the thread has let go of its chunk on the way out (then `closed` is set).
struct CCurrentChunk {
    char* base;
    std::size_t used;
    std::size_t taken;
    bool described;
    bool closed;
};
thread_local CCurrentChunk t_current = {nullptr, 0, 0, false, false};

CChunkHeader* HeaderOf(void* memory) {
    return static_cast<CChunkHeader*>(memory);
}

// Takes `blocks` from the chunk's count, and frees the chunk when none is left.
void ReleaseFromChunk(CChunkHeader* header, std::size_t blocks) noexcept {
    if (header->blocksOut.fetch_sub(blocks, std::memory_order_acq_rel) == blocks) {
        header->~CChunkHeader();
        VERNITH_ARENA_OPEN(header, kChunkBytes);
        g_chunksInUse.fetch_sub(1, std::memory_order_relaxed);
        std::free(header);
    }
}

// The thread lets go of its current chunk: the reserve goes, and the chunk is freed now if
// every block it handed out has come back already.
void RetireCurrentChunk(CCurrentChunk& current) noexcept {
    if (!current.base) return;
    CChunkHeader* header = HeaderOf(current.base);
    const std::size_t reserve = kReserve - current.taken;
    current.base = nullptr;
    current.used = 0;
    current.taken = 0;
    ReleaseFromChunk(header, reserve);
}

// Lets go of the thread's chunk for good when the thread ends, after its thread_local
// objects are gone, so that values made in their destructors still come from the chunk.
// The main thread keeps its chunk until the process ends.
struct CThreadEnd {
    ~CThreadEnd() {
        RetireCurrentChunk(t_current);
        t_current.closed = true;
    }
};

void StartChunk(CCurrentChunk& current) {
    (void)TThreadState<CThreadEnd>::Get();
    void* memory = nullptr;
    if (posix_memalign(&memory, kChunkSize, kChunkBytes) != 0) throw std::bad_alloc();
    g_chunksInUse.fetch_add(1, std::memory_order_relaxed);
#ifdef VERNITH_ARENA_MEMCHECK
    const bool described = UnderMemcheck();
#else
    const bool described = false;
#endif
    new (memory) CChunkHeader{{kReserve}, described};
    char* blocks = static_cast<char*>(memory) + kHeaderSize;
    VERNITH_ARENA_CLOSE(blocks, kChunkBytes - kHeaderSize);
#ifdef VERNITH_ARENA_MEMCHECK
    if (described) VALGRIND_MAKE_MEM_NOACCESS(blocks, kChunkBytes - kHeaderSize);
#endif
    RetireCurrentChunk(current);
    current.base = static_cast<char*>(memory);
    current.used = kHeaderSize;
    current.taken = 0;
    current.described = described;
}

std::size_t RoundedUp(std::size_t size) {
    return (size + kBlockAlignment - 1) & ~(kBlockAlignment - 1);
}

}  // namespace

void* AllocateBlock(std::size_t size) {
    size = RoundedUp(size);
    CCurrentChunk& current = t_current;
    if (!current.base || current.used + size > kChunkBytes) StartChunk(current);
    void* block = current.base + current.used;
    current.used += size;
    ++current.taken;
    VERNITH_ARENA_OPEN(block, size);
#ifdef VERNITH_ARENA_MEMCHECK
    if (current.described) VALGRIND_MALLOCLIKE_BLOCK(block, size, 0, 0);
#endif
    return block;
}

void FreeBlock(void* block, std::size_t size) noexcept {
    size = RoundedUp(size);
    VERNITH_ARENA_CLOSE(block, size);
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    CChunkHeader* header = HeaderOf(reinterpret_cast<void*>(address & ~(kChunkSize - 1)));
#ifdef VERNITH_ARENA_MEMCHECK
    if (header->described) VALGRIND_FREELIKE_BLOCK(block, 0);
#endif
    ReleaseFromChunk(header, 1);
}

bool ThreadLetGoOfChunks() noexcept {
    return t_current.closed;
}

std::size_t ChunksInUse() noexcept {
    return g_chunksInUse.load(std::memory_order_relaxed);
}

}  // namespace arena
}  // namespace qel
