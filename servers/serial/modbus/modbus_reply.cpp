/*
 * Decides whether received bytes answer a given request and turns that verdict into a status.
 * CheckReply handles a framed reply and passes what lies between slave and CRC to CheckReplyBody.
 * ModbusReplyReader gathers bytes through alternating Wanted and Take calls, slides its head
 * position past noise, then gives the completed frame to CheckReply. Result and Data are
 * meaningful once Done is true.
 */
#include "servers/serial/modbus/modbus_reply.h"

#include <algorithm>

#include "framework/base/status_codes.h"
#include "servers/serial/modbus/modbus_status.h"

namespace qy::modbus {

namespace {

constexpr std::size_t kMinReply = 5;   // slave, function, one byte, CRC
constexpr std::size_t kWriteReply = 8; // slave, function, offset, field, CRC
constexpr std::size_t kFrameAround = 3;  // slave before the body, CRC after it
constexpr std::size_t kMinBody = kMinReply - kFrameAround;  // function, one byte
constexpr std::size_t kWriteBody = kWriteReply - kFrameAround;
constexpr BYTE kExceptionFlag = 0x80;

WORD Field(std::span<const BYTE> bytes, std::size_t at) {
    return static_cast<WORD>(bytes[at] << 8 | bytes[at + 1]);
}

}  // namespace

ReplyCheck CheckReply(const ModbusRequest& request, std::span<const BYTE> frame) noexcept {
    if (frame.size() < kMinReply || !CrcMatches(frame)) {
        return {ReplyVerdict::kCorrupt};
    }
    if (frame[0] != request.slave) {
        return {ReplyVerdict::kNotOurs};
    }
    // Dropping three bytes leaves the body: a read reply with 4 data bytes is 9 bytes as a frame
    // and 6 as a body.
    return CheckReplyBody(request, frame.subspan(1, frame.size() - kFrameAround));
}

ReplyCheck CheckReplyBody(const ModbusRequest& request, std::span<const BYTE> body) noexcept {
    if (body.size() < kMinBody) {
        return {ReplyVerdict::kCorrupt};
    }
    // The exception test must precede the function test, which would reject the flagged code as a
    // mismatch: function 3 comes back as 0x83.
    if (body[0] == (request.function | kExceptionFlag)) {
        return body.size() == kMinBody ? ReplyCheck{ReplyVerdict::kDeviceError, body[1]}
                                       : ReplyCheck{ReplyVerdict::kMismatch};
    }
    if (body[0] != request.function) {
        return {ReplyVerdict::kMismatch};
    }
    if (request.IsRead()) {
        if (body[1] != request.replyDataBytes || body.size() != kMinBody + request.replyDataBytes) {
            return {ReplyVerdict::kMismatch};
        }
        return {ReplyVerdict::kAccept};
    }
    // The length is tested first, so both Field calls stay within the five bytes: offset at 1 and
    // 2, field at 3 and 4.
    if (body.size() != kWriteBody || Field(body, 1) != request.offset || Field(body, 3) != request.field) {
        return {ReplyVerdict::kMismatch};
    }
    return {ReplyVerdict::kAccept};
}

DWORD ReplyStatus(const ReplyCheck& check) noexcept {
    switch (check.verdict) {
        case ReplyVerdict::kAccept: return qy::status::kSuccess;
        case ReplyVerdict::kCorrupt: return status::kBadCrc;
        case ReplyVerdict::kDeviceError: return MapModbusException(check.exceptionCode);
        case ReplyVerdict::kNotOurs:
        case ReplyVerdict::kMismatch:
        case ReplyVerdict::kNoHeader: break;
    }
    return qy::status::kDeviceFaulted;
}

ModbusReplyReader::ModbusReplyReader(const ModbusRequest& request) : request_(request) {
    // Room for the stray bytes plus either reply shape, so Take does not reallocate.
    received_.reserve(kMaxStrayBytes + kMinReply + request.replyDataBytes + kWriteReply);
}

std::size_t ModbusReplyReader::Wanted() const noexcept {
    if (done_) {
        return 0;
    }
    // Until a head is found, only enough bytes to judge the current position are requested, so a
    // shorter exception frame is not over-read.
    const std::size_t end = position_ + (frameLength_ != 0 ? frameLength_ : HeadLength());
    return end - received_.size();
}

void ModbusReplyReader::Take(std::span<const BYTE> bytes) {
    const std::size_t n = std::min(bytes.size(), Wanted());
    received_.insert(received_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    Advance();
}

std::size_t ModbusReplyReader::FrameLengthAt(std::size_t p) const noexcept {
    if (received_[p] != request_.slave) {
        return 0;
    }
    if (received_[p + 1] == (request_.function | kExceptionFlag)) {
        return kMinReply;
    }
    if (received_[p + 1] != request_.function) {
        return 0;
    }
    if (!request_.IsRead()) {
        return kWriteReply;
    }
    // Index p + 2 is present because HeadLength asks for three bytes on reads; a write returns
    // above with only two.
    return received_[p + 2] == request_.replyDataBytes ? kMinReply + request_.replyDataBytes : 0;
}

void ModbusReplyReader::Advance() {
    while (!done_ && Wanted() == 0) {
        if (frameLength_ != 0) {
            result_ = CheckReply(request_, std::span(received_).subspan(position_, frameLength_));
            done_ = true;
        } else if ((frameLength_ = FrameLengthAt(position_)) == 0) {
            // Positions 0 to 3 are tried. Moving on by one makes Wanted ask for one more byte, and
            // the bytes already held are examined again as a possible head.
            if (position_ == kMaxStrayBytes) {
                result_ = {ReplyVerdict::kNoHeader};
                done_ = true;
            } else {
                ++position_;
            }
        }
    }
}

std::span<const BYTE> ModbusReplyReader::Data() const noexcept {
    if (!done_ || result_.verdict != ReplyVerdict::kAccept || !request_.IsRead()) {
        return {};
    }
    // Skips slave, function and byte count. The span points into received_, so it must not outlive
    // the reader.
    return std::span(received_).subspan(position_ + 3, request_.replyDataBytes);
}

}  // namespace qy::modbus
