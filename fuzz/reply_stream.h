#pragma once
// What a controller answers, for the reply fuzzers: the input's bytes, served in the order the protocol code
// asks for them. A read the remaining bytes cannot fill takes what is left and reports the time-out a port
// would (32828); everything sent is accepted. Each target reads it through the units' one byte transport.
//
// One fuzz input at a time, on the fuzzer's one thread.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/com/oleauto.h"  // the VARTYPE names the targets pick from
#include "platform/win32/types.h"
#include "servers/kit/byte_transport.h"

namespace qy::fuzz {

inline constexpr DWORD kLineTimeout = 32828;

class ReplyStream {
public:
    explicit ReplyStream(std::span<const std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    // Fills out from the input; got is what was copied.
    template <class T>
    DWORD Fill(std::span<T> out, std::size_t& got) noexcept {
        static_assert(sizeof(T) == 1);
        got = std::min(out.size(), bytes_.size() - position_);
        if (got > 0) std::memcpy(out.data(), bytes_.data() + position_, got);
        position_ += got;
        return got == out.size() ? 0 : kLineTimeout;
    }
    template <class T>
    DWORD Fill(std::span<T> out) noexcept {
        std::size_t got = 0;
        return Fill(out, got);
    }

    // Whether the protocol code read every byte: a reply it judged before its end left some.
    bool Exhausted() const noexcept { return position_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

inline std::string_view AsText(const std::uint8_t* data, std::size_t size) noexcept {
    return {reinterpret_cast<const char*>(data), size};
}

// The units' byte transport over the stream: sends are accepted, receives filled from the stream, purges and
// discards do nothing (the stream holds only what is still to come), waits return at once.
class StreamTransport final : public kit::ByteTransport {
public:
    explicit StreamTransport(ReplyStream& replies) : replies_(replies) {}
    using ByteTransport::Receive;
    using ByteTransport::Send;
    DWORD Send(std::span<const BYTE>) override { return 0; }
    DWORD Receive(std::span<BYTE> buffer, std::size_t& got) override { return replies_.Fill(buffer, got); }
    void DiscardInput() override {}
    void Purge() override {}
    void Wait(DWORD) override {}

private:
    ReplyStream& replies_;
};

// Stops the run as a finding: a property the code promises did not hold for this input.
[[noreturn]] inline void Violated() { __builtin_trap(); }

}  // namespace qy::fuzz
