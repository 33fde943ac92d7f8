/*
 * Holds the byte-level basics of the messages: a table from selector number to segment and access
 * class, a zero-filled header builder, and little-endian writers and readers. The 32-bit forms are
 * made of two 16-bit ones, low half first. Writers go through at(), which checks the position,
 * while readers index the span directly, so their caller must have checked the length.
 */
#include "servers/ge-ethernet/tests/ge_simulator.h"

namespace ge_test {

std::optional<SelectorInfo> DescribeSelector(std::uint8_t selector) {
    switch (selector) {
    case 8: return SelectorInfo{Segment::R, SelectorClass::Word};
    case 10: return SelectorInfo{Segment::AI, SelectorClass::Word};
    case 12: return SelectorInfo{Segment::AQ, SelectorClass::Word};
    case 16: return SelectorInfo{Segment::I, SelectorClass::Byte};
    case 18: return SelectorInfo{Segment::Q, SelectorClass::Byte};
    case 20: return SelectorInfo{Segment::T, SelectorClass::Byte};
    case 22: return SelectorInfo{Segment::M, SelectorClass::Byte};
    case 24: return SelectorInfo{Segment::SA, SelectorClass::Byte};
    case 26: return SelectorInfo{Segment::SB, SelectorClass::Byte};
    case 28: return SelectorInfo{Segment::SC, SelectorClass::Byte};
    case 30: return SelectorInfo{Segment::S, SelectorClass::Byte};
    case 56: return SelectorInfo{Segment::G, SelectorClass::Byte};
    case 230: return SelectorInfo{Segment::Probe, SelectorClass::Byte};
    case 70: return SelectorInfo{Segment::I, SelectorClass::Bit};
    case 72: return SelectorInfo{Segment::Q, SelectorClass::Bit};
    case 74: return SelectorInfo{Segment::T, SelectorClass::Bit};
    case 76: return SelectorInfo{Segment::M, SelectorClass::Bit};
    case 78: return SelectorInfo{Segment::SA, SelectorClass::Bit};
    case 80: return SelectorInfo{Segment::SB, SelectorClass::Bit};
    case 82: return SelectorInfo{Segment::SC, SelectorClass::Bit};
    case 84: return SelectorInfo{Segment::S, SelectorClass::Bit};
    case 86: return SelectorInfo{Segment::G, SelectorClass::Bit};
    default: return std::nullopt;
    }
}

Bytes Header(std::initializer_list<std::pair<std::size_t, std::uint8_t>> bytes) {
    Bytes header(kHeaderSize, 0);
    // Positions not listed stay zero, and a position listed twice keeps its last value.
    for (const auto& [at, value] : bytes) {
        header.at(at) = value;
    }
    return header;
}

void PutLe16(Bytes& bytes, std::size_t at, std::uint16_t value) {
    bytes.at(at) = static_cast<std::uint8_t>(value & 0xFF);
    bytes.at(at + 1) = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& bytes, std::size_t at, std::uint32_t value) {
    // 0x12345678 is stored as 78 56 34 12.
    PutLe16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    PutLe16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

std::uint16_t Le16(std::span<const std::uint8_t> bytes, std::size_t at) {
    // Needs at + 2 <= bytes.size().
    return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
    // The high half is widened before the shift; as a promoted signed int, a value from 0x8000 up
    // would not fit after moving 16 bits.
    return static_cast<std::uint32_t>(Le16(bytes, at)) | (static_cast<std::uint32_t>(Le16(bytes, at + 2)) << 16);
}

}  // namespace ge_test
