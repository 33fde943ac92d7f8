// How an Optomux device merges due advises into one read (COptoDevice::PrepareTask).
#include <bit>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "framework/base/due_time.h"
#include "framework/tasks/advise_task.h"
#include "framework/managers/comm_mgr.h"
#include "framework/base/status_error.h"
#include "servers/serial/velbrin/optomux_batch_read_task.h"
#include "servers/serial/velbrin/optomux_device.h"
#include "servers/serial/velbrin/optomux_io_point.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::velbrin {
namespace {

// The Optomux item of an advise, or null for any other task.
COptoIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<COptoIOPoint*>(task->Item()) : nullptr;
}

DWORD RateOf(CTask* task) { return static_cast<CAdviseTask*>(task)->Rate(); }

// The batch item's address "<module type, two digits>:<mask, four hex digits>[:1]" and its data type.
std::string BatchAddress(const COptoIOPoint& first, WORD mask) {
    char text[32];
    std::snprintf(text, sizeof text, "%.02d:%.4X%s", first.ModuleType(), static_cast<unsigned>(mask),
                  first.OptionOn() ? ":1" : "");
    return text;
}

VARTYPE BatchType(std::int32_t moduleType) {
    switch (moduleType) {
        case optomux::module::kDigitalInput:
        case optomux::module::kDigitalOutput: return VT_BOOL;
        case optomux::module::kDigitalLatch: return VT_I2;
        default: return optomux::IsTemperature(moduleType) ? VT_R4 : VT_I4;
    }
}

// The batch group of an advise of item at rate.
std::uint64_t GroupOf(const COptoIOPoint& item, DWORD rate) {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(item.ModuleType())) << 33 |
           static_cast<std::uint64_t>(item.OptionOn() ? 1 : 0) << 32 | rate;
}

}  // namespace

std::optional<BatchPlace> COptoDevice::BatchPlaceOf(CTask* task) {
    const COptoIOPoint* item = AdvisedItem(task);
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{GroupOf(*item, RateOf(task)), 0};
}

CTask* COptoDevice::PrepareTask(CTask* picked) {
    const COptoIOPoint* first = AdvisedItem(picked);
    if (first == nullptr || GetCommMgr() == nullptr) {
        return picked;
    }
    const DWORD rate = RateOf(picked);
    WORD mask = first->PositionMask();
    BatchMembers members;
    {
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(GroupOf(*first, rate), 0, 0, [&](CTask* candidate) {
            return candidate != picked && Joins(candidate, *first, rate, mask, members);
        });
    }
    if (members.Empty()) {
        return picked;
    }
    if (CTask* batch = BuildBatch(picked, *first, mask, members)) {
        return batch;
    }
    members.PutBack(*this);
    return picked;
}

bool COptoDevice::Joins(CTask* candidate, const COptoIOPoint& first, DWORD rate, WORD& mask,
                        BatchMembers& members) {
    const COptoIOPoint* item = AdvisedItem(candidate);
    if (item == nullptr || candidate->IsFinished() || item->ModuleType() != first.ModuleType() ||
        item->OptionOn() != first.OptionOn() || RateOf(candidate) != rate || !IsDue(candidate->GetTimeToDue())) {
        return false;
    }
    // A due advise's position joins the request even when it cannot take a slot now (it is then read and not
    // delivered, and stays queued for its own turn): the request's mask is the one the unit is asked for.
    mask = static_cast<WORD>(mask | item->PositionMask());
    return members.Take(candidate, *GetCommMgr());
}

CTask* COptoDevice::BuildBatch(CTask* picked, const COptoIOPoint& first, WORD mask, BatchMembers& members) {
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        const auto count = static_cast<DWORD>(std::popcount(static_cast<unsigned>(mask)));
        auto* batchItem = NewObject<COptoIOPoint>(COptoIOPoint::Batch{}, GetName(), BatchAddress(first, mask),
                                                  count, BatchType(first.ModuleType()));
        item = batchItem;
        batch = NewObject<COptoBatchReadTask>(batchItem);
    });
}

}  // namespace qy::velbrin
