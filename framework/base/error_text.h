#pragma once
// Message texts of status codes and the logic of the ErrorMsg export.
//
// The framework's texts are one reference table; each device server states its wording differences in an
// ErrorTextWording (part of its ServerProfile, server_hooks.h): the product word, "I/O point" for "item",
// and its own texts for codes of the framework range. Codes of the unit
// range are answered by the unit's LoadServerErrorText hook. No other string of the library is ever handed
// out as an error text.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "platform/win32/types.h"

namespace qy {

// The size of every caller's text buffer: each text of each server fits with its NUL (the longest has 149
// characters), and nothing is ever written past it.
constexpr std::size_t kErrorTextBufferSize = 256;

enum class ItemWording {
    Item,                     // "An invalid item was specified."
    IOPoint,                  // "An invalid I/O point was specified." (codes 32801, 32814, 32819-32822, 32824)
    IOPointInConversionOnly,  // "I/O point" in 32822 only
};

// A text of the server's own for a code of the framework range; text nullptr means the code has no text.
struct ErrorTextEntry {
    DWORD code;
    const char* text;
};

struct ErrorTextWording {
    std::string_view productWord = "WZK";               // codes 0, 32808-32811, 32837
    std::string_view internalErrorProductWord = "WZK";  // code 32838
    ItemWording itemWording = ItemWording::Item;
    // Consulted before the table, for 0 and the framework range only. The entries must outlive the wording.
    std::span<const ErrorTextEntry> overrides{};
};

// The framework's text of code 0 or a framework-range code under the wording; nullopt when there is none
// (the gaps of the range, every code outside it).
std::optional<std::string> FrameworkErrorText(DWORD code, const ErrorTextWording& wording);

// Copies text with its NUL into buffer, truncated to size - 1 characters; returns the characters copied.
// Writes nothing when buffer is nullptr or size is 0.
std::size_t CopyTextBounded(std::string_view text, char* buffer, std::size_t size) noexcept;

// ErrorMsg: the text of code into text[0..size).
//   - nullptr or size 0: 32800, nothing written;
//   - the first character is set to NUL before anything else, so a failure never leaves an older text;
//   - codes 32896-33792: the result of the unit's LoadServerErrorText hook, its text copied bounded;
//   - any other code: 0 with the framework's text (active server's wording), or 32805 and an empty text;
//   - 32835 on memory exhaustion, 32800 for any other exception of the hook.
// A text longer than the buffer is truncated with its NUL. Takes no server lock; works in every state.
// Thread-safe.
DWORD ErrorMsg(DWORD code, char* text, std::size_t size = kErrorTextBufferSize) noexcept;

}  // namespace qy
