#include "platform/win32/thread.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace qy {
namespace {

// Nice values for the priority levels: a scheduler without real-time rights still honours nice within a
// process, and an unprivileged process may lower but not raise a thread.
int NiceFor(int priority) {
    if (priority <= THREAD_PRIORITY_IDLE) return 19;
    if (priority >= THREAD_PRIORITY_TIME_CRITICAL) return -20;
    return std::clamp(-5 * priority, -10, 10);
}

// Sets the end event as the very last thing the thread does, after every thread-local object of the
// thread (per-thread records and message queues among them) has been destroyed, so a thread that waited
// for the end sees the thread's detach work done.
class EndNotice {
public:
    void Arm(Event& ended) { ended_ = &ended; }
    ~EndNotice() {
        if (ended_ != nullptr) ended_->Set();
    }

private:
    Event* ended_ = nullptr;
};

bool ApplyPriority(DWORD tid, int priority) {
    return ::setpriority(PRIO_PROCESS, static_cast<id_t>(tid), NiceFor(priority)) == 0;
}

}  // namespace

Thread::Thread(Function function, StartMode mode, int priority)
    : function_(std::move(function)), thread_([this, priority] { Run(priority); }) {
    started_.wait();
    if (mode == StartMode::Running) Resume();
}

Thread::~Thread() {
    if (!resumed_.exchange(true)) {
        cancelled_.store(true, std::memory_order_release);
        resume_.Set();
    }
    if (thread_.joinable()) thread_.join();
}

void Thread::Run(int priority) {
    // Built before anything the function may build, so destroyed after all of it.
    thread_local EndNotice endNotice;
    endNotice.Arm(ended_);
    PrepareThreadWaits();
    id_.store(::GetCurrentThreadId(), std::memory_order_release);
    if (priority != THREAD_PRIORITY_NORMAL) ApplyPriority(id(), priority);
    started_.count_down();
    resume_.Wait(INFINITE);
    if (!cancelled_.load(std::memory_order_acquire)) exitCode_.store(function_(), std::memory_order_release);
}

bool Thread::Resume() {
    if (resumed_.exchange(true)) return false;
    resume_.Set();
    return true;
}

bool Thread::Wait(DWORD timeoutMs) { return ended_.Wait(timeoutMs); }

void Thread::Join() {
    ended_.Wait(INFINITE);
}

DWORD Thread::exitCode() const { return exitCode_.load(std::memory_order_acquire); }

bool Thread::SetPriority(int priority) { return ApplyPriority(id(), priority); }

}  // namespace qy

void Sleep(DWORD milliseconds) {
    if (milliseconds == 0) {
        ::sched_yield();
        return;
    }
    if (milliseconds == INFINITE) {
        for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetCurrentThreadId() {
    thread_local const DWORD id = static_cast<DWORD>(::gettid());
    return id;
}

DWORD GetCurrentProcessId() { return static_cast<DWORD>(::getpid()); }
