#include "framework/tasks/slot_alignment.h"

#include <cstdint>
#include <limits>

#include "framework/objects/device.h"
#include "framework/objects/io_point.h"
#include "framework/tasks/revision_points.h"

namespace qy {

DWORD RoundUpToAlignment(DWORD size, DWORD alignment) noexcept {
    if (alignment <= 1 || size % alignment == 0) {
        return size;
    }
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

}  // namespace qy
