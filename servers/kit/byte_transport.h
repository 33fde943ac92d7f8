#pragma once
// The one seam between a unit's wire code and whatever carries its bytes: a serial port behind the serial
// manager (serial_transport.h), or a test's scripted peer (tests/scripted_transport.h). The wire code is
// written against ByteTransport alone, so a unit's transfers run the same over both.
//
// How long a reply may take is each unit's own rule, and each unit states it where it makes its transport:
// PerRead, every read waits up to the time-out again (a reply read in pieces may take several time-outs
// in all, as long as no piece is late); FromSend, one deadline for the whole reply, counted from the moment
// the request has been handed to the port (a reply read in pieces never gets more time than one read would).
//
// Threads: a transport is used by the one thread that owns its line (the communication manager's worker).
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::kit {

// A read that did not fill its buffer in time.
inline constexpr DWORD kTransportTimeout = 32828;

struct ReplyDeadline {
    enum class Rule { PerRead, FromSend };
    Rule rule = Rule::PerRead;
    // The time-out in milliseconds; none: the resource's own (the port's time-out as configured).
    std::optional<DWORD> milliseconds;

    static ReplyDeadline PerRead(std::optional<DWORD> milliseconds = std::nullopt) {
        return {Rule::PerRead, milliseconds};
    }
    static ReplyDeadline FromSend(DWORD milliseconds) { return {Rule::FromSend, milliseconds}; }
};

class ByteTransport {
public:
    virtual ~ByteTransport() = default;

    // Sends every byte: 0 or the port's status. Under FromSend the reply's deadline starts here.
    virtual DWORD Send(std::span<const BYTE> bytes) = 0;
    // Fills the whole buffer before the deadline: 0; 32828 when it did not fill in time (got: the bytes that
    // did arrive, 0 or more); or the port's status (got 0). got is always set.
    virtual DWORD Receive(std::span<BYTE> buffer, std::size_t& got) = 0;
    // Discards what has arrived and not been read; what was sent still goes out.
    virtual void DiscardInput() = 0;
    // Discards whatever the line holds in both directions.
    virtual void Purge() = 0;
    // Holds the thread: a controller's settling time.
    virtual void Wait(DWORD milliseconds) = 0;

    // The same for wire code that speaks in characters, and for callers that need no count.
    DWORD Send(std::string_view text) {
        return Send(std::span(reinterpret_cast<const BYTE*>(text.data()), text.size()));
    }
    DWORD Receive(std::span<BYTE> buffer) {
        std::size_t got = 0;
        return Receive(buffer, got);
    }
    DWORD Receive(std::span<char> buffer, std::size_t& got) {
        return Receive(std::span(reinterpret_cast<BYTE*>(buffer.data()), buffer.size()), got);
    }
    DWORD Receive(std::span<char> buffer) {
        std::size_t got = 0;
        return Receive(buffer, got);
    }
};

}  // namespace qy::kit
