/*
 * Turns a status code into the message text a host shows. ErrorMsg sends unit-range codes to the
 * LoadServerErrorText hook and every other code to FrameworkErrorText, which prefers the server's
 * own override and otherwise takes a row of the constant table and swaps in the server's words.
 * Either way the text is first built in a std::string and then copied into the caller's buffer by
 * CopyTextBounded, cut to fit. The file keeps no mutable state; the wording comes from the profile
 * of the hooks in force at the time of the call.
 */
#include "framework/base/error_text.h"

#include <algorithm>
#include <cstring>

#include "framework/base/server_hooks.h"
#include "framework/base/status_codes.h"
#include "framework/base/status_error.h"

namespace qy {
namespace {

// Which words of a text a server's wording may change.
enum Words : unsigned { kPlain = 0, kProduct = 1, kInternalProduct = 2, kItem = 4 };

// The words bits tell FrameworkErrorText which replacements to try on the text. A kPlain row is
// returned as it stands, whatever the server's wording.
struct TableText {
    DWORD code;
    const char* text;
    unsigned words;
};

// The reference wording ("WZK", "item"). Every code the framework or a unit returns has a text in every
// server, so that a host never shows a bare number: 32800, the general failure, takes the one server text
// written for it, and 32842 and 32843 are served wherever they can be returned.
constexpr TableText kTable[] = {
    {0, "WZK operation was successful.", kProduct},
    {32768, "Task is terminated.", kPlain},
    {32769, "The task is pending.", kPlain},
    {32800, "A general error occurred.", kPlain},
    {32801, "An invalid item was specified.", kItem},
    {32802, "An invalid completion was specified.", kPlain},
    {32803, "An invalid task ID was specified.", kPlain},
    {32804, "An invalid WZHandle was specified.", kPlain},
    {32805, "An invalid status code was specified.", kPlain},
    {32806, "An unknown WZType was specified.", kPlain},
    {32807, "A task buffer overflow occurred.", kPlain},
    {32808, "The WZK server has not been initialized.", kProduct},
    {32809, "The WZK server has already been initialized.", kProduct},
    {32810, "The WZK server initialization has failed.", kProduct},
    {32811, "The WZK server is shutdown.", kProduct},
    {32812, "The specified tag name was not found.", kPlain},
    {32814, "The item is in use.", kItem},
    {32815, "The completion is in use.", kPlain},
    {32816, "The task is still pending.", kPlain},
    {32817, "The specified attribute is unknown.", kPlain},
    {32818, "The attribute is not a property of the specified object.", kPlain},
    {32819, "The item definition string is not valid.", kItem},
    {32820, "The item is read only.", kItem},
    {32821, "The item is write only.", kItem},
    {32822, "The type conversion is not supported for the specified item.", kItem},
    {32823, "The I/O operation has failed.", kPlain},
    {32824, "The item specified is too large.", kItem},
    {32825, "The type coversion failed.", kPlain},
    {32826, "The device has faulted.", kPlain},
    {32827, "The device is offline.", kPlain},
    {32828, "The timeout period has expired.", kPlain},
    {32829, "The network communication has failed.", kPlain},
    {32830, "The network connection has failed.", kPlain},
    {32831, "The MOXL server is not configured or could not be found.", kPlain},
    {32832, "MOXL server initialization failed.", kPlain},
    {32833, "The server has not been configured or could not be found.", kPlain},
    {32834, "There are no configured devices for the server.", kPlain},
    {32835, "Memory allocation has failed.", kPlain},
    {32836, "An unrecoverable operating system error has occurred.", kPlain},
    {32837, "The WZK operation is not implemented.", kProduct},
    {32838, "An unrecoverable WZK server internal error has occurred.", kInternalProduct},
    {32839, "An unknown error condition has occurred.", kPlain},
    {32842, "Tags created with CreateTagIOPoint cannot be destroyed.", kPlain},
    {32843, "The batch IO point has been destroyed.", kPlain},
};

// Matches by exact case and changes one occurrence at most. The inserted text is not searched
// again, so a replacement that itself contains the searched word is harmless.
void ReplaceFirst(std::string& text, std::string_view from, std::string_view to) {
    if (auto at = text.find(from); at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
}

// Under IOPointInConversionOnly, 32822 becomes "The type conversion is not supported for the
// specified I/O point." while 32801 keeps "item".
bool UsesIOPointWord(DWORD code, ItemWording wording) {
    switch (wording) {
        case ItemWording::Item:
            return false;
        case ItemWording::IOPoint:
            return true;
        case ItemWording::IOPointInConversionOnly:
            return code == status::kConversionNotSupported;
    }
    // Reached only when wording holds a value outside the enumerators; the reference word then
    // stays.
    return false;
}

}  // namespace

std::optional<std::string> FrameworkErrorText(DWORD code, const ErrorTextWording& wording) {
    if (code != status::kSuccess && !status::IsFrameworkCode(code)) {
        return std::nullopt;
    }
    // The first entry with the code wins, and its text is returned without word replacement. A
    // null text also ends the search here, so a server can withhold a text that the table has.
    for (const ErrorTextEntry& entry : wording.overrides) {
        if (entry.code == code) {
            return entry.text != nullptr ? std::optional<std::string>(entry.text) : std::nullopt;
        }
    }
    const auto* row = std::find_if(std::begin(kTable), std::end(kTable), [code](const TableText& t) { return t.code == code; });
    // Codes in the range without a row, such as 32813 or 32840, end here.
    if (row == std::end(kTable)) {
        return std::nullopt;
    }
    std::string text(row->text);
    // No row carries two of the word flags, so at most one replacement applies. A row with both
    // product flags would lose its only "WZK" to productWord before the internal wording was
    // tried.
    if ((row->words & kProduct) != 0) {
        ReplaceFirst(text, "WZK", wording.productWord);
    }
    if ((row->words & kInternalProduct) != 0) {
        ReplaceFirst(text, "WZK", wording.internalErrorProductWord);
    }
    if ((row->words & kItem) != 0 && UsesIOPointWord(code, wording.itemWording)) {
        ReplaceFirst(text, "item", "I/O point");
    }
    return text;
}

// The copy is a memcpy, so text must not overlap buffer.
std::size_t CopyTextBounded(std::string_view text, char* buffer, std::size_t size) noexcept {
    if (buffer == nullptr || size == 0) {
        return 0;
    }
    // The check above keeps size - 1 from wrapping. A text of 300 characters with size 256 gives
    // count 255, and the NUL goes to index 255, the last byte.
    std::size_t count = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return count;
}

DWORD ErrorMsg(DWORD code, char* text, std::size_t size) noexcept {
    if (text == nullptr || size == 0) {
        return status::kGeneralFailure;
    }
    text[0] = '\0';
    // Building the strings can throw, and this function is noexcept, so the work runs under
    // GuardStatus, which turns an exception into a status.
    return GuardStatus([&]() -> DWORD {
        std::string found;
        if (status::IsUnitCode(code)) {
            // A failing hook's status goes to the caller unchanged, with the buffer still empty
            // from the NUL written above.
            DWORD result = hook::LoadServerErrorText(code, found);
            if (result != status::kSuccess) {
                return result;
            }
        } else {
            std::optional<std::string> framework = FrameworkErrorText(code, hook::Profile().wording);
            if (!framework) {
                return status::kInvalidStatusCode;
            }
            found = std::move(*framework);
        }
        // The copied length is ignored, so a truncated text still reports success.
        CopyTextBounded(found, text, size);
        return status::kSuccess;
    });
}

}  // namespace qy
