// How a Modbus device merges due advises into one read (CModbusDevice::PrepareTask).
#include <cstdint>
#include <mutex>

#include "framework/base/due_time.h"
#include "framework/tasks/advise_task.h"
#include "framework/managers/comm_mgr.h"
#include "framework/base/status_error.h"
#include "servers/serial/modbus/modbus_batch_read_task.h"
#include "servers/serial/rudlow/modbus_device.h"
#include "servers/serial/rudlow/modbus_io_point.h"

namespace qy::rudlow {
namespace {

// The Modbus item of an advise, or null for any other task.
CModbusIOPoint* AdvisedItem(CTask* task) {
    return dynamic_cast<CAdviseTask*>(task) != nullptr ? dynamic_cast<CModbusIOPoint*>(task->Item()) : nullptr;
}

}  // namespace

CTask* CModbusDevice::PrepareTask(CTask* picked) {
    const CModbusIOPoint* first = AdvisedItem(picked);
    if (first == nullptr || GetCommMgr() == nullptr) {
        return picked;
    }
    const DWORD reference = first->ParsedItem().reference;
    modbus::UnitSpan span = modbus::ItemSpan(first->ParsedItem());
    BatchMembers members;
    {
        // Only an advise that starts within the limit of the picked span, on either side, can join it; the
        // span grows as advises join, so some of those may still be refused.
        const auto limit = static_cast<std::int64_t>(modbus::MaxTransferUnits(settings_, reference));
        std::lock_guard guard(TaskListLock());
        TaskList().OfferDue(reference, std::int64_t{span.end} - limit, std::int64_t{span.start} + limit,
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

std::optional<BatchPlace> CModbusDevice::BatchPlaceOf(CTask* task) {
    const CModbusIOPoint* item = AdvisedItem(task);
    if (item == nullptr) {
        return std::nullopt;
    }
    return BatchPlace{item->ParsedItem().reference, item->ParsedItem().offset};
}

bool CModbusDevice::Joins(CTask* candidate, DWORD reference, modbus::UnitSpan& span, BatchMembers& members) {
    const CModbusIOPoint* item = AdvisedItem(candidate);
    if (item == nullptr || item->ParsedItem().reference != reference || candidate->IsFinished() ||
        !IsDue(candidate->GetTimeToDue())) {
        return false;
    }
    // The span grows only for an advise that is really taken: units nobody reads would only add to the
    // transfer, and could take in an address the slave refuses, which fails every member.
    modbus::UnitSpan widened = span;
    if (!modbus::WidenSpan(widened, modbus::ItemSpan(item->ParsedItem()),
                           modbus::MaxTransferUnits(settings_, reference)) ||
        !members.Take(candidate, *GetCommMgr())) {
        return false;
    }
    span = widened;
    return true;
}

CTask* CModbusDevice::BuildBatch(CTask* picked, DWORD reference, modbus::UnitSpan span, BatchMembers& members) {
    const modbus::BatchItem layout = modbus::MakeBatchItem(reference, span);
    return AssembleBatchRead(picked, members, [&](CIOPoint*& item, CBatchReadTask*& batch) {
        // The limits check may refuse the batch item (a device of 4-byte registers refuses VT_UI2, a span
        // of coils rounded out to whole bytes may pass the byte limit): the members are then read alone.
        item = NewObject<CModbusIOPoint>(GetName(), layout.text, layout.count, layout.vt);
        batch = NewObject<modbus::CModbusBatchReadTask>(item, reference);
    });
}

}  // namespace qy::rudlow
