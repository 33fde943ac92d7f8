#pragma once
// CWZObjectMgr: maps handles to the objects they name, hands out handle numbers, resolves handles for the
// exports as counted references, and destroys objects for DestroyIOPoint, Clear, ReleaseCompletion and
// TerminateVEXAServer.
//
// Handle numbers come from two CSets: numbers are taken, lowest first, from the current set; a number given
// back goes to the other set; when the current set runs dry the two swap roles. So handles rise 1, 2, 3, ...
// and a number is reused only after the whole space has been used once; the sets are never reset while the
// library stays loaded, so numbers keep rising across a terminate and a new initialise. Only both sets
// empty gives 0 (the constructing object then throws 32800).
//
// Locking: one recursive manager lock serialises every operation. The manager never waits for an object's
// lock while holding it, and destructors run after it is released, so the manager lock may be taken (by
// NewObject, Destroy, lookups) while holding an object lock. All members are thread-safe.
#include <cstddef>
#include <functional>
#include <map>

#include "framework/objects/handle_set.h"
#include "framework/objects/wz_object.h"
#include "platform/win32/sync.h"
#include "platform/win32/types.h"

namespace qy {

class CWZObjectMgr {
public:
    // The number space [low, high]; the global manager uses [1, 4294967295].
    explicit CWZObjectMgr(DWORD low = 1, DWORD high = 0xFFFFFFFFu);
    ~CWZObjectMgr();
    CWZObjectMgr(const CWZObjectMgr&) = delete;
    CWZObjectMgr& operator=(const CWZObjectMgr&) = delete;

    // The one manager of the library.
    static CWZObjectMgr& Global();

    // Lookup of a published handle: a counted reference to the object, or an empty one.
    WZRef<CWZObject> Lookup(DWORD handle);
    // The same, empty also when the object is not a T.
    template <class T>
    WZRef<T> LookupAs(DWORD handle) {
        WZRef<CWZObject> object = Lookup(handle);
        T* typed = dynamic_cast<T*>(object.get());
        if (typed == nullptr) {
            return {};
        }
        object.Detach();
        return WZRef<T>::Adopt(typed);
    }

    // Destroys a published object when check(object) answers 0, and returns check's answer; 0 for a handle
    // that names nothing (also one destroyed by another thread meanwhile). First enters and leaves the
    // object's lock, so that a thread inside the object finishes; then, under the manager lock, checks,
    // removes the handle and drops the manager's reference, so no lookup can find the object between the
    // check and the removal. check runs under the manager lock: it reads the object (its pending count,
    // kind, flags) and takes no lock. A lookup's reference still held elsewhere keeps the object alive.
    DWORD LookupAndDestroy(DWORD handle, const std::function<DWORD(CWZObject&)>& check);

    // Destroys every object, highest handle first (the newest until the numbers wrap, so tasks go before the
    // items and devices they name), including objects that were never published. For TerminateVEXAServer and a failed initialisation:
    // exclusive server-state hold, workers stopped, so nothing else uses the objects.
    void DestroyAll();

    // Objects in the map, published or not.
    std::size_t Count();

private:
    friend class CWZObject;

    struct Entry {
        CWZObject* object;
        bool published;
    };

    // Called by CWZObject: a fresh handle mapped to object (unpublished), 0 when no number is free.
    DWORD Register(CWZObject& object);
    void Publish(DWORD handle);
    // Removes handle from the map and gives its number back to the other set; true when it was there.
    bool Unregister(DWORD handle);
    DWORD TakeNumber();

    CriticalSection lock_;
    std::map<DWORD, Entry> map_;
    CSet sets_[2];
    int current_ = 0;
};

}  // namespace qy
