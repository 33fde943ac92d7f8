/*
 * Turns one configured item into its layout, passing the address through translation, splitting
 * and reference lookup before the byte count and both requests are derived. Each step uses what
 * earlier ones left in out, so the order is fixed, and a failure leaves the fields already set.
 */
#include "servers/serial/hollend/protocol/directnet_item.h"

#include "platform/com/oleauto.h"
#include "servers/serial/hollend/protocol/directnet_device_settings.h"
#include "servers/serial/hollend/protocol/directnet_status.h"

namespace qy::dnet {

std::uint32_t ByteCountOf(VARTYPE workingType, DWORD elementSize, DWORD count, int bitOffset) noexcept {
    if (workingType == VT_BOOL && bitOffset >= 0) {
        // Counts the bytes touched, not the bits: 4 bits from offset 6 give (6 + 4 - 1) / 8 + 1 =
        // 2. count must be at least 1.
        return elementSize * ((static_cast<std::uint32_t>(bitOffset) + count - 1) / 8 + 1);
    }
    return elementSize * count;
}

DWORD ParseItem(const ItemInput& input, ItemLayout& out) {
    out = ItemLayout{};
    if (!IsSlaveInRange(input.slave)) return status::kDeviceInvalid;
    if (input.address.empty()) return status::kNoAddress;
    if (input.elementSize != 1 && input.elementSize != 2) return status::kTypeInvalid;
    out.address = UpperCase(input.address);
    out.workingType = input.nativeType;
    std::string areaAddress = out.address;
    if (IsNativeForm(out.address)) {
        if (const DWORD translated = TranslateDirectNETAddress(input.family, out.address, areaAddress, out.workingType);
            translated != 0) {
            return translated;
        }
        if (areaAddress.front() == ':') return status::kAreaInvalid;  // no row translates it
    }
    if (const DWORD split = SplitAreaAddress(areaAddress, out.area, out.octal); split != 0) return split;
    // Checked before ByteCountOf, which subtracts 1 from count in its bit span and multiplies
    // without an overflow test; with these limits the product is at most 2 x 32768 = 65536.
    if (input.count < 1 || input.count > 32768) return status::kCountInvalid;
    if (const DWORD found = TypeAndAddress(input.family, out.area, out.octal, out.reference); found != 0) {
        return found;
    }
    // A count whose bytes do not fit the header's four digits would be sent wrapped (32768 words as 0).
    const std::uint32_t bytes =
        ByteCountOf(out.workingType, input.elementSize, input.count, out.reference.bitOffset);
    if (bytes > kMaxTransferBytes) return status::kCountInvalid;
    out.byteCount = static_cast<std::uint16_t>(bytes);
    const int slave = static_cast<int>(input.slave);
    out.write = BuildRequest(slave, Operation::Write, out.reference.type, out.reference.reference, bytes);
    out.read = BuildRequest(slave, Operation::Read, out.reference.type, out.reference.reference, bytes);
    return 0;
}

}  // namespace qy::dnet
