// The lifecycle against other threads: a terminate waits for a Wait in progress, a host callback that
// calls the server while it is being terminated gets an answer instead of a deadlock, and a Read that
// starts the moment the server runs finds it complete.
#include <atomic>
#include <future>
#include <thread>

#include "tests/serverhost/vexa_host.h"

namespace qy::test {
namespace {

class ThreadsTest : public HostTest {
protected:
    // Initialises the server and starts a read of Tank on PLC1 whose result the callback thread hands to
    // callback (which may call the server through callbackApi); the read's task id.
    DWORD StartCallbackRead(CompletionCallback callback);

    WORD value_ = 0;
};

TEST_F(ThreadsTest, TerminateReturnsOnlyAfterAWaitInProgressReturns) {
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    PipeGate gate;
    DWORD point = 0;
    ASSERT_EQ(api().CreateIOPoint("PLC2", gate.Item().c_str(), 1, kUI2, &point), 0u);

    std::atomic<bool> gateOpened{false};
    std::atomic<bool> terminateReturned{false};
    std::atomic<bool> terminateReturnedAfterTheGate{false};
    std::thread reader([&] {
        WORD value = 0;
        double time = 0.0;
        EXPECT_EQ(api().Read(point, &value, sizeof value, &time), 0u);
    });
    gate.WaitArrival();  // the reader is inside Read, waiting under its shared hold
    std::promise<void> terminating;
    std::thread terminator([&] {
        terminating.set_value();
        EXPECT_EQ(api().TerminateVEXAServer(), 0u);
        // The read cannot end before the gate opens, and terminate waits for it: so the gate is open by now.
        // (Whether the reader's own code after Read ran first is not the server's to order: the hold is
        // released inside Read, just before it returns.)
        terminateReturnedAfterTheGate = gateOpened.load();
        terminateReturned = true;
    });
    terminating.get_future().wait();
    EXPECT_FALSE(terminateReturned.load()) << "terminate went past a Wait in progress";
    gateOpened = true;
    gate.Open();
    reader.join();
    terminator.join();
    EXPECT_TRUE(terminateReturnedAfterTheGate.load());
    EXPECT_EQ(api().CheckDeviceStatus(), kNotInitialized);
}

std::atomic<const VexaApi*> callbackApi{nullptr};

DWORD ThreadsTest::StartCallbackRead(CompletionCallback callback) {
    callbackApi = &api();
    EXPECT_EQ(api().InitializeVEXAServer(), 0u);
    DWORD completion = 0;
    EXPECT_EQ(api().CreateAsynchCBCompletion(callback, &completion), 0u);
    DWORD task = 0;
    EXPECT_EQ(api().ReadA(Tag("Tank", "PLC1"), &value_, sizeof value_, completion, 0, &task), 0u);
    return task;
}

// The callback thread runs the host's callback; the host calls the server from it. Once a terminate is
// under way such a call answers 32811 instead of queueing behind the terminate that waits for this thread.
std::atomic<int> callbackStage{0};  // 1: inside the callback; 2: the test lets it call
std::atomic<DWORD> duringTerminate{0};
std::atomic<DWORD> terminateFromCallback{0};

void CallWhileTerminating(DWORD, DWORD, void*, DWORD, double, DWORD) {
    const VexaApi& a = *callbackApi.load();
    terminateFromCallback = a.TerminateVEXAServer();
    callbackStage = 1;
    callbackStage.notify_all();
    callbackStage.wait(1);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    DWORD status = a.CheckDeviceStatus();
    while (status == 32837u && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();  // until the terminate has announced itself
        status = a.CheckDeviceStatus();
    }
    duringTerminate = status;
}

TEST_F(ThreadsTest, HostCallbackCallingInDuringTerminateIsAnsweredNotBlocked) {
    StartCallbackRead(&CallWhileTerminating);
    callbackStage.wait(0);
    EXPECT_EQ(terminateFromCallback.load(), 32811u) << "a terminate from the callback thread would wait for itself";

    std::thread terminator([&] { EXPECT_EQ(api().TerminateVEXAServer(), 0u); });
    callbackStage = 2;
    callbackStage.notify_all();
    terminator.join();
    EXPECT_EQ(duringTerminate.load(), 32811u);
    EXPECT_EQ(api().CheckDeviceStatus(), kNotInitialized);
}

// An initialise from the callback thread would wait for the shared holds to end, among them a Wait for the
// very result that callback is delivering: it is answered at once, as a terminate is.
std::atomic<DWORD> initializeFromCallback{0};

void InitializeFromCallback(DWORD, DWORD, void*, DWORD, double, DWORD) {
    initializeFromCallback = callbackApi.load()->InitializeVEXAServer();
}

TEST_F(ThreadsTest, InitializeFromAnAsynchronousCallbackIsAnsweredNotBlocked) {
    const DWORD task = StartCallbackRead(&InitializeFromCallback);
    EXPECT_EQ(api().Wait(task, kInfinite), 0u);
    EXPECT_EQ(initializeFromCallback.load(), 32811u);
    EXPECT_EQ(api().Clear(task), 0u);
    EXPECT_EQ(api().CheckDeviceStatus(), 32837u) << "still running";
}

// The synchronous-read completion exists before the state says running, so a Read racing the initialise
// either finds the server not initialised or reads.
TEST_F(ThreadsTest, ReadRacingTheInitialiseNeverFails) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            while (!stop) {
                DWORD point = 0;
                if (api().CreateTagIOPoint("Tank", "PLC2", &point) != 0) {
                    continue;
                }
                WORD value = 0;
                double time = 0.0;
                const DWORD status = api().Read(point, &value, sizeof value, &time);
                // A point made before a terminate names nothing after the next initialise (32801); only a
                // Read that found the server running without its completion would fail otherwise.
                if (status == 0) {
                    ++reads;
                } else if (status != kNotInitialized && status != 32801u) {
                    ++failures;
                }
            }
        });
    }
    for (int cycle = 0; cycle < 20; ++cycle) {
        ASSERT_EQ(api().InitializeVEXAServer(), 0u);
        ASSERT_EQ(api().TerminateVEXAServer(), 0u);
    }
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    const auto deadline = std::chrono::steady_clock::now() + kDeadline;
    while (reads.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    stop = true;
    for (std::thread& t : readers) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_GT(reads.load(), 0);
}

TEST_F(ThreadsTest, ConcurrentHostsReadAndWriteTheirOwnRegisters) {
    ASSERT_EQ(api().InitializeVEXAServer(), 0u);
    std::vector<std::thread> hosts;
    std::atomic<int> mismatches{0};
    for (WORD h = 0; h < 4; ++h) {
        hosts.emplace_back([&, h] {
            DWORD point = 0;
            const std::string item = "R" + std::to_string(10 + h);
            ASSERT_EQ(api().CreateIOPoint(h % 2 ? "PLC1" : "PLC2", item.c_str(), 1, kUI2, &point), 0u);
            for (WORD n = 0; n < 50; ++n) {
                const WORD value = static_cast<WORD>(h * 1000 + n);
                WORD back = 0;
                double time = 0.0;
                if (api().Write(point, &value, sizeof value) != 0 || api().Read(point, &back, sizeof back, &time) != 0 ||
                    back != value) {
                    ++mismatches;
                }
            }
            EXPECT_EQ(api().DestroyIOPoint(point), 0u);
        });
    }
    for (std::thread& t : hosts) t.join();
    EXPECT_EQ(mismatches.load(), 0);
}

}  // namespace
}  // namespace qy::test
