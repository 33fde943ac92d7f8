#pragma once
// ServerStateLock: the readers/writer lock that every export holds (shared) and that InitializeVEXAServer
// and TerminateVEXAServer hold exclusively. A waiting writer goes before new readers: it holds the entry
// lock that every reader passes through while it waits for the readers already inside to leave, so an
// initialise or terminate cannot be starved by a stream of exports. It is the outermost lock: every other
// lock is taken inside it.
//
// Built from:  entry lock (critical section) - a writer holds it for its whole exclusive hold; a reader
//              passes through it only while a writer is inside;
//              reader count (atomic) - the shared holds inside;
//              writer flag (atomic) - set by the writer that holds the entry lock, before it waits;
//              no-readers event (auto reset) - set by the reader whose release empties the count while the
//              flag is set.
// A shared hold and its release are one atomic add each and touch no kernel object while no writer is
// there: the count and the flag are written each by one side and then the other side's read (sequentially
// consistent), so a reader that comes in as a writer arrives either is seen by the writer's wait or sees the
// flag, backs out and queues at the entry lock.
//
// Re-entry: a thread that already holds the lock (shared or exclusive) does not acquire it again: a nested
// acquire only deepens its hold, and only the outermost release lets go. So Read and Write may call ReadA
// and Wait, and an export called from a synchronous callback runs under the waiting call's hold, without
// queueing behind a writer that waits for that very hold. A thread holding the lock shared cannot take it
// exclusively (it would wait for itself): AcquireExclusive refuses and returns false.
//
// Every member is thread-safe; acquire and release happen on the same thread.
#include <atomic>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

class ServerStateLock {
public:
    ServerStateLock();
    ~ServerStateLock();
    ServerStateLock(const ServerStateLock&) = delete;
    ServerStateLock& operator=(const ServerStateLock&) = delete;

    // The library's lock.
    static ServerStateLock& Global();

    void AcquireShared();
    // Waits without limit for the readers inside; false (nothing taken) when this thread holds it shared.
    bool AcquireExclusive();
    // Ends one acquire of this thread; the outermost one lets go. Nothing when this thread holds nothing.
    void Release();

    // This thread's hold depth: 0 when it holds nothing.
    int HoldDepth() const;

    // For diagnostics and tests: shared holds inside (a reader backing out before a writer counts for a
    // moment), threads queued at the entry lock (readers and writers), and whether a writer holds the entry
    // lock (waiting for readers or holding exclusively).
    LONG ReaderCount() const { return readerCount_.load(); }
    int QueuedAtEntry() const { return queuedAtEntry_.load(); }
    bool WriterInside() const { return writerInside_.load(); }

private:
    struct Hold;
    struct ThreadHoldList;
    static ThreadHoldList& ThreadHolds();
    Hold* FindHold() const;

    void EnterEntry();
    // One shared hold out; the last one out while a writer waits wakes it.
    void LeaveShared();

    CriticalSection entryLock_;
    std::atomic<LONG> readerCount_{0};
    std::atomic<bool> writerInside_{false};
    Event noReaders_{Event::Kind::AutoReset};
    std::atomic<int> queuedAtEntry_{0};
};

// Scoped holds. SharedServerHold always holds; ExclusiveServerHold may be refused (held() == false) when the
// thread already holds the lock shared.
class SharedServerHold {
public:
    explicit SharedServerHold(ServerStateLock& lock = ServerStateLock::Global()) : lock_(lock) { lock_.AcquireShared(); }
    ~SharedServerHold() { lock_.Release(); }
    SharedServerHold(const SharedServerHold&) = delete;
    SharedServerHold& operator=(const SharedServerHold&) = delete;

private:
    ServerStateLock& lock_;
};

class ExclusiveServerHold {
public:
    explicit ExclusiveServerHold(ServerStateLock& lock = ServerStateLock::Global())
        : lock_(lock), held_(lock_.AcquireExclusive()) {}
    ~ExclusiveServerHold() {
        if (held_) {
            lock_.Release();
        }
    }
    ExclusiveServerHold(const ExclusiveServerHold&) = delete;
    ExclusiveServerHold& operator=(const ExclusiveServerHold&) = delete;

    bool held() const { return held_; }

private:
    ServerStateLock& lock_;
    bool held_;
};

}  // namespace qy
