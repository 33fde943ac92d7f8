// Reads and writes through a manager's worker with each completion kind, the scheduler's order, Stop of
// queued work, parallel resources, and what a manager's and the callback thread's shutdown deliver.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/tests/scripted_unit.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"

namespace qy::test {
namespace {

using namespace status;

// Where order matters, a test holds the worker in a gated transfer, queues its work behind that
// and then opens the gate, so the outcome does not depend on thread timing.
class Worker : public EngineTest {};

enum class Kind { Async, Sync, Message };

struct KindCase {
    const char* name;
    Kind kind;
};

class ReadWriteByKind : public Worker, public ::testing::WithParamInterface<KindCase> {
protected:
    // Makes a new completion on each call, so the test calls it once and passes the same handle to
    // its three tasks. The message kind names no window, so its messages land in this thread's own
    // queue.
    DWORD Completion() {
        switch (GetParam().kind) {
            case Kind::Async: return AsyncCompletion();
            case Kind::Sync: return SyncCompletion();
            default: return MessageCompletion(nullptr, WM_USER + 7);
        }
    }

    // The status this thread was told, by whichever way the kind tells it.
    void ExpectTold(DWORD userData, DWORD status, const std::vector<BYTE>& buffer) {
        // A message carries just the user data and the status, so the buffer argument goes
        // unchecked for this kind. The filter takes WM_USER + 7 alone, and PM_REMOVE uncovers the
        // next one, so calls must follow the order in which the tasks completed.
        if (GetParam().kind == Kind::Message) {
            MSG msg{};
            ASSERT_TRUE(PeekMessage(&msg, nullptr, WM_USER + 7, WM_USER + 7, PM_REMOVE));
            EXPECT_EQ(msg.wParam, userData);
            EXPECT_EQ(static_cast<DWORD>(msg.lParam), status);
            return;
        }
        const std::vector<Result> told = Log().ResultsFor(userData);
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].status, status);
        EXPECT_EQ(told[0].buffer, buffer);
        // A synchronous completion runs on the thread that started the task, here the test's own.
        // An asynchronous one must arrive on some other thread.
        const bool onThisThread = told[0].threadId == ::GetCurrentThreadId();
        EXPECT_EQ(onThisThread, GetParam().kind == Kind::Sync);
    }
};

// Each task is waited for before the next starts, so the three script entries are used up in
// order: a good read, a read that fails with kDeviceOffline, and a write. The same item and
// completion serve all three.
TEST_P(ReadWriteByKind, DeliversDataStatusAndWrittenBytes) {
    MSG none{};
    // Windows creates a thread's message queue on first use, and a message posted to a thread
    // without one is lost. PM_NOREMOVE leaves anything already there in place.
    PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE);  // this thread gets its message queue
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->Script({Good({0x34, 0x12, 0x78, 0x56}), Failure(kDeviceOffline), Good()});
    const DWORD completion = Completion();

    std::array<BYTE, 4> good{};
    // Filled with a pattern in advance so that a copy made by the failed read would show; a zeroed
    // buffer could hide one.
    std::array<BYTE, 4> failed{0xAA, 0xAA, 0xAA, 0xAA};
    const std::array<BYTE, 4> toWrite{9, 8, 7, 6};
    DWORD read = 0;
    DWORD readFail = 0;
    DWORD write = 0;
    ASSERT_EQ(StartRead(item->Handle(), good.data(), 4, completion, 1, &read), 0u);
    ASSERT_TRUE(WaitDone(read));
    ASSERT_EQ(StartRead(item->Handle(), failed.data(), 4, completion, 2, &readFail), 0u);
    ASSERT_TRUE(WaitDone(readFail));
    ASSERT_EQ(StartWrite(item->Handle(), toWrite.data(), 4, completion, 3, &write), 0u);
    ASSERT_TRUE(WaitDone(write));

    EXPECT_EQ(good, (std::array<BYTE, 4>{0x34, 0x12, 0x78, 0x56}));
    EXPECT_EQ(failed, (std::array<BYTE, 4>{0xAA, 0xAA, 0xAA, 0xAA})) << "quality 0: nothing copied";
    EXPECT_EQ(item->LastWritten(), (std::vector<BYTE>{9, 8, 7, 6}));
    ExpectTold(1, 0, {0x34, 0x12, 0x78, 0x56});
    ExpectTold(2, kDeviceOffline, {0xAA, 0xAA, 0xAA, 0xAA});
    ExpectTold(3, 0, {9, 8, 7, 6});
    for (DWORD task : {read, readFail, write}) {
        EXPECT_EQ(ClearTask(task), 0u);
    }
    EXPECT_EQ(ReleaseCompletionHandle(completion), 0u);
    EXPECT_EQ(DestroyIOPointHandle(item->Handle()), 0u);
}

INSTANTIATE_TEST_SUITE_P(Completions, ReadWriteByKind,
                         ::testing::Values(KindCase{"asynchronous", Kind::Async}, KindCase{"synchronous", Kind::Sync},
                                           KindCase{"message", Kind::Message}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, GoodReadWhoseDataCannotBeConvertedReportsTheConversion) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->ConvertTo(18 /* VT_UI2 */);
    // The transfer itself succeeds, so the failure status the test expects can come only from the
    // conversion that follows it.
    item->Script({Good({0x01, 0xFF})});
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, SyncCompletion(), 5, &task), 0u);
    ASSERT_TRUE(WaitDone(task));
    ASSERT_EQ(Log().ResultsFor(5).size(), 1u);
    EXPECT_EQ(Log().ResultsFor(5)[0].status, kConversionFailed);
}

TEST_F(Worker, DueTasksRunInQueueingOrder) {
    Device("PLC");
    const DWORD completion = AsyncCompletion();
    // While the held read occupies the worker, the four reads below pile up in the queue. Without
    // it the worker could take the first before the second was queued, and the test would prove
    // nothing about order.
    const HeldWorker held = HoldWorker("PLC", completion);
    std::array<BYTE, 4> buffer{};

    std::vector<ScriptedItem*> items;
    std::vector<DWORD> tasks;
    for (int i = 0; i < 4; ++i) {
        items.push_back(Item("PLC"));
        DWORD task = 0;
        ASSERT_EQ(StartRead(items.back()->Handle(), buffer.data(), 4, completion, 0, &task), 0u);
        tasks.push_back(task);
    }
    held.gate->Open();
    for (DWORD task : tasks) {
        ASSERT_TRUE(WaitDone(task));
    }
    // The held read was taken first, so it heads the expected transfers. The four reads share one
    // buffer and user data 0 because the log of transfers is what is compared.
    std::vector<std::string> expected{"read " + held.item->GetItemString()};
    for (ScriptedItem* item : items) {
        expected.push_back("read " + item->GetItemString());
    }
    EXPECT_EQ(Log().Transfers(), expected);
}

TEST_F(Worker, TheFirstDueTaskInQueueOrderWinsOverAMoreOverdueOne) {
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* slow = Item("PLC");
    ScriptedItem* fast = Item("PLC");
    const DWORD completion = AsyncCompletion();
    std::array<BYTE, 4> a{};
    std::array<BYTE, 4> b{};
    DWORD slowTask = 0;
    DWORD fastTask = 0;
    ASSERT_EQ(StartAdvise(slow->Handle(), 1000, FALSE, a.data(), 4, completion, 1, &slowTask), 0u);
    ASSERT_EQ(StartAdvise(fast->Handle(), 400, FALSE, b.data(), 4, completion, 2, &fastTask), 0u);
    // Each step waits for the re-queueing, which stamps the next cycle's start on the (frozen) counter, and
    // for the callback thread to have delivered everything, so no ring of two runs full.
    const TaskRef slowRef = LookupTask(slowTask);
    const TaskRef fastRef = LookupTask(fastTask);
    // The count of queueings covers both starts and re-queueings: 4 is two starts plus two first
    // cycles, 5 adds the fast task's second cycle, and 7 adds one more cycle of each.
    auto settled = [&](int queueings) {
        return Log().WaitUntil([&] {
            return device->Queueings() == queueings && slowRef->PendingCount() == 1 && fastRef->PendingCount() == 1;
        });
    };
    ASSERT_TRUE(settled(4));  // both queued, both ran once
    // Drops the two first cycles, whose order is of no interest, so that index 0 below is the fast
    // task's second read.
    Log().Clear();

    // Taking the start as 0 on both period grids, at 400 ms the fast task is due and the slow one,
    // due at 1000, is not. The fast task is then queued again behind the slow one, which has kept
    // its place.
    AdvanceMs(400);
    ASSERT_TRUE(settled(5));
    ASSERT_EQ(Log().Transfers().size(), 1u);
    EXPECT_EQ(Log().Transfers()[0], "read " + fast->GetItemString());

    // Both due now; the fast one is the more overdue, the slow one is first in the queue.
    AdvanceMs(800);
    // At 1200 ms the slow task is 200 ms late and the fast one, due at 800, is 400 ms late.
    // Choosing by lateness would put the fast read at index 1; queue order puts the slow one
    // there.
    ASSERT_TRUE(settled(7));
    ASSERT_EQ(Log().Transfers().size(), 3u);
    EXPECT_EQ(Log().Transfers()[1], "read " + slow->GetItemString());
    EXPECT_EQ(Log().Transfers()[2], "read " + fast->GetItemString());
    for (DWORD task : {slowTask, fastTask}) {
        EXPECT_EQ(StopTask(task), 0u);
        EXPECT_TRUE(WaitDone(task)) << "the buffers must outlive the final results";
    }
}

struct StopCase {
    const char* name;
    bool executed;  // the result already waits for delivery when Stop comes
    // The status the completion is told: kTaskTerminated if Stop came before the transfer, or the
    // transfer's own kDeviceFaulted if the result already existed.
    DWORD delivered;
    int transfers;
};

class StopOfARead : public Worker, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopOfARead, EndsQueuedWorkAndLeavesADoneResult) {
    const StopCase& c = GetParam();
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    item->Script({Failure(kDeviceFaulted)});
    const DWORD completion = SyncCompletion();
    const HeldWorker held = HoldWorker("PLC", completion);
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 9, &task), 0u);
    // A synchronous result waits until this thread collects it, which lets the test stop a task
    // that has executed but not been delivered. Two requests must be waiting, the held read's and
    // this one's; the transfer count alone could be seen before the result is queued.
    if (c.executed) {
        held.gate->Open();
        ASSERT_TRUE(Log().WaitUntil([&] { return item->Transfers() == 1; }));
        ASSERT_TRUE(Log().WaitUntil([] { return CClient::Current()->QueuedRequests() == 2; }));
    }
    EXPECT_EQ(StopTask(task), 0u);
    // Frees the worker in the case where it is still held. In the executed case the gate is open
    // already and this changes nothing.
    held.gate->Open();
    ASSERT_TRUE(WaitDone(task));
    ASSERT_EQ(Log().ResultsFor(9).size(), 1u);
    EXPECT_EQ(Log().ResultsFor(9)[0].status, c.delivered);
    EXPECT_EQ(item->Transfers(), c.transfers);
    EXPECT_EQ(ClearTask(task), 0u);
}

INSTANTIATE_TEST_SUITE_P(Reads, StopOfARead,
                         ::testing::Values(StopCase{"not_yet_taken", false, kTaskTerminated, 0},
                                           StopCase{"result_waiting", true, kDeviceFaulted, 1}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Worker, TwoResourcesTransferAtTheSameTime) {
    Device("Left", "COM1");
    Device("Right", "COM2");
    ScriptedItem* left = Item("Left");
    ScriptedItem* right = Item("Right");
    // Both transfers stop at one gate, and it stays shut until two have arrived. If one worker
    // served both resources, the first transfer would block it and the second arrival would never
    // come.
    auto gate = std::make_shared<Gate>();
    left->Script({Gated(gate)});
    right->Script({Gated(gate)});
    const DWORD completion = AsyncCompletion();
    std::array<BYTE, 4> a{};
    std::array<BYTE, 4> b{};
    DWORD t1 = 0;
    DWORD t2 = 0;
    ASSERT_EQ(StartRead(left->Handle(), a.data(), 4, completion, 0, &t1), 0u);
    ASSERT_EQ(StartRead(right->Handle(), b.data(), 4, completion, 0, &t2), 0u);
    EXPECT_TRUE(gate->WaitArrivals(2)) << "the second resource waited for the first";
    gate->Open();
    EXPECT_TRUE(WaitDone(t1));
    EXPECT_TRUE(WaitDone(t2));
}

// A device built the way a unit's NewDevice hook builds it: from its resource name.
class ResourceDevice : public CDevice {
public:
    explicit ResourceDevice(const std::string& resource) : CDevice("dev", "", resource) {}
};

// Stands in for a unit's factory of managers. The count goes up before the refusal, so it records
// attempts, not managers made.
class ManagerHooks : public ServerHooks {
public:
    DWORD NewCommMgr(const std::string& resource, CCommMgr*& out) override {
        ++built;
        if (resource == "refused") {
            return kNetworkConnectionFailed;
        }
        return NewStartedCommMgr<CCommMgr>(out, resource);
    }
    int built = 0;
};

TEST_F(Worker, DevicesFindTheManagerOfTheirResourceByExactName) {
    ManagerHooks hooks;
    ScopedServerHooks installed(hooks);
    CDevice* one = NewObject<ResourceDevice>("COM7");
    CDevice* two = NewObject<ResourceDevice>("COM7");
    CDevice* three = NewObject<ResourceDevice>("com7");
    // Two devices on "COM7" share one manager, while "com7" gets its own because the name is
    // compared with case. Three devices therefore cost two calls to the hook.
    EXPECT_EQ(one->GetCommMgr(), two->GetCommMgr());
    EXPECT_NE(one->GetCommMgr(), three->GetCommMgr());
    EXPECT_EQ(FindCommMgr("COM7"), one->GetCommMgr());
    EXPECT_EQ(hooks.built, 2);

    // A device without a manager is not built: the constructor throws, and the status the hook
    // returned for "refused" arrives unchanged in the exception. An empty resource name gives
    // kGeneralFailure instead.
    for (const auto& [resource, status] : {std::pair<std::string, DWORD>{"", kGeneralFailure},
                                           std::pair<std::string, DWORD>{"refused", kNetworkConnectionFailed}}) {
        try {
            NewObject<ResourceDevice>(resource);
            ADD_FAILURE() << "built on '" << resource << "'";
        } catch (const StatusError& error) {
            EXPECT_EQ(error.status(), status) << "'" << resource << "'";
        }
    }
}

// Holds the callback thread in its first callback until the test opens the gate.
std::shared_ptr<Gate> callbackGate;
// The completion takes a plain function pointer, which cannot capture the gate, hence the variable
// at namespace scope. With no gate set, the result is simply recorded.
void GatedRecord(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    if (callbackGate) {
        callbackGate->Pass();
    }
    RecordResult(item, status, buffer, size, time, userData);
}

// Five tasks are outstanding at the stop: the held read with user data 1, three queued reads with
// 2 to 4, and an advise with 5. The held read may finish; the others must end without a transfer.
TEST_F(Worker, StoppingAManagerEndsEveryQueuedTaskAndTheCallbackThreadDeliversThemAll) {
    ScriptedDevice* device = Device("PLC");
    ScriptedItem* item = Item("PLC");
    callbackGate = std::make_shared<Gate>();
    const DWORD completion = NewObject<CAsynchCBCompletion>(&GatedRecord)->Handle();
    const HeldWorker held = HoldWorker("PLC", completion, 1);
    std::array<BYTE, 4> buffer{};
    std::vector<DWORD> queued;
    for (DWORD user = 2; user <= 4; ++user) {
        DWORD task = 0;
        ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, user, &task), 0u);
        queued.push_back(task);
    }
    DWORD advise = 0;
    ASSERT_EQ(StartAdvise(item->Handle(), 60'000, FALSE, buffer.data(), 4, completion, 5, &advise), 0u);

    CCommMgr* manager = device->GetCommMgr();
    // Shutdown runs on its own thread because the worker is still held, and this thread must stay
    // free to open the gates. The managers go first, since ending their queued tasks produces
    // results that the callback thread has yet to deliver.
    std::thread terminate([] {
        DestroyAllCommMgrs();
        StopAsynchCallbackThread();
    });
    // The gate opens only after the stop is requested. Opened earlier, the worker could finish the
    // held read and go on to transfer the next one, and the count of 0 transfers below would fail.
    ASSERT_TRUE(Log().WaitUntil([&] { return manager->StopRequested(); }));
    held.gate->Open();
    // With the callback thread caught inside its first callback, later results have to queue
    // behind it, so its shutdown is tested with deliveries outstanding.
    ASSERT_TRUE(callbackGate->WaitArrivals(1));
    callbackGate->Open();
    terminate.join();

    const std::vector<Result> results = Log().Results();
    ASSERT_EQ(results.size(), 5u) << "every queued result delivered before the callback thread ended";
    EXPECT_EQ(results[0].userData, 1u);
    EXPECT_EQ(results[0].status, 0u);
    // Results come in queueing order, so index 1 holds user data 2 and index 4 holds the advise's
    // 5.
    for (std::size_t i = 1; i < results.size(); ++i) {
        EXPECT_EQ(results[i].userData, i + 1);
        EXPECT_EQ(results[i].status, kTaskTerminated);
    }
    EXPECT_EQ(item->Transfers(), 0);
    EXPECT_EQ(device->ListedTasks(), 0u);
    for (DWORD task : queued) {
        // Tasks can still be cleared by handle after the managers and the callback thread have
        // gone.
        EXPECT_EQ(ClearTask(task), 0u);
    }
    EXPECT_EQ(ClearTask(advise), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(completion), 0u);
    // The gate is shared by the whole process, so it is dropped here to keep it from outliving the
    // test.
    callbackGate.reset();
}

}  // namespace
}  // namespace qy::test
