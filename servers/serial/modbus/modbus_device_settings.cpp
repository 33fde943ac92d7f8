/*
 * Reads a slave's seven settings from either stored form and derives how much one transaction may
 * carry. ModbusSettingsOfValue chooses by variant type between the text path and
 * DecodeLegacyModbusSettings, which itself returns to the text path when the bytes are not the
 * binary record. Parsing checks the form of the numbers but not their sense, so a negative or huge
 * maximum gets through and is bounded only in MaxTransferUnits.
 */
#include "servers/serial/modbus/modbus_device_settings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

#include "framework/base/array_bytes.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"
#include "platform/com/oleauto.h"

namespace qy::modbus {

namespace {

// Entry i belongs to entry i of Fields, and the format string in FormatModbusDeviceSettings
// repeats the same order; the three must change together.
constexpr std::array<std::string_view, 7> kKeys{"Reg Width=",     "Retry Count=", "Timeout=", "Max Coils=",
                                               "Max Discretes=", "Max HRegs=",   "Max IRegs="};

// The order is also that of the integers in the legacy binary record, so moving an entry would
// change what stored rows mean. The pointers lead into s and are good only while it lives.
std::array<std::int32_t*, 7> Fields(ModbusDeviceSettings& s) {
    return {&s.registerWidth, &s.retryCount, &s.timeout, &s.maxCoils, &s.maxDiscretes, &s.maxHRegs, &s.maxIRegs};
}

// Reads "<key><number>" at the front of text and removes it.
bool TakeField(std::string_view& text, std::string_view key, std::int32_t& value) {
    if (!text.starts_with(key)) {
        return false;
    }
    // From here on a failure leaves text without its key; ParseModbusDeviceSettings gives up at
    // the first failure, so nothing reads it again.
    text.remove_prefix(key.size());
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first == last || (*first != '-' && (*first < '0' || *first > '9'))) {
        return false;  // from_chars would take nothing; a '+' or a blank is not the format
    }
    // Stops at the first character that is no digit, so "1000;Max" leaves ";Max" for the separator
    // check. A lone '-' or a number beyond 32 bits comes back as an error.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc{}) {
        return false;
    }
    text.remove_prefix(static_cast<std::size_t>(end - first));
    return true;
}

std::int32_t LittleEndian32(std::span<const BYTE> bytes) {
    // Each byte is widened to unsigned before its shift, so a high top byte does not shift into a
    // sign bit; FF FF FF FF becomes -1 in the cast.
    const std::uint32_t value = std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(value);
}

// The sign is tested before the cast, since a negative number would turn into a huge DWORD and be
// held at the maximum: -5 gives 0, and 3000 against 2000 gives 2000.
DWORD Held(std::int32_t value, DWORD protocolMaximum) {
    return value <= 0 ? 0 : std::min(static_cast<DWORD>(value), protocolMaximum);
}

}  // namespace

bool ParseModbusDeviceSettings(std::string_view text, ModbusDeviceSettings& out) {
    ModbusDeviceSettings parsed;
    const auto fields = Fields(parsed);
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
        if (i > 0) {
            if (!text.starts_with(';')) {
                return false;
            }
            text.remove_prefix(1);
        }
        if (!TakeField(text, kKeys[i], *fields[i])) {
            return false;
        }
    }
    if (!text.empty()) {
        return false;
    }
    out = parsed;
    return true;
}

std::string FormatModbusDeviceSettings(const ModbusDeviceSettings& s) {
    std::array<char, 200> text{};  // seven keys (88 chars) and seven numbers of at most 11 chars
    const int length = std::snprintf(text.data(), text.size(),
                                     "Reg Width=%d;Retry Count=%d;Timeout=%d;Max Coils=%d;Max Discretes=%d;"
                                     "Max HRegs=%d;Max IRegs=%d",
                                     s.registerWidth, s.retryCount, s.timeout, s.maxCoils, s.maxDiscretes,
                                     s.maxHRegs, s.maxIRegs);
    // snprintf returns the length it needed, or a negative number on failure; the clamp keeps
    // either within the buffer.
    return std::string(text.data(), static_cast<std::size_t>(std::clamp(length, 0, int(text.size()) - 1)));
}

ModbusDeviceSettings ModbusSettingsFromText(std::string_view text) {
    ModbusDeviceSettings settings;
    if (!text.empty()) {
        // The result can be ignored: a failed parse writes nothing, so settings keeps its
        // defaults.
        ParseModbusDeviceSettings(text, settings);
    }
    return settings;
}

ModbusDeviceSettings ModbusSettingsOfValue(const VARIANT& value) {
    if (value.vt == VT_BSTR) {
        return ModbusSettingsFromText(BstrToUtf8(value.bstrVal));
    }
    // With VT_BYREF the variant holds a pointer to the array pointer, so parray would be the wrong
    // member to read.
    if ((value.vt & VT_ARRAY) != 0 && (value.vt & VT_BYREF) == 0) {
        return DecodeLegacyModbusSettings(ArrayBytes(value.parray));
    }
    ThrowStatus(status::kGeneralFailure);  // VT_EMPTY, and any value that is no array
}

ModbusDeviceSettings DecodeLegacyModbusSettings(std::span<const BYTE> bytes) {
    constexpr std::size_t kRecordBytes = 28;
    // 28 bytes would be 14 characters, far too few for the seven keys, so no valid settings text
    // is taken for the record.
    if (bytes.size() == kRecordBytes) {
        ModbusDeviceSettings settings;
        const auto fields = Fields(settings);
        for (std::size_t i = 0; i < fields.size(); ++i) {
            *fields[i] = LittleEndian32(bytes.subspan(i * 4, 4));
        }
        return settings;
    }
    // The array's length bounds the text: size/2 UTF-16 units, never one more.
    std::u16string wide;
    wide.reserve(bytes.size() / 2);
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // Low-order byte first: 52 00 is 'R'. The loop condition leaves out an odd last byte.
        const char16_t unit = static_cast<char16_t>(bytes[i] | bytes[i + 1] << 8);
        if (unit == u'\0') {
            break;
        }
        wide.push_back(unit);
    }
    return ModbusSettingsFromText(Utf16ToUtf8(wide));
}

DWORD MaxTransferUnits(const ModbusDeviceSettings& s, DWORD reference, TransferDirection direction) noexcept {
    const bool read = direction == TransferDirection::Read;
    switch (reference) {
        case 0: return Held(s.maxCoils, read ? 2000 : 1968);
        case 1: return read ? Held(s.maxDiscretes, 2000) : 0;
        case 3: return read ? Held(s.maxIRegs, 125) : 0;
        case 4: return Held(s.maxHRegs, read ? 125 : 123);
        default: return 0;
    }
}

DWORD MaxTransferBytes(const ModbusDeviceSettings& s, DWORD reference, TransferDirection direction) noexcept {
    const DWORD units = MaxTransferUnits(s, reference, direction);
    // Bits are rounded down to whole bytes: 1000 coils give 125 bytes and 1007 still 125, while
    // 100 registers give 200.
    return reference <= 1 ? units / 8 : units * 2;
}

}  // namespace qy::modbus
