/*
 * Links a device task to its item: Create registers the record under a fresh id, completions
 * deliver through it, and Retire withdraws it.
 */
#include "opc/item_task.h"

#include <algorithm>

#include "opc/id_mgr.h"
#include "opc/opc_item.h"

namespace qy::opc {

std::shared_ptr<ItemTask> ItemTask::Create(std::shared_ptr<COPCItem> item, DWORD size) {
    const DWORD id = AllocateId();
    if (id == 0) return nullptr;
    auto task = std::make_shared<ItemTask>(Key(), std::move(item), id, std::min(size, kMaxSize));
    RegisterCompletionTarget(id, task);
    return task;
}

ItemTask::ItemTask(Key, std::shared_ptr<COPCItem> item, DWORD id, DWORD size)
    : item_(std::move(item)), id_(id), size_(size) {}

void ItemTask::OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) {
    item_->TakeDelivery(staging_.data(), size_, result, quality, time);
    // Stored after the delivery, so whoever sees the result finds the item already updated.
    result_.store(result);
}

void ItemTask::OnWriteCompleted(HRESULT result) { result_.store(result); }

void ItemTask::Retire() {
    if (retired_.exchange(true)) return;
    UnregisterCompletionTarget(id_);
    // Released last, so a reused id cannot find this record.
    ReleaseId(id_);
}

}  // namespace qy::opc
