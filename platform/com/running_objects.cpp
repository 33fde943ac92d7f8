// The running-object table: objects that announce themselves under their CLSID so that clients attach to
// them (GetActiveObject) instead of creating new ones.
#include <mutex>
#include <vector>

#include "platform/com/com_api.h"

namespace {

struct RunningEntry {
    DWORD cookie;
    CLSID clsid;
    IUnknown* object;
    bool strong;  // the table holds a reference
};

// Lock: a leaf. GetActiveObject AddRefs under it so that a concurrent revoke cannot destroy the object
// between the look-up and the caller's use; every Release happens outside it.
class RunningObjects {
public:
    HRESULT Register(IUnknown* object, REFCLSID clsid, bool strong, DWORD& cookie) {
        if (strong) object->AddRef();
        std::lock_guard lock(mutex_);
        bool already = false;
        for (const RunningEntry& e : entries_) already = already || e.clsid == clsid;
        cookie = nextCookie_++;
        entries_.push_back({cookie, clsid, object, strong});
        return already ? MK_S_MONIKERALREADYREGISTERED : S_OK;
    }

    // The revoked entry; its object is null when the cookie is unknown.
    RunningEntry Revoke(DWORD cookie) {
        std::lock_guard lock(mutex_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it) {
            if (it->cookie != cookie) continue;
            RunningEntry entry = *it;
            entries_.erase(it);
            return entry;
        }
        return RunningEntry{0, GUID_NULL, nullptr, false};
    }

    // The earliest registration of the class, AddRef'd; null when none.
    IUnknown* Find(REFCLSID clsid) {
        std::lock_guard lock(mutex_);
        for (const RunningEntry& e : entries_) {
            if (e.clsid != clsid) continue;
            e.object->AddRef();
            return e.object;
        }
        return nullptr;
    }

private:
    std::mutex mutex_;
    std::vector<RunningEntry> entries_;  // in registration order
    DWORD nextCookie_ = 1;
};

RunningObjects& Table() {
    static RunningObjects table;
    return table;
}

}  // namespace

HRESULT RegisterActiveObject(IUnknown* object, REFCLSID clsid, DWORD flags, DWORD* cookie) {
    if (!object || !cookie) return E_INVALIDARG;
    *cookie = 0;
    if ((flags & ~ACTIVEOBJECT_WEAK) != 0) return E_INVALIDARG;
    if (!qy::IsComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    return Table().Register(object, clsid, (flags & ACTIVEOBJECT_WEAK) == 0, *cookie);
}

HRESULT RevokeActiveObject(DWORD cookie, void* /*reserved*/) {
    const RunningEntry entry = Table().Revoke(cookie);
    if (!entry.object) return E_INVALIDARG;
    if (entry.strong) entry.object->Release();
    return S_OK;
}

HRESULT GetActiveObject(REFCLSID clsid, void* /*reserved*/, IUnknown** object) {
    if (!object) return E_INVALIDARG;
    *object = nullptr;
    if (!qy::IsComInitializedOnThisThread()) return CO_E_NOTINITIALIZED;
    *object = Table().Find(clsid);
    return *object ? S_OK : MK_E_UNAVAILABLE;
}
