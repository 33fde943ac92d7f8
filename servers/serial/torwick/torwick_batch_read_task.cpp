#include "servers/serial/torwick/torwick_batch_read_task.h"

#include <optional>
#include <span>

#include "servers/serial/torwick/protocol/torwick_batch.h"
#include "servers/serial/torwick/protocol/torwick_data.h"
#include "servers/serial/torwick/torwick_io_point.h"

namespace qy::torwick {
namespace {

// The member's part of the batch's bytes, or nothing when its units do not lie within them.
std::optional<Bytes> MemberPart(std::span<const BYTE> data, WORD batchStart, CTask& member) {
    const auto* item = dynamic_cast<const CTorwickIOPoint*>(member.Item());
    if (item == nullptr) {
        return std::nullopt;
    }
    const std::optional<DWORD> offset = MemberOffset(batchStart, item->ParsedItem().start);
    if (!offset || *offset + item->ParsedItem().byteCount > data.size()) {
        return std::nullopt;
    }
    return WireToCaller(item->ParsedItem(), data.subspan(*offset, item->ParsedItem().byteCount));
}

}  // namespace

CTorwickBatchReadTask::CTorwickBatchReadTask(CIOPoint* item) : CBatchReadTask(item, nullptr, item->DataSize()) {}

void CTorwickBatchReadTask::DeliverParts(bool copyStarted) {
    // The slot is the batch's own and only this worker writes it, so its data is read without the lock.
    const ResultSlot& slot = WriteSlot();
    const std::span<const BYTE> data(slot.data, slot.data != nullptr ? slot.size : 0);
    const auto batchStart = static_cast<WORD>(Item()->GetAddress());
    for (CTask* member : Members()) {
        const std::optional<Bytes> part = MemberPart(data, batchStart, *member);
        DeliverTo(member, part ? part->data() : nullptr, part ? static_cast<DWORD>(part->size()) : 0, copyStarted);
    }
}

DWORD CTorwickBatchReadTask::Complete() {
    DeliverParts(true);
    Dispose();
    return qy::status::kSuccess;
}

DWORD CTorwickBatchReadTask::PutResult(DWORD status, DWORD quality, const void*, DWORD, const CTimeStamp* done) {
    StoreOutcome(status, quality, done);
    DeliverParts(false);
    Dispose();
    return qy::status::kSuccess;
}

}  // namespace qy::torwick
