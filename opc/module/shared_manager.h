#pragma once
// A worker manager that exists once per process while some object uses it: the first Acquire creates it
// (its constructor starts its thread), later uses only count; the last Release deletes it (its destructor
// stops and joins the thread). The global lock is a leaf: nothing else is locked or called inside it
// except the manager's own construction and destruction.
//
// Server objects acquire the managers when they are built and fail to be built when a manager cannot be
// made; each of their groups copies the server's uses, which cannot fail (the manager exists already).
// No exception leaves Acquire: a thread that cannot be started is a failure code like any other.
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy::opc {

template <typename Manager>
class SharedManager {
public:
    // Makes the manager; replaceable so that a test can make the creation fail.
    using Factory = std::unique_ptr<Manager> (*)();

    // One counted use of the manager; empty (false) when default-made or moved from. Copying an engaged
    // use adds a use and cannot fail; the last use to go deletes the manager.
    class Use {
    public:
        Use() = default;
        Use(const Use& other) : manager_(other.manager_) {
            if (manager_) AddUse();
        }
        Use(Use&& other) noexcept : manager_(std::exchange(other.manager_, nullptr)) {}
        Use& operator=(const Use&) = delete;
        Use& operator=(Use&&) = delete;
        ~Use() {
            if (manager_) Release();
        }

        Manager* operator->() const { return manager_; }
        Manager* Get() const { return manager_; }
        explicit operator bool() const { return manager_ != nullptr; }

    private:
        friend class SharedManager;
        Manager* manager_ = nullptr;
    };

    // S_OK with one more use in `use`; otherwise E_OUTOFMEMORY when memory or the thread cannot be had,
    // the status the constructor throws as an HRESULT, or E_FAIL for any other failure; the use count is
    // then back where it was and `use` stays empty.
    static HRESULT Acquire(Use& use) {
        Manager* manager = nullptr;
        const HRESULT hr = Acquire(&manager);
        if (FAILED(hr)) return hr;
        if (use.manager_) Release();  // a use held before is given up for the new one
        use.manager_ = manager;
        return S_OK;
    }

    // The same without the guard: a success must be matched by one Release.
    static HRESULT Acquire(Manager** out) {
        std::lock_guard guard(Lock());
        *out = nullptr;
        auto& slot = Slot();
        if (Uses() == 0) {
            if (const HRESULT hr = Create(slot); FAILED(hr)) return hr;
        }
        ++Uses();
        *out = slot.get();
        return S_OK;
    }

    static void Release() {
        std::unique_ptr<Manager> last;  // destroyed after the lock: its thread may need other locks to end
        {
            std::lock_guard guard(Lock());
            if (Uses() == 0) return;
            if (--Uses() == 0) last = std::move(Slot());
        }
    }

    // Uses outstanding; 0 when no manager exists.
    static unsigned UseCount() {
        std::lock_guard guard(Lock());
        return Uses();
    }

    // Returns the factory it replaces; null restores the default.
    static Factory ReplaceFactory(Factory factory) {
        std::lock_guard guard(Lock());
        return std::exchange(MadeBy(), factory ? factory : &MakeDefault);
    }

private:
    static std::unique_ptr<Manager> MakeDefault() { return std::make_unique<Manager>(); }

    static HRESULT Create(std::unique_ptr<Manager>& slot) {
        try {
            slot = MadeBy()();
            return slot ? S_OK : E_OUTOFMEMORY;
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (const std::system_error& failure) {
            // A thread that cannot be started for want of resources.
            return failure.code() == std::errc::resource_unavailable_try_again ||
                           failure.code() == std::errc::not_enough_memory
                       ? E_OUTOFMEMORY
                       : E_FAIL;
        } catch (HRESULT failure) {
            return failure;
        } catch (...) {
            return E_FAIL;
        }
    }

    static void AddUse() {
        std::lock_guard guard(Lock());
        ++Uses();
    }

    static CriticalSection& Lock() {
        static CriticalSection lock;
        return lock;
    }
    static unsigned& Uses() {
        static unsigned uses = 0;
        return uses;
    }
    static std::unique_ptr<Manager>& Slot() {
        static std::unique_ptr<Manager> manager;
        return manager;
    }
    static Factory& MadeBy() {
        static Factory factory = &MakeDefault;
        return factory;
    }
};

}  // namespace qy::opc
