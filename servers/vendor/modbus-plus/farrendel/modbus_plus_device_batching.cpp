// How a Modbus Plus device merges due advises into one read (CModbusPlusDevice::PrepareTask).
#include <cstdint>
#include <mutex>

#include "framework/base/due_time.h"
#include "framework/managers/comm_mgr.h"
#include "framework/tasks/advise_task.h"
#include "servers/serial/modbus/modbus_batch_read_task.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_device.h"
#include "servers/vendor/modbus-plus/farrendel/modbus_plus_io_point.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_batch.h"

namespace qy::farrendel {
namespace {

CModbusPlusIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<CModbusPlusIOPoint*>(task->Item()) : nullptr;
}

// The most coils or registers a batch of the reference can span within byteLimit bytes: whatever lies
// further from the taken item can never join it.
std::int64_t UnitReach(DWORD reference, DWORD byteLimit) {
    return modbus::IsBitReference(reference) ? std::int64_t{byteLimit} * 8 : std::int64_t{byteLimit} / 2;
}

}  // namespace

CTask* CModbusPlusDevice::PrepareTask(CTask* picked) {
    const CModbusPlusIOPoint* first = AdvisedItem(picked);
    if (first == nullptr || GetCommMgr() == nullptr) {
        return picked;
    }
    const DWORD reference = first->ParsedItem().reference;
    modbus::UnitSpan span = modbus::ItemSpan(first->ParsedItem());
    BatchMembers members;
    {
        const std::int64_t reach = UnitReach(reference, MaxTransferFor(reference));
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(reference, std::int64_t{span.end} - reach, std::int64_t{span.start} + reach,
                            [&](CTask* candidate) {
                                return candidate != picked && Joins(candidate, reference, span, members);
                            });
    }
    if (members.Empty()) {
        return picked;
    }
    if (CTask* batch = BuildBatch(picked, reference, span, members)) {
        return batch;
    }
    members.PutBack(*this);
    return picked;
}

std::optional<BatchPlace> CModbusPlusDevice::BatchPlaceOf(CTask* task) {
    const CModbusPlusIOPoint* item = AdvisedItem(task);
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{item->ParsedItem().reference, item->ParsedItem().offset};
}

bool CModbusPlusDevice::Joins(CTask* candidate, DWORD reference, modbus::UnitSpan& span, BatchMembers& members) {
    const CModbusPlusIOPoint* item = AdvisedItem(candidate);
    if (item == nullptr || item->ParsedItem().reference != reference || candidate->IsFinished() ||
        !IsDue(candidate->GetTimeToDue())) {
        return false;
    }
    // The span grows only for an advise that is really taken: what nobody reads would only lengthen the
    // transfer, and could take in an address the slave refuses, failing every member.
    modbus::UnitSpan widened = span;
    if (!modbusplus::WidenModbusPlusBatch(widened, modbus::ItemSpan(item->ParsedItem()), reference,
                                          MaxTransferFor(reference)) ||
        !members.Take(candidate, *GetCommMgr())) {
        return false;
    }
    span = widened;
    return true;
}

CTask* CModbusPlusDevice::BuildBatch(CTask* picked, DWORD reference, modbus::UnitSpan span, BatchMembers& members) {
    const modbus::BatchItem layout = modbus::MakeBatchItem(reference, span);
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        // The item check may refuse the batch item (a device of 4-byte registers refuses VT_UI2): the
        // members are then read alone.
        item = NewObject<CModbusPlusIOPoint>(GetName(), layout.text, layout.count, layout.vt);
        batch = NewObject<modbus::CModbusBatchReadTask>(item, reference);
    });
}

}  // namespace qy::farrendel
