/*
 * Keeps a map from handle numbers to objects and runs each object's path from registration to
 * destruction. A number is drawn and mapped unpublished first, and lookups answer it only after
 * publication. Destruction goes through the object's own Destroy, which calls back into
 * Unregister, so the lock must be recursive. Local references are declared outside the lock scopes
 * so that destructors run unlocked.
 */
#include "framework/objects/object_manager.h"

#include <iterator>
#include <mutex>

namespace qy {

CWZObjectMgr::CWZObjectMgr(DWORD low, DWORD high) : sets_{CSet(low, high), CSet()} {}

CWZObjectMgr::~CWZObjectMgr() { DestroyAll(); }

CWZObjectMgr& CWZObjectMgr::Global() {
    static CWZObjectMgr manager;
    return manager;
}

DWORD CWZObjectMgr::TakeNumber() {
    DWORD n = sets_[current_].Allocate();
    if (n == 0) {
        // An empty set swaps roles with the other one, which holds the numbers given back since.
        // Two empty sets still yield 0.
        current_ = 1 - current_;
        n = sets_[current_].Allocate();
    }
    return n;
}

DWORD CWZObjectMgr::Register(CWZObject& object) {
    std::lock_guard guard(lock_);
    DWORD handle = TakeNumber();
    if (handle != 0) {
        map_.insert_or_assign(handle, Entry{&object, false});
        object.registered_.store(true, std::memory_order_release);
    }
    return handle;
}

void CWZObjectMgr::Publish(DWORD handle) {
    std::lock_guard guard(lock_);
    if (auto found = map_.find(handle); found != map_.end()) {
        found->second.published = true;
    }
}

bool CWZObjectMgr::Unregister(DWORD handle) {
    std::lock_guard guard(lock_);
    auto found = map_.find(handle);
    if (found == map_.end()) {
        return false;
    }
    found->second.object->registered_.store(false, std::memory_order_release);
    map_.erase(found);
    // With numbers 1 to 3, after taking 1 and 2 and giving 1 back, the next handle is 3; only then
    // do the sets swap and 1 returns.
    sets_[1 - current_].Release(handle);
    return true;
}

WZRef<CWZObject> CWZObjectMgr::Lookup(DWORD handle) {
    std::lock_guard guard(lock_);
    auto found = map_.find(handle);
    if (found == map_.end() || !found->second.published) {
        return {};
    }
    return WZRef<CWZObject>(found->second.object);
}

DWORD CWZObjectMgr::LookupAndDestroy(DWORD handle, const std::function<DWORD(CWZObject&)>& check) {
    WZRef<CWZObject> object = Lookup(handle);
    if (!object) {
        return 0;
    }
    // Let a thread inside the object finish first, without holding the manager lock while waiting, so no
    // lock order between the manager and the objects is needed.
    object->Lock();
    object->Unlock();
    std::lock_guard guard(lock_);
    auto found = map_.find(handle);
    // The pointer is compared too, because the number could have been given to another object
    // while no lock was held.
    if (found == map_.end() || found->second.object != object.get()) {
        return 0;  // destroyed meanwhile
    }
    DWORD status = check(*object);
    if (status == 0) {
        object->Destroy();
    }
    return status;  // the object itself goes with the last reference, after the manager lock
}

void CWZObjectMgr::DestroyAll() {
    for (;;) {
        WZRef<CWZObject> object;
        {
            std::lock_guard guard(lock_);
            if (map_.empty()) {
                return;
            }
            // The reference keeps the object alive once the lock is left; Destroy then erases its
            // entry, so each pass shrinks the map.
            object = WZRef<CWZObject>(std::prev(map_.end())->second.object);
        }
        object->Destroy();
    }
}

std::size_t CWZObjectMgr::Count() {
    std::lock_guard guard(lock_);
    return map_.size();
}

}  // namespace qy
