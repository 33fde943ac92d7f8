#include "platform/win32/thread_attach.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

namespace qy {
namespace detail {

// Shared between a registry and the threads that hold records in it. Threads keep only weak references,
// so a thread ending after the registry is gone finds nothing to touch.
struct ThreadRecordState {
    mutable std::mutex mutex;
    std::condition_variable idle;  // signalled when callsOut drops to 0
    ThreadRecords::Factory factory;
    std::unordered_map<std::thread::id, std::shared_ptr<void>> records;
    int callsOut = 0;  // factories and deleters running outside the lock
    bool closed = false;

    // Takes the calling thread's record out of the map; the caller deletes it outside the lock.
    std::shared_ptr<void> Take(std::thread::id thread) {
        std::lock_guard lock(mutex);
        auto it = records.find(thread);
        if (it == records.end()) return nullptr;
        auto record = std::move(it->second);
        records.erase(it);
        ++callsOut;
        return record;
    }

    void CallOutDone() {
        std::lock_guard lock(mutex);
        if (--callsOut == 0) idle.notify_all();
    }

    // Deletes a record taken with Take, then lets a closing registry go on.
    void Delete(std::shared_ptr<void> record) {
        record.reset();
        CallOutDone();
    }
};

}  // namespace detail

namespace {

// The registries in which the calling thread has a record; told when the thread ends.
class ThreadExitList {
public:
    ~ThreadExitList() {
        const auto self = std::this_thread::get_id();
        for (auto& weak : registries_) {
            if (auto state = weak.lock()) {
                if (auto record = state->Take(self)) state->Delete(std::move(record));
            }
        }
    }

    void Add(const std::shared_ptr<detail::ThreadRecordState>& state) {
        std::erase_if(registries_, [](const auto& weak) { return weak.expired(); });
        for (const auto& weak : registries_) {
            if (weak.lock() == state) return;
        }
        registries_.push_back(state);
    }

private:
    std::vector<std::weak_ptr<detail::ThreadRecordState>> registries_;
};

thread_local ThreadExitList tExitList;

// Runs the factory outside the lock. The registry is not closed while a call is out, so the factory stays
// in place; the copy dies before the call is reported done.
std::shared_ptr<void> MakeRecord(detail::ThreadRecordState& state) {
    ThreadRecords::Factory factory;
    {
        std::lock_guard lock(state.mutex);
        factory = state.factory;
    }
    return factory();
}

}  // namespace

ThreadRecords::ThreadRecords(Factory factory) : state_(std::make_shared<detail::ThreadRecordState>()) {
    state_->factory = std::move(factory);
}

ThreadRecords::~ThreadRecords() {
    decltype(state_->records) left;
    Factory factory;
    {
        std::unique_lock lock(state_->mutex);
        state_->closed = true;
        state_->idle.wait(lock, [this] { return state_->callsOut == 0; });
        left.swap(state_->records);
        factory.swap(state_->factory);
    }
    // Records and factory are code of the owner, which may be unloaded right after this returns: both go
    // here, and a thread that ends later finds an empty, closed state.
}

void* ThreadRecords::Get() {
    const auto self = std::this_thread::get_id();
    {
        std::lock_guard lock(state_->mutex);
        if (auto it = state_->records.find(self); it != state_->records.end()) return it->second.get();
        if (state_->closed || !state_->factory) return nullptr;
        ++state_->callsOut;
    }
    std::shared_ptr<void> record;
    try {
        tExitList.Add(state_);
        record = MakeRecord(*state_);
    } catch (...) {
        state_->CallOutDone();
        throw;
    }
    void* raw = record.get();
    {
        std::lock_guard lock(state_->mutex);
        state_->records.emplace(self, std::move(record));
    }
    state_->CallOutDone();
    return raw;
}

void* ThreadRecords::Find() const {
    std::lock_guard lock(state_->mutex);
    auto it = state_->records.find(std::this_thread::get_id());
    return it == state_->records.end() ? nullptr : it->second.get();
}

void ThreadRecords::DropCurrent() {
    if (auto record = state_->Take(std::this_thread::get_id())) state_->Delete(std::move(record));
}

void ThreadRecords::DropAll() {
    decltype(state_->records) all;
    {
        std::lock_guard lock(state_->mutex);
        all.swap(state_->records);
        ++state_->callsOut;
    }
    all.clear();
    state_->CallOutDone();
}

std::size_t ThreadRecords::Count() const {
    std::lock_guard lock(state_->mutex);
    return state_->records.size();
}

}  // namespace qy
