#pragma once
// Bytes written as text in the tests' tables: "02 00 1F" (hexadecimal pairs), or a 56-byte header given by its
// non-zero bytes, "0=02 9=01 36=10" (decimal offset, hexadecimal value; every other byte 0).
#include <array>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace qy::hct::testing {

inline std::vector<std::uint8_t> Hex(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(text);
    std::string pair;
    while (in >> pair) bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    return bytes;
}

inline std::array<std::uint8_t, 56> SparseHeader(const std::string& text) {
    std::array<std::uint8_t, 56> header{};
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        const auto eq = item.find('=');
        const auto at = std::stoul(item.substr(0, eq));
        header.at(at) = static_cast<std::uint8_t>(std::stoul(item.substr(eq + 1), nullptr, 16));
    }
    return header;
}

// The header as "offset=value" pairs of its non-zero bytes, the form the tables use, so a mismatch reads
// like the table row.
template <typename Bytes>
std::string SparseText(const Bytes& header) {
    std::ostringstream out;
    for (std::size_t i = 0; i < header.size(); ++i) {
        if (header[i] == 0) continue;
        if (out.tellp() > 0) out << ' ';
        out << i << '=' << std::hex << std::uppercase << (header[i] < 16 ? "0" : "") << int(header[i]) << std::dec;
    }
    return out.str();
}

}  // namespace qy::hct::testing
