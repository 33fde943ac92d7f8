// The Graphlon run-time stand-in: host handles, occurrences and clean-up registrations of one process.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/graphlonrt/graphlon_runtime.h"
#include "platform/graphlonrt/graphlonrt_control.h"

namespace {

// A block whose address changes on every resize, so that a caller who kept the old address reads freed
// memory (and the sanitizer says so) instead of passing by luck.
struct Block {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::int32_t size = 0;
};

// Owns each handle's master pointer and its block. The handle given out is the address of the
// master cell and also the map key, so lookups compare addresses and never dereference what the
// caller passed. One mutex guards the map, the call counter and both refusal settings.
class HandleTable {
public:
    GnHandle Create(std::int32_t size) {
        if (size < 0) return nullptr;
        // The master pointer lives in a heap cell of its own, so its address stays the same while
        // the block moves and while the unique_ptr itself is moved into the map.
        auto master = std::make_unique<std::uint8_t*>(nullptr);
        GnHandle handle = master.get();
        // make_unique value-initialises the array, which gives a new handle its zero bytes.
        Block block{std::make_unique<std::uint8_t[]>(Allocated(size)), size};
        std::lock_guard hold(mutex_);
        *handle = block.bytes.get();
        // Moving the Block passes on ownership without relocating the bytes, so the address just
        // stored through the handle stays right.
        blocks_.emplace(handle, Entry{std::move(master), std::move(block)});
        return handle;
    }

    void Dispose(GnHandle handle) {
        std::lock_guard hold(mutex_);
        // Erasing the entry frees the master cell along with the block, so afterwards even reading
        // *handle is a use of freed memory.
        blocks_.erase(handle);
    }

    std::int32_t Size(GnHandle handle) {
        std::lock_guard hold(mutex_);
        auto it = blocks_.find(handle);
        return it == blocks_.end() ? -1 : it->second.block.size;
    }

    // Returns kGnNoError only after the block has been replaced; both failure returns come before
    // anything is touched, so a refused caller keeps its address, size and bytes.
    std::int32_t Resize(GnHandle handle, std::int32_t size, bool clear) {
        std::lock_guard hold(mutex_);
        // Counted before the checks, so calls that end in an argument error count as well.
        ++calls_;
        const bool refused = (refuseAt_ != 0 && calls_ == refuseAt_) || (refuseSize_ >= 0 && size == refuseSize_);
        // A refusal by call number works once. It is used up here even if the call then fails on
        // its arguments.
        if (refuseAt_ != 0 && calls_ == refuseAt_) refuseAt_ = 0;
        auto it = blocks_.find(handle);
        // Argument errors win over a pending refusal, and an unknown handle is not dereferenced.
        if (it == blocks_.end() || size < 0) return kGnArgumentError;
        if (refused) return kGnMemoryFull;
        // The old block is still owned while this one is allocated, so the two addresses must
        // differ, even when the size does not change.
        Block moved{std::make_unique<std::uint8_t[]>(Allocated(size)), size};
        if (!clear) {
            // Growing from 4 to 6 copies 4 bytes and fills 2 with the pattern; shrinking from 4 to
            // 2 copies 2 and fills none.
            const std::int32_t kept = std::min(size, it->second.block.size);
            std::memcpy(moved.bytes.get(), it->second.block.bytes.get(), static_cast<std::size_t>(kept));
            // Bytes the host adds hold no particular value; a pattern shows a reader that relies on zeros.
            std::memset(moved.bytes.get() + kept, 0xCD, static_cast<std::size_t>(size - kept));
        }
        // This assignment frees the old block, so the copy has to be finished by now, and the
        // handle must be pointed at the new bytes before the lock is released.
        it->second.block = std::move(moved);
        *handle = it->second.block.bytes.get();
        return kGnNoError;
    }

    void RefuseAt(std::int64_t callNumber) {
        std::lock_guard hold(mutex_);
        // Turns a relative number into an absolute one: with 7 calls made, 2 stores 9, so call 8
        // passes and call 9 is refused. Zero or less cancels.
        refuseAt_ = callNumber > 0 ? calls_ + callNumber : 0;
    }

    void RefuseSize(std::int32_t size) {
        std::lock_guard hold(mutex_);
        refuseSize_ = size;
    }

    std::int64_t Calls() {
        std::lock_guard hold(mutex_);
        return calls_;
    }

private:
    // A block of 0 bytes still gets an address of its own.
    static std::size_t Allocated(std::int32_t size) { return std::max<std::size_t>(1, static_cast<std::size_t>(size)); }

    struct Entry {
        std::unique_ptr<std::uint8_t*> master;
        Block block;
    };
    std::mutex mutex_;
    std::map<GnHandle, Entry> blocks_;  // guarded by mutex_
    std::int64_t calls_ = 0;
    std::int64_t refuseAt_ = 0;    // the call number refused, 0 none
    std::int32_t refuseSize_ = -1;  // the size refused, -1 none
};

HandleTable& Handles() {
    static HandleTable table;
    return table;
}

// Counts only grow and are kept, so a wait that starts after the occurrence fired still sees it.
class Occurrences {
public:
    void Fire(GnOccurrence occurrence) {
        {
            std::lock_guard hold(mutex_);
            ++counts_[occurrence];
        }
        // Waiters for different occurrences and counts share one condition variable, so all must
        // wake and recheck. The lock is already released, so they need not block on this thread.
        fired_.notify_all();
    }

    std::uint64_t Count(GnOccurrence occurrence) {
        std::lock_guard hold(mutex_);
        auto it = counts_.find(occurrence);
        return it == counts_.end() ? 0 : it->second;
    }

    bool Wait(GnOccurrence occurrence, std::uint64_t count, std::uint32_t timeoutMs) {
        std::unique_lock hold(mutex_);
        // The condition is checked before sleeping and again at the time-out, so a count of 0
        // succeeds at once.
        return fired_.wait_for(hold, std::chrono::milliseconds(timeoutMs),
                               [&] { return counts_[occurrence] >= count; });
    }

private:
    std::mutex mutex_;
    std::condition_variable fired_;
    std::map<GnOccurrence, std::uint64_t> counts_;  // guarded by mutex_
};

// A library's callback threads may fire occurrences while the program's exit handlers run: never destroyed.
Occurrences& Fired() {
    static auto* const occurrences = new Occurrences;
    return *occurrences;
}

struct Registration {
    GnCleanupProc proc;
    std::uint32_t data;
    std::int32_t mode;
};

class Cleanups {
public:
    void Add(const Registration& registration) {
        std::lock_guard hold(mutex_);
        waiting_.push_back(registration);
    }

    std::int32_t Count() {
        std::lock_guard hold(mutex_);
        return static_cast<std::int32_t>(waiting_.size());
    }

    // Removes the registrations of one mode and hands them over in the order they were added. Each
    // is copied inside the predicate because erase_if may overwrite the element afterwards.
    std::vector<Registration> Take(std::int32_t mode) {
        std::lock_guard hold(mutex_);
        std::vector<Registration> taken;
        std::erase_if(waiting_, [&](const Registration& r) {
            if (r.mode != mode) return false;
            taken.push_back(r);
            return true;
        });
        return taken;
    }

private:
    std::mutex mutex_;
    std::vector<Registration> waiting_;  // guarded by mutex_
};

Cleanups& Registered() {
    static Cleanups cleanups;
    return cleanups;
}

// The table is filled when the run-time is loaded, before any caller can look it up.
const bool kTableFilled = [] {
    const auto resize = &DSSetHandleSize;
    const auto occur = &Occur;
    // Offset 1252 is not a multiple of 8, so a 64-bit pointer is stored there bytewise.
    std::memcpy(GNRTTable + kGnTableResizeOffset, &resize, sizeof resize);
    std::memcpy(GNRTTable + kGnTableOccurOffset, &occur, sizeof occur);
    return true;
}();

}  // namespace

extern "C" {

// The header's extern declaration gives this const external linkage; on its own it would be local
// to this file.
const std::uint32_t gGNRTVersion = 0x08008000;
// The zeros are static initialisation, which comes before kTableFilled's initialiser runs, so they
// cannot wipe the two entries.
unsigned char GNRTTable[kGnTableSize] = {};

std::int32_t RTSetCleanupProc(GnCleanupProc proc, std::uint32_t data, std::int32_t mode) {
    // Refusing null here lets GnrtRunCleanups call each stored procedure unchecked.
    if (proc == nullptr) return kGnArgumentError;
    Registered().Add({proc, data, mode});
    return kGnNoError;
}

std::int32_t DSSetHSzClr(GnHandle handle, std::int32_t size) { return Handles().Resize(handle, size, true); }

std::int32_t DSSetHandleSize(GnHandle handle, std::int32_t size) { return Handles().Resize(handle, size, false); }

std::int32_t Occur(GnOccurrence occurrence) {
    Fired().Fire(occurrence);
    return kGnNoError;
}

GnHandle AZNewHandle(std::int32_t size) { return Handles().Create(size); }

void GnrtDisposeHandle(GnHandle handle) { Handles().Dispose(handle); }
std::int32_t GnrtHandleSize(GnHandle handle) { return Handles().Size(handle); }
void GnrtRefuseResizeAt(std::int64_t callNumber) { Handles().RefuseAt(callNumber); }
void GnrtRefuseResizeOfSize(std::int32_t size) { Handles().RefuseSize(size); }
std::int64_t GnrtResizeCalls() { return Handles().Calls(); }

std::uint64_t GnrtOccurrenceCount(GnOccurrence occurrence) { return Fired().Count(occurrence); }
bool GnrtWaitOccurrence(GnOccurrence occurrence, std::uint64_t count, std::uint32_t timeoutMs) {
    return Fired().Wait(occurrence, count, timeoutMs);
}

std::int32_t GnrtCleanupCount() { return Registered().Count(); }
std::int32_t GnrtRunCleanups(std::int32_t mode) {
    // Taken out before any is called, so a procedure may register another without deadlock; one
    // added for the same mode waits for the next run.
    const std::vector<Registration> due = Registered().Take(mode);
    for (const Registration& r : due) r.proc(r.data);
    return static_cast<std::int32_t>(due.size());
}

}  // extern "C"
