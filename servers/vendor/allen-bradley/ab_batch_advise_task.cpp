/*
 * Cuts a single bit out of a grouped block's result for each member that addresses one, and leaves
 * the other members to the framework's delivery.
 */
#include "servers/vendor/allen-bradley/ab_batch_advise_task.h"

#include <cstring>

#include "framework/tasks/batch_slice.h"
#include "servers/vendor/allen-bradley/ab_device.h"
#include "servers/vendor/allen-bradley/ab_io_point.h"

namespace qy::wenlow {

DWORD CBatchAdviseTask::DeliverSlice(CAdviseTask& member, const ResultSlot& slot) {
    auto* item = dynamic_cast<CABIOPoint*>(member.Item());
    auto* block = dynamic_cast<CABIOPoint*>(Item());
    if (item == nullptr || block == nullptr || item->Address().bit < 0) {
        return qy::CBatchAdviseTask::DeliverSlice(member, slot);
    }
    const std::optional<BatchSlice> slice = SliceWithin(*block, slot.size, *item);
    // With no data, no slice inside the block, or a slice shorter than one word, the member gets a
    // null result of length 0, so the two-byte copy below stays within the slice.
    if (!slice || slice->length < 2 || slot.data == nullptr) return DeliverPart(*this, member, nullptr, 0, true);
    std::uint16_t word = 0;
    std::memcpy(&word, slot.data + slice->offset, sizeof word);
    const LONG bit = item->Address().bit;
    // The range test comes before the shift, so a bit number above 15 gives 0. A word of 0x0008
    // gives 1 for bit 3 and 0 for bit 2.
    const std::uint16_t value = bit <= 15 && (word >> bit & 1) != 0 ? 1 : 0;
    return DeliverPart(*this, member, &value, sizeof value, true);
}

void CBatchAdviseTask::MayGroupAgain(CAdviseTask& member) {
    if (auto* device = dynamic_cast<CABDevice*>(member.Item()->GetDevice())) device->WaitToBeGrouped(member);
}

}  // namespace qy::wenlow
