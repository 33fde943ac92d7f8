// The request queues on their own: first in first out, Remove, the communication queue's choice among due
// and stopped tasks, its sleep until the nearest due time, and the stop event.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <deque>
#include <future>
#include <random>
#include <thread>
#include <vector>

#include "framework/managers/request_queue.h"
#include "framework/base/status_codes.h"
#include "framework/tests/scripted_unit.h"

namespace qy::test {
namespace {

// A task whose due time the test sets, in milliseconds from now on the fake counter.
class DueTask : public CTask {
public:
    DueTask(CIOPoint* item, std::int64_t dueInMs, std::int64_t extraTicks = 0)
        : CTask(item, nullptr, 0, 1, nullptr, 0), due_(CTimeStamp::Now().Count() + dueInMs * 10'000 + extraTicks) {}
    std::int64_t GetTimeToDue() override { return due_ - CTimeStamp::Now().Count(); }
    void SetDue(std::int64_t due) { due_ = due; }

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
    CTask* TaskInTicks(std::int64_t dueInTicks) { return NewObject<DueTask>(item_, 0, dueInTicks); }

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

// A worker that also waits for its library's completions waits finitely: a Nudge (a completion) ends the
// wait with nothing, also one that came before the wait began, and the wait ends by itself no later than
// the nearest due time, at which the task is handed out.
TEST_F(Queues, AFiniteWaitEndsAtANudgeOrTheNearestDueTime) {
    CCommRsrcRequestQueue queue;
    CTask* later = Task(50);
    queue.Add(later);
    queue.Nudge();
    EXPECT_FALSE(queue.WaitNext(stop_, 600'000)) << "a nudge before the wait is not lost";

    auto next = std::async(std::launch::async, [&] { return queue.WaitNext(stop_, 600'000); });
    EXPECT_EQ(next.wait_for(20ms), std::future_status::timeout);
    queue.Nudge();
    ASSERT_EQ(next.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(next.get());

    // Not the whole limit: the wait ends once the due time's milliseconds have passed (the fake counter
    // stands still, so it ends with nothing), and a task due by then is handed out.
    next = std::async(std::launch::async, [&] { return queue.WaitNext(stop_, 600'000); });
    ASSERT_EQ(next.wait_for(kDeadline), std::future_status::ready);
    EXPECT_FALSE(next.get());
    TestCounter()->Advance(50 * 10'000);
    EXPECT_EQ(queue.WaitNext(stop_, 600'000).get(), later);
}

TEST_F(Queues, TasksDueWithinTheCurrentMillisecondGoOutTogether) {
    CCommRsrcRequestQueue queue;
    CTask* soon = TaskInTicks(9'999);
    CTask* nextMs = TaskInTicks(10'000);
    queue.Add(soon);
    queue.Add(nextMs);
    EXPECT_EQ(queue.WaitNext(stop_, 0).get(), soon) << "due within this millisecond";
    EXPECT_FALSE(queue.WaitNext(stop_, 0)) << "a whole millisecond away";
    TestCounter()->Advance(1);
    EXPECT_EQ(queue.WaitNext(stop_, 0).get(), nextMs);
}

// The scheduler against the rule it implements, on a long random run: of the queued tasks, the first in
// queueing order that is due, else the first in queueing order with a stop to report. Tasks become due
// out of queueing order, are stopped (reported with SignalStopped or a bare Signal), taken out and given
// a new due time while queued.
TEST_F(Queues, SchedulerServesTheFirstDueThenTheFirstStoppedInQueueingOrder) {
    struct Queued {
        DueTask* task;
        bool stopped;
    };
    CCommRsrcRequestQueue queue;
    std::vector<Queued> model;  // queueing order
    std::mt19937 random(19);
    auto pick = [&](std::size_t size) { return std::uniform_int_distribution<std::size_t>(0, size - 1)(random); };
    auto expected = [&]() -> CTask* {
        for (const Queued& q : model) {
            if (q.task->GetTimeToDue() < 10'000) {
                return q.task;
            }
        }
        for (const Queued& q : model) {
            if (q.stopped) {
                return q.task;
            }
        }
        return nullptr;
    };
    int served = 0;
    int servedStopped = 0;
    for (int step = 0; step < 3000; ++step) {
        switch (std::uniform_int_distribution<int>(0, 9)(random)) {
        case 0:
        case 1:
        case 2: {
            auto* task = static_cast<DueTask*>(Task(std::uniform_int_distribution<int>(-3, 40)(random)));
            queue.Add(task);
            model.push_back({task, false});
            break;
        }
        case 3:
            if (!model.empty()) {
                Queued& q = model[pick(model.size())];
                q.task->Stop(status::kTaskTerminated);
                q.stopped = true;
                if (step % 2 == 0) {
                    queue.SignalStopped(q.task);
                } else {
                    queue.Signal();
                }
            }
            break;
        case 4:
            if (!model.empty()) {
                const std::size_t at = pick(model.size());
                EXPECT_TRUE(queue.Remove(model[at].task));
                model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
            }
            break;
        case 5:
            if (!model.empty()) {
                Queued& q = model[pick(model.size())];
                q.task->SetDue(CTimeStamp::Now().Count() + std::uniform_int_distribution<int>(-2, 30)(random) * 10'000);
                queue.Reschedule(q.task);
            }
            break;
        case 6:
            TestCounter()->Advance(std::uniform_int_distribution<int>(0, 40'000)(random));
            break;
        default: {
            CTask* want = expected();
            TaskRef got = queue.WaitNext(stop_, 0);
            ASSERT_EQ(got.get(), want) << "step " << step;
            if (want != nullptr) {
                ++served;
                const auto at = std::find_if(model.begin(), model.end(), [&](const Queued& q) { return q.task == want; });
                servedStopped += at->stopped && at->task->GetTimeToDue() >= 10'000 ? 1 : 0;
                model.erase(at);
            }
            break;
        }
        }
    }
    while (!model.empty()) {
        TaskRef head = queue.RemoveHead();
        ASSERT_EQ(head.get(), model.front().task) << "the drain goes in queueing order";
        model.erase(model.begin());
    }
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_GT(served, 100);
    EXPECT_GT(servedStopped, 10) << "the run reached stopped tasks that were not due";
}

// The scheduler's wake is decided under its lock and given after it: tasks queued by other threads while
// the consumer passes, sleeps and wakes are every one handed out, none twice.
TEST_F(Queues, SchedulerMissesNoTaskQueuedWhileItSleeps) {
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 200;
    CCommRsrcRequestQueue queue;
    std::vector<CTask*> tasks;
    for (int i = 0; i < kProducers * kPerProducer; ++i) {
        tasks.push_back(Task());
    }
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<CTask*> served;
        while (served.size() < tasks.size()) {
            TaskRef task = queue.WaitNext(stop_, INFINITE);
            if (!task) {
                break;  // stopped: the watchdog below gave up
            }
            served.push_back(task.get());
        }
        return served;
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) {
                queue.Add(tasks[static_cast<std::size_t>(p * kPerProducer + i)]);
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    const bool done = consumer.wait_for(kDeadline) == std::future_status::ready;
    if (!done) {
        stop_.Set();
    }
    std::vector<CTask*> served = consumer.get();
    ASSERT_TRUE(done) << "a queued task was never handed out (" << served.size() << " of " << tasks.size() << ")";
    std::sort(served.begin(), served.end());
    std::vector<CTask*> expected = tasks;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(served, expected);
    EXPECT_TRUE(queue.IsEmpty());
}

// Appends wake the consumer after the queue's lock is gone, and only the one that finds no wake on its way:
// with producers racing the consumer's takes, every result arrives, each producer's in its order.
TEST_F(Queues, CompletionQueueLosesNoResultWhenAppendsRaceTheConsumer) {
    constexpr int kProducers = 4;
    constexpr int kPerProducer = 500;
    CCBCompletionQueue queue;
    CTask* task = Task();
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<std::vector<std::int64_t>> arrived(kProducers);
        std::deque<CCBCompletionRequest> burst;
        int total = 0;
        while (total < kProducers * kPerProducer && queue.WaitAll(stop_, burst)) {
            for (; !burst.empty(); burst.pop_front()) {
                arrived[burst.front().status].push_back(burst.front().time.Count());
                ++total;
            }
        }
        return arrived;
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int i = 1; i <= kPerProducer; ++i) {
                queue.AddError(task, static_cast<DWORD>(p), CTimeStamp(i));
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    const bool done = consumer.wait_for(kDeadline) == std::future_status::ready;
    if (!done) {
        stop_.Set();
    }
    const auto arrived = consumer.get();
    ASSERT_TRUE(done) << "a result waited without a wake";
    for (int p = 0; p < kProducers; ++p) {
        ASSERT_EQ(arrived[p].size(), static_cast<std::size_t>(kPerProducer)) << "producer " << p;
        EXPECT_TRUE(std::is_sorted(arrived[p].begin(), arrived[p].end())) << "producer " << p;
    }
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
