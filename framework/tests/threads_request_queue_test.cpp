// The request queues on their own: first in first out, Remove, the communication queue's choice among due
// and stopped tasks, its sleep until the nearest due time, and the stop event.
#include <gtest/gtest.h>

#include <array>
#include <future>

#include "framework/request_queue.h"
#include "framework/status_codes.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

// A task whose due time the test sets, in milliseconds from now on the fake counter.
class DueTask : public CTask {
public:
    DueTask(CIOPoint* item, std::int64_t dueInMs)
        : CTask(item, nullptr, 0, 1, nullptr, 0), due_(CTimeStamp::Now().Count() + dueInMs * 10'000) {}
    std::int64_t GetTimeToDue() override { return due_ - CTimeStamp::Now().Count(); }

private:
    std::int64_t due_;
};

class Queues : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        Device("PLC");
        item_ = Item("PLC");
    }

    CTask* Task(std::int64_t dueInMs = 0) { return NewObject<DueTask>(item_, dueInMs); }

    ScriptedItem* item_ = nullptr;
    Event stop_{Event::Kind::ManualReset};
};

TEST_F(Queues, PlainQueueIsFirstInFirstOutAndRemoveTakesOneOut) {
    CRequestQueue queue;
    CTask* a = Task();
    CTask* b = Task();
    CTask* c = Task();
    for (CTask* task : {a, b, c}) {
        queue.Add(task);
    }
    EXPECT_TRUE(queue.Remove(b));
    EXPECT_FALSE(queue.Remove(b));
    EXPECT_EQ(queue.WaitNext(stop_, 0).get(), a);
    EXPECT_EQ(queue.WaitNext(stop_, 0).get(), c);
    EXPECT_FALSE(queue.WaitNext(stop_, 0));
    EXPECT_TRUE(queue.IsEmpty());
}

struct ChoiceCase {
    const char* name;
    std::vector<std::int64_t> dueInMs;  // in queueing order
    std::vector<bool> stopped;
    int chosen;  // index, or -1 for none
};

class SchedulerChoice : public Queues, public ::testing::WithParamInterface<ChoiceCase> {};

TEST_P(SchedulerChoice, TakesTheFirstDueElseTheFirstStopped) {
    const ChoiceCase& c = GetParam();
    CCommRsrcRequestQueue queue;
    std::vector<CTask*> tasks;
    for (std::size_t i = 0; i < c.dueInMs.size(); ++i) {
        tasks.push_back(Task(c.dueInMs[i]));
        if (c.stopped[i]) {
            tasks.back()->Stop(status::kTaskTerminated);
        }
        queue.Add(tasks.back());
    }
    TaskRef chosen = queue.WaitNext(stop_, 0);
    if (c.chosen < 0) {
        EXPECT_FALSE(chosen);
    } else {
        EXPECT_EQ(chosen.get(), tasks[static_cast<std::size_t>(c.chosen)]);
        EXPECT_FALSE(queue.Remove(chosen.get())) << "taken out of the queue";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Queues, SchedulerChoice,
    ::testing::Values(ChoiceCase{"first_due_in_queue_order", {-5, -100, 0}, {false, false, false}, 0},
                      ChoiceCase{"due_beats_stopped", {10'000, 0}, {true, false}, 1},
                      ChoiceCase{"stopped_before_it_is_due", {10'000, 20'000, 30'000}, {false, true, true}, 1},
                      ChoiceCase{"nothing_due", {10'000, 1}, {false, false}, -1},
                      ChoiceCase{"empty", {}, {}, -1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Queues, SchedulerSleepsUntilSomethingIsDueOrStoppedOrTheStopEvent) {
    CCommRsrcRequestQueue queue;
    CTask* later = Task(50);
    CTask* muchLater = Task(600'000);
    queue.Add(later);
    queue.Add(muchLater);

    auto next = std::async(std::launch::async, [&] { return queue.WaitNext(stop_, INFINITE); });
    EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout) << "nothing is due on the counter";
    TestCounter()->Advance(50 * 10'000);
    queue.Signal();
    ASSERT_EQ(next.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(next.get().get(), later);

    next = std::async(std::launch::async, [&] { return queue.WaitNext(stop_, INFINITE); });
    muchLater->Stop(status::kTaskTerminated);
    queue.Signal();
    ASSERT_EQ(next.wait_for(kDeadline), std::future_status::ready);
    EXPECT_EQ(next.get().get(), muchLater);

    queue.Add(Task(600'000));
    next = std::async(std::launch::async, [&] { return queue.WaitNext(stop_, INFINITE); });
    stop_.Set();
    ASSERT_EQ(next.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(next.get());
}

TEST_F(Queues, CompletionQueueKeepsArrivalOrderAndDrainsAfterStop) {
    CCBCompletionQueue queue;
    CTask* a = Task();
    CTask* b = Task();
    queue.AddData(a);
    queue.AddError(b, status::kTimeout, CTimeStamp(42));
    CCBCompletionRequest first = queue.WaitNext(stop_);
    EXPECT_EQ(first.task.get(), a);
    EXPECT_TRUE(first.IsData());
    stop_.Set();
    EXPECT_FALSE(queue.WaitNext(stop_)) << "the stop event wins over waiting requests";
    CCBCompletionRequest second = queue.RemoveHead();
    EXPECT_EQ(second.task.get(), b);
    EXPECT_EQ(second.status, status::kTimeout);
    EXPECT_EQ(second.time.Count(), 42);
    EXPECT_FALSE(queue.RemoveHead());
}

}  // namespace
}  // namespace qy::test
