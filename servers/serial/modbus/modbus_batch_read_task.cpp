/*
 * Ends a merged read by cutting the batch slot's data into one part per member, whichever of its
 * two completion calls arrives.
 */
#include "servers/serial/modbus/modbus_batch_read_task.h"

#include <optional>
#include <span>

#include "framework/objects/io_point.h"
#include "servers/serial/modbus/modbus_batch.h"

namespace qy::modbus {

CModbusBatchReadTask::CModbusBatchReadTask(CIOPoint* item, DWORD reference)
    : CBatchReadTask(item, nullptr, item->DataSize()), reference_(reference) {}

void CModbusBatchReadTask::DeliverParts(bool copyStarted) {
    // The slot is the batch's own and only this worker writes it, so its data is read without the lock.
    const ResultSlot& slot = WriteSlot();
    const std::span<const BYTE> data(slot.data, slot.size);
    // Every slice is measured from the batch item's own address, which for bits has to be the
    // lowered start.
    const DWORD batchOffset = Item()->GetAddress();
    for (CTask* member : Members()) {
        CIOPoint* item = member->Item();
        const std::optional<Bytes> part = MemberData(data, reference_, batchOffset, item->GetAddress(),
                                                     item->GetRequestedType(), item->GetElementCount());
        // A member whose slice falls outside the data is still delivered to, with null and length
        // 0. The pointer leads into part, which lives only for this iteration.
        DeliverTo(member, part ? part->data() : nullptr, part ? static_cast<DWORD>(part->size()) : 0, copyStarted);
    }
}

DWORD CModbusBatchReadTask::Complete() {
    DeliverParts(true);
    Dispose();
    return status::kSuccess;
}

DWORD CModbusBatchReadTask::PutResult(DWORD status, DWORD quality, const void*, DWORD, const CTimeStamp* done) {
    // Must precede the delivery, because DeliverParts passes on no status of its own.
    StoreOutcome(status, quality, done);
    DeliverParts(false);
    Dispose();
    return status::kSuccess;
}

}  // namespace qy::modbus
