#pragma once
// Threads as the device servers use them: created running or suspended, resumed once, waited for, with an
// id that matches GetCurrentThreadId inside the thread. Priority is best effort: the scheduler may refuse a
// raise for an unprivileged process, and nothing may depend on it.
#include <atomic>
#include <functional>
#include <latch>
#include <thread>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

constexpr int THREAD_PRIORITY_IDLE = -15;
constexpr int THREAD_PRIORITY_LOWEST = -2;
constexpr int THREAD_PRIORITY_BELOW_NORMAL = -1;
constexpr int THREAD_PRIORITY_NORMAL = 0;
constexpr int THREAD_PRIORITY_ABOVE_NORMAL = 1;
constexpr int THREAD_PRIORITY_HIGHEST = 2;
constexpr int THREAD_PRIORITY_TIME_CRITICAL = 15;
constexpr DWORD STILL_ACTIVE = 259;

namespace qy {

// One thread of execution and the object that outlives it (its id, exit code and end event stay readable
// after the function has returned). Any thread may call Resume, Wait, Join and the accessors; the owner
// destroys the object.
class Thread {
public:
    using Function = std::function<DWORD()>;
    enum class StartMode { Running, Suspended };

    // The thread exists (and has its id) when the constructor returns; with StartMode::Suspended nothing
    // of the function runs until Resume. Throws std::system_error when no thread can be created.
    explicit Thread(Function function, StartMode mode = StartMode::Running, int priority = THREAD_PRIORITY_NORMAL);
    // A thread that was never resumed ends without running its function; a running one is waited for.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // True when this call released the thread from its suspension; false when it was already running.
    bool Resume();
    // True once the thread has ended, waiting up to timeoutMs (INFINITE for no limit). Ended means the
    // function has returned and the thread's thread-local objects (per-thread records, its message queue)
    // are gone.
    bool Wait(DWORD timeoutMs);
    // Waits for the end without limit. Must not be called from the thread itself.
    void Join();

    DWORD id() const { return id_.load(std::memory_order_acquire); }
    // The function's result, or STILL_ACTIVE while it runs (or has not started).
    DWORD exitCode() const;
    // Manual-reset event set when the thread has ended (as for Wait), for waits together with other events.
    Event& endedEvent() { return ended_; }
    // Best effort; false when the scheduler refused the change.
    bool SetPriority(int priority);

private:
    void Run(int priority);

    Function function_;
    std::atomic<DWORD> id_{0};
    std::atomic<bool> resumed_{false};
    std::atomic<bool> cancelled_{false};
    std::atomic<DWORD> exitCode_{STILL_ACTIVE};
    std::latch started_{1};
    Event resume_{Event::Kind::ManualReset};
    Event ended_{Event::Kind::ManualReset};
    std::thread thread_;  // last: starts after every field above is built
};

}  // namespace qy

// The calls by their familiar names. Sleep(0) gives up the rest of the time slice.
void Sleep(DWORD milliseconds);
DWORD GetCurrentThreadId();
DWORD GetCurrentProcessId();
