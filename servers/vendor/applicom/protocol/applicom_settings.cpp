#include "servers/vendor/applicom/protocol/applicom_settings.h"

#include <charconv>
#include <initializer_list>
#include <utility>

#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::applicom {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

void SkipBlanks(std::string_view& text) {
    while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
}

// A key as the settings have always been matched: each character itself, but a blank of the key matches any
// run of blanks, none included ("BoardID=" and "Board  ID=" read as "Board ID=").
bool TakeKey(std::string_view& text, std::string_view key) {
    for (char k : key) {
        if (k == ' ') {
            SkipBlanks(text);
        } else if (text.empty() || text.front() != k) {
            return false;
        } else {
            text.remove_prefix(1);
        }
    }
    return true;
}

// One "%d" as the settings have always been read: blanks skipped, then an optional sign and digits.
bool TakeInt(std::string_view& text, std::int32_t& out) {
    SkipBlanks(text);
    const bool negative = !text.empty() && text.front() == '-';
    const std::size_t start = !text.empty() && (text.front() == '+' || negative) ? 1 : 0;
    std::uint32_t magnitude = 0;
    auto [end, ec] = std::from_chars(text.data() + start, text.data() + text.size(), magnitude);
    if (ec != std::errc() || end == text.data() + start) return false;
    if (magnitude > (negative ? 0x80000000u : 0x7FFFFFFFu)) return false;
    out = negative ? static_cast<std::int32_t>(0u - magnitude) : static_cast<std::int32_t>(magnitude);
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

// Each key, then its number, in turn; stops at the first key or number that does not match.
bool ReadFields(std::string_view text, std::initializer_list<std::pair<std::string_view, std::int32_t*>> fields) {
    for (const auto& [key, field] : fields) {
        if (!TakeKey(text, key) || !TakeInt(text, *field)) return false;
    }
    return true;
}

}  // namespace

std::string FormatApplicomResourceParams(const ApplicomResourceParams& p) {
    return "Board ID=" + std::to_string(p.boardId) + ";Channel Number=" + std::to_string(p.channelNumber) +
           ";Mode=" + std::to_string(p.mode) + ";Protocol=" + std::to_string(p.protocol);
}

std::string FormatApplicomDeviceParams(const ApplicomDeviceParams& p) {
    return "Mode=" + std::to_string(p.mode) + ";Syntax=" + std::to_string(p.syntax);
}

bool ParseApplicomResourceParams(std::string_view text, ApplicomResourceParams& out) {
    return ReadFields(text, {{"Board ID=", &out.boardId},
                             {";Channel Number=", &out.channelNumber},
                             {";Mode=", &out.mode},
                             {";Protocol=", &out.protocol}});
}

bool ParseApplicomDeviceParams(std::string_view text, ApplicomDeviceParams& out) {
    return ReadFields(text, {{"Mode=", &out.mode}, {";Syntax=", &out.syntax}});
}

DWORD ApplicomResourceFromText(std::string_view text, ApplicomResourceParams& out) {
    ApplicomResourceParams p;
    const bool parsed = ParseApplicomResourceParams(text, p);
    out = p;
    if (!parsed || (p.mode != 0 && p.mode != 1)) return status::kResourceInvalid;
    if (p.boardId < 1 || p.boardId > 8) return status::kBoardOutOfRange;
    if (p.mode == 1 && (p.channelNumber < 0 || p.channelNumber > 3)) return status::kChannelOutOfRange;
    return 0;
}

}  // namespace qy::applicom
