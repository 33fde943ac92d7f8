/*
 * Converts between settings texts and numbers, and derives from those numbers the limits a device
 * works with. Parsing accepts any number the cursor can read; range checks are separate steps, so
 * a parsed struct may still be refused by CheckModbusPlusDeviceSettings. The derived limits clamp
 * their input themselves and do not rely on that check.
 */
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "framework/base/array_bytes.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "framework/managers/settings_cursor.h"
#include "servers/serial/modbus/modbus_item.h"

namespace qy::modbusplus {

namespace {

constexpr std::uint32_t kTimeoutStep = 500;  // milliseconds of one step of the library's time-out byte

}  // namespace

bool ParseModbusPlusAdapter(std::string_view text, int& adapter) {
    SettingsCursor cursor(text);
    if (!cursor.Literal("Adapter Number=")) return false;
    const auto number = cursor.Number();
    if (!number) return false;
    adapter = *number;
    return true;
}

std::string FormatModbusPlusAdapter(int adapter) { return "Adapter Number=" + std::to_string(adapter); }

DWORD ModbusPlusAdapterOf(std::string_view text, int& adapter) {
    // Parsing into a local keeps the caller's adapter unchanged when the number is read but is
    // neither 0 nor 1.
    int read = -1;
    if (!ParseModbusPlusAdapter(text, read) || (read != 0 && read != 1)) {
        return qy::status::kNetworkConnectionFailed;
    }
    adapter = read;
    return qy::status::kSuccess;
}

bool ParseModbusPlusDeviceSettings(std::string_view text, ModbusPlusDeviceSettings& out) {
    SettingsCursor cursor(text);
    ModbusPlusDeviceSettings read;
    const std::array<std::pair<std::string_view, std::int32_t*>, 4> fields{{
        {"Reg Width=", &read.registerWidth},
        {";Retry Count=", &read.retryCount},
        {";Timeout=", &read.timeout},
        {";Max Transfer=", &read.maxTransfer},
    }};
    // Fields must come in this order, since each key after the first includes the semicolon that
    // ends the previous number. Nothing after the last number is examined, so the closing
    // semicolon may be absent.
    for (const auto& [key, field] : fields) {
        if (!cursor.Literal(key)) return false;
        const auto number = cursor.Number();
        if (!number) return false;
        *field = *number;
    }
    out = read;
    return true;
}

ModbusPlusDeviceSettings ModbusPlusSettingsFromText(std::string_view text) {
    ModbusPlusDeviceSettings settings;
    ParseModbusPlusDeviceSettings(text, settings);  // keeps the defaults when it fails
    return settings;
}

std::string FormatModbusPlusDeviceSettings(const ModbusPlusDeviceSettings& s) {
    return "Reg Width=" + std::to_string(s.registerWidth) + ";Retry Count=" + std::to_string(s.retryCount) +
           ";Timeout=" + std::to_string(s.timeout) + ";Max Transfer=" + std::to_string(s.maxTransfer) + ";";
}

DWORD CheckModbusPlusDeviceSettings(const ModbusPlusDeviceSettings& s) noexcept {
    if ((s.registerWidth != 2 && s.registerWidth != 4) || s.maxTransfer < 1) {
        return qy::status::kGeneralFailure;
    }
    return qy::status::kSuccess;
}

DWORD FailuresBeforeOffline(const ModbusPlusDeviceSettings& s) noexcept {
    return static_cast<DWORD>(std::max(s.retryCount, 0));
}

BYTE NetlibTimeoutByte(std::int32_t timeout) noexcept {
    // The division drops the remainder: 1000 and 1499 both give 2 steps, while 20 gives 0, which
    // the clamp raises to 1. A timeout of -1 becomes 4294967295, giving 8589934 steps, held to
    // 255.
    const std::uint32_t steps = static_cast<std::uint32_t>(timeout) / kTimeoutStep;
    return static_cast<BYTE>(std::clamp<std::uint32_t>(steps, 1, 255));
}

DWORD MaxTransferFor(const ModbusPlusDeviceSettings& s, DWORD reference) noexcept {
    if (!modbus::IsBitReference(reference) && !modbus::IsRegisterReference(reference)) return 0;
    // Negative values become 0 before the cast, as they would otherwise turn into huge unsigned
    // limits. The default 1000 gives 250; 20 stays 20.
    return std::min(static_cast<DWORD>(std::max(s.maxTransfer, 0)), kMaxReadBytes);
}

std::string SettingsTextOfBytes(std::span<const BYTE> bytes) {
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    return std::string(bytes.begin(), end);
}

std::string SettingsTextOfValue(const VARIANT& value, bool emptyIsText) {
    if (value.vt == VT_BSTR) {
        return value.bstrVal != nullptr ? BstrToUtf8(value.bstrVal) : std::string();
    }
    // With VT_BYREF set, the variant holds a pointer to the array pointer, so reading parray would
    // be wrong; such values reach the throw below.
    if ((value.vt & VT_ARRAY) != 0 && (value.vt & VT_BYREF) == 0) {
        return SettingsTextOfBytes(ArrayBytes(value.parray));
    }
    if (emptyIsText && (value.vt == VT_EMPTY || value.vt == VT_NULL)) {
        return {};
    }
    ThrowStatus(qy::status::kGeneralFailure);
}

}  // namespace qy::modbusplus
