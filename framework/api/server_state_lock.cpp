#include "framework/api/server_state_lock.h"

#include <algorithm>
#include <array>
#include <new>
#include <type_traits>

namespace qy {

// This thread's hold on one lock: its depth and whether the outermost acquire was exclusive.
struct ServerStateLock::Hold {
    const ServerStateLock* lock;
    int depth;
    bool exclusive;
};

// One entry per lock this thread holds; a thread rarely holds more than one. Trivially destructible, so it
// has no destructor to run at thread exit: a process that exits with the server running terminates it from
// the library's teardown after the exiting thread's thread-local objects are gone, and the lock must still
// know that thread's holds then.
struct ServerStateLock::ThreadHoldList {
    static constexpr std::size_t kCapacity = 8;
    std::array<Hold, kCapacity> holds;
    std::size_t count;

    Hold* begin() { return holds.data(); }
    Hold* end() { return holds.data() + count; }
    // Throws std::bad_alloc when the thread holds kCapacity locks already (nothing is taken then).
    void push_back(const Hold& hold) {
        if (count == kCapacity) {
            throw std::bad_alloc();
        }
        holds[count++] = hold;
    }
    void erase(Hold* hold) {
        std::copy(hold + 1, end(), hold);
        --count;
    }
};

ServerStateLock::ThreadHoldList& ServerStateLock::ThreadHolds() {
    static_assert(std::is_trivially_destructible_v<ThreadHoldList>);
    thread_local ThreadHoldList holds;
    return holds;
}

ServerStateLock::ServerStateLock() = default;

ServerStateLock::~ServerStateLock() = default;

ServerStateLock& ServerStateLock::Global() {
    static ServerStateLock lock;
    return lock;
}

ServerStateLock::Hold* ServerStateLock::FindHold() const {
    auto& holds = ThreadHolds();
    auto found = std::find_if(holds.begin(), holds.end(), [this](const Hold& h) { return h.lock == this; });
    return found != holds.end() ? &*found : nullptr;
}

int ServerStateLock::HoldDepth() const {
    const Hold* hold = FindHold();
    return hold != nullptr ? hold->depth : 0;
}

void ServerStateLock::EnterEntry() {
    queuedAtEntry_.fetch_add(1);
    entryLock_.Lock();
    queuedAtEntry_.fetch_sub(1);
}

void ServerStateLock::AcquireShared() {
    if (Hold* hold = FindHold()) {
        ++hold->depth;
        return;
    }
    ThreadHolds().push_back(Hold{this, 1, false});  // first: nothing is taken if the record cannot be made
    if (!writerInside_.load()) {
        readerCount_.fetch_add(1);
        if (!writerInside_.load()) {
            return;
        }
        // A writer came in meanwhile: it goes first, so this hold backs out and queues behind it.
        LeaveShared();
    }
    // No writer is inside while this thread holds the entry lock: none can be waiting for this count.
    EnterEntry();
    readerCount_.fetch_add(1);
    entryLock_.Unlock();
}

bool ServerStateLock::AcquireExclusive() {
    if (Hold* hold = FindHold()) {
        if (!hold->exclusive) {
            return false;
        }
        ++hold->depth;
        return true;
    }
    ThreadHolds().push_back(Hold{this, 1, true});
    EnterEntry();
    writerInside_.store(true);
    // A set left over from a reader that backed out only costs one more look at the count.
    while (readerCount_.load() != 0) {
        noReaders_.Wait(INFINITE);
    }
    return true;
}

void ServerStateLock::Release() {
    auto& holds = ThreadHolds();
    auto found = std::find_if(holds.begin(), holds.end(), [this](const Hold& h) { return h.lock == this; });
    if (found == holds.end() || --found->depth > 0) {
        return;
    }
    const bool exclusive = found->exclusive;
    holds.erase(found);
    if (exclusive) {
        writerInside_.store(false);
        entryLock_.Unlock();
    } else {
        LeaveShared();
    }
}

void ServerStateLock::LeaveShared() {
    if (readerCount_.fetch_sub(1) == 1 && writerInside_.load()) {
        noReaders_.Set();
    }
}

}  // namespace qy
