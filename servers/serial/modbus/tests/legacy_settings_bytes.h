#pragma once
// The byte forms older tools stored a Modbus device's settings in, for the tests of their readers: the
// 28-byte record of seven little-endian 32-bit values, and the settings string in UTF-16.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/win32/types.h"

namespace qy::modbus::testing {

inline std::vector<BYTE> LegacyRecordBytes(std::initializer_list<std::uint32_t> values) {
    std::vector<BYTE> bytes;
    for (std::uint32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<BYTE>(v >> shift));
    }
    return bytes;
}

inline std::vector<BYTE> Utf16Bytes(const std::string& ascii) {
    std::vector<BYTE> bytes;
    for (char c : ascii) {
        bytes.push_back(static_cast<BYTE>(c));
        bytes.push_back(0);
    }
    return bytes;
}

}  // namespace qy::modbus::testing
