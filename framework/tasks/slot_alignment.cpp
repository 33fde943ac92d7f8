/*
 * Works out how many bytes a task's slot takes and how many the caller's values take. Without the
 * Wenlow points both come down to the item's data size; with them the slot follows the device's
 * alignment and the caller's size follows the native type.
 */
#include "framework/tasks/slot_alignment.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "framework/base/vartypes.h"
#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/revision_points.h"

namespace qy {

DWORD RoundUpToAlignment(DWORD size, DWORD alignment) noexcept {
    if (alignment <= 1 || size % alignment == 0) {
        return size;
    }
    // Size 10 with alignment 4 gives 10 + 4 - 2 = 12. The sum is 64 bits wide so that a size near
    // the DWORD limit cannot wrap to a small one.
    const std::uint64_t rounded = std::uint64_t{size} + alignment - size % alignment;
    return rounded <= std::numeric_limits<DWORD>::max() ? static_cast<DWORD>(rounded) : size;
}

DWORD OwnedSlotSize(CIOPoint& item, DWORD dataSize) {
    CDevice* device = item.GetDevice();
    if (device == nullptr || !HasWenlowPoints()) {
        return dataSize;
    }
    return RoundUpToAlignment(dataSize, device->GetDataAlignment());
}

DWORD CallerDataSize(const CIOPoint& item) noexcept {
    if (!HasWenlowPoints()) {
        return item.DataSize();
    }
    // Points are made only when count x the native element size fits 32 bits (CheckElementCount).
    const std::uint64_t size = std::uint64_t{item.GetElementCount()} * ElementSize(item.GetNativeType());
    return static_cast<DWORD>(std::min<std::uint64_t>(size, std::numeric_limits<DWORD>::max()));
}

}  // namespace qy
