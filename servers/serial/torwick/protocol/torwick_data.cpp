/*
 * Converts item data between wire order and the caller's order. Both directions share one in-place
 * reversal, since reversing an element twice restores it, while a bit item is read through its own
 * path.
 */
#include "servers/serial/torwick/protocol/torwick_data.h"

#include <algorithm>

#include "platform/com/oleauto.h"

namespace qy::torwick {
namespace {

// Reverses every whole element of data in place.
void ReverseElements(std::span<BYTE> data, DWORD elementSize) {
    // Single bytes, and types whose element size is 0, have no order to change.
    if (elementSize < 2) {
        return;
    }
    // An incomplete element at the end stays as it is.
    for (std::size_t at = 0; at + elementSize <= data.size(); at += elementSize) {
        std::reverse(data.begin() + static_cast<std::ptrdiff_t>(at),
                     data.begin() + static_cast<std::ptrdiff_t>(at + elementSize));
    }
}

}  // namespace

bool WordBit(std::span<const BYTE> word, BYTE bit) noexcept {
    const std::size_t index = bit < 8 ? 0 : 1;
    if (word.size() <= index) {
        return false;
    }
    // Bit 3 is shift 4 in the first byte; bit 8 is shift 7 in the second.
    const unsigned shift = bit < 8 ? 7u - bit : 15u - bit;
    return ((word[index] >> shift) & 1u) != 0;
}

Bytes WireToCaller(const TorwickItem& item, std::span<const BYTE> wire) {
    if (item.vt == VT_BOOL) {
        const WORD value = WordBit(wire, item.bit) ? 1 : 0;
        return {static_cast<BYTE>(value & 0xFF), static_cast<BYTE>(value >> 8)};
    }
    Bytes data(wire.begin(), wire.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(wire.size(), item.byteCount)));
    ReverseElements(data, ElementSize(item.vt));
    return data;
}

Bytes CallerToWire(const TorwickItem& item, std::span<const BYTE> caller) {
    Bytes wire(item.byteCount, 0);
    // Copies no more than the item holds, so surplus caller bytes are dropped.
    std::copy_n(caller.begin(), std::min<std::size_t>(caller.size(), wire.size()), wire.begin());
    ReverseElements(wire, ElementSize(item.vt));
    return wire;
}

}  // namespace qy::torwick
