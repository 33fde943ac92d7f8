/*
 * Ties an object's lifetime to its handle: the constructor registers it, Destroy removes the
 * handle and drops the manager's reference, and the last reference deletes it.
 */
#include "framework/objects/wz_object.h"

#include "framework/objects/object_manager.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy {

CWZObject::CWZObject(ObjectKind kind) : CWZObject(kind, CWZObjectMgr::Global()) {}

CWZObject::CWZObject(ObjectKind kind, CWZObjectMgr& manager) : manager_(manager), handle_(0), kind_(kind) {
    handle_ = manager_.Register(*this);
    if (handle_ == 0) {
        ThrowStatus(status::kGeneralFailure);
    }
}

CWZObject::~CWZObject() {
    // Normally the handle left the map when the manager's reference was dropped; it is still there only
    // when a derived constructor threw.
    if (registered_.load(std::memory_order_acquire)) {
        manager_.Unregister(handle_);
    }
}

DWORD CWZObject::AddPending() noexcept { return pending_.fetch_add(1, std::memory_order_acq_rel) + 1; }

DWORD CWZObject::ReleasePending() noexcept {
    DWORD count = pending_.load(std::memory_order_acquire);
    // A failed exchange reloads count, so the loop retries with the current value and stops at 0
    // instead of wrapping around.
    while (count != 0 && !pending_.compare_exchange_weak(count, count - 1, std::memory_order_acq_rel)) {
    }
    return count != 0 ? count - 1 : 0;
}

void CWZObject::ReleaseReference() const noexcept {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        delete this;
    }
}

void CWZObject::Destroy() {
    // Unregister answers true for one caller only, so concurrent or repeated calls drop the
    // manager's reference just once.
    if (manager_.Unregister(handle_)) {
        ReleaseReference();
    }
}

void CWZObject::Publish() { manager_.Publish(handle_); }

}  // namespace qy
