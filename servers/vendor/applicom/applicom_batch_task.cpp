/*
 * Cuts an image client's slice out of its batch's data by address units rather than elements, and
 * sets a client's batch link back to MayBatch in both batch types, so that it may seed again.
 */
#include "servers/vendor/applicom/applicom_batch_task.h"

#include <cstdint>

#include "framework/base/vartypes.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/batch_slice.h"
#include "servers/vendor/applicom/applicom_device.h"

namespace qy::sarnet {

CLocalBatchTask::CLocalBatchTask(CIOPoint* block, DWORD rate) : CBatchAdviseTask(block, rate, nullptr, 0) {}

CLocalBatchTask::~CLocalBatchTask() = default;

void CLocalBatchTask::MayGroupAgain(CAdviseTask& client) { SetBatchLink(client, BatchLink::MayBatch); }

CImageBatchTask::CImageBatchTask(CIOPoint* block, DWORD rate, int factor)
    : CBatchAdviseTask(block, rate, nullptr, 0), factor_(factor) {}

CImageBatchTask::~CImageBatchTask() = default;

void CImageBatchTask::MayGroupAgain(CAdviseTask& client) { SetBatchLink(client, BatchLink::MayBatch); }

// With factor 1, a block at 100 and 2-byte elements, a client at 106 starts 6 / 2 = 3 elements in,
// at byte 6; one at 105 leaves a remainder and gets length 0.
DWORD CImageBatchTask::DeliverSlice(CAdviseTask& client, const ResultSlot& slot) {
    const DWORD units = static_cast<DWORD>(factor_) + 1;
    const DWORD start = Item()->GetAddress();
    const DWORD address = client.Item()->GetAddress();
    const BYTE* data = nullptr;
    const DWORD length = client.Item()->DataSize();
    if (address >= start && (address - start) % units == 0) {
        // 64 bits, so that a large offset cannot wrap and pass the size test below.
        const std::uint64_t offset =
            std::uint64_t{(address - start) / units} * ElementSize(Item()->GetRequestedType());
        if (slot.data != nullptr && offset + length <= slot.size) data = slot.data + offset;
    }
    return DeliverPart(*this, client, data, data != nullptr ? length : 0, true);
}

}  // namespace qy::sarnet
