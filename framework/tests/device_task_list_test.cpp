// A device's task list on its own: the due listings a batching unit is offered (group, range of positions,
// listing order, due time on the fake counter), and the index kept through erase and Remove.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "framework/objects/device_task_list.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

constexpr std::int64_t kTicksPerMs = 10'000;

// A task whose due time the test sets, in milliseconds from now on the fake counter.
class DueTask : public CTask {
public:
    DueTask(CIOPoint* item, std::int64_t dueInMs)
        : CTask(item, nullptr, 0, 1, nullptr, 0), due_(CTimeStamp::Now().Count() + dueInMs * kTicksPerMs) {}
    std::int64_t GetTimeToDue() override { return due_ - CTimeStamp::Now().Count(); }
    void DelayMs(std::int64_t ms) { due_ += ms * kTicksPerMs; }

private:
    std::int64_t due_;
};

class TaskListTest : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Device("PLC");
        item_ = Item("PLC");
    }
    void TearDown() override {
        list_.clear();
        EngineTest::TearDown();
    }

    DueTask* List(std::int64_t dueInMs, std::optional<BatchPlace> place) {
        auto* task = NewObject<DueTask>(item_, dueInMs);
        list_.push_back(task, place);
        return task;
    }
    // The tasks offered, in order; those in take are taken.
    std::vector<CTask*> Offer(std::uint64_t group, std::int64_t low, std::int64_t high,
                              const std::vector<CTask*>& take = {}) {
        std::vector<CTask*> offered;
        list_.OfferDue(group, low, high, [&](CTask* task) {
            offered.push_back(task);
            return std::find(take.begin(), take.end(), task) != take.end();
        });
        return offered;
    }

    ScriptedItem* item_ = nullptr;
    DeviceTaskList list_;
};

TEST_F(TaskListTest, OffersTheDueListingsOfTheGroupInTheRangeInListingOrder) {
    CTask* late = List(0, BatchPlace{1, 30});
    CTask* unplaced = List(0, std::nullopt);
    CTask* other = List(0, BatchPlace{2, 15});
    CTask* notDue = List(5, BatchPlace{1, 12});
    CTask* low = List(0, BatchPlace{1, 10});
    CTask* high = List(0, BatchPlace{1, 20});
    CTask* below = List(0, BatchPlace{1, 9});
    CTask* edge = List(0, BatchPlace{1, 10});

    // Listing order, not position order; the taken leave the list, the others stay listed and offered again.
    EXPECT_EQ(Offer(1, 10, 20, {high}), (std::vector<CTask*>{low, high, edge}));
    EXPECT_FALSE(list_.Contains(high));
    EXPECT_EQ(list_.size(), 7u);
    EXPECT_EQ(Offer(1, 10, 20), (std::vector<CTask*>{low, edge}));
    EXPECT_EQ(Offer(1, 0, 100), (std::vector<CTask*>{late, low, below, edge}));
    EXPECT_EQ(Offer(2, 0, 100), (std::vector<CTask*>{other}));
    EXPECT_TRUE(Offer(1, 20, 10).empty());
    EXPECT_TRUE(list_.Contains(unplaced));

    counter_.Advance(5 * kTicksPerMs);
    EXPECT_EQ(Offer(1, 10, 20, {low, notDue, edge}), (std::vector<CTask*>{notDue, low, edge}));
    std::vector<CTask*> left(list_.begin(), list_.end());
    EXPECT_EQ(left, (std::vector<CTask*>{late, unplaced, other, below}));
}

TEST_F(TaskListTest, AListingIsOfferedOnlyOnceItsTaskIsReallyDue) {
    // Listed as due, then stamped later (as a device lists a task before its manager stamps it).
    DueTask* restamped = List(0, BatchPlace{0, 0});
    restamped->DelayMs(10);
    EXPECT_TRUE(Offer(0, 0, 0).empty());
    counter_.Advance(9 * kTicksPerMs);
    EXPECT_TRUE(Offer(0, 0, 0).empty());
    counter_.Advance(1 * kTicksPerMs);
    EXPECT_EQ(Offer(0, 0, 0), (std::vector<CTask*>{restamped}));

    // Found due once, then its due time moved on: it waits for the new one.
    restamped->DelayMs(3);
    EXPECT_TRUE(Offer(0, 0, 0).empty());
    counter_.Advance(3 * kTicksPerMs);
    EXPECT_EQ(Offer(0, 0, 0, {restamped}), (std::vector<CTask*>{restamped}));
    EXPECT_TRUE(list_.empty());
}

TEST_F(TaskListTest, RemovedAndErasedListingsAreNoLongerOffered) {
    CTask* twice = List(0, BatchPlace{0, 1});
    CTask* erased = List(0, BatchPlace{0, 2});
    CTask* waiting = List(4, BatchPlace{0, 3});
    list_.push_back(twice, BatchPlace{0, 4});

    // Remove takes the older listing; the newer one keeps its own place.
    EXPECT_TRUE(list_.Remove(twice));
    EXPECT_TRUE(list_.Contains(twice));
    for (auto it = list_.begin(); it != list_.end();) {
        it = *it == erased ? list_.erase(it) : std::next(it);
    }
    EXPECT_TRUE(list_.Remove(waiting));
    EXPECT_FALSE(list_.Remove(waiting));
    counter_.Advance(4 * kTicksPerMs);
    EXPECT_EQ(Offer(0, 0, 10), (std::vector<CTask*>{twice}));
    EXPECT_EQ(list_.size(), 1u);
}

// OfferPlaced: every placed listing in the range, due or not, in listing order; a taken one leaves the list
// (and the due index: it is never offered again, even once its time comes).
TEST_F(TaskListTest, OfferPlacedOffersListingsAheadOfTheirDueTime) {
    CTask* later = List(50, BatchPlace{1, 12});
    CTask* due = List(0, BatchPlace{1, 10});
    CTask* outside = List(0, BatchPlace{1, 21});
    CTask* otherGroup = List(0, BatchPlace{2, 11});
    CTask* unplaced = List(0, std::nullopt);
    std::vector<CTask*> offered;
    list_.OfferPlaced(1, 10, 20, [&](CTask* task) {
        offered.push_back(task);
        return task == later;
    });
    EXPECT_EQ(offered, (std::vector<CTask*>{later, due}));
    EXPECT_FALSE(list_.Contains(later));
    counter_.Advance(50 * kTicksPerMs);
    EXPECT_EQ(Offer(1, 0, 100), (std::vector<CTask*>{due, outside}));
    EXPECT_TRUE(list_.Contains(otherGroup));
    EXPECT_TRUE(list_.Contains(unplaced));
    list_.Remove(due);
    offered.clear();
    list_.OfferPlaced(1, 0, 100, [&](CTask* task) {
        offered.push_back(task);
        return false;
    });
    EXPECT_EQ(offered, (std::vector<CTask*>{outside}));
}

TEST_F(TaskListTest, OfferDueUntilWalksOnePositionInListingOrderAndEndsAtTheStop) {
    CTask* first = List(0, BatchPlace{3, 0});
    CTask* elsewhere = List(0, BatchPlace{3, 1});
    CTask* notDue = List(5, BatchPlace{3, 0});
    CTask* second = List(0, BatchPlace{3, 0});
    CTask* stopper = List(0, BatchPlace{3, 0});
    CTask* after = List(0, BatchPlace{3, 0});
    const auto walk = [&](const std::vector<std::pair<CTask*, DueOffer>>& answers) {
        std::vector<CTask*> offered;
        list_.OfferDueUntil(3, 0, [&](CTask* task) {
            offered.push_back(task);
            for (const auto& [which, offer] : answers) {
                if (which == task) return offer;
            }
            return DueOffer::Skip;
        });
        return offered;
    };
    // Nothing after the stop is looked at; the taken leave the list, the skipped stay.
    EXPECT_EQ(walk({{second, DueOffer::Take}, {stopper, DueOffer::Stop}}),
              (std::vector<CTask*>{first, second, stopper}));
    EXPECT_FALSE(list_.Contains(second));
    EXPECT_TRUE(list_.Contains(stopper));
    EXPECT_EQ(walk({}), (std::vector<CTask*>{first, stopper, after}));
    counter_.Advance(5 * kTicksPerMs);
    EXPECT_EQ(walk({{notDue, DueOffer::Take}}), (std::vector<CTask*>{first, notDue, stopper, after}));
    EXPECT_TRUE(list_.Contains(elsewhere));
    EXPECT_EQ(list_.size(), 4u);
}

// Listings that come and go while they wait leave keys behind; the list stays right however many.
TEST_F(TaskListTest, ManyListingsComingAndGoingKeepTheIndexRight) {
    std::vector<DueTask*> kept;
    for (int round = 0; round < 50; ++round) {
        std::vector<DueTask*> gone;
        for (int i = 0; i < 20; ++i) {
            gone.push_back(List(100 + i, BatchPlace{0, i}));
        }
        kept.push_back(List(1, BatchPlace{0, round}));
        for (DueTask* task : gone) {
            ASSERT_TRUE(list_.Remove(task));
        }
    }
    counter_.Advance(1 * kTicksPerMs);
    const std::vector<CTask*> offered = Offer(0, 0, 49);
    EXPECT_EQ(offered, std::vector<CTask*>(kept.begin(), kept.end()));
    counter_.Advance(200 * kTicksPerMs);
    EXPECT_EQ(Offer(0, 0, 49).size(), kept.size());
}

}  // namespace
}  // namespace qy::test
