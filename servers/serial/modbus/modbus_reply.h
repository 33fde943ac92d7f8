#pragma once
// Checking a slave's reply against the request it answers, and finding that reply in what the line
// delivers. Pure: no port, no clock. Thread-safe for distinct objects.
#include <cstddef>
#include <span>

#include "platform/win32/types.h"
#include "servers/serial/modbus/modbus_request.h"

namespace qy::modbus {

enum class ReplyVerdict {
    kAccept,
    kCorrupt,      // shorter than any reply, or the CRC does not match
    kNotOurs,      // another slave's frame
    kDeviceError,  // an exception reply; the code is in ReplyCheck::exceptionCode
    kMismatch,     // another function, a size the request does not imply, or a write echo that differs
    kNoHeader,     // no reply head within the stray bytes a reply may follow
};

struct ReplyCheck {
    ReplyVerdict verdict = ReplyVerdict::kNoHeader;
    BYTE exceptionCode = 0;

    friend bool operator==(const ReplyCheck&, const ReplyCheck&) = default;
};

// Checks one whole frame in this order, trusting nothing before the CRC: length and CRC, slave, then the
// reply's body as CheckReplyBody does.
ReplyCheck CheckReply(const ModbusRequest& request, std::span<const BYTE> frame) noexcept;

// The checks of a reply's body alone, the function code and what follows it, as a transport that frames and
// addresses replies itself delivers them (no slave byte, no CRC): exception shape, function, the size the
// request implies (a read's byte count and length), the echoed offset and value or quantity of a write. A
// body shorter than a function code and one byte is kCorrupt.
ReplyCheck CheckReplyBody(const ModbusRequest& request, std::span<const BYTE> body) noexcept;

// The one place a verdict becomes a status: 0, 32912 (CRC), the exception's own code, else 32826.
DWORD ReplyStatus(const ReplyCheck& check) noexcept;

// Finds the reply in the bytes that arrive after the request. A reply head may follow up to three stray
// bytes: at each position in turn it looks for the slave and the function (a read also needs the byte count
// the request implies, so a head with another count is taken for noise), or the slave and the exception
// function; the first head found fixes the frame's length and the whole frame is then checked. The caller
// receives exactly Wanted() bytes at a time until Done(). Holds a reference to the request.
class ModbusReplyReader {
public:
    static constexpr std::size_t kMaxStrayBytes = 3;

    explicit ModbusReplyReader(const ModbusRequest& request);

    std::size_t Wanted() const noexcept;
    // Takes at most Wanted() bytes of bytes; the rest is not part of this reply and is dropped.
    void Take(std::span<const BYTE> bytes);
    bool Done() const noexcept { return done_; }
    ReplyCheck Result() const noexcept { return result_; }
    // The data of an accepted read reply; empty otherwise.
    std::span<const BYTE> Data() const noexcept;

private:
    void Advance();
    std::size_t HeadLength() const noexcept { return request_.IsRead() ? 3 : 2; }
    std::size_t FrameLengthAt(std::size_t position) const noexcept;  // 0: no head there

    const ModbusRequest& request_;
    Bytes received_;
    std::size_t position_ = 0;     // where the head is looked for
    std::size_t frameLength_ = 0;  // 0 until a head is found
    bool done_ = false;
    ReplyCheck result_;
};

}  // namespace qy::modbus
