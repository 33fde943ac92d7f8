#pragma once
// A worker manager that exists once per process while some server object uses it: the first Acquire
// creates it (its constructor starts its thread), later ones only count; the last Release deletes it
// (its destructor stops and joins the thread). The global lock is a leaf: nothing else is locked or
// called inside it except the manager's own construction and destruction.
#include <memory>
#include <mutex>
#include <new>

#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy::opc {

template <typename Manager>
class SharedManager {
public:
    // E_OUTOFMEMORY when the manager cannot be made, or the status its constructor throws as an HRESULT;
    // the use count is then back where it was and *out is null.
    static HRESULT Acquire(Manager** out) {
        std::lock_guard guard(Lock());
        *out = nullptr;
        auto& slot = Slot();
        if (Uses() == 0) {
            try {
                slot = std::make_unique<Manager>();
            } catch (const std::bad_alloc&) {
                return E_OUTOFMEMORY;
            } catch (HRESULT failure) {
                return failure;
            }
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

private:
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
};

}  // namespace qy::opc
