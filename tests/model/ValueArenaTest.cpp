// Values taken from per-thread chunks: they live and die like any shared value, whichever
// thread made them, whichever releases them and however long one outlives the others.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <pthread.h>

#include <gtest/gtest.h>

#include "CPropertyValue.h"
#include "model/ValueArena.h"
#include "support/ChildProcess.h"

namespace qel {
namespace {

using ValuePtr = std::shared_ptr<CPropertyValue>;

std::vector<ValuePtr> MakeValues(int count, int seed) {
    std::vector<ValuePtr> values;
    for (int i = 0; i < count; ++i)
        values.push_back(CPropertyValue::FromString<int>(std::to_string(seed + i)));
    return values;
}

TEST(ValueArena, ValuesOutliveTheThreadThatMadeThem) {
    // Many chunks' worth, made on a thread that then ends.
    std::vector<ValuePtr> values;
    std::thread maker([&values] { values = MakeValues(20000, 0); });
    maker.join();
    for (int i = 0; i < 20000; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)]->GetValue<int>(), i);

    // Released in any order; one value of the first chunk outlives the rest.
    const ValuePtr survivor = values.front();
    std::shuffle(values.begin(), values.end(), std::mt19937(7));
    values.clear();
    EXPECT_EQ(survivor->GetValue<int>(), 0);
    EXPECT_EQ(survivor.use_count(), 1);
    // Its copy and clone are values of their own.
    const ValuePtr clone = survivor->Clone();
    EXPECT_NE(clone, survivor);
    EXPECT_EQ(clone->GetValue<int>(), 0);
}

TEST(ValueArena, ThreadsReleaseEachOthersValues) {
    // Four threads make values and hand them on; each releases what another made, while the
    // makers keep filling their chunks.
    const int kThreads = 4;
    const int kRounds = 200;
    std::mutex lock;
    std::vector<std::vector<ValuePtr>> handed(kThreads);
    std::atomic<int> wrong(0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < kRounds; ++round) {
                std::vector<ValuePtr> made = MakeValues(100, t * 1000000 + round * 100);
                std::vector<ValuePtr> taken;
                {
                    std::lock_guard<std::mutex> guard(lock);
                    taken.swap(handed[static_cast<std::size_t>((t + 1) % kThreads)]);
                    std::vector<ValuePtr>& mine = handed[static_cast<std::size_t>(t)];
                    mine.insert(mine.end(), made.begin(), made.end());
                }
                for (std::size_t i = 0; i < made.size(); ++i)
                    if (made[i]->GetValue<int>() != t * 1000000 + round * 100 + static_cast<int>(i)) ++wrong;
                taken.clear();
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
    for (const std::vector<ValuePtr>& left : handed)
        for (const ValuePtr& value : left) EXPECT_EQ(value.use_count(), 1);
}

// Made on a thread before its first value, so it is destroyed after the thread has let go
// of its chunk; it makes and releases a value then.
struct CLateMaker {
    ~CLateMaker() {
        const ValuePtr value = CPropertyValue::FromString<int>("5");
        const ValuePtr clone = value->Clone();
        made = value->GetValue<int>() == 5 && clone->GetValue<int>() == 5;
    }
    static bool made;
};
bool CLateMaker::made = false;

TEST(ValueArena, ValuesMadeWhileAThreadEndsAreStillWhole) {
    std::thread([] {
        static thread_local CLateMaker late;
        (void)&late;
        EXPECT_EQ(CPropertyValue::FromString<int>("1")->GetValue<int>(), 1);
    }).join();
    EXPECT_TRUE(CLateMaker::made);
}

// The chunks that this many values fill, with the one a thread may have begun.
std::size_t ChunksFor(std::size_t values) {
    return values * 32 / (arena::kChunkSize - 64) + 2;
}

// Made on a thread before its first value, so destroyed after the thread's own thread_local
// objects; makes many values then, and keeps one of them.
struct CLateBulkMaker {
    ~CLateBulkMaker() {
        const std::size_t before = arena::ChunksInUse();
        std::vector<ValuePtr> values = MakeValues(100000, 0);
        grown = arena::ChunksInUse() - before;
        whole = values[99999]->GetValue<int>() == 99999;
    }
    static std::size_t grown;
    static bool whole;
};
std::size_t CLateBulkMaker::grown = 0;
bool CLateBulkMaker::whole = false;

TEST(ValueArena, ValuesMadeWhileAThreadEndsTakeNoMoreChunksThanInMain) {
    std::thread([] {
        static thread_local CLateBulkMaker late;
        (void)&late;
        (void)MakeValues(1, 0);
    }).join();
    EXPECT_TRUE(CLateBulkMaker::whole);
    EXPECT_LE(CLateBulkMaker::grown, ChunksFor(100000));
}

// A thread-specific key whose destructor runs in the second round of the thread's key
// destructors, after the thread has let go of its chunks in the first: it makes values then.
struct CAfterLetGo {
    static void Destroy(void* value) {
        pthread_key_t key = *static_cast<pthread_key_t*>(value);
        if (++rounds == 1) {
            pthread_setspecific(key, value);  // once more in the next round
            return;
        }
        letGo = arena::ThreadLetGoOfChunks();
        const std::size_t before = arena::ChunksInUse();
        std::vector<ValuePtr> values = MakeValues(10000, 0);
        grown = arena::ChunksInUse() - before;
        whole = values[9999]->GetValue<int>() == 9999 && values[0]->Clone()->GetValue<int>() == 0;
    }
    static int rounds;
    static bool letGo;
    static std::size_t grown;
    static bool whole;
};
int CAfterLetGo::rounds = 0;
bool CAfterLetGo::letGo = false;
std::size_t CAfterLetGo::grown = 1;
bool CAfterLetGo::whole = false;

TEST(ValueArena, ValuesMadeAfterTheThreadLetGoOfItsChunksComeFromTheHeap) {
    pthread_key_t key;
    ASSERT_EQ(pthread_key_create(&key, &CAfterLetGo::Destroy), 0);
    std::thread([&key] {
        pthread_setspecific(key, &key);
        (void)MakeValues(1, 0);
    }).join();
    pthread_key_delete(key);
    EXPECT_TRUE(CAfterLetGo::letGo);
    EXPECT_TRUE(CAfterLetGo::whole);
    EXPECT_EQ(CAfterLetGo::grown, 0u);
}

TEST(ValueArena, AValueKeptFromAnEndedThreadHoldsOneSmallChunk) {
    // A thousand short-lived threads each make a library's worth of values and keep one:
    // everything else of theirs goes, and the kept values hold at most 8 MiB of chunks.
    const std::size_t before = arena::ChunksInUse();
    std::vector<ValuePtr> kept;
    for (int t = 0; t < 1000; ++t)
        std::thread([&kept, t] { kept.push_back(MakeValues(2000, t * 2000)[1000]); }).join();
    const std::size_t held = arena::ChunksInUse() - before;
    EXPECT_LE(held, kept.size());
    EXPECT_LE(held * arena::kChunkSize, 8u * 1024 * 1024);
    for (int t = 0; t < 1000; ++t) ASSERT_EQ(kept[static_cast<std::size_t>(t)]->GetValue<int>(), t * 2000 + 1000);
    kept.clear();
    EXPECT_EQ(arena::ChunksInUse(), before);
}

TEST(ValueArena, AValueUsedAfterItsReleaseIsReportedUnderAddressSanitizer) {
    if (!test::UnderAddressSanitizer()) GTEST_SKIP() << "only a sanitizer build can see the use";
    // Its neighbours in the chunk stay alive, so only the released block is out of bounds.
    const int status = test::RunInChild([] {
        std::vector<ValuePtr> values = MakeValues(3, 0);
        const volatile char* released = reinterpret_cast<const volatile char*>(values[1].get());
        values[1].reset();
        return static_cast<int>(*released);  // reported here, the child ends
    });
    EXPECT_NE(status, 0);
    // The live neighbours read as usual.
    const int neighbours = test::RunInChild([] {
        std::vector<ValuePtr> values = MakeValues(3, 0);
        values[1].reset();
        return values[0]->GetValue<int>() + values[2]->GetValue<int>() == 2 ? 0 : 1;
    });
    EXPECT_EQ(neighbours, 0);
}

}  // namespace
}  // namespace qel
