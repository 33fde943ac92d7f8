/*
 * Hands out ids from two range sets, fresh ones before returned ones, and shares one lazily
 * created manager through free functions.
 */
#include "opc/groups/id_mgr.h"

#include <mutex>

namespace qy::opc {

CIdMgr::CIdMgr(std::uint32_t freshHigh) : fresh_(1, freshHigh) {}

std::uint32_t CIdMgr::AllocateId() {
    std::lock_guard guard(lock_);
    if (!usingReturned_ && fresh_.Empty()) usingReturned_ = true;
    return usingReturned_ ? returned_.TakeLowest() : fresh_.TakeLowest();
}

void CIdMgr::ReleaseId(std::uint32_t id) {
    // 0 is AllocateId's answer for exhaustion, so it must never enter the returned set.
    if (id == 0) return;
    std::lock_guard guard(lock_);
    returned_.Insert(id);
}

namespace {
CIdMgr& ProcessIds() {
    static CIdMgr ids;
    return ids;
}
}  // namespace

std::uint32_t AllocateId() { return ProcessIds().AllocateId(); }
void ReleaseId(std::uint32_t id) { ProcessIds().ReleaseId(id); }

}  // namespace qy::opc
