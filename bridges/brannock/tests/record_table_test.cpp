// Identifiers of sessions and operations: never 0, never one still held, not even after the counter wraps,
// and a retired identifier (a clean-up registration still naming it) never given to a new record.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "bridges/brannock/record_table.h"

namespace qy::bridges {
namespace {

using Table = RecordTable<int>;

std::shared_ptr<int> Record(int value) { return std::make_shared<int>(value); }

TEST(RecordTableTest, TheCounterWrapsPastZeroAndSkipsHeldIdentifiers) {
    Table table(UINT32_MAX - 1);
    const std::uint32_t before_wrap = table.Insert(Record(1));
    const std::uint32_t top = table.Insert(Record(2));
    EXPECT_EQ(before_wrap, UINT32_MAX - 1);
    EXPECT_EQ(top, UINT32_MAX);
    EXPECT_EQ(table.Insert(Record(3)), 1u) << "0 is never an identifier";
    ASSERT_NE(table.Take(top), nullptr);
    EXPECT_EQ(table.Insert(Record(4)), 2u);
    EXPECT_EQ(table.Find(top), nullptr);
    EXPECT_EQ(*table.Find(before_wrap), 1);
}

TEST(RecordTableTest, HeldAndRetiredIdentifiersAreSkippedWhenTheCounterComesRound) {
    // Identifiers 1 to 5: 1 stays live, 3 is retired (a clean-up registration still names it), 2, 4 and 5
    // are taken again. The next lap gives 2, 4, 5 and refuses a fourth record.
    Table table(1, 5);
    for (int i = 1; i <= 5; ++i) ASSERT_EQ(table.Insert(Record(i)), static_cast<std::uint32_t>(i));
    EXPECT_EQ(table.Insert(Record(6)), 0u) << "every identifier held";
    ASSERT_NE(table.Retire(3), nullptr);
    EXPECT_EQ(table.Find(3), nullptr) << "a stale clean-up finds no record";
    EXPECT_EQ(table.Retire(3), nullptr);
    EXPECT_EQ(table.Take(3), nullptr) << "nothing to take, and the identifier stays held";
    for (const std::uint32_t id : {2u, 4u, 5u}) ASSERT_NE(table.Take(id), nullptr);

    EXPECT_EQ(table.Insert(Record(20)), 2u);
    EXPECT_EQ(table.Insert(Record(40)), 4u);
    EXPECT_EQ(table.Insert(Record(50)), 5u);
    EXPECT_EQ(table.Insert(Record(60)), 0u) << "3 is retired, not free";
    EXPECT_EQ(*table.Find(1), 1);

    EXPECT_FALSE(table.Release(4)) << "a live record's identifier is not released";
    EXPECT_TRUE(table.Release(3));
    EXPECT_FALSE(table.Release(3)) << "released twice";
    EXPECT_EQ(table.Insert(Record(30)), 3u);
}

TEST(RecordTableTest, ARecordFoundOutlivesItsTakingAndTeardownKeepsRetiredIdentifiers) {
    Table table;
    const std::uint32_t kept = table.Insert(Record(1));
    const std::uint32_t live = table.Insert(Record(2));
    const std::uint32_t retired = table.Insert(Record(3));
    ASSERT_NE(table.Retire(retired), nullptr);

    const auto held = table.Find(kept);  // a completion using the record while the program takes it
    ASSERT_NE(table.Take(kept), nullptr);
    EXPECT_EQ(*held, 1);
    EXPECT_EQ(table.Find(kept), nullptr);
    EXPECT_EQ(table.Take(kept), nullptr) << "taken twice";

    const auto all = table.TakeAll();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(*all.at(live), 2);
    EXPECT_EQ(table.Find(live), nullptr);
    EXPECT_TRUE(table.Release(retired)) << "teardown left the retired identifier held";
}

TEST(RecordTableTest, IdentifiersHandedOutFromSeveralThreadsAreDistinct) {
    Table table(UINT32_MAX - 500);  // the threads cross the wrap together
    constexpr int kThreads = 4;
    constexpr int kEach = 400;
    std::vector<std::vector<std::uint32_t>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&table, &ids, t] {
            for (int i = 0; i < kEach; ++i) {
                const std::uint32_t id = table.Insert(Record(t));
                ids[t].push_back(id);
                if (i % 2 == 1) {  // half taken again at once, by their own thread
                    const auto taken = table.Take(id);
                    EXPECT_TRUE(taken != nullptr && *taken == t);
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::uint32_t> held;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kEach; i += 2) {
            EXPECT_NE(ids[t][i], 0u);
            EXPECT_TRUE(held.insert(ids[t][i]).second) << "identifier " << ids[t][i] << " given twice while held";
            const auto found = table.Find(ids[t][i]);
            EXPECT_TRUE(found != nullptr && *found == t);
        }
    }
}

}  // namespace
}  // namespace qy::bridges
