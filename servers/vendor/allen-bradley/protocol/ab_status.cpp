/*
 * Translates the library's status numbers into the server's error codes, and its fixed-size
 * buffers into strings. A status with no code of its own is shifted up by kUnitFirst, and
 * LoadServerErrorText takes the same offset off again to ask for its text, so both must share that
 * constant. ReadDriverTable keeps the table's order, which makes FindDriver's result a position in
 * the table.
 */
#include "servers/vendor/allen-bradley/protocol/ab_status.h"

#include <algorithm>
#include <cstring>

namespace qy::ab {
namespace {

constexpr DWORD kUnitFirst = 32896;
constexpr DWORD kUnitLast = 33792;
constexpr DWORD kGeneralFailure = 32800;
constexpr DWORD kInvalidStatusCode = 32805;
constexpr DWORD kTextBufferBytes = 128;

}  // namespace

// Several statuses share one code, so the original status cannot be recovered from a mapped one.
DWORD DtlStatusToError(DWORD s) noexcept {
    switch (s) {
        case dtl::kSuccess: return 0;
        case dtl::kPending: return 32769;
        case dtl::kFull: return 32835;
        case dtl::kReadOnly: return 32820;
        case dtl::kInvalidType: return 32822;
        case dtl::kNoMemory: return 32835;
        case dtl::kTime: return 32828;
        case dtl::kFail: return 32823;
        case dtl::kTooBig: return 32824;
        case dtl::kNoReinit: return 32809;
        case dtl::kConvert:
        case dtl::kReadConvert:
        case dtl::kWriteConvert: return 32825;
        default: break;
    }
    // Compared before adding so that the sum cannot wrap: an unmapped 100 gives 32996, and a
    // status too large to shift gives 32800.
    return s <= 0xFFFFFFFFu - kUnitFirst ? kUnitFirst + s : kGeneralFailure;
}

// Takes a code already mapped by DtlStatusToError, not a raw status; the last two are shifted
// ones.
bool IsTimeoutCode(DWORD code) noexcept {
    return code == 32828 || code == kUnitFirst + dtl::kPcccSts05 || code == kUnitFirst + dtl::kPcccExt17;
}

std::string StatusDescription(const char* buffer, std::size_t size) {
    if (buffer == nullptr) return {};
    // Bounded by size, so a buffer without a terminator is read only to its end.
    const std::size_t length = std::find(buffer, buffer + size, '\0') - buffer;
    const std::string_view text(buffer, length);
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos) return std::string(text);
    std::size_t i = comma + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Only the first comma divides: "NAME, a, b" gives "a, b".
    return std::string(text.substr(i));
}

DWORD LoadServerErrorText(const DtlApi& api, DWORD code, std::string& text) {
    text.clear();
    // Codes with their own mapping, such as 32828, lie below the range and are refused without
    // calling the library.
    if (code < kUnitFirst || code > kUnitLast || api.StatusText == nullptr) return kInvalidStatusCode;
    char buffer[kTextBufferBytes] = {};
    if (api.StatusText(code - kUnitFirst, buffer, kTextBufferBytes) != 0) return kInvalidStatusCode;
    text = StatusDescription(buffer, sizeof buffer);
    return 0;
}

std::vector<std::string> ReadDriverTable(const BYTE* table, std::size_t tableBytes, DWORD reportedCount) {
    std::vector<std::string> names;
    if (table == nullptr) return names;
    // The reported count is only an upper wish: the table's real size and kMaxDrivers also bound
    // the reads.
    const std::size_t count =
        std::min({static_cast<std::size_t>(reportedCount), kMaxDrivers, tableBytes / kDriverEntryBytes});
    for (std::size_t i = 0; i < count; ++i) {
        const char* name = reinterpret_cast<const char*>(table + i * kDriverEntryBytes + kDriverNameOffset);
        const std::size_t room = kDriverEntryBytes - kDriverNameOffset;
        // A name filling its whole room has no terminator and is taken at full length. Empty names
        // are kept, or later positions would shift.
        names.emplace_back(name, std::find(name, name + room, '\0') - name);
    }
    return names;
}

// The match is exact, case included, and the first of equal names wins.
LONG FindDriver(const std::vector<std::string>& names, std::string_view driver) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == driver) return static_cast<LONG>(i);
    return -1;
}

}  // namespace qy::ab
