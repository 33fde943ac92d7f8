#include "servers/serial/quarnel/protocol/s5_as511.h"

#include <algorithm>
#include <array>

#include "servers/serial/quarnel/protocol/s5_status.h"

namespace qy::s5 {
namespace {

constexpr std::uint8_t kBlockTypeData = 0x01;
constexpr std::uint16_t kBlockHeaderWords = 5;
// The block-address answer behind its first three bytes: the controller sends a short block header.
constexpr std::size_t kBlockAnswer = 64;
constexpr std::size_t kLargestRead = 2048;

struct Range {
    std::uint16_t start;
    std::uint16_t end;  // inclusive
};

std::uint16_t Word(std::uint8_t high, std::uint8_t low) { return static_cast<std::uint16_t>((high << 8) | low); }

// STX, the function, DLE ACK, each with the controller's answer.
void OpenFunction(S5Line& line, std::uint8_t function, DWORD failure) {
    SendByte(line, kSTX);
    Expect(line, {kDLE, kACK}, failure);
    SendByte(line, function);
    Expect(line, {kSTX}, failure);
    SendBlock(line, {kDLE, kACK});
    Expect(line, {0x16, kDLE, kETX}, failure);
}

// After the answer and our DLE ACK: STX from them, our DLE ACK, 12 DLE ETX from them. The caller's DLE ACK
// ends the dialogue.
void CloseFunction(S5Line& line, DWORD failure) {
    Expect(line, {kSTX}, failure);
    SendBlock(line, {kDLE, kACK});
    Expect(line, {0x12, kDLE, kETX}, failure);
}

// The block-address dialogue up to the last DLE ACK (the caller's): true with the block's start and length,
// false when the controller has no such block or answered out of place. A port failure passes on.
bool AskBlockAddress(S5Line& line, std::uint8_t block, BlockCache& found) {
    constexpr DWORD kOutOfPlace = status::kDataBlockError;
    try {
        OpenFunction(line, kReadBlockAddress, kOutOfPlace);
        SendBlock(line, {kDLE, kACK, kBlockTypeData});
        SendStuffed(line, std::span<const std::uint8_t>(&block, 1));
        SendBlock(line, {kDLE, kEOT});
        Expect(line, {kDLE, kACK, kSTX}, kOutOfPlace);
        SendBlock(line, {kDLE, kACK});
        std::array<std::uint8_t, 3> first{};
        ReadBlock(line, first);
        if (first == std::array<std::uint8_t, 3>{0x14, kDLE, kETX}) {
            // The closing exchange follows a missing block as any other answer; the block is missing whether
            // it comes or not.
            try {
                SendBlock(line, {kDLE, kACK});
                CloseFunction(line, kOutOfPlace);
            } catch (const LineFailure&) {
            }
            return false;
        }
        std::array<std::uint8_t, kBlockAnswer> rest{};
        const std::size_t n = ReceiveTelegram(line, rest);
        SendBlock(line, {kDLE, kACK});
        CloseFunction(line, kOutOfPlace);
        // The length is the last word received; a block shorter than its own header is no block.
        const std::uint16_t length = n >= 2 ? Word(rest[n - 2], rest[n - 1]) : 0;
        if (length < kBlockHeaderWords) return false;
        found = {block, Word(first[1], first[2]), static_cast<std::uint16_t>(length - kBlockHeaderWords)};
        return true;
    } catch (const LineFailure& failure) {
        if (failure.status == kOutOfPlace) return false;
        throw;
    }
}

// The block's address from the cache, else from the controller. A failed look-up empties the cache and
// throws 32926 (a port failure its own status), after a last DLE ACK that ends the controller's dialogue.
const BlockCache& LookUpDataBlock(S5Line& line, BlockCache& cache, std::uint8_t block) {
    if (block == cache.block) return cache;
    BlockCache found;
    try {
        if (AskBlockAddress(line, block, found)) {
            SendBlock(line, {kDLE, kACK});
            cache = found;
            return cache;
        }
    } catch (const LineFailure&) {
        cache = {};
        try {
            SendBlock(line, {kDLE, kACK});
        } catch (const LineFailure&) {
            // The exchange has failed already: its own status is the one to report.
        }
        throw;
    }
    cache = {};
    SendBlock(line, {kDLE, kACK});
    throw LineFailure{status::kDataBlockError};
}

// The item's addresses, refused (32926) when they leave the block or wrap past the top of the address space.
Range Resolve(S5Line& line, BlockCache& cache, const MemoryTarget& target) {
    std::uint32_t start = target.address;
    if (target.dataBlock) {
        const BlockCache& block = LookUpDataBlock(line, cache, target.block);
        if (2u * target.word + target.bytes > 2u * block.words) throw LineFailure{status::kDataBlockError};
        start = block.start + 2u * target.word;
    }
    if (target.bytes == 0 || start + target.bytes - 1 > 0xFFFF) throw LineFailure{status::kDataBlockError};
    return {static_cast<std::uint16_t>(start), static_cast<std::uint16_t>(start + target.bytes - 1)};
}

std::uint8_t High(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
std::uint8_t Low(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }

}  // namespace

DWORD As511Read(S5Line& line, BlockCache& cache, const MemoryTarget& target, std::span<std::uint8_t> out) {
    try {
        const Range range = Resolve(line, cache, target);
        OpenFunction(line, kReadMemory, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK, High(range.start), Low(range.start), High(range.end), Low(range.end), kDLE, kEOT});
        Expect(line, {kDLE, kACK, kSTX}, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK});
        std::array<std::uint8_t, kLargestRead> answer{};
        const std::size_t n = ReceiveTelegram(line, answer);
        SendBlock(line, {kDLE, kACK});
        CloseFunction(line, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK});
        if (n < kReadLeadBytes || n - kReadLeadBytes != out.size()) return status::kUnexpectedResponse;
        std::copy_n(answer.begin() + kReadLeadBytes, out.size(), out.begin());
        return 0;
    } catch (const LineFailure& failure) {
        return failure.status;
    }
}

DWORD As511Write(S5Line& line, BlockCache& cache, const MemoryTarget& target, std::span<const std::uint8_t> data) {
    try {
        const Range range = Resolve(line, cache, target);
        if (data.size() < target.bytes) return status::kDataBlockError;
        OpenFunction(line, kWriteMemory, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK, High(range.start), Low(range.start)});
        SendStuffed(line, data.first(static_cast<std::size_t>(target.bytes)));
        SendBlock(line, {kDLE, kEOT});
        Expect(line, {kDLE, kACK, kSTX}, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK});
        Expect(line, {0x12, kDLE, kETX}, status::kUnexpectedResponse);
        SendBlock(line, {kDLE, kACK});
        return 0;
    } catch (const LineFailure& failure) {
        return failure.status;
    }
}

}  // namespace qy::s5
