#pragma once
// A Torwick device's settings text, "%ld:%ld": the retry count and the reply time-out in milliseconds
// ("3:2000"), and its slave address. Pure functions: thread-safe.
//
// The configuration dialog proposes 3 and 2000 and writes both fields; a row written otherwise (no settings
// value, a value that is no text, a text with fewer than two fields, a field that is not a decimal number,
// a negative number) gets those proposals for every field it does not carry well, so a device never runs
// with an unset retry count or time-out.
#include <optional>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::torwick {

struct TorwickDeviceSettings {
    static constexpr DWORD kDefaultRetryCount = 3;
    static constexpr DWORD kDefaultTimeout = 2000;

    DWORD retryCount = kDefaultRetryCount;
    DWORD timeout = kDefaultTimeout;  // milliseconds

    friend bool operator==(const TorwickDeviceSettings&, const TorwickDeviceSettings&) = default;
};

TorwickDeviceSettings ParseTorwickDeviceSettings(std::string_view text);

// The slave number of a device's address text: a decimal number 0-15, blanks around it allowed. Replies
// carry the slave in 4 bits only, so a larger number could never be matched; nothing for it.
std::optional<BYTE> ParseSlaveAddress(std::string_view text);

}  // namespace qy::torwick
