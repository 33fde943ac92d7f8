#include "servers/vendor/applicom/protocol/applicom_settings.h"

#include <charconv>
#include <initializer_list>
#include <utility>

#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::applicom {
namespace {

// One "%d" as the settings have always been read: blanks skipped, then an optional sign and digits.
bool TakeInt(std::string_view& text, std::int32_t& out) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\r' ||
                               text[i] == '\v' || text[i] == '\f'))
        ++i;
    std::size_t start = i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        start = ++i;
    }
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
        if (text.substr(0, key.size()) != key) return false;
        text.remove_prefix(key.size());
        if (!TakeInt(text, *field)) return false;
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
