/*
 * Converts the settings of one Optomux unit between text, an 8-byte binary record and a struct,
 * and validates device and serial port settings. Parsing walks the text from the front: each step
 * consumes one key and its number, so the keys must come in the written order. Byte arrays that
 * are not records go through the same text parser. Each of the two checks returns the code of the
 * first rule broken.
 */
#include "servers/serial/velbrin/protocol/optomux_device_settings.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::optomux {
namespace {

constexpr std::string_view kRetryKey = "Retry Count=";
// The separator is part of the second key, so it must follow directly after the last digit of the
// first number.
constexpr std::string_view kTypeKey = ";Device Type=";

// "<key><number>" at the front of text, the number as "%d" reads it; removes what it read.
bool TakeField(std::string_view& text, std::string_view key, std::int32_t& value) {
    if (!text.starts_with(key)) {
        return false;
    }
    text.remove_prefix(key.size());
    const auto number = LeadingDecimal(text);
    // The key is already gone from text when the number fails; the caller gives up at the first
    // failure and does not read text again.
    if (!number) {
        return false;
    }
    value = *number;
    // Past the blanks, the sign and the digits that LeadingDecimal read.
    std::size_t used = text.find_first_not_of(" \t\r\n\v\f");
    used = used == std::string_view::npos ? text.size() : used;
    if (used < text.size() && (text[used] == '-' || text[used] == '+')) {
        ++used;
    }
    // With "3;Device Type=1" one character is used, which leaves ";Device Type=1" for the next
    // key.
    while (used < text.size() && text[used] >= '0' && text[used] <= '9') {
        ++used;
    }
    text.remove_prefix(used);
    return true;
}

std::int32_t LittleEndian32(std::span<const BYTE> bytes) {
    // Each byte is widened to unsigned before the shift, so a top byte of 0x80 or more does not
    // overflow a signed int.
    return static_cast<std::int32_t>(std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 |
                                     std::uint32_t{bytes[2]} << 16 | std::uint32_t{bytes[3]} << 24);
}

}  // namespace

std::string FormatOptomuxDeviceSettings(const OptomuxDeviceSettings& settings) {
    std::array<char, 64> text{};  // two keys (25 chars) and two numbers of at most 11
    const int length = std::snprintf(text.data(), text.size(), "Retry Count=%d;Device Type=%d",
                                     settings.retryCount, settings.deviceType);
    // snprintf returns the length it wanted, or a negative number on an error; the clamp keeps the
    // copy inside the buffer in both cases.
    return std::string(text.data(), static_cast<std::size_t>(std::clamp(length, 0, int(text.size()) - 1)));
}

bool ParseOptomuxDeviceSettings(std::string_view text, OptomuxDeviceSettings& out) {
    OptomuxDeviceSettings parsed;
    if (!TakeField(text, kRetryKey, parsed.retryCount) || !TakeField(text, kTypeKey, parsed.deviceType)) {
        return false;
    }
    out = parsed;
    return true;
}

bool DecodeLegacyOptomuxSettings(std::span<const BYTE> bytes, OptomuxDeviceSettings& out) {
    constexpr std::size_t kRecordBytes = 8;
    // The length alone tells a record from text. Text that parses has at least 27 characters, the
    // 25 of the keys and two digits, so it cannot be mistaken for a record.
    if (bytes.size() == kRecordBytes) {
        out = {LittleEndian32(bytes.first(4)), LittleEndian32(bytes.subspan(4, 4))};
        return true;
    }
    const auto end = std::find(bytes.begin(), bytes.end(), BYTE{0});
    const std::string text(bytes.begin(), end);
    return ParseOptomuxDeviceSettings(text, out);
}

std::string_view DeviceTypeText(std::int32_t deviceType) noexcept {
    switch (deviceType) {
        case device_type::kDigital: return "Digital";
        case device_type::kAnalog: return "Analog";
        default: return "Other";
    }
}

WORD CheckOptomuxDeviceSettings(std::string_view address, std::string_view typeText, std::int64_t retryCount) {
    const bool digits = !address.empty() && address.size() <= 3 &&
                        std::all_of(address.begin(), address.end(), [](char c) { return c >= '0' && c <= '9'; });
    // After the digit test only the range is left to check: "007" and "255" pass, "256" does not.
    if (!digits || LeadingDecimal(address).value_or(256) > 255) {
        return 1;
    }
    if (typeText != "Analog" && typeText != "Digital") {
        return 2;
    }
    if (retryCount < 0 || retryCount > 10) {
        return 4;
    }
    return 0;
}

WORD DeviceAddress(std::string_view address) noexcept {
    return static_cast<WORD>(LeadingDecimal(address).value_or(0) & 0xFF);
}

WORD CheckOptomuxSerialSettings(std::string_view port, DWORD baudRate, int parity, int dataBits, int stopBits,
                                DWORD timeout) {
    constexpr std::array<DWORD, 9> kBaudRates{300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
    // Exactly four characters with one digit from 1 to 9, so "COM10" and "COM0" are both refused.
    const bool portValid = port.size() == 4 && port.starts_with("COM") && port[3] >= '1' && port[3] <= '9';
    if (!portValid) {
        return 1;
    }
    if (std::find(kBaudRates.begin(), kBaudRates.end(), baudRate) == kBaudRates.end()) {
        return 2;
    }
    if (parity != 0) {
        return 3;
    }
    if (dataBits != 8) {
        return 4;
    }
    if (stopBits != 0) {
        return 5;
    }
    if (timeout > 0x7FFFFFFFu) {
        return 6;
    }
    return 0;
}

}  // namespace qy::optomux
