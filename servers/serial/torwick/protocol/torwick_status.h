#pragma once
// The Torwick unit's status codes and texts. A device's error reply carries two error bytes; its status is
// 32896 + the first + the second (how a device spreads a code over the two bytes is its own affair: only
// the sum counts). The codes 32842-32845 of the framework range carry protocol meanings in
// this server (out-of-sync start bytes, slave address, check byte, byte count); the server hands their texts
// to the framework's error-text table as overrides. Pure data: thread-safe.
#include <span>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::torwick {

namespace status {
constexpr DWORD kStartBytesOutOfSync = 32842;
constexpr DWORD kSlaveAddressInvalid = 32843;
constexpr DWORD kCheckByteInvalid = 32844;
constexpr DWORD kByteCountInvalid = 32845;
constexpr DWORD kDeviceErrorBase = 32896;
}  // namespace status

// The largest byte counts one transfer may carry: a read reply's and a write request's data.
inline constexpr DWORD kMaxReadBytes = 255;
inline constexpr DWORD kMaxWriteBytes = 252;

struct StatusText {
    DWORD code;
    const char* text;
};

// The texts of 32842-32845.
std::span<const StatusText> FrameworkRangeTexts() noexcept;

// The text of a unit-range code (32896 + a device error code); empty for a code the unit never returns.
std::string_view TorwickStatusText(DWORD code) noexcept;

// The status of a device error reply.
constexpr DWORD DeviceErrorStatus(BYTE first, BYTE second) noexcept {
    return status::kDeviceErrorBase + first + second;
}

}  // namespace qy::torwick
