/*
 * Turns an item text such as "%MW2" into a range of half-byte units with its type, access and byte
 * count, and turns a unit number back into the text of a byte item. In the parser the area letter
 * picks a window, the size letter decides whether one number or two must follow, and the range is
 * checked at 64 bits before it is narrowed to 16. The caller's item is written only on success.
 * The validation check runs the same parser and passes on its status, so both accept the same
 * texts.
 */
#include "servers/serial/torwick/protocol/torwick_address.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <optional>

#include "framework/base/status_codes.h"
#include "platform/com/oleauto.h"

namespace qy::torwick {
namespace {

// Base is added to both ends of an item's range; top is the last unit that may be used.
struct Window {
    WORD base;
    WORD top;
    WORD access;
};

std::optional<Window> WindowOf(char area) {
    switch (area) {
        case 'I': return Window{kInputBase, kInputTop, kAccessReadOnly};
        case 'M': return Window{kMemoryBase, kMemoryTop, kAccessReadWrite};
        case 'Q': return Window{kOutputBase, kOutputTop, kAccessReadWrite};
        default: return std::nullopt;
    }
}

// One unsigned decimal number at the front of text, consumed; nothing when there is none or it does not fit.
std::optional<std::uint32_t> TakeNumber(std::string_view& text) {
    std::uint32_t value = 0;
    // For an unsigned value from_chars takes no sign and no leading blank, so "%MW-1" and "%MW 1"
    // are refused, as is a number above 0xFFFFFFFF.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data()) {
        return std::nullopt;
    }
    // Leaves the text at the first character that is no digit: "3.1" becomes ".1", which Numbers
    // then examines.
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

struct NumberPart {
    std::uint32_t word = 0;
    std::uint32_t sub = 0;  // h of B, b of X
};

// "w" (withSub false) or "w.s" (withSub true), and nothing more.
std::optional<NumberPart> Numbers(std::string_view text, bool withSub) {
    NumberPart part;
    const auto word = TakeNumber(text);
    if (!word) {
        return std::nullopt;
    }
    part.word = *word;
    if (withSub) {
        if (text.empty() || text.front() != '.') {
            return std::nullopt;
        }
        text.remove_prefix(1);
        const auto sub = TakeNumber(text);
        if (!sub) {
            return std::nullopt;
        }
        part.sub = *sub;
    }
    // Leftover text refuses the item, so "%MW3.1" fails because W takes no second number.
    return text.empty() ? std::optional(part) : std::nullopt;
}

}  // namespace

DWORD ParseTorwickAddress(std::string_view text, DWORD count, TorwickItem& item) {
    // The length test keeps the reads of text[1] and text[2] in bounds. "%MW" passes it and fails
    // later for want of a number.
    if (count == 0 || text.size() < 3 || text[0] != '%') {
        return status::kInvalidItemDefinition;
    }
    const std::optional<Window> window = WindowOf(text[1]);
    if (!window) {
        return status::kInvalidItemDefinition;
    }
    const char size = text[2];
    const bool withSub = size == 'B' || size == 'X';
    if (!withSub && size != 'W' && size != 'D') {
        return status::kInvalidItemDefinition;
    }
    const std::optional<NumberPart> numbers = Numbers(text.substr(3), withSub);
    if (!numbers) {
        return status::kInvalidItemDefinition;
    }
    // Computed at full width: in 16 bits a large word number or count would wrap around to another
    // address ("%MW16384" to unit 0) instead of being refused.
    const std::uint64_t w = numbers->word;
    const std::uint64_t sub = numbers->sub;
    const std::uint64_t n = count;
    TorwickItem parsed;
    parsed.access = window->access;
    // A word is 2 bytes, so 4 units.
    std::uint64_t start = 4 * w;
    std::uint64_t end = 0;
    switch (size) {
        case 'B':
            if (sub > 1) return status::kInvalidItemDefinition;
            start += 2 * sub;
            // "%MB3.1" with a count of 1 starts at 12 + 2 = 14 and ends at 15, which is one byte.
            end = start + 2 * n - 1;
            parsed.vt = VT_UI1;
            break;
        case 'W':
            end = start + 4 * n - 1;
            parsed.vt = VT_UI2;
            break;
        case 'D':
            // "%MD12" with a count of 2 covers units 48 to 63, which is 8 bytes.
            end = start + 8 * n - 1;
            parsed.vt = VT_UI4;
            break;
        default:  // 'X'
            if (sub > 15) return status::kInvalidItemDefinition;
            // The bit number does not move the range: "%MX10.3" with a count of 1 reads units 40
            // to 43, the whole word, and the bit is picked from the data afterwards.
            end = start + 2 * n + 1;
            parsed.vt = VT_BOOL;
            parsed.access = kAccessReadOnly;
            parsed.bit = static_cast<BYTE>(sub);
            break;
    }
    // "%MW14335" ends at 57343 = 0xDFFF and is the last single word of M; "%MW14336" ends four
    // units higher and is refused. Past this test both ends fit in a WORD, so the casts below lose
    // nothing.
    if (end + window->base > window->top) {
        return status::kInvalidItemDefinition;
    }
    parsed.start = static_cast<WORD>(start + window->base);
    parsed.end = static_cast<WORD>(end + window->base);
    parsed.byteCount = (DWORD{parsed.end} - parsed.start + 1) / 2;
    item = parsed;
    return status::kSuccess;
}

DWORD CheckTorwickItem(std::string_view device, std::string_view text, DWORD count, VARTYPE& vt, WORD& access) {
    vt = 0;
    access = 0;
    if (device.empty() || text.empty()) {
        return status::kGeneralFailure;
    }
    TorwickItem item;
    const DWORD result = ParseTorwickAddress(text, count, item);
    if (result == status::kSuccess) {
        vt = item.vt;
        access = item.access;
    }
    return result;
}

// The windows lie in the order M, I, Q, so the highest base is tested first.
std::string ByteItemText(WORD start) {
    char area = 'M';
    WORD offset = start;
    if (start >= kOutputBase) {
        area = 'Q';
        offset = static_cast<WORD>(start - kOutputBase);
    } else if (start >= kInputBase) {
        area = 'I';
        offset = static_cast<WORD>(start - kInputBase);
    }
    char text[24];
    // Unit 0xE00E is offset 14 in its window: word 14 / 4 = 3, byte (14 % 4) / 2 = 1, so "%IB3.1".
    // An odd unit gives the byte that contains it.
    std::snprintf(text, sizeof text, "%%%cB%u.%u", area, unsigned{offset} / 4, (unsigned{offset} % 4) / 2);
    return text;
}

DWORD ElementSize(VARTYPE vt) noexcept {
    switch (vt) {
        case VT_UI1: return 1;
        case VT_UI2: return 2;
        case VT_UI4: return 4;
        default: return 0;
    }
}

}  // namespace qy::torwick
