#pragma once
// The serial manager's port as a unit's byte transport. The manager owns the platform port: it opens it
// again after its device went away, ends a transfer at once on a stop, and maps the port's outcome to the
// revision's statuses; this adapter adds only what the units share on top: a read that ends short of what
// was asked is a time-out, whatever the revision reports for it, so no check ever looks at bytes that did
// not arrive; and the unit's reply deadline (byte_transport.h).
//
// A FromSend deadline is measured on the serial clock (the port's own, the steady clock unless a test gives
// another), so a test reaches it by moving its clock, without waiting.
//
// Port: the serial manager (CCommRS232Mgr), or in tests anything with its Write, Read, Purge and SetTimeout.
// Threads: the manager's worker only, like the manager's own transfers.
#include <algorithm>
#include <chrono>
#include <cstdint>

#include "framework/base/status_codes.h"
#include "framework/managers/comm_rs232_mgr.h"
#include "platform/win32/serial_port.h"
#include "platform/win32/thread.h"
#include "servers/kit/byte_transport.h"

namespace qy::kit {

template <class Port>
class SerialTransportOf final : public ByteTransport {
public:
    // A deadline with milliseconds puts them into the port at once, and (FromSend) again at every send.
    SerialTransportOf(Port& port, ReplyDeadline deadline, SerialClock& clock = SteadySerialClock())
        : port_(port),
          fromSend_(deadline.rule == ReplyDeadline::Rule::FromSend && deadline.milliseconds.has_value()),
          hasMilliseconds_(deadline.milliseconds.has_value()),
          milliseconds_(deadline.milliseconds.value_or(0)),
          clock_(clock) {
        if (hasMilliseconds_) {
            port_.SetTimeout(milliseconds_);
        }
    }

    using ByteTransport::Receive;
    using ByteTransport::Send;

    DWORD Send(std::span<const BYTE> bytes) override {
        if (fromSend_) {
            port_.SetTimeout(milliseconds_);
        }
        const DWORD sent = port_.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
        if (fromSend_) {
            replyBy_ = clock_.Now() + std::chrono::milliseconds(milliseconds_);
        }
        return sent;
    }

    DWORD Receive(std::span<BYTE> buffer, std::size_t& got) override {
        got = 0;
        if (fromSend_) {
            const auto left = replyBy_ - clock_.Now();
            if (left <= SerialClock::TimePoint::duration::zero()) {
                return kTransportTimeout;
            }
            // Rounded up: a deadline a fraction of a millisecond away still gets its read.
            const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            port_.SetTimeout(static_cast<DWORD>(std::min<std::int64_t>(ms, milliseconds_)));
        }
        DWORD length = static_cast<DWORD>(buffer.size());
        const DWORD result = port_.Read(buffer.data(), &length);
        if (result != status::kSuccess && result != kTransportTimeout) {
            return result;
        }
        got = std::min<std::size_t>(length, buffer.size());
        return got == buffer.size() && result == status::kSuccess ? status::kSuccess : kTransportTimeout;
    }

    void DiscardInput() override { port_.Purge(PURGE_RXABORT | PURGE_RXCLEAR); }
    void Purge() override { port_.Purge(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR); }
    void Wait(DWORD milliseconds) override { Sleep(milliseconds); }

private:
    Port& port_;
    // The deadline taken apart once: kept as a std::optional, some compilers' flow analysis took its value
    // for uninitialised in every inlined use.
    bool fromSend_;
    bool hasMilliseconds_;
    DWORD milliseconds_;
    SerialClock& clock_;
    SerialClock::TimePoint replyBy_{};
};

using SerialTransport = SerialTransportOf<CCommRS232Mgr>;

}  // namespace qy::kit
