// Moving data through the loaded library: synchronous reads and writes, tasks with each kind of
// completion, the handle checks, clearing and waiting, and what a terminate leaves for the next run.
#include <set>

#include "platform/win32/messages.h"
#include "tests/serverhost/vexa_host.h"

namespace qy::test {
namespace {

// Given to the message completion and used as both ends of the PeekMessage filter, so the test
// cannot pick up some other message of the thread by mistake.
constexpr UINT kDoneMessage = 0x0401;

// What the synchronous callback of the nested-call test does, set by that test.
const VexaApi* nestedApi = nullptr;
// These are file-scope variables because the callback is a plain function that gets only a DWORD
// of user data. nestedRead starts at 0, which is also the success status, so it is nestedValue
// that proves the nested read really ran.
DWORD nestedPoint = 0;
DWORD nestedRead = 0;
WORD nestedValue = 0;
DWORD nestedTerminate = 0;
DWORD nestedInitialize = 0;

// Stores the three results for the test body to check after Wait has returned. The delivery is
// recorded first, so it is seen whatever the nested calls answer.
void CallBackIntoTheServer(DWORD item, DWORD status, void* buffer, DWORD size, double time, DWORD userData) {
    Deliveries::Record(item, status, buffer, size, time, userData);
    double when = 0.0;
    nestedRead = nestedApi->Read(nestedPoint, &nestedValue, sizeof nestedValue, &when);
    nestedTerminate = nestedApi->TerminateVEXAServer();
    nestedInitialize = nestedApi->InitializeVEXAServer();
}

// Each test starts with a running server, one completion of each callback kind and a tag point on
// PLC1. Both completions report to the same recorder, so tests tell results apart by their user
// data.
class IoTest : public HostTest {
protected:
    // The recorder is shared by all tests and must be emptied before the server can deliver
    // anything. Initialising comes before the completions and the tag, since those calls are
    // refused until then. A failed ASSERT here makes gtest skip the test body.
    void SetUp() override {
        HostTest::SetUp();
        Deliveries::Get().Clear();
        ASSERT_EQ(api().InitializeVEXAServer(), 0u);
        ASSERT_EQ(api().CreateAsynchCBCompletion(&Deliveries::Record, &async_), 0u);
        ASSERT_EQ(api().CreateSynchCBCompletion(&Deliveries::Record, &sync_), 0u);
        tank_ = Tag("Tank", "PLC1");
    }

    // Creates a point whose reads are held until the gate opens. EXPECT is used because gtest's
    // ASSERT macros only work in functions returning void; on failure the caller gets handle 0.
    DWORD Gated(PipeGate& gate) {
        DWORD point = 0;
        EXPECT_EQ(api().CreateIOPoint("PLC2", gate.Item().c_str(), 1, kUI2, &point), 0u);
        return point;
    }

    DWORD async_ = 0;
    DWORD sync_ = 0;
    DWORD tank_ = 0;
};

// The status of the transfer itself comes back as the return value: 0 for the tank, 32896 for the
// failing point, in both directions. The last call passes a valid handle of another kind, which
// gives 32801 and no transfer status.
TEST_F(IoTest, ReadAndWriteAreSynchronousAndReportTheTransferStatus) {
    const WORD written[2] = {7, 9};
    ASSERT_EQ(api().Write(tank_, written, sizeof written), 0u);
    WORD read[2] = {};
    double time = 0.0;
    ASSERT_EQ(api().Read(tank_, read, sizeof read, &time), 0u);
    EXPECT_EQ(read[0], 7);
    EXPECT_EQ(read[1], 9);
    // An OLE date counts days from 30 December 1899, so 44000 falls in June 2020. The bound
    // catches a time left at 0 or given in another unit.
    EXPECT_GT(time, 44000.0) << "an OLE date of this century";

    const DWORD fault = Tag("Fault", "PLC1");
    EXPECT_EQ(api().Read(fault, read, sizeof read, &time), 32896u);
    EXPECT_EQ(api().Write(fault, written, sizeof written), 32896u);
    EXPECT_EQ(read[0], 7) << "a failed read leaves the buffer alone";
    EXPECT_EQ(api().Read(async_, read, sizeof read, &time), 32801u);
}

TEST_F(IoTest, HandlesOfTheWrongKindAreRefusedBeforeAnyWork) {
    WORD value = 0;
    DWORD task = 0;
    DWORD tasks[1] = {async_};
    DWORD count = 1;
    struct Case {
        const char* name;
        DWORD result;
        DWORD expected;
    };
    // The calls run while this array is being built, in row order, and the loop below only
    // compares. They share value and task, so one check after the loop covers them all. A handle
    // that names nothing gets the same answer as one of the wrong kind.
    const Case cases[] = {
        {"ReadA with a completion as point", api().ReadA(async_, &value, 2, async_, 0, &task), 32801},
        {"ReadA with a point as completion", api().ReadA(tank_, &value, 2, tank_, 0, &task), 32802},
        {"WriteA with nothing as point", api().WriteA(0xFFFFFF00u, &value, 2, async_, 0, &task), 32801},
        {"Advise with a point as completion", api().Advise(tank_, 10, TRUE, &value, 2, tank_, 0, &task), 32802},
        {"Stop of a point", api().Stop(tank_), 32803},
        {"Clear of a completion", api().Clear(async_), 32803},
        {"Wait for a point", api().Wait(tank_, 0), 32803},
        {"WaitForGroup with a completion", api().WaitForGroup(tasks, &count, 0, TRUE), 32803},
        {"ReleaseCompletion of a point", api().ReleaseCompletion(tank_), 32802},
        {"ReadA without a place for the task", api().ReadA(tank_, &value, 2, async_, 0, nullptr), 32800},
        {"a completion without a callback", api().CreateAsynchCBCompletion(nullptr, &task), 32800},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, c.expected) << c.name;
    }
    // Still 0 means that no refused call stored a handle, including the completion without a
    // callback, which was given the same variable.
    EXPECT_EQ(task, 0u);
    EXPECT_TRUE(Deliveries::Get().List().empty());
}

// Follows one task from pending to finished to cleared, with the gate deciding when the transfer
// may end.
TEST_F(IoTest, ClearAndWaitFollowTheTask) {
    PipeGate gate;
    const DWORD gated = Gated(gate);
    WORD value = 0;
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(gated, &value, sizeof value, async_, 5, &task), 0u);
    gate.WaitArrival();
    // The read is held in the gate, so Clear must refuse with 32816 and a Wait with timeout 0 must
    // give 32828. Neither may end the task, as the Wait below still needs it.
    EXPECT_EQ(api().Clear(task), 32816u);
    EXPECT_EQ(api().Wait(task, 0), 32828u);
    gate.Open();
    EXPECT_EQ(api().Wait(task, kInfinite), 0u);
    ASSERT_EQ(Deliveries::Get().List().size(), 1u) << "the result is delivered before Wait reports the task";
    EXPECT_EQ(Deliveries::Get().List()[0].item, gated);
    EXPECT_EQ(Deliveries::Get().List()[0].userData, 5u);
    EXPECT_EQ(api().Clear(task), 0u);
    EXPECT_EQ(api().Clear(task), 0u) << "a handle that names nothing";
}

TEST_F(IoTest, WaitForGroupDropsDuplicatesAndReportsTheFinished) {
    WORD a = 0;
    WORD b = 0;
    DWORD first = 0;
    DWORD second = 0;
    ASSERT_EQ(api().ReadA(tank_, &a, sizeof a, async_, 1, &first), 0u);
    ASSERT_EQ(api().ReadA(tank_, &b, sizeof b, async_, 2, &second), 0u);
    // The same handle twice: the call rewrites the array in place and lowers count from 3 to 2.
    // The comparison uses sets because the order of the two is not fixed here.
    DWORD tasks[3] = {first, first, second};
    DWORD count = 3;
    ASSERT_EQ(api().WaitForGroup(tasks, &count, kInfinite, TRUE), 0u);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ((std::set<DWORD>{tasks[0], tasks[1]}), (std::set<DWORD>{first, second}));

    // Without wait-all the first finished task comes first, while another is still held.
    PipeGate gate;
    DWORD held = 0;
    ASSERT_EQ(api().ReadA(Gated(gate), &a, sizeof a, async_, 3, &held), 0u);
    gate.WaitArrival();
    // The held task stands first on purpose. The call must move the finished one to index 0 and
    // set count to 1.
    DWORD mixed[2] = {held, first};
    count = 2;
    ASSERT_EQ(api().WaitForGroup(mixed, &count, kInfinite, FALSE), 0u);
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(mixed[0], first);
    // count is both input and output, so it is set again before each call. After the timeout it
    // reads 0: nothing finished.
    count = 1;
    EXPECT_EQ(api().WaitForGroup(&held, &count, 0, TRUE), 32828u);
    EXPECT_EQ(count, 0u);
    // The held read has to finish before the loop at the end, where Clear would otherwise answer
    // 32816, and before its buffer goes out of scope.
    gate.Open();
    EXPECT_EQ(api().Wait(held, kInfinite), 0u);

    // Waiting for at least one of none would never end; a count no array can hold is refused.
    count = 0;
    EXPECT_EQ(api().WaitForGroup(tasks, &count, kInfinite, FALSE), 0u);
    EXPECT_EQ(count, 0u);
    count = 0x80000000u;
    // The refusal has to come before the array is read, since tasks has room for only three
    // handles.
    EXPECT_EQ(api().WaitForGroup(tasks, &count, 0, TRUE), 32824u);
    for (DWORD task : {first, second, held}) {
        EXPECT_EQ(api().Clear(task), 0u);
    }
}

TEST_F(IoTest, SynchronousCallbacksRunInsideTheWaitAndMayCallBack) {
    // The nested variables must be set before the read is started, because the callback uses them
    // as soon as it runs.
    nestedApi = &api();
    nestedPoint = Tag("Tank", "PLC2");
    const WORD marker = 0x5A5A;
    ASSERT_EQ(api().Write(nestedPoint, &marker, sizeof marker), 0u);
    DWORD completion = 0;
    ASSERT_EQ(api().CreateSynchCBCompletion(&CallBackIntoTheServer, &completion), 0u);
    WORD value = 0;
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(tank_, &value, sizeof value, completion, 8, &task), 0u);
    ASSERT_EQ(api().Wait(task, kInfinite), 0u);
    const std::vector<Delivery> seen = Deliveries::Get().List();
    ASSERT_EQ(seen.size(), 1u);
    // The callback ran on the thread that called Wait, not on a worker.
    EXPECT_EQ(seen[0].thread, std::this_thread::get_id());
    EXPECT_EQ(seen[0].userData, 8u);
    EXPECT_EQ(nestedRead, 0u) << "a Read inside the callback runs under the waiting call's hold";
    EXPECT_EQ(nestedValue, marker);
    EXPECT_EQ(nestedTerminate, 32811u) << "a terminate would wait for the hold it runs under";
    EXPECT_EQ(nestedInitialize, 32809u);
    EXPECT_EQ(api().Clear(task), 0u);
    // 32837 is what this call answers on a running server, so neither nested call has stopped it.
    EXPECT_EQ(api().CheckDeviceStatus(), 32837u);
}

TEST_F(IoTest, MessageCompletionsPostToTheCallingThread) {
    MSG msg{};
    PeekMessage(&msg, nullptr, 0, 0, 0);  // this thread's queue, as a host's message loop has one
    DWORD completion = 0;
    ASSERT_EQ(api().CreateMessageCompletion(nullptr, kDoneMessage, &completion), 0u);
    WORD value = 0;
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(Tag("Fault", "PLC1"), &value, sizeof value, completion, 77, &task), 0u);
    // Wait returns 0 although the transfer failed: it only reports that the task has ended. The
    // failure, 32896, travels in lParam, and the user data in wParam.
    ASSERT_EQ(api().Wait(task, kInfinite), 0u);
    ASSERT_TRUE(PeekMessage(&msg, nullptr, kDoneMessage, kDoneMessage, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 77u);
    EXPECT_EQ(msg.lParam, 32896);
    EXPECT_EQ(api().Clear(task), 0u);
    EXPECT_EQ(api().ReleaseCompletion(completion), 0u);
}

TEST_F(IoTest, CompletionInUseByAnAdviseIsNotReleased) {
    WORD value = 0;
    DWORD advise = 0;
    ASSERT_EQ(api().Advise(tank_, 60000, TRUE, &value, sizeof value, async_, 4, &advise), 0u);
    // The running advise still refers to the completion. Only once it has ended does the same call
    // succeed.
    EXPECT_EQ(api().ReleaseCompletion(async_), 32815u);
    EndAdvise(advise);
    EXPECT_EQ(api().ReleaseCompletion(async_), 0u);
    EXPECT_EQ(api().ReleaseCompletion(async_), 0u) << "a handle that names nothing";
    const std::vector<Delivery> seen = Deliveries::Get().List();
    // ASSERT, because back() on an empty vector is undefined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().status, 32768u) << "the stopped advise's final result";
}

// A result that waits in this thread's list when the server terminates is dropped with it: the next run's
// Wait must not deliver it into a buffer the host has long given up.
TEST_F(IoTest, TerminateDropsResultsStillListedForCallers) {
    // A marker the read would overwrite on delivery. If it is still there at the end, nothing was
    // written to this buffer.
    WORD stale = 0xEEEE;
    DWORD listed = 0;
    ASSERT_EQ(api().ReadA(tank_, &stale, sizeof stale, sync_, 1, &listed), 0u);
    WORD barrier = 0;
    DWORD after = 0;
    // A second read of the same point whose result needs no waiting caller. Once it is delivered,
    // the first has completed too and sits in the list. Calling Wait here instead would deliver
    // the listed result and spoil the test.
    ASSERT_EQ(api().ReadA(tank_, &barrier, sizeof barrier, async_, 2, &after), 0u);
    ASSERT_TRUE(Deliveries::Get().WaitCount(1)) << "the worker has completed both reads, in order";

    ASSERT_EQ(api().TerminateVEXAServer(), 0u);
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    DWORD completion = 0;
    // The handles made in SetUp belong to the run that was terminated, so completion and tag are
    // created again.
    ASSERT_EQ(api().CreateSynchCBCompletion(&Deliveries::Record, &completion), 0u);
    WORD fresh = 0;
    DWORD task = 0;
    ASSERT_EQ(api().ReadA(Tag("Tank", "PLC1"), &fresh, sizeof fresh, completion, 3, &task), 0u);
    ASSERT_EQ(api().Wait(task, kInfinite), 0u);

    std::set<DWORD> users;
    for (const Delivery& d : Deliveries::Get().List()) users.insert(d.userData);
    // User data 2 is the barrier and 3 the new run's read. A 1 would be the dropped result,
    // delivered late by the Wait above.
    EXPECT_EQ(users, (std::set<DWORD>{2, 3}));
    EXPECT_EQ(stale, 0xEEEE);
}

}  // namespace
}  // namespace qy::test
