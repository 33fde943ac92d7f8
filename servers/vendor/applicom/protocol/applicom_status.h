#pragma once
// The Applicom server's own status codes, their texts, and how a status of the board library becomes a code.
// Pure data: thread-safe.
#include <string_view>

#include "platform/win32/types.h"

namespace qy::applicom {

namespace status {
constexpr DWORD kCyclicFunctionsInUse = 32897;
constexpr DWORD kLibraryMissing = 32904;   // Applicom.dll found nowhere
constexpr DWORD kLibraryMismatch = 32905;  // an entry point missing
constexpr DWORD kResourceInvalid = 32911;
constexpr DWORD kBoardOutOfRange = 32912;
constexpr DWORD kChannelOutOfRange = 32913;
constexpr DWORD kAddressTooLong = 32946;
constexpr DWORD kTooManyFields = 32947;
constexpr DWORD kInvalidAddress = 32948;
constexpr DWORD kInvalidCount = 32949;
constexpr DWORD kInvalidPerRow = 32950;
constexpr DWORD kInvalidSuffix = 32951;
constexpr DWORD kOddAddress = 32952;
constexpr DWORD kInvalidInternal = 32953;
constexpr DWORD kInvalidBit = 32954;
constexpr DWORD kUnknownSyntax = 32955;
constexpr DWORD kUnsupportedItem = 32956;
}  // namespace status

// The code of a non-zero status of Applicom.dll (the table of the library's statuses); 32800 for a status it
// does not list. 0 stays 0.
DWORD ApplicomStatusToError(short applicomStatus) noexcept;

// The code of an item-syntax library's verdict: 0 -> 0; 1 -> 32946; 2, 3 -> 32947; 4 -> 32948; 5 -> 32949;
// 6 -> 32950; 7 -> 32951; 8 -> 32952; 9 -> 32953; 11 -> 32954; 10, -1 -> 32955; anything else 32800.
DWORD VerdictToError(int verdict) noexcept;

// The text of a code of the server (its own codes and those ApplicomStatusToError gives); empty when it has
// none.
std::string_view ApplicomErrorText(DWORD code) noexcept;

}  // namespace qy::applicom
