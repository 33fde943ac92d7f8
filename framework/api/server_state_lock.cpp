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

ServerStateLock::ServerStateLock() : noReaders_(Event::Kind::ManualReset, true) {}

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
    EnterEntry();
    counterLock_.Lock();
    if (readerCount_++ == 0) {
        noReaders_.Reset();
    }
    counterLock_.Unlock();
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
    noReaders_.Wait(INFINITE);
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
        ReleaseShared();
    }
}

void ServerStateLock::ReleaseShared() {
    counterLock_.Lock();
    if (--readerCount_ == 0) {
        noReaders_.Set();
    }
    counterLock_.Unlock();
}

LONG ServerStateLock::ReaderCount() {
    counterLock_.Lock();
    LONG count = readerCount_;
    counterLock_.Unlock();
    return count;
}

}  // namespace qy
