// Advises through a worker: delivery with each completion kind, on-change filtering, the schedule, the
// overflow report, Stop long before the next cycle, and a Stop that lands inside a cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <thread>

#include "framework/tasks/parked_advises.h"
#include "framework/base/status_codes.h"
#include "framework/tests/scripted_unit.h"
#include "platform/win32/messages.h"

namespace qy::test {
namespace {

using namespace status;

class Advises : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        device_ = Device("PLC");
        item_ = Item("PLC");
    }

    // Once every earlier result has been delivered (this thread's synchronous ones here), runs one more
    // cycle of a rate-1000 advise and waits until it has queued itself again.
    void NextCycle(DWORD advise) {
        CClient::Current()->DispatchCallbacks();
        TaskRef task = LookupTask(advise);
        ASSERT_TRUE(Log().WaitUntil([&] { return task->PendingCount() == 1; }));
        const int queued = device_->Queueings();
        AdvanceMs(1000);
        ASSERT_TRUE(Log().WaitUntil([&] { return device_->Queueings() > queued; }));
    }

    ScriptedDevice* device_ = nullptr;
    ScriptedItem* item_ = nullptr;
};

enum class Kind { Async, Sync, Message };

struct DeliveryCase {
    const char* name;
    Kind kind;
    bool onChange;
    std::vector<int> delivered;  // which of the five cycles reach the caller
};

class AdviseDelivery : public Advises, public ::testing::WithParamInterface<DeliveryCase> {};

TEST_P(AdviseDelivery, FirstResultAlwaysAndThenChangesOnly) {
    const DeliveryCase& c = GetParam();
    MSG none{};
    PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE);
    Transfer failing = Good({3, 0, 4, 0});
    failing.status = kIoFailed;
    const std::vector<Transfer> cycles{Good({1, 0, 2, 0}), Good({1, 0, 2, 0}), Good({3, 0, 4, 0}), failing, failing};
    item_->Script(cycles);
    const DWORD completion = c.kind == Kind::Async  ? AsyncCompletion()
                             : c.kind == Kind::Sync ? SyncCompletion()
                                                    : MessageCompletion(nullptr, WM_USER + 3);
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 1000, c.onChange ? TRUE : FALSE, buffer.data(), 4, completion, 42, &advise),
              0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->Queueings() == 2; }));
    for (int cycle = 1; cycle < 5; ++cycle) {
        NextCycle(advise);
    }
    EXPECT_TRUE(device_->HasTask(LookupTask(advise).get())) << "queued again after its cycle";
    ASSERT_EQ(StopTask(advise), 0u);
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_FALSE(device_->HasTask(LookupTask(advise).get()));
    EXPECT_EQ(item_->Transfers(), 5);

    std::vector<DWORD> statuses;
    if (c.kind == Kind::Message) {
        MSG msg{};
        while (PeekMessage(&msg, nullptr, WM_USER + 3, WM_USER + 3, PM_REMOVE)) {
            EXPECT_EQ(msg.wParam, 42u);
            statuses.push_back(static_cast<DWORD>(msg.lParam));
        }
    } else {
        for (const Result& result : Log().ResultsFor(42)) {
            statuses.push_back(result.status);
        }
    }
    std::vector<DWORD> expected;
    for (int cycle : c.delivered) {
        expected.push_back(cycles[static_cast<std::size_t>(cycle)].status);
    }
    if (c.kind != Kind::Message) {
        expected.push_back(kTaskTerminated);  // a message completion ends an advise without a message
    }
    EXPECT_EQ(statuses, expected);
    EXPECT_EQ(buffer, (std::array<BYTE, 4>{3, 0, 4, 0}));
    EXPECT_EQ(ClearTask(advise), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(completion), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, AdviseDelivery,
    ::testing::Values(DeliveryCase{"asynchronous_on_change", Kind::Async, true, {0, 2, 3}},
                      DeliveryCase{"synchronous_on_change", Kind::Sync, true, {0, 2, 3}},
                      DeliveryCase{"message_on_change", Kind::Message, true, {0, 2, 3}},
                      DeliveryCase{"every_result", Kind::Async, false, {0, 1, 2, 3, 4}}),
    [](const auto& info) { return std::string(info.param.name); });

struct ScheduleCase {
    const char* name;
    DWORD rate;
    std::int64_t transferMs;
    std::int64_t dueInMs;
};

class AdviseSchedule : public Advises, public ::testing::WithParamInterface<ScheduleCase> {};

TEST_P(AdviseSchedule, NextCycleIsDueOneRateAfterTheLastOneStarted) {
    const ScheduleCase& c = GetParam();
    auto hold = std::make_shared<Gate>();  // a cycle due at once waits here, so the clock stays put
    item_->Script({Taking(c.transferMs), Gated(hold)});
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), c.rate, FALSE, buffer.data(), 4, AsyncCompletion(), 0, &advise), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->Queueings() == 2; }));
    EXPECT_EQ(LookupTask(advise)->GetTimeToDue(), c.dueInMs * 10'000);
    hold->Open();
    StopTask(advise);
    ASSERT_TRUE(WaitDone(advise));
}

INSTANTIATE_TEST_SUITE_P(Rates, AdviseSchedule,
                         ::testing::Values(ScheduleCase{"rate_covers_the_transfer", 1000, 300, 700},
                                           ScheduleCase{"transfer_longer_than_rate", 200, 300, -100}),
                         [](const auto& info) { return std::string(info.param.name); });

// The advise's manager keeps it parked (out of the queue) while its ring is full.
std::size_t Parked(ScriptedDevice& device) { return device.GetCommMgr()->Parked()->Count(); }

TEST_F(Advises, FullRingParksTheAdviseUntilItsConsumerFreesASlot) {
    item_->Script({Good({1, 0, 2, 0})});
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 0, FALSE, buffer.data(), 4, SyncCompletion(), 7, &advise), 0u);
    const std::shared_ptr<CClient> client = CClient::Current();

    ASSERT_TRUE(Log().WaitUntil([&] { return Parked(*device_) == 1; }));
    EXPECT_EQ(item_->Transfers(), 2) << "a ring of two";
    EXPECT_EQ(device_->Queueings(), 3) << "queued at the start and after each transfer, not after the overflow";
    EXPECT_FALSE(device_->HasTask(LookupTask(advise).get()));
    EXPECT_EQ(client->QueuedRequests(), 3u) << "two results and one overflow report";

    // Delivery frees a slot: the advise goes back to the queue, runs until the ring is full and parks again.
    const int transfersBefore = item_->Transfers();
    client->DispatchCallbacks();
    ASSERT_TRUE(Log().WaitUntil([&] { return item_->Transfers() > transfersBefore && Parked(*device_) == 1; }));
    client->DispatchCallbacks();

    std::vector<DWORD> statuses;
    for (const Result& result : Log().ResultsFor(7)) {
        statuses.push_back(result.status);
    }
    ASSERT_GE(statuses.size(), 4u);
    EXPECT_EQ(std::vector<DWORD>(statuses.begin(), statuses.begin() + 3), (std::vector<DWORD>{0, 0, kTaskBufferOverflow}));
    EXPECT_GE(std::count(statuses.begin(), statuses.end(), kTaskBufferOverflow), 2) << "parked again, reported again";
    EXPECT_EQ(std::adjacent_find(statuses.begin(), statuses.end(),
                                 [](DWORD a, DWORD b) { return a == kTaskBufferOverflow && a == b; }),
              statuses.end())
        << "one report per overflow";

    // A stop takes the parked advise back to the queue for its final result.
    EXPECT_EQ(StopTask(advise), 0u);
    ASSERT_TRUE(WaitDone(advise));
    EXPECT_EQ(Log().ResultsFor(7).back().status, kTaskTerminated);
    EXPECT_EQ(Parked(*device_), 0u);
    EXPECT_EQ(ClearTask(advise), 0u);
}

TEST_F(Advises, ParkedAdviseEndsWithItsManager) {
    item_->Script({Good({1, 0, 2, 0})});
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 0, FALSE, buffer.data(), 4, SyncCompletion(), 9, &advise), 0u);
    ASSERT_TRUE(Log().WaitUntil([&] { return Parked(*device_) == 1; }));

    // The results still undelivered are consumed after the manager is gone: nothing may lead back to it.
    DestroyAllCommMgrs();
    managers_.clear();
    ASSERT_TRUE(WaitDone(advise));
    const std::vector<Result> results = Log().ResultsFor(9);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results[2].status, kTaskBufferOverflow);
    EXPECT_EQ(results[3].status, kTaskTerminated);
    EXPECT_EQ(ClearTask(advise), 0u);
}

TEST_F(Advises, StopEndsAnAdviseMinutesBeforeItsNextCycle) {
    std::array<BYTE, 4> buffer{};
    const DWORD completion = AsyncCompletion();
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 600'000, TRUE, buffer.data(), 4, completion, 3, &advise), 0u);
    ASSERT_TRUE(Log().WaitResults(1));
    ASSERT_TRUE(Log().WaitUntil([&] { return device_->Queueings() == 2; }));

    EXPECT_EQ(ClearTask(advise), kTaskStillPending);
    EXPECT_EQ(ReleaseCompletionHandle(completion), kCompletionInUse);
    EXPECT_EQ(DestroyIOPointHandle(item_->Handle()), kItemInUse);
    EXPECT_EQ(StopTask(advise), 0u);
    ASSERT_TRUE(WaitDone(advise)) << "the worker must take a stopped advise before it is due";

    const std::vector<Result> results = Log().ResultsFor(3);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].status, kTaskTerminated);
    EXPECT_EQ(item_->Transfers(), 1);
    EXPECT_EQ(ClearTask(advise), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(completion), 0u);
    EXPECT_EQ(DestroyIOPointHandle(item_->Handle()), 0u);
}

TEST_F(Advises, StopBetweenDeliveryAndRequeueKeepsTheAdvisePendingAndEndsItOnce) {
    auto* completion = NewObject<InlineCompletion>();
    auto window = std::make_shared<Gate>();  // open: it only counts the worker's arrival
    window->Open();
    auto resume = std::make_shared<Gate>();
    // Shared with the worker, which may still deliver after a failed assertion has ended the test.
    auto deliveries = std::make_shared<std::atomic<int>>(0);
    // The worker delivers the first result (its queue pass released), then waits before it queues itself
    // again: the moment a caller's Stop, Wait and Clear must not be able to end the advise.
    completion->afterDelivery = [deliveries, window, resume](CTask*, DWORD) {
        if (deliveries->fetch_add(1) == 0) {
            window->Pass();
            resume->Pass();
        }
    };
    std::array<BYTE, 4> buffer{};
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item_->Handle(), 0, FALSE, buffer.data(), 4, completion->Handle(), 8, &advise), 0u);
    ASSERT_TRUE(window->WaitArrivals(1));

    EXPECT_EQ(StopTask(advise), 0u);
    EXPECT_EQ(WaitTask(advise, 0), kTimeout);
    EXPECT_EQ(ClearTask(advise), kTaskStillPending);
    resume->Open();

    ASSERT_TRUE(WaitDone(advise));
    const std::vector<Result> results = Log().ResultsFor(8);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[0].status, 0u);
    EXPECT_EQ(results[1].status, kTaskTerminated);
    EXPECT_EQ(item_->Transfers(), 1);
    EXPECT_EQ(item_->PendingCount(), 0u);
    EXPECT_EQ(completion->PendingCount(), 0u);
    EXPECT_FALSE(device_->HasTask(LookupTask(advise).get()));
    EXPECT_EQ(ClearTask(advise), 0u);
}

}  // namespace
}  // namespace qy::test
