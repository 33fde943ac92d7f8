#pragma once
// The settings string of an S5 device, "Protocol=%d;Retry=%d;Batch=%d;MaxTransfer=%d", read once when the
// device is made. Values are read in that order up to the first one missing or malformed; that one and
// every later one keep the configuration dialog's defaults, so a device never runs on unset settings.
// Nothing is range-checked here: a Protocol outside 0-2 fails each transfer, MaxTransfer is bounded where a
// batch uses it. Pure functions: thread-safe.
#include <string>
#include <string_view>

namespace qy::s5 {

struct DeviceSettings {
    int protocol = 0;
    int retry = 1;
    int batch = 1;
    int maxTransfer = 128;

    friend bool operator==(const DeviceSettings&, const DeviceSettings&) = default;
};

DeviceSettings ParseDeviceSettings(std::string_view text);
std::string FormatDeviceSettings(const DeviceSettings& settings);

// The largest span of one batch read in bytes: MaxTransfer, at most 128.
inline constexpr int kLargestBatchBytes = 128;

}  // namespace qy::s5
