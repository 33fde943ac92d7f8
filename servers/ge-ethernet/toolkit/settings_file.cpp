/*
 * Reads a device's connection settings and the toolkit's time-outs from a profile file.
 * ReadDeviceConfig clears the address record, looks up the port's type and passes both names to
 * the reader for that transport, which fills the record in its own layout. The result is one LONG
 * that holds either the transport's code or a configuration error. ReadKey and LeadingDecimal sit
 * under all of this: the first decides what counts as missing, the second how loosely numbers are
 * read.
 */
#include "servers/ge-ethernet/toolkit/settings_file.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win32/profile.h"

namespace qy::hct {

namespace {

// The readers pass a default that no real value starts with and take a value starting with it as missing.
std::optional<std::string> ReadKey(const char* section, const char* key, std::size_t maxChars) {
    // One more than maxChars for the terminator; a longer value is cut to maxChars, not refused.
    std::vector<char> buffer(maxChars + 1, '\0');
    GetPrivateProfileString(section, key, "z", buffer.data(), static_cast<DWORD>(buffer.size()), kSettingsFile);
    // An empty value counts as missing too.
    if (buffer[0] == 'z' || buffer[0] == '\0') return std::nullopt;
    return std::string(buffer.data());
}

// Decimal digits up to the first non-digit; saturates instead of wrapping, so an out-of-range text stays
// out of range.
DWORD LeadingDecimal(std::string_view text) {
    std::uint64_t value = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // The 64-bit product cannot wrap, because value is held to 0xFFFFFFFF after each digit.
        // Text without a leading digit gives 0.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(text[i] - '0'), 0xFFFFFFFFull);
    }
    return static_cast<DWORD>(value);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hexadecimal pairs, high digit first; nothing for an odd count or a character that is not a digit.
std::optional<std::vector<BYTE>> ParseHex(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    // An empty text yields an empty vector, not nothing, so a caller that needs bytes checks for
    // that.
    std::vector<BYTE> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = HexDigit(text[i]);
        const int low = HexDigit(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return bytes;
}

// Cuts the text at the field's width and adds no terminator when it fills the field; the rest
// stays 0 from ReadDeviceConfig's clearing.
void PutText(AddressRecord& address, std::size_t at, std::size_t field, const std::string& text) {
    std::copy_n(text.begin(), std::min(text.size(), field), address.begin() + static_cast<std::ptrdiff_t>(at));
}

LONG ReadTcp(const NameBlock& names, AddressRecord& address) {
    const auto text = ReadKey(names.device, kIpAddressKey, kIpAddressChars);
    if (!text) return kConfigBadAddress;
    const auto bytes = ParseIpAddress(*text);
    if (!bytes) return kConfigBadAddress;
    std::copy(bytes->begin(), bytes->end(), address.begin());
    return kTransportTcp;
}

LONG ReadTp4(const NameBlock& names, AddressRecord& address) {
    constexpr std::size_t kNsapAt = 34;
    // Two hex digits for each byte from 34 to the end of the record.
    const auto text = ReadKey(names.device, "NSAP", 2 * (address.size() - kNsapAt));
    if (!text) return kConfigBadAddress;
    const auto bytes = ParseHex(*text);
    if (!bytes || bytes->empty() || bytes->size() > address.size() - kNsapAt) return kConfigBadAddress;
    address[0] = 2;
    address[2] = 4;
    // The NSAP varies in length, so its byte count stands right before it.
    address[33] = static_cast<BYTE>(bytes->size());
    std::copy(bytes->begin(), bytes->end(), address.begin() + kNsapAt);
    return kTransportTp4;
}

LONG ReadVme(const NameBlock& names, AddressRecord& address) {
    const auto text = ReadKey(names.device, "DEST_ADDR", 32);
    // Exactly eight hex digits, four bytes: "12345678" is stored as 0x12, 0x34, 0x56, 0x78.
    if (!text || text->size() != 8) return kConfigBadAddress;
    const auto bytes = ParseHex(*text);
    if (!bytes) return kConfigBadAddress;
    std::copy(bytes->begin(), bytes->end(), address.begin());
    return kTransportVme;
}

// Only PORT is required; other missing keys leave zeros or the defaults below. The record holds
// the id at 0..7, the port at 8..13, the dial text at 14..45 and thirteen words at 46..71.
LONG ReadSnp(const NameBlock& names, AddressRecord& address) {
    const auto port = ReadKey(names.port, "PORT", 4);
    if (!port) return kConfigNoType;
    if (const auto id = ReadKey(names.device, "SNP_ID", 6)) PutText(address, 0, 8, *id);
    PutText(address, 8, 6, *port);
    if (const auto dial = ReadKey(names.port, "MODEM_DIAL", 32)) PutText(address, 14, 32, *dial);
    struct Value {
        const char* key;
        WORD value;
    };
    // The order of this table is the order of the words in the record, so moving or inserting an
    // entry shifts the fields after it.
    Value values[] = {{"STOPBITS", 1},    {"PARITY", 1},      {"BAUDRATE", 19200}, {"MODEM_TURN", 0},
                      {"SNP_T1", 10},     {"SNP_T2", 3000},   {"SNP_T3", 10000},   {"SNP_T3P", 10100},
                      {"SNP_T3PP", 65000}, {"SNP_T4", 600},   {"SNP_T5", 5000},    {"SNP_T5P", 5100},
                      {"SNP_T5PP", 5200}};
    for (Value& v : values) {
        const auto text = ReadKey(names.port, v.key, 32);
        if (!text) continue;
        if (std::strcmp(v.key, "PARITY") == 0) {
            // Parity is a word, not a number: EVEN gives 2, NONE 3, and other text 1.
            v.value = *text == "EVEN" ? 2 : *text == "NONE" ? 3 : 1;
            continue;
        }
        // A record field holds 16 bits: a larger number keeps the default rather than a truncated value.
        const DWORD number = LeadingDecimal(*text);
        if (number <= 0xFFFF) v.value = static_cast<WORD>(number);
    }
    std::size_t at = 46;
    for (const Value& v : values) {
        // Low byte first: the default BAUDRATE 19200 (0x4B00), third in the table, puts 0x00 in
        // byte 50 and 0x4B in byte 51.
        address[at] = static_cast<BYTE>(v.value & 0xFF);
        address[at + 1] = static_cast<BYTE>(v.value >> 8);
        at += 2;
    }
    return kTransportSnp;
}

// A missing key keeps current, while a value outside 50..63000 gives fallback. Text that is no
// number reads as 0 and so gives fallback too.
DWORD ReadTimeout(const char* key, DWORD current, DWORD fallback) {
    const auto text = ReadKey(kTimeoutSection, key, 32);
    if (!text) return current;
    const DWORD value = LeadingDecimal(*text);
    return value < 50 || value > 63000 ? fallback : value;
}

}  // namespace

std::optional<std::array<BYTE, 4>> ParseIpAddress(std::string_view text) {
    // Refuses text that does not start with a number, and a first part of 0.
    if (LeadingDecimal(text) == 0) return std::nullopt;
    std::vector<DWORD> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        // Each part is read up to its first non-digit, so an empty or non-numeric later part
        // counts as 0.
        parts.push_back(LeadingDecimal(text.substr(start, dot == std::string_view::npos ? text.npos : dot - start)));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    std::array<DWORD, 4> four{};
    // Short forms are filled with zeros after the first part: 10 and 5 give 10, 0, 0, 5, and 10, 1
    // and 5 give 10, 0, 1, 5. Parts after the fourth are ignored.
    switch (parts.size()) {
        case 1: return std::nullopt;
        case 2: four = {parts[0], 0, 0, parts[1]}; break;
        case 3: four = {parts[0], 0, parts[1], parts[2]}; break;
        default: four = {parts[0], parts[1], parts[2], parts[3]}; break;
    }
    std::array<BYTE, 4> bytes{};
    for (std::size_t i = 0; i < 4; ++i) {
        // Tested before the narrowing to a byte, which would turn 256 into 0; saturated parts are
        // refused here as well.
        if (four[i] > 255) return std::nullopt;
        bytes[i] = static_cast<BYTE>(four[i]);
    }
    return bytes;
}

LONG ReadDeviceConfig(const NameBlock& names, AddressRecord& address) {
    // The readers write only their own fields and count on the rest being 0.
    address.fill(0);
    const auto type = ReadKey(names.port, kTypeKey, 32);
    if (!type) return kConfigNoType;
    if (*type == kTcpType) return ReadTcp(names, address);
    if (*type == "TP4_ETH") return ReadTp4(names, address);
    if (*type == "SNP_SERIAL") return ReadSnp(names, address);
    if (*type == kVmeType) return ReadVme(names, address);
    return kConfigUnknownType;
}

Timeouts ReadTimeouts() {
    Timeouts timeouts;
    // The value passed as current is the default from Timeouts itself, used when the key is
    // missing.
    timeouts.connectMs = ReadTimeout("CONNECT_TIMEOUT", timeouts.connectMs, 10000);
    timeouts.requestMs = ReadTimeout("REQUEST_TIMEOUT", timeouts.requestMs, 5000);
    return timeouts;
}

}  // namespace qy::hct
