#include "servers/serial/hollend/protocol/directnet_transfer.h"

#include <algorithm>
#include <array>
#include <vector>

namespace qy::dnet {
namespace {

constexpr BYTE kEotFrame[] = {kEOT};
constexpr BYTE kAckFrame[] = {kACK};
constexpr BYTE kNakFrame[] = {kNAK};

// Ends a failed transaction: the purge drops whatever the failure left on the line, then EOT resets the
// slave. In this order, since a purge also discards output the port has not sent yet: an EOT sent before
// it could be lost, leaving the slave in the middle of the failed transaction.
DWORD Fail(DirectNetLine& line, DWORD status) {
    line.Purge();
    line.Send(kEotFrame);
    return status;
}

// Sends frame until the slave acknowledges it: at most retries + 1 sendings. The answer is the last of
// answerLength bytes (the enquiry's answer carries two leading bytes that name the slave; they are not
// examined, since a slave that answers at all has recognised its address).
DWORD Handshake(DirectNetLine& line, std::span<const BYTE> frame, std::size_t answerLength, std::uint16_t retries) {
    std::array<BYTE, 3> answer{};
    for (std::uint32_t sent = 0; sent <= retries; ++sent) {
        if (const DWORD status = line.Send(frame); status != 0) return status;
        if (const DWORD status = line.Receive(std::span(answer).first(answerLength)); status != 0) return status;
        const BYTE reply = answer[answerLength - 1];
        if (reply == kACK) return 0;
        if (reply != kNAK) return kStatusIoFailed;
    }
    return kStatusIoFailed;
}

DWORD Open(DirectNetLine& line, const Request& request, std::uint16_t retries) {
    if (const DWORD status = Handshake(line, request.Enquiry(), 3, retries); status != 0) return status;
    return Handshake(line, request.Header(), 1, retries);
}

DWORD ReadBlock(DirectNetLine& line, std::size_t size, std::uint16_t retries, std::span<BYTE> out) {
    std::array<BYTE, kBlockData + 3> block{};
    const std::span<BYTE> frame = std::span(block).first(size + 3);
    for (std::uint32_t read = 0; read <= retries; ++read) {
        if (const DWORD status = line.Receive(frame); status != 0) return status;
        // STX and the end character are not examined: the LRC of the data decides.
        const BYTE lrc = size == 0 ? frame[1] : DNetComputeLRC(frame, 1, size);
        if (lrc == frame[size + 2]) {
            std::copy_n(frame.begin() + 1, size, out.begin());
            return line.Send(kAckFrame);
        }
        // NAK asks for the block again; after the last allowed read the failure's EOT follows instead, so
        // no block is on its way once the line is purged.
        if (read == retries) break;
        if (const DWORD status = line.Send(kNakFrame); status != 0) return status;
    }
    return kStatusIoFailed;
}

}  // namespace

DWORD ReadTransfer(DirectNetLine& line, const Request& request, std::uint16_t retries, std::span<BYTE> out) {
    if (const DWORD status = Open(line, request, retries); status != 0) return Fail(line, status);
    std::size_t at = 0;
    for (std::size_t size : BlockSizes(out.size())) {
        if (const DWORD status = ReadBlock(line, size, retries, out.subspan(at, size)); status != 0) {
            return Fail(line, status);
        }
        at += size;
    }
    std::array<BYTE, 1> end{};
    if (const DWORD status = line.Receive(end); status != 0) return Fail(line, status);
    // The slave's EOT is not examined, with one exception: a slave that follows a transfer of whole blocks
    // with an empty final block (STX, ETX, LRC) has its block read and acknowledged before its EOT, so that
    // both kinds of slave end the transaction in step.
    if (end[0] == kSTX && !out.empty() && out.size() % kBlockData == 0) {
        std::array<BYTE, 2> rest{};
        if (const DWORD status = line.Receive(rest); status != 0) return Fail(line, status);
        if (const DWORD status = line.Send(kAckFrame); status != 0) return Fail(line, status);
        if (const DWORD status = line.Receive(end); status != 0) return Fail(line, status);
    }
    if (const DWORD status = line.Send(kEotFrame); status != 0) return Fail(line, status);
    return 0;
}

DWORD WriteTransfer(DirectNetLine& line, const Request& request, std::uint16_t retries, std::span<const BYTE> data) {
    if (const DWORD status = Open(line, request, retries); status != 0) return Fail(line, status);
    // A slave that counts its blocks from the header takes every complete block with ETB and waits for the
    // final block, empty or not: ending a write of whole blocks on its last complete block (with ETX) is
    // refused on every sending.
    const std::vector<std::size_t> sizes = BlockSizes(data.size(), FinalBlock::Always);
    std::size_t at = 0;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        const std::vector<BYTE> block = BuildBlock(data.subspan(at, sizes[i]), i + 1 == sizes.size());
        if (const DWORD status = Handshake(line, block, 1, retries); status != 0) return Fail(line, status);
        at += sizes[i];
    }
    if (const DWORD status = line.Send(kEotFrame); status != 0) return Fail(line, status);
    return 0;
}

}  // namespace qy::dnet
