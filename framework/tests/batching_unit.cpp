#include "framework/tests/batching_unit.h"

#include <algorithm>
#include <mutex>

#include "framework/batch_members.h"
#include "framework/tag_tables.h"

namespace qy::test {

namespace {
constexpr VARTYPE kVtUi1 = 17;
}  // namespace

PlacedItem::PlacedItem(const std::string& device, const std::string& name, DWORD address, DWORD count)
    : ScriptedItem(device, name, count, kVtUi1), address_(address) {}

CTask* BatchingDevice::PrepareTask(CTask* task) {
    BatchMembers taken;
    std::vector<CTask*> others;
    {
        std::lock_guard guard(TaskListLock());
        auto& list = TaskList();
        for (auto it = list.begin(); it != list.end();) {
            CTask* candidate = *it;
            if (candidate != task && !candidate->IsFinished() && candidate->GetTimeToDue() <= 0 &&
                taken.Take(candidate, *GetCommMgr())) {
                others.push_back(candidate);
                it = list.erase(it);
            } else {
                ++it;
            }
        }
    }
    if (taken.Empty()) {
        return task;
    }
    if (beforeBuild) {
        beforeBuild();
    }
    if (failBuild) {
        taken.PutBack(*this);
        if (afterPutBack) {
            afterPutBack(others);
        }
        return task;
    }
    DWORD start = task->Item()->GetAddress();
    DWORD end = start + task->Item()->GetElementCount();
    for (CTask* member : others) {
        start = std::min(start, member->Item()->GetAddress());
        end = std::max(end, member->Item()->GetAddress() + member->Item()->GetElementCount());
    }
    const BatchRange range = forcedRange.value_or(BatchRange{start, end - start});
    auto* item = NewObject<PlacedItem>(GetName(), "batch", range.start, range.count);
    item->Script(batchScript);
    auto* batch = NewObject<CBatchReadTask>(item, nullptr, 0);
    batch->NextSlot();
    batch->AddMember(task);
    taken.MoveTo(*batch);
    CTimeStamp started;
    {
        std::lock_guard guard(*task);
        started = task->WriteSlot().started;
    }
    {
        std::lock_guard guard(*batch);
        batch->WriteSlot().started = started;
    }
    ++built_;
    return batch;
}

BatchingDevice* AddBatchingDevice(CCommMgr* manager, const std::string& name) {
    auto* device = NewObject<BatchingDevice>(name, manager);
    TheDeviceTagTable().Insert(name, device, 0);
    return device;
}

PlacedItem* Place(const std::string& device, DWORD address, DWORD count) {
    static int serial = 0;
    return NewObject<PlacedItem>(device, "placed" + std::to_string(++serial), address, count);
}

}  // namespace qy::test
