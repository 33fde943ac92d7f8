#include "platform/win32/messages.h"

#include <algorithm>
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/win32/clock.h"
#include "platform/win32/thread.h"

namespace qy {
namespace {

struct Filter {
    HWND window;
    UINT min;
    UINT max;

    bool Matches(const MSG& msg) const {
        if (window != nullptr && msg.hwnd != window) return false;
        return (min == 0 && max == 0) || (msg.message >= min && msg.message <= max);
    }
};

// One thread's queue. Any thread posts; only the owner reads. `ready` is set while something can be read,
// so the owner can wait on it together with events.
class MessageQueue {
public:
    void Post(const MSG& msg) {
        std::lock_guard lock(mutex_);
        messages_.push_back(msg);
        ready_.Set();
        posted_.notify_all();
    }

    void PostQuit(int exitCode) {
        std::lock_guard lock(mutex_);
        quitCode_ = exitCode;
        ready_.Set();
        posted_.notify_all();
    }

    // The first match; a pending quit only when no posted message matches, so a loop handles everything
    // queued before it ends.
    std::optional<MSG> Take(const Filter& filter, bool remove) {
        std::lock_guard lock(mutex_);
        return TakeLocked(filter, remove);
    }

    MSG WaitTake(const Filter& filter) {
        std::unique_lock lock(mutex_);
        std::optional<MSG> msg;
        posted_.wait(lock, [&] { return (msg = TakeLocked(filter, true)).has_value(); });
        return *msg;
    }

    void Discard(HWND window) {
        std::lock_guard lock(mutex_);
        std::erase_if(messages_, [window](const MSG& m) { return m.hwnd == window; });
        UpdateReady();
    }

    Event& ready() { return ready_; }

private:
    std::optional<MSG> TakeLocked(const Filter& filter, bool remove) {
        for (auto it = messages_.begin(); it != messages_.end(); ++it) {
            if (!filter.Matches(*it)) continue;
            MSG msg = *it;
            if (remove) {
                messages_.erase(it);
                UpdateReady();
            }
            return msg;
        }
        if (!quitCode_) return std::nullopt;
        MSG quit{nullptr, WM_QUIT, static_cast<WPARAM>(*quitCode_), 0, ::GetTickCount(), {0, 0}};
        if (remove) {
            quitCode_.reset();
            UpdateReady();
        }
        return quit;
    }

    void UpdateReady() {
        if (messages_.empty() && !quitCode_) ready_.Reset();
    }

    std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<MSG> messages_;
    std::optional<int> quitCode_;
    Event ready_{Event::Kind::ManualReset};
};

struct WindowEntry {
    DWORD thread;
    std::shared_ptr<MessageQueue> queue;
};

// Every live queue and window. Lock order: the registry, then a queue; a post holds the registry lock while
// it appends so a window destroyed at the same time never receives the message after its purge.
class QueueRegistry {
public:
    void AddQueue(DWORD thread, std::shared_ptr<MessageQueue> queue) {
        std::lock_guard lock(mutex_);
        queues_[thread] = std::move(queue);
    }

    // The thread ended: its queue and windows go.
    void RemoveThread(DWORD thread) {
        std::lock_guard lock(mutex_);
        queues_.erase(thread);
        std::erase_if(windows_, [thread](const auto& entry) { return entry.second.thread == thread; });
    }

    HWND AddWindow(DWORD thread, std::shared_ptr<MessageQueue> queue) {
        std::lock_guard lock(mutex_);
        const std::uintptr_t token = nextWindow_++;
        windows_.emplace(token, WindowEntry{thread, std::move(queue)});
        return reinterpret_cast<HWND>(token);
    }

    // Removes the window when the caller owns it and returns its queue for the purge.
    std::shared_ptr<MessageQueue> RemoveWindow(HWND window, DWORD caller) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(Token(window));
        if (it == windows_.end() || it->second.thread != caller) return nullptr;
        auto queue = std::move(it->second.queue);
        windows_.erase(it);
        queue->Discard(window);
        return queue;
    }

    std::optional<DWORD> OwnerOf(HWND window) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(Token(window));
        if (it == windows_.end()) return std::nullopt;
        return it->second.thread;
    }

    bool PostToWindow(const MSG& msg) {
        std::lock_guard lock(mutex_);
        auto it = windows_.find(Token(msg.hwnd));
        if (it == windows_.end()) return false;
        it->second.queue->Post(msg);
        return true;
    }

    bool PostToThread(DWORD thread, const MSG& msg) {
        std::lock_guard lock(mutex_);
        auto it = queues_.find(thread);
        if (it == queues_.end()) return false;
        it->second->Post(msg);
        return true;
    }

private:
    static std::uintptr_t Token(HWND window) { return reinterpret_cast<std::uintptr_t>(window); }

    std::mutex mutex_;
    std::unordered_map<DWORD, std::shared_ptr<MessageQueue>> queues_;
    std::unordered_map<std::uintptr_t, WindowEntry> windows_;
    std::uintptr_t nextWindow_ = 0x10000;  // never 0, never reused
};

// Shared so that a thread ending while the process exits still finds the registry it withdraws from.
const std::shared_ptr<QueueRegistry>& SharedRegistry() {
    static const auto registry = std::make_shared<QueueRegistry>();
    return registry;
}

QueueRegistry& Registry() { return *SharedRegistry(); }

// The calling thread's queue, registered on first use and withdrawn when the thread ends.
class ThreadQueue {
public:
    ~ThreadQueue() {
        if (queue_) registry_->RemoveThread(thread_);
    }

    MessageQueue& Get() {
        if (!queue_) {
            registry_ = SharedRegistry();
            thread_ = ::GetCurrentThreadId();
            queue_ = std::make_shared<MessageQueue>();
            registry_->AddQueue(thread_, queue_);
        }
        return *queue_;
    }

    const std::shared_ptr<MessageQueue>& shared() {
        Get();
        return queue_;
    }

private:
    std::shared_ptr<QueueRegistry> registry_;
    DWORD thread_ = 0;
    std::shared_ptr<MessageQueue> queue_;
};

thread_local ThreadQueue tQueue;

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return MSG{window, message, wParam, lParam, ::GetTickCount(), {0, 0}};
}

// A window filter must name one of the caller's own windows.
bool FilterUsable(HWND window) {
    return window == nullptr || Registry().OwnerOf(window) == ::GetCurrentThreadId();
}

}  // namespace

HWND CreateMessageWindow() { return Registry().AddWindow(::GetCurrentThreadId(), tQueue.shared()); }

int WaitForEventsOrMessage(std::span<Event* const> events, DWORD timeoutMs) {
    // The caller's events and the queue's, on the stack for the usual handful (a wait allocates nothing).
    constexpr std::size_t kOnStack = 16;
    Event* const ready = &tQueue.Get().ready();
    if (events.size() < kOnStack) {
        std::array<Event*, kOnStack> all{};
        std::copy(events.begin(), events.end(), all.begin());
        all[events.size()] = ready;
        return waitAny(std::span<Event* const>(all.data(), events.size() + 1), timeoutMs);
    }
    std::vector<Event*> all(events.begin(), events.end());
    all.push_back(ready);
    return waitAny(all, timeoutMs);
}

}  // namespace qy

BOOL DestroyWindow(HWND window) {
    return qy::Registry().RemoveWindow(window, GetCurrentThreadId()) != nullptr ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) { return qy::Registry().OwnerOf(window).has_value() ? TRUE : FALSE; }

DWORD GetWindowThreadProcessId(HWND window, DWORD* processId) {
    const auto owner = qy::Registry().OwnerOf(window);
    if (!owner) return 0;
    if (processId != nullptr) *processId = GetCurrentProcessId();
    return *owner;
}

BOOL PostMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window == nullptr) return FALSE;
    return qy::Registry().PostToWindow(qy::MakeMessage(window, message, wParam, lParam)) ? TRUE : FALSE;
}

BOOL PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
    return qy::Registry().PostToThread(threadId, qy::MakeMessage(nullptr, message, wParam, lParam)) ? TRUE : FALSE;
}

BOOL GetMessage(MSG* msg, HWND window, UINT minFilter, UINT maxFilter) {
    if (msg == nullptr || !qy::FilterUsable(window)) return -1;
    *msg = qy::tQueue.Get().WaitTake(qy::Filter{window, minFilter, maxFilter});
    return msg->message == WM_QUIT ? FALSE : TRUE;
}

BOOL PeekMessage(MSG* msg, HWND window, UINT minFilter, UINT maxFilter, UINT removeFlags) {
    if (msg == nullptr || !qy::FilterUsable(window)) return FALSE;
    auto taken = qy::tQueue.Get().Take(qy::Filter{window, minFilter, maxFilter}, (removeFlags & PM_REMOVE) != 0);
    if (!taken) return FALSE;
    *msg = *taken;
    return TRUE;
}

void PostQuitMessage(int exitCode) { qy::tQueue.Get().PostQuit(exitCode); }
