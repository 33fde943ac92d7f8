// A small library for the thread tests: its unload ends a thread of its own that sleeps for the first time
// only once the unload has begun, as a server's callback thread may when it was never idle before.
#include <atomic>
#include <memory>
#include <thread>

#include "platform/win32/sync.h"
#include "platform/win32/thread.h"

namespace {

std::atomic<bool> unloading{false};
qy::Event never(qy::Event::Kind::ManualReset);
std::unique_ptr<qy::Thread> worker;

// The unload waits for the thread, as a server's teardown waits for its threads.
struct JoinAtUnload {
    ~JoinAtUnload() {
        unloading.store(true);
        if (worker) worker->Join();
    }
} joinAtUnload;

}  // namespace

// Started after the load (a thread started while the loader holds its lock could not begin).
extern "C" void QyTestStartWorker() {
    worker = std::make_unique<qy::Thread>(
        [] {
            while (!unloading.load()) std::this_thread::yield();
            qy::waitAny({&never}, 20);
            return DWORD{0};
        },
        qy::Thread::StartMode::Running);
}
