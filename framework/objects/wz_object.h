#pragma once
// CWZObject: the base of every object a host names by handle (devices, I/O points, tasks, completions and
// communication managers), and WZRef, a counted reference to one.
//
// Ownership. The object manager owns every CWZObject through one counted reference, taken when the object is
// registered. Destroy() (or the manager's LookupAndDestroy/DestroyAll) removes the handle and drops that
// reference; the object is deleted when its last reference goes, so a WZRef that a lookup handed out keeps
// the object alive even if another thread destroys its handle meanwhile. Nobody deletes a CWZObject
// directly (the destructor is protected).
//
// Construction. Build objects with NewObject<T>(args...): the CWZObject constructor registers a handle (a
// full number space throws StatusError(32800)), and the handle is published for lookups only once the whole
// object is constructed, so no lookup ever sees a half-built object. An object built with plain new is never
// found by a lookup (only destroyed by DestroyAll).
//
// Locks. Every CWZObject is a recursive lock (Lock/Unlock, also lock/unlock for std::lock_guard and
// CAutoLock) that derived classes use for their own state. The object manager never waits for an object
// lock while it holds its own, so NewObject, Destroy and lookups may be called under an object lock.
// Dropping the last reference takes no manager lock; the destructor runs on the thread that drops it.
#include <atomic>
#include <cstddef>
#include <utility>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

class CWZObjectMgr;

// What a handle names; the exports check it (32801 for a non-point, 32802, 32803).
enum class ObjectKind { Device, IOPoint, Task, Completion, CommMgr, Other };

class CWZObject {
public:
    CWZObject(const CWZObject&) = delete;
    CWZObject& operator=(const CWZObject&) = delete;

    // Never 0; fixed for the object's life (it stays readable after Destroy).
    DWORD Handle() const noexcept { return handle_; }
    ObjectKind Kind() const noexcept { return kind_; }

    void Lock() { lock_.Lock(); }
    bool TryLock() { return lock_.TryLock(); }
    void Unlock() { lock_.Unlock(); }
    void lock() { Lock(); }
    bool try_lock() { return TryLock(); }
    void unlock() { Unlock(); }

    // Completions owed for this object and not yet delivered (maintained by tasks and completions; read
    // without the lock by the destroy checks and Wait).
    DWORD PendingCount() const noexcept { return pending_.load(std::memory_order_acquire); }
    // Both return the new count; ReleasePending never goes below 0.
    DWORD AddPending() noexcept;
    DWORD ReleasePending() noexcept;

    // Counted references (WZRef does this for you); dropping the last one deletes the object. Named apart
    // from the Release that tasks have of their own (a result's release).
    void AddReference() const noexcept { refs_.fetch_add(1, std::memory_order_relaxed); }
    void ReleaseReference() const noexcept;

    // Gives the handle back and drops the manager's reference. Later calls do nothing. Thread-safe.
    void Destroy();

    CWZObjectMgr& Manager() const noexcept { return manager_; }

protected:
    // Registers with the global object manager (or the one given, for tests). Throws StatusError(32800)
    // when no handle number is free.
    explicit CWZObject(ObjectKind kind);
    CWZObject(ObjectKind kind, CWZObjectMgr& manager);
    virtual ~CWZObject();

private:
    template <class T, class... Args>
    friend T* NewObject(Args&&... args);
    friend class CWZObjectMgr;

    void Publish();

    CWZObjectMgr& manager_;
    CriticalSection lock_;
    DWORD handle_;
    ObjectKind kind_;
    std::atomic<DWORD> pending_{0};
    mutable std::atomic<std::size_t> refs_{1};  // the manager's reference
    std::atomic<bool> registered_{false};       // still in the manager's map
};

// Builds a T (a CWZObject), publishes its handle and returns it. The object belongs to the object manager;
// the pointer is borrowed (take a WZRef to keep it beyond the current shared server hold).
template <class T, class... Args>
T* NewObject(Args&&... args) {
    T* object = new T(std::forward<Args>(args)...);
    object->Publish();
    return object;
}

// A counted reference to a CWZObject (or a class derived from it). Not thread-safe itself (like
// std::shared_ptr: one WZRef per thread), but any number of them may name one object.
template <class T>
class WZRef {
public:
    WZRef() noexcept = default;
    WZRef(std::nullptr_t) noexcept {}
    // Takes a new reference to object (nullptr allowed).
    explicit WZRef(T* object) noexcept : object_(object) {
        if (object_ != nullptr) {
            object_->AddReference();
        }
    }
    WZRef(const WZRef& other) noexcept : WZRef(other.object_) {}
    WZRef(WZRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    template <class U>
    WZRef(WZRef<U> other) noexcept : object_(other.Detach()) {}
    ~WZRef() { Reset(); }

    WZRef& operator=(WZRef other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }

    void Reset() noexcept {
        if (T* old = std::exchange(object_, nullptr)) {
            old->ReleaseReference();
        }
    }
    // Hands the reference over to the caller, who must ReleaseReference it.
    T* Detach() noexcept { return std::exchange(object_, nullptr); }
    // Adopts a reference the caller already holds.
    static WZRef Adopt(T* object) noexcept {
        WZRef ref;
        ref.object_ = object;
        return ref;
    }

    T* get() const noexcept { return object_; }
    T* operator->() const noexcept { return object_; }
    T& operator*() const noexcept { return *object_; }
    explicit operator bool() const noexcept { return object_ != nullptr; }

private:
    T* object_ = nullptr;
};

}  // namespace qy
