/*
 * Computes the CRC a byte at a time from a table built at compile time; AppendCrc closes a frame
 * with it and CrcMatches tests one.
 */
#include "servers/serial/modbus/modbus_crc.h"

#include <array>

namespace qy::modbus {

namespace {

// One table entry per byte value: the remainder that byte leaves after eight shifts.
constexpr std::array<WORD, 256> MakeTable() {
    std::array<WORD, 256> table{};
    for (unsigned value = 0; value < 256; ++value) {
        unsigned crc = value;
        for (int bit = 0; bit < 8; ++bit) {
            // The bit shifted out decides whether the polynomial is applied; value 1 ends as
            // 0xC0C1.
            crc = (crc & 1u) != 0 ? (crc >> 1) ^ 0xA001u : crc >> 1;
        }
        table[value] = static_cast<WORD>(crc);
    }
    return table;
}

constexpr std::array<WORD, 256> kTable = MakeTable();

}  // namespace

WORD ModbusCrc(std::span<const BYTE> bytes) noexcept {
    unsigned crc = 0xFFFF;
    for (BYTE b : bytes) {
        crc = (crc >> 8) ^ kTable[(crc ^ b) & 0xFFu];
    }
    return static_cast<WORD>(crc);
}

void AppendCrc(Bytes& frame) {
    // Taken before the first push_back, so that the CRC does not cover its own bytes.
    const WORD crc = ModbusCrc(frame);
    frame.push_back(static_cast<BYTE>(crc & 0xFF));
    frame.push_back(static_cast<BYTE>(crc >> 8));
}

bool CrcMatches(std::span<const BYTE> frame) noexcept {
    // Also keeps the unsigned size - 2 below from wrapping on a frame of 0 or 1 bytes.
    if (frame.size() < 3) {
        return false;
    }
    const WORD crc = ModbusCrc(frame.first(frame.size() - 2));
    return frame[frame.size() - 2] == (crc & 0xFF) && frame[frame.size() - 1] == (crc >> 8);
}

}  // namespace qy::modbus
