/*
 * Status texts come from two constant tables: one is handed out whole as a span, the other is
 * searched by TorwickStatusText, which falls back to a general text for the rest of the device
 * range and to an empty one outside it. A framework-range code such as 32844 lies below the device
 * range, so the lookup returns empty for it.
 */
#include "servers/serial/torwick/protocol/torwick_status.h"

#include <array>

namespace qy::torwick {
namespace {

constexpr std::array<StatusText, 4> kFrameworkRange{{
    {status::kStartBytesOutOfSync, "The start bits from the device are out of sync"},
    {status::kSlaveAddressInvalid, "The slave address of the device is invalid"},
    {status::kCheckByteInvalid, "The checksum of the response packet is invalid"},
    {status::kByteCountInvalid, "The number of bytes requested is invalid"},
}};

// Keyed by the sum alone: error bytes 24 and 0 give 32920, and so do 20 and 4, which therefore
// read as the same text.
constexpr std::array<StatusText, 12> kDeviceErrors{{
    {DeviceErrorStatus(7, 0), "This operation is not supported in the Basic mode"},
    {DeviceErrorStatus(8, 0), "This operation is not supported in the extended mode"},
    {DeviceErrorStatus(24, 0), "Illegal parameter"},
    {DeviceErrorStatus(25, 0), "No Message available at Slave"},
    {DeviceErrorStatus(26, 0), "Message not accepted by slave"},
    {DeviceErrorStatus(32, 0), "PLC Internal Access error"},
    {DeviceErrorStatus(43, 0), "Key Switch error"},
    {DeviceErrorStatus(128, 0), "Illegal Interface Register Setting"},
    {DeviceErrorStatus(129, 0), "Access Denied"},
    {DeviceErrorStatus(130, 0), "Mismatch error"},
    {DeviceErrorStatus(131, 0), "Time Out error 1"},
    {DeviceErrorStatus(132, 0), "Time Out error 2"},
}};

}  // namespace

// The span points at constant static storage, so it stays valid for the whole run.
std::span<const StatusText> FrameworkRangeTexts() noexcept { return kFrameworkRange; }

std::string_view TorwickStatusText(DWORD code) noexcept {
    for (const StatusText& entry : kDeviceErrors) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    // Any two error bytes make a status (up to 32896 + 255 + 255); those the device names no text for
    // still read as a device's error rather than as a bare number.
    if (code >= status::kDeviceErrorBase && code <= DeviceErrorStatus(0xFF, 0xFF)) {
        return "The device answered with an error code that has no text of its own";
    }
    return {};
}

}  // namespace qy::torwick
