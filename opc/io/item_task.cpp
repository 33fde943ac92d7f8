#include "opc/io/item_task.h"

#include <algorithm>

#include "opc/groups/opc_item.h"

namespace qy::opc {

std::shared_ptr<ItemTask> ItemTask::Create(std::shared_ptr<COPCItem> item, DWORD size) {
    auto task = std::make_shared<ItemTask>(Key(), std::move(item), std::min(size, kMaxSize));
    // No completion can arrive before the device server has the id, so it is set after registering.
    task->id_ = RegisterCompletionTarget(task);
    if (task->id_ == 0) return nullptr;
    return task;
}

ItemTask::ItemTask(Key, std::shared_ptr<COPCItem> item, DWORD size) : item_(std::move(item)), size_(size) {}

void ItemTask::OnReadCompleted(HRESULT result, WORD quality, const FILETIME* time) {
    item_->TakeDelivery(staging_.data(), size_, result, quality, time);
    result_.store(result);
}

void ItemTask::OnWriteCompleted(HRESULT result) { result_.store(result); }

void ItemTask::Retire() {
    if (retired_.exchange(true)) return;
    UnregisterCompletionTarget(id_);
}

}  // namespace qy::opc
