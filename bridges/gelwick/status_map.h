#pragma once
// Device-server statuses as the proxy's hosts see them: the host's class word (a signed 16-bit number) in
// the high half, the device-server code in the low half, and a class that decides the offline bookkeeping.
#include <cstdint>

namespace qy::bridges::gelwick {

enum class StatusClass : std::int32_t { Success = 0, Warning = 1, Error = 2 };

// Replaces status with its host status and answers its class. The map is a constant table: it needs no
// filling and no lock, and reads the same from the host's thread and every completion thread.
StatusClass MapServerStatus(std::int32_t& status) noexcept;

// The host status of a code under the class word 0xFFFD, the class of the proxy's own failures.
constexpr std::int32_t ProxyFailure(std::int32_t code) noexcept {
    return static_cast<std::int32_t>(0xFFFD0000u | (static_cast<std::uint32_t>(code) & 0xFFFFu));
}

}  // namespace qy::bridges::gelwick
