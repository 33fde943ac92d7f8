/*
 * Line statuses become exceptions here, so a procedure can be written as a straight run of sends
 * and reads. The single-byte and block steps pass every non-zero status to ThrowIfFailed, and the
 * stuffing, matching and telegram functions are built on them. Doubling on the way out and
 * undoubling on the way in are each confined to one function.
 */
#include "servers/serial/quarnel/protocol/s5_line.h"

#include <algorithm>
#include <array>

namespace qy::s5 {
namespace {

void ThrowIfFailed(DWORD status) {
    if (status != 0) throw LineFailure{status};
}

}  // namespace

void SendByte(S5Line& line, std::uint8_t byte) { ThrowIfFailed(line.Send(std::span<const std::uint8_t>(&byte, 1))); }

void SendBlock(S5Line& line, std::span<const std::uint8_t> bytes) {
    if (!bytes.empty()) ThrowIfFailed(line.Send(bytes));
}

void SendBlock(S5Line& line, std::initializer_list<std::uint8_t> bytes) {
    SendBlock(line, std::span<const std::uint8_t>(bytes.begin(), bytes.size()));
}

std::uint8_t ReadByte(S5Line& line) {
    std::uint8_t byte = 0;
    ThrowIfFailed(line.Receive(std::span<std::uint8_t>(&byte, 1)));
    return byte;
}

void ReadBlock(S5Line& line, std::span<std::uint8_t> bytes) {
    if (!bytes.empty()) ThrowIfFailed(line.Receive(bytes));
}

void Expect(S5Line& line, std::initializer_list<std::uint8_t> bytes, DWORD status) {
    std::array<std::uint8_t, 8> read{};
    const std::size_t n = std::min(bytes.size(), read.size());
    // The whole answer is read before it is compared. A port failure here leaves with the port's
    // own status, and `status` is used only for a mismatch.
    ReadBlock(line, std::span<std::uint8_t>(read.data(), n));
    if (!std::equal(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n), read.begin())) {
        throw LineFailure{status};
    }
}

void SendStuffed(S5Line& line, std::span<const std::uint8_t> bytes) {
    // Runs between DLEs go out whole; each DLE goes out twice.
    std::size_t from = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != kDLE) continue;
        // The run includes the DLE itself and the next send adds its copy: 01 10 02 goes out as 01
        // 10, then 10, then 02.
        SendBlock(line, bytes.subspan(from, i + 1 - from));
        SendByte(line, kDLE);
        from = i + 1;
    }
    SendBlock(line, bytes.subspan(from));
}

std::uint8_t ComputeBCC(std::span<const std::uint8_t> bytes) noexcept {
    std::uint8_t bcc = 0;
    for (std::uint8_t b : bytes) {
        if (b != kDLE) bcc ^= b;
    }
    return bcc;
}

std::size_t ReceiveTelegram(S5Line& line, std::span<std::uint8_t> buffer) {
    std::size_t stored = 0;
    for (;;) {
        std::uint8_t byte = ReadByte(line);
        if (byte == kDLE) {
            const std::uint8_t next = ReadByte(line);
            // A telegram closed before any data also returns 0, the same result as a broken one.
            if (next == kETX) return stored;
            if (next != kDLE) return 0;
        }
        // Tested only when a data byte is about to be stored, so a telegram that exactly fills the
        // buffer still closes normally.
        if (stored == buffer.size()) throw LineFailure{kStatusLineFailed};
        buffer[stored++] = byte;
    }
}

}  // namespace qy::s5
