#pragma once
// The device settings (Devices row, column 8) and the item option (Items row, column 15) of the
// Allen-Bradley server. Pure functions: thread-safe; the stored texts are outside input, read bounded.
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy::ab {

// Grouping of advises and its limits, in bytes.
struct ABSettings {
    bool grouping = false;
    DWORD maxBlockSize = 0;
    DWORD maxGapSize = 0;
    bool operator==(const ABSettings&) const = default;
};

constexpr DWORD kDefaultMaxBlockSize = 64;
constexpr DWORD kDefaultMaxGapSize = 8;

// The settings value as stored: nullopt for VT_EMPTY or VT_NULL (grouping off). Grouping is also off for an
// empty text, which the database stores for a device saved without settings. Any other text turns it on; each
// key ("/MaxBlockSize=", "/MaxGapSize=") is found anywhere in it and the number after it is read as a signed
// decimal (blanks and a sign before the digits allowed); a missing key or number leaves that limit 0. A
// negative number reads 0 and one beyond 32 bits 4,294,967,295, so no stored text gives a wrapped limit.
ABSettings ParseABSettings(std::optional<std::string_view> text);

// "/MaxBlockSize=<block>;/MaxGapSize=<gap>", read back by ParseABSettings as the same limits.
std::string FormatABSettings(DWORD maxBlockSize, DWORD maxGapSize);

// An older row's settings stored as a byte array: characters of 16-bit units, each made of two bytes, low
// byte first, up to the first zero unit; an odd last byte is not a unit. A unit beyond 0x7F is no character a
// key or number has and reads as '?'.
std::string SettingsTextFromBytes(std::span<const BYTE> bytes);

// The item option: true only for the whole text "/ByteOrder=BigEndian" (nullopt: VT_EMPTY or VT_NULL).
bool BigEndianOption(std::optional<std::string_view> option);

constexpr std::string_view kBigEndianOption = "/ByteOrder=BigEndian";
constexpr std::string_view kLittleEndianOption = "/ByteOrder=LittleEndian";

}  // namespace qy::ab
