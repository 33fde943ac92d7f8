// Client records: synchronous results delivered in the creating thread in completion order, threads that
// never wait or that end with results outstanding, callbacks that start work of their own, and thread
// messages addressed to the thread that started the task.
#include <gtest/gtest.h>

#include <array>
#include <thread>

#include "framework/base/status_codes.h"
#include "framework/tests/scripted_unit.h"
#include "platform/win32/messages.h"
#include "platform/win32/thread.h"

namespace qy::test {
namespace {

using namespace status;

// Starts reads and advises through the engine's Start calls and checks when and in which thread
// their results come back. A finished transfer queues its result in the starting thread's CClient
// record, and the callback runs once that thread waits. Scripted items supply the data, and gates
// hold chosen transfers so that the tests fix the order of events instead of relying on timing.
// Log() keeps what the callbacks were told, which the tests compare by user data and thread id.
class Clients : public EngineTest {};

TEST_F(Clients, SynchronousResultsArriveInCompletionOrderOnTheCreatingThread) {
    Device("Slow", "COM1");
    Device("Fast", "COM2");
    ScriptedItem* slow = Item("Slow");
    ScriptedItem* fast = Item("Fast");
    auto gate = std::make_shared<Gate>();
    // Only slow's first transfer is held at the gate; its second step answers the third read. That
    // lets fast finish first although it was started second.
    slow->Script({Gated(gate), Good()});
    const DWORD completion = SyncCompletion();
    std::array<BYTE, 4> a{};
    std::array<BYTE, 4> b{};
    std::array<BYTE, 4> c{};
    DWORD first = 0;
    DWORD second = 0;
    DWORD third = 0;
    ASSERT_EQ(StartRead(slow->Handle(), a.data(), 4, completion, 1, &first), 0u);
    ASSERT_EQ(StartRead(fast->Handle(), b.data(), 4, completion, 2, &second), 0u);
    // Fast's result must be in the record before the gate opens. Without this wait slow could
    // finish first, and the order checked below would be left to chance.
    ASSERT_TRUE(Log().WaitUntil([] { return CClient::Current()->QueuedRequests() == 1; }));
    gate->Open();
    ASSERT_EQ(StartRead(slow->Handle(), c.data(), 4, completion, 3, &third), 0u);
    DWORD group[] = {first, second, third};
    DWORD count = 3;
    ASSERT_EQ(WaitForTasks(group, &count, INFINITE, TRUE), 0u);

    const std::vector<Result> results = Log().Results();
    ASSERT_EQ(results.size(), 3u);
    // Start order was 1, 2, 3. Fast (2) finished while slow was held, the gate then let 1 through,
    // and 3 used slow's next script step, giving 2, 1, 3.
    EXPECT_EQ(results[0].userData, 2u);
    EXPECT_EQ(results[1].userData, 1u);
    EXPECT_EQ(results[2].userData, 3u);
    for (const Result& result : results) {
        EXPECT_EQ(result.threadId, ::GetCurrentThreadId());
    }
}

TEST_F(Clients, AThreadThatNeverWaitsKeepsItsTasksPending) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = SyncCompletion();
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    // The ready gate is opened at once, so passing it blocks nobody and only signals arrival. The
    // release gate stays closed and keeps the thread alive without waiting on its task.
    auto ready = std::make_shared<Gate>();
    auto release = std::make_shared<Gate>();
    ready->Open();
    DWORD threadId = 0;
    std::thread caller([&] {
        threadId = ::GetCurrentThreadId();
        ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 1, &task), 0u);
        ready->Pass();
        release->Pass();
        EXPECT_EQ(WaitTask(task, INFINITE), 0u);
    });
    // The caller sets threadId and task before it arrives, so both may be used from here on.
    ASSERT_TRUE(ready->WaitArrivals(1));
    const std::shared_ptr<CClient> client = CClient::Find(::GetCurrentProcessId(), threadId);
    ASSERT_TRUE(client);
    ASSERT_TRUE(Log().WaitUntil([&] { return client->QueuedRequests() == 1; }));
    // The transfer is over and its result queued, yet the task still counts as pending because its
    // own thread has not taken delivery.
    EXPECT_EQ(ClearTask(task), kTaskStillPending);
    EXPECT_TRUE(Log().Results().empty());
    release->Open();
    caller.join();
    ASSERT_EQ(Log().Results().size(), 1u);
    EXPECT_EQ(Log().Results()[0].threadId, threadId);
    EXPECT_EQ(ClearTask(task), 0u);
}

struct EndedCase {
    const char* name;
    bool advise;
    bool resultBeforeEnd;  // the result waits in the record when the thread ends, or arrives after
};

class EndedThread : public Clients, public ::testing::WithParamInterface<EndedCase> {};

TEST_P(EndedThread, DropsItsResultsSoEverythingCanBeReleased) {
    const EndedCase& c = GetParam();
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    auto gate = std::make_shared<Gate>();
    // With no script the read completes unaided, and opening the gate later affects nothing. With
    // the script the result cannot exist until the thread has ended.
    if (!c.resultBeforeEnd) {
        item->Script({Gated(gate), Good()});
    }
    const DWORD completion = SyncCompletion();
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    DWORD threadId = 0;
    std::thread caller([&] {
        threadId = ::GetCurrentThreadId();
        const DWORD status = c.advise ? StartAdvise(item->Handle(), 0, FALSE, buffer.data(), 4, completion, 1, &task)
                                      : StartRead(item->Handle(), buffer.data(), 4, completion, 1, &task);
        ASSERT_EQ(status, 0u);
        if (c.resultBeforeEnd) {
            const std::shared_ptr<CClient> self = CClient::Current();
            // At least one, not exactly one: an advise may queue further results before this check
            // sees the first.
            ASSERT_TRUE(Log().WaitUntil([&] { return self->QueuedRequests() >= 1; }));
        }
    });
    caller.join();
    EXPECT_FALSE(CClient::Find(::GetCurrentProcessId(), threadId)) << "the record left with its thread";
    gate->Open();
    if (c.advise) {
        // The advise outlives the thread that started it and has to be stopped by its task id from
        // here, or the wait below would have no end to find.
        ASSERT_TRUE(Log().WaitUntil([&] { return item->Transfers() >= 3; })) << "the advise runs on";
        EXPECT_EQ(StopTask(task), 0u);
    }
    EXPECT_TRUE(WaitDone(task));
    EXPECT_TRUE(Log().Results().empty()) << "no callback for a thread that has gone";
    // The task goes first, then the completion and the item it used. Zero from each shows that the
    // undelivered results no longer keep them in use.
    EXPECT_EQ(ClearTask(task), 0u);
    EXPECT_EQ(ReleaseCompletionHandle(completion), 0u);
    EXPECT_EQ(DestroyIOPointHandle(item->Handle()), 0u);
}

// The name becomes the test's suffix, so a new case needs a unique one without spaces or dashes.
INSTANTIATE_TEST_SUITE_P(Threads, EndedThread,
                         ::testing::Values(EndedCase{"read_result_waiting", false, true},
                                           EndedCase{"read_result_after_end", false, false},
                                           EndedCase{"advise_results_waiting", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Clients, AThreadWhoseRecordWasDetachedGetsANewOneForItsNextTask) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = SyncCompletion();
    // Holding the old record keeps its address from being reused, so the pointer comparison below
    // really tells two records apart.
    const std::shared_ptr<CClient> old = CClient::AttachCurrentThread();
    old->Detach();  // as a terminate does for every thread
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 4, &task), 0u);
    ASSERT_TRUE(WaitDone(task));
    EXPECT_NE(CClient::Current(), old);
    EXPECT_EQ(CClient::Find(::GetCurrentProcessId(), ::GetCurrentThreadId()), CClient::Current());
    EXPECT_EQ(Log().ResultsFor(4).size(), 1u) << "delivered to the new record";
}

// A synchronous callback that reads another item and waits for it, as a host may do.
struct Nested {
    DWORD item = 0;
    DWORD completion = 0;
    std::array<BYTE, 4> buffer{};
    bool innerDone = false;
};
// Global because the completion takes a plain function pointer, which cannot capture the test's
// state.
Nested nested;

void ReadFromCallback(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    RecordResult(item, status, buffer, size, time, userData);
    // The inner read reports to this same callback with user data 2, so this check stops it from
    // starting reads without end. Recording comes first, which puts the outer result at index 0
    // and the inner at index 1.
    if (userData == 1) {
        DWORD inner = 0;
        if (StartRead(nested.item, nested.buffer.data(), 4, nested.completion, 2, &inner) == 0) {
            // This wait runs inside a delivery already in progress on the same thread, which must
            // still be able to take the inner result.
            nested.innerDone = WaitDone(inner);
        }
    }
}

TEST_F(Clients, ACallbackMayStartAndWaitForWorkOfItsOwn) {
    Device("PLC");
    ScriptedItem* outer = Item("PLC");
    ScriptedItem* inner = Item("PLC");
    inner->Script({Good({5, 6, 7, 8})});
    const DWORD completion = NewObject<CSynchCBCompletion>(&ReadFromCallback)->Handle();
    // Set before the outer read starts, since its callback reads these fields. Assigning a fresh
    // value also clears innerDone and the buffer.
    nested = Nested{inner->Handle(), completion};
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    ASSERT_EQ(StartRead(outer->Handle(), buffer.data(), 4, completion, 1, &task), 0u);
    ASSERT_TRUE(WaitDone(task));
    EXPECT_TRUE(nested.innerDone) << "the worker could not hand the inner result to this thread";
    EXPECT_EQ(nested.buffer, (std::array<BYTE, 4>{5, 6, 7, 8}));
    ASSERT_EQ(Log().Results().size(), 2u);
    EXPECT_EQ(Log().Results()[1].userData, 2u);
}

TEST_F(Clients, AThreadMessageGoesToTheThreadThatStartedTheTask) {
    Device("PLC");
    ScriptedItem* item = Item("PLC");
    const DWORD completion = MessageCompletion(nullptr, WM_APP + 1);  // made on this thread
    std::array<BYTE, 4> buffer{};
    DWORD task = 0;
    MSG received{};
    std::thread caller([&] {
        MSG none{};
        // Windows gives a thread its message queue on first use, and posting to a thread without
        // one fails. Peeking creates it before the read can complete.
        PeekMessage(&none, nullptr, 0, 0, PM_NOREMOVE);
        ASSERT_EQ(StartRead(item->Handle(), buffer.data(), 4, completion, 77, &task), 0u);
        GetMessage(&received, nullptr, WM_APP + 1, WM_APP + 1);
    });
    caller.join();
    EXPECT_EQ(received.message, WM_APP + 1);
    EXPECT_EQ(received.wParam, 77u);
    EXPECT_EQ(received.lParam, 0);
    MSG none{};
    // The completion was made on this thread, so a message sent to its creator instead of the
    // task's starter would show up here.
    EXPECT_FALSE(PeekMessage(&none, nullptr, WM_APP + 1, WM_APP + 1, PM_REMOVE));
    EXPECT_TRUE(WaitDone(task));
}

}  // namespace
}  // namespace qy::test
