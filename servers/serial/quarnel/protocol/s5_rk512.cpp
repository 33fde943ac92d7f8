#include "servers/serial/quarnel/protocol/s5_rk512.h"

#include <algorithm>

#include "servers/serial/quarnel/protocol/s5_status.h"

namespace qy::s5 {
namespace {

// Our STX, their DLE; header and data doubled, DLE ETX and (3964(R)) the block check; their DLE and STX
// opening the reply; our DLE.
void SendRequest(S5Line& line, bool blockCheck, const TelegramHeader& header, std::span<const std::uint8_t> data) {
    SendByte(line, kSTX);
    if (ReadByte(line) != kDLE) throw LineFailure{status::kUnexpectedResponse};
    SendStuffed(line, header);
    SendStuffed(line, data);
    SendBlock(line, {kDLE, kETX});
    if (blockCheck) SendByte(line, ComputeBCC(header) ^ ComputeBCC(data) ^ kDLE ^ kETX);
    if (ReadByte(line) != kDLE) throw LineFailure{status::kUnexpectedResponse};
    if (ReadByte(line) != kSTX) {
        SendByte(line, kNAK);
        throw LineFailure{status::kUnexpectedResponse};
    }
    SendByte(line, kDLE);
}

// The verdict of a reply header: 0 when it is 00 00 00 00.
DWORD ReplyVerdict(std::span<const std::uint8_t, 4> head) {
    if (head[0] == 0 && head[1] == 0 && head[2] == 0 && head[3] == 0) return 0;
    return ReplyErrorStatus(head[3]);
}

}  // namespace

TelegramHeader BuildTelegramHeader(std::uint8_t command, std::uint8_t areaLetter, std::uint8_t high, std::uint8_t low,
                                   std::uint16_t unitCount) noexcept {
    return {0x00,
            0x00,
            command,
            areaLetter,
            high,
            low,
            static_cast<std::uint8_t>(unitCount >> 8),
            static_cast<std::uint8_t>(unitCount & 0xFF),
            0xFF,
            0xFF};
}

DWORD FetchTelegram(S5Line& line, bool blockCheck, const TelegramHeader& header, std::span<std::uint8_t> out) {
    try {
        SendRequest(line, blockCheck, header, {});
        std::array<std::uint8_t, kLargestReply> reply{};
        const std::size_t length = ReceiveTelegram(line, reply);
        if (length == 0) {
            SendByte(line, kNAK);
            return kStatusGeneralFailure;
        }
        const std::span<const std::uint8_t> received(reply.data(), length);
        if (blockCheck && ReadByte(line) != (ComputeBCC(received) ^ kDLE ^ kETX)) {
            SendByte(line, kNAK);
            return status::kBlockCheckFailed;
        }
        SendByte(line, kDLE);
        // A reply too short to hold its header says nothing of how the request went.
        if (length < 4) return status::kReplyError;
        if (const DWORD verdict = ReplyVerdict(received.first<4>()); verdict != 0) return verdict;
        if (length - 4 != out.size()) return status::kReplyError;
        std::copy(received.begin() + 4, received.end(), out.begin());
        return 0;
    } catch (const LineFailure& failure) {
        return failure.status;
    }
}

DWORD SendTelegram(S5Line& line, bool blockCheck, const TelegramHeader& header, std::span<const std::uint8_t> data) {
    try {
        SendRequest(line, blockCheck, header, data);
        std::array<std::uint8_t, 4> head{};
        ReadBlock(line, head);
        // The block check covers the bytes as they came, a doubled DLE's copy included.
        std::uint8_t wire = head[0] ^ head[1] ^ head[2] ^ head[3];
        std::uint8_t byte = ReadByte(line);
        if (byte != kDLE) throw LineFailure{status::kUnexpectedResponse};
        byte = ReadByte(line);
        if (byte == kDLE && head[3] == kDLE) {
            // The error number's DLE came doubled: the first DLE read was its copy.
            wire ^= kDLE;
            byte = ReadByte(line);
        }
        if (byte != kETX) throw LineFailure{status::kUnexpectedResponse};
        wire ^= kDLE ^ kETX;
        if (blockCheck && ReadByte(line) != wire) {
            SendByte(line, kNAK);
            return status::kUnexpectedResponse;
        }
        SendByte(line, kDLE);
        return ReplyVerdict(head);
    } catch (const LineFailure& failure) {
        return failure.status;
    }
}

}  // namespace qy::s5
