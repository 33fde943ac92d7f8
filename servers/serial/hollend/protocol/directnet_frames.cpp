/*
 * Builds the byte sequences of a DirectNET transfer: the request that names slave, direction, area
 * type, reference and length, and the framed blocks that carry data. Both end in a check byte from
 * DNetComputeLRC, while BlockSizes tells how a byte count divides into blocks.
 */
#include "servers/serial/hollend/protocol/directnet_frames.h"

namespace qy::dnet {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

// Fills from the right, pads with zeros and drops higher digits: 0x41 in four digits becomes 0041.
void PutHex(BYTE* at, unsigned value, int digits) {
    for (int i = digits - 1; i >= 0; --i) {
        at[i] = static_cast<BYTE>(kHexDigits[value & 0xF]);
        value >>= 4;
    }
}

}  // namespace

// The slave must be in range for IsSlaveInRange, as it is sent both as one byte plus 0x20 and as
// two hex digits: slave 4 gives 0x24 and 04. More than 255 complete blocks would not fit their two
// digits.
Request BuildRequest(int slave, Operation operation, char type, std::uint16_t reference, std::size_t byteCount) {
    Request request;
    BYTE* b = request.bytes.data();
    b[0] = 'N';
    b[1] = static_cast<BYTE>(slave + 0x20);
    b[2] = kENQ;
    b[3] = kSOH;
    PutHex(b + 4, static_cast<unsigned>(slave), 2);
    b[6] = operation == Operation::Read ? '0' : '8';
    b[7] = static_cast<BYTE>(type);
    PutHex(b + 8, reference, 4);
    // Complete blocks in the first two digits, the final block's bytes in the last two.
    PutHex(b + 12, static_cast<unsigned>(byteCount / kBlockData), 2);
    PutHex(b + 14, static_cast<unsigned>(byteCount % kBlockData), 2);
    PutHex(b + 16, 0, 2);  // master id
    b[18] = kETB;
    // Covers the header between SOH and ETB, without either.
    b[19] = DNetComputeLRC(request.bytes, 4, 17);
    return request;
}

// XORs first to last, both included and clipped to the data: 0x31, 0x32, 0x33 give 0x30.
BYTE DNetComputeLRC(std::span<const BYTE> bytes, std::size_t first, std::size_t last) noexcept {
    if (first >= bytes.size()) return 0;
    BYTE lrc = bytes[first];
    for (std::size_t i = first + 1; i <= last && i < bytes.size(); ++i) lrc ^= bytes[i];
    return lrc;
}

std::vector<std::size_t> BlockSizes(std::size_t n, FinalBlock final) {
    std::vector<std::size_t> sizes(n / kBlockData, kBlockData);
    // An exact multiple gets a trailing block of size 0 only with FinalBlock::Always; so does n =
    // 0, which otherwise gives no blocks.
    if (n % kBlockData != 0 || final == FinalBlock::Always) sizes.push_back(n % kBlockData);
    return sizes;
}

std::vector<BYTE> BuildBlock(std::span<const BYTE> data, bool final) {
    std::vector<BYTE> block;
    block.reserve(data.size() + 3);
    block.push_back(kSTX);
    block.insert(block.end(), data.begin(), data.end());
    block.push_back(final ? kETX : kETB);
    // The check byte covers the data alone. Empty data is handled apart, since size() - 1 would
    // wrap around.
    block.push_back(data.empty() ? kETX : DNetComputeLRC(data, 0, data.size() - 1));
    return block;
}

}  // namespace qy::dnet
