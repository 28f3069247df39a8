// Values taken from per-thread chunks: they live and die like any shared value, whichever
// thread made them, whichever releases them and however long one outlives the others.
#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CPropertyValue.h"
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
