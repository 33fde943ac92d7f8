#pragma once
// The bytes of a DirectNET transaction: the 20-byte request (a 3-byte enquiry and a 17-byte header) and
// the data blocks (STX, up to 256 data bytes, ETB or ETX, LRC). Pure functions: thread-safe.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/win32/types.h"

namespace qy::dnet {

inline constexpr BYTE kSOH = 0x01;
inline constexpr BYTE kSTX = 0x02;
inline constexpr BYTE kETX = 0x03;
inline constexpr BYTE kEOT = 0x04;
inline constexpr BYTE kENQ = 0x05;
inline constexpr BYTE kACK = 0x06;
inline constexpr BYTE kNAK = 0x15;
inline constexpr BYTE kETB = 0x17;

inline constexpr std::size_t kBlockData = 256;
// The largest byte count a header can carry: 255 complete blocks and 255 bytes.
inline constexpr std::size_t kMaxTransferBytes = 0xFFFF;

enum class Operation { Read, Write };

// Bytes 0-2 are the enquiry, 3-19 the header.
struct Request {
    std::array<BYTE, 20> bytes{};
    std::span<const BYTE> Enquiry() const noexcept { return std::span(bytes).first(3); }
    std::span<const BYTE> Header() const noexcept { return std::span(bytes).subspan(3); }
};

// The request of an operation. slave: 0 to 0xDF (directnet_device_settings.h); byteCount: 1 to
// kMaxTransferBytes; both are the caller's to check.
Request BuildRequest(int slave, Operation operation, char type, std::uint16_t reference, std::size_t byteCount);

// The exclusive OR of bytes[first..last] inclusive; the byte at first when the range is empty (last <
// first). Positions outside the bytes count as nothing.
BYTE DNetComputeLRC(std::span<const BYTE> bytes, std::size_t first, std::size_t last) noexcept;

// The data sizes of the blocks of an n-byte transfer, in order: complete 256-byte blocks, then the rest.
// When n is a multiple of 256 the master's own transfer (a write) ends with an empty final block (STX, ETX,
// LRC); a slave's (a read) may end with the last complete block instead, and the reader accepts both.
enum class FinalBlock { OnlyWithData, Always };
std::vector<std::size_t> BlockSizes(std::size_t n, FinalBlock final = FinalBlock::OnlyWithData);

// A data block: STX, data, ETX when final else ETB, the LRC of the data.
std::vector<BYTE> BuildBlock(std::span<const BYTE> data, bool final);

}  // namespace qy::dnet
