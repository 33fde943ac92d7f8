// How a device joins its due advises into one address-list read (CGefs90eDevice::PrepareTask).
#include <memory>
#include <mutex>

#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/managers/comm_mgr.h"
#include "framework/tasks/advise_task.h"
#include "servers/ge-ethernet/durnholt/ge_batch_read_task.h"
#include "servers/ge-ethernet/durnholt/ge_device.h"
#include "servers/ge-ethernet/durnholt/ge_io_point.h"

namespace qy::durnholt {
namespace {

// Every batchable advise of a device is placed alike: the list offers them in listing order.
constexpr BatchPlace kListPlace{0, 0};

}  // namespace

// Bit-form items, special names and a batch's own list point fail this filter, as do tasks other
// than advises, so each of them is read by itself.
const CGefs90eIOPoint* BatchableItem(CTask* task) {
    if (dynamic_cast<CAdviseTask*>(task) == nullptr) return nullptr;
    const auto* item = dynamic_cast<const CGefs90eIOPoint*>(task->Item());
    return item != nullptr && item->Plan().type == ge::RequestType::Memory && item->Plan().batchable ? item
                                                                                                      : nullptr;
}

// Each budget starts empty with its own copy of the short-list flag, so a flag set while a batch
// is being built changes only the budgets made afterwards.
ge::BatchBudget CGefs90eDevice::NewBudget() const noexcept {
    return ge::BatchBudget(ge::LimitsOf(model_), shortLists_.load(std::memory_order_relaxed));
}

std::optional<BatchPlace> CGefs90eDevice::BatchPlaceOf(CTask* task) {
    const CGefs90eIOPoint* item = BatchableItem(task);
    // A fresh budget asks whether the item could stand in a list at all. On a Series 90-20 the
    // member limit is 0, so no advise gets a place.
    if (item == nullptr || !NewBudget().Admits(item->ByteLength(), item->Plan().units)) return std::nullopt;
    return kListPlace;
}

CTask* CGefs90eDevice::PrepareTask(CTask* picked) {
    const CGefs90eIOPoint* first = BatchableItem(picked);
    ge::BatchBudget budget = NewBudget();
    // The list is defined on the session and the manager is dereferenced below, so without either
    // of them the picked task goes back unchanged.
    if (first == nullptr || GetCommMgr() == nullptr || session_ == 0 ||
        !budget.Admits(first->ByteLength(), first->Plan().units)) {
        return picked;
    }
    // The picked task uses up budget first: if it reads 200 bytes on a Series 90-30, the others
    // share the remaining 56.
    budget.Add(first->ByteLength());
    std::vector<const CGefs90eIOPoint*> items{first};
    BatchMembers members;
    {
        // The lock covers the walk and the taking of members, and is released before BuildBatch
        // calls the toolkit.
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDueUntil(kListPlace.group, kListPlace.position, [&](CTask* candidate) {
            const CGefs90eIOPoint* item = BatchableItem(candidate);
            // The picked task already heads items, so offering it again would read it twice.
            if (candidate == picked || item == nullptr || candidate->IsFinished()) return DueOffer::Skip;
            // The batch ends at the first advise that would pass a limit, even when a later one would fit.
            if (!budget.Fits(item->ByteLength())) return DueOffer::Stop;
            // Take comes before the budget and items change, so a candidate it refuses leaves
            // neither bytes nor a list entry behind.
            if (!members.Take(candidate, *GetCommMgr())) return DueOffer::Skip;
            budget.Add(item->ByteLength());
            items.push_back(item);
            return DueOffer::Take;
        });
    }
    // A list of one item would gain nothing over the plain read.
    if (members.Empty()) return picked;
    if (CTask* batch = BuildBatch(picked, items, budget.Bytes(), members)) return batch;
    // Without a batch the members are put back, and the picked task is read alone.
    members.PutBack(*this);
    return picked;
}

CTask* CGefs90eDevice::BuildBatch(CTask* picked, const std::vector<const CGefs90eIOPoint*>& items, DWORD bytes,
                                  BatchMembers& members) {
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        auto definition = std::make_unique<HctAddressListDefinition>();
        definition->count = static_cast<WORD>(items.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            const ge::MemoryRead& read = items[i]->Plan().read;
            // Entries keep the order of items, the picked one first and then the members as taken,
            // so the data comes back in that same order.
            definition->entries[i] = HctListEntry{read.selector, read.kind, read.offset, read.count};
        }
        LONG list = 0;
        const LONG defined = HctDefineAddressList(session_, definition.get(), &list, 0);
        if (defined == kHctTooMuchData) {
            // The controller's session takes only short lists: the next batches are sized for them.
            shortLists_.store(true, std::memory_order_relaxed);
        }
        if (defined != kHctDone) ThrowStatus(status::kGeneralFailure);
        try {
            item = NewObject<CGefs90eIOPoint>(CGefs90eIOPoint::ListRead{}, GetName(), list);
        } catch (...) {
            // A constructor that throws never runs the point's destructor, so the list must be
            // deleted here. Once the point exists, its destructor deletes the list.
            HctDeleteAddressList(session_, list, 0);
            throw;
        }
        batch = NewObject<CGefs90eBatchReadTask>(item, bytes);
    });
}

}  // namespace qy::durnholt
