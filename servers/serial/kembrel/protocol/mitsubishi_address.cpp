/*
 * Turns item texts such as "11:D0100" into a memory type and a numeric address and back, and
 * checks items against the limits of their controller series. Constant tables indexed by the type
 * number drive all of it, and nothing is kept between calls. Parsing knows no series: it checks
 * only the form of the text and what its digits can carry. CheckMitsubishiItemSettings then
 * applies the series' counts and ranges, so a parsed address may still be refused there.
 */
#include "servers/serial/kembrel/protocol/mitsubishi_address.h"

#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>

#include "servers/serial/kembrel/protocol/mitsubishi_status.h"

namespace qy::mitsubishi {
namespace {

// A type's number is its index here and in both range tables, so a row inserted in the middle
// would change the meaning of existing item texts. Letters alone cannot identify a type: D stands
// in rows 11 to 14, and M, CS and CN in two rows each.
constexpr std::array<MemoryType, kMemoryTypeCount> kMemoryTypes{{
    {"Input relay (X)", "X", VT_BOOL, kAccessReadOnly, true, true},
    {"Output relay (Y)", "Y", VT_BOOL, kAccessReadWrite, true, true},
    {"Auxiliary relay (M)", "M", VT_BOOL, kAccessReadWrite, false, true},
    {"Special auxiliary relay (M)", "M", VT_BOOL, kAccessReadWrite, false, true},
    {"State (S)", "S", VT_BOOL, kAccessReadWrite, false, true},
    {"Timer contact (TS)", "TS", VT_BOOL, kAccessReadWrite, false, true},
    {"Timer present value (TN)", "TN", VT_UI2, kAccessReadWrite, false, false},
    {"Counter 16-bit contact (CS)", "CS", VT_BOOL, kAccessReadWrite, false, true},
    {"Counter 32-bit contact (CS)", "CS", VT_BOOL, kAccessReadWrite, false, true},
    {"Counter 16-bit present value (CN)", "CN", VT_UI2, kAccessReadWrite, false, false},
    {"Counter 32-bit present value (CN)", "CN", VT_UI4, kAccessReadWrite, false, false},
    {"Data register (D)", "D", VT_UI2, kAccessReadWrite, false, false},
    {"File register (D)", "D", VT_UI2, kAccessReadWrite, false, false},
    {"RAM file register (D)", "D", VT_UI2, kAccessReadWrite, false, false},
    {"Special data register (D)", "D", VT_UI2, kAccessReadWrite, false, false},
}};

// Both ends are included: {0, 255} holds 256 addresses.
struct Range {
    long first;
    long last;  // below first: the type does not exist in the series
};
constexpr Range kMissing{0, -1};

// By type, for the A, FX and FX2C series and for the FX0N series.
constexpr std::array<Range, kMemoryTypeCount> kFullRanges{{
    {0, 255}, {0, 255}, {0, 1535}, {8000, 8255}, {0, 999}, {0, 199}, {0, 199}, {0, 199},
    {200, 234}, {0, 199}, {200, 234}, {0, 999}, {1000, 2999}, {6000, 7999}, {8000, 8255},
}};
// The FX0N series has no 32-bit counters (types 8 and 10) and no RAM file registers (type 13).
constexpr std::array<Range, kMemoryTypeCount> kFx0nRanges{{
    {0, 127}, {0, 127}, {0, 511}, {8000, 8254}, {0, 127}, {0, 63}, {0, 63}, {0, 31},
    kMissing, {0, 31}, kMissing, {0, 255}, {1000, 2999}, kMissing, {8000, 8255},
}};

constexpr double kMaxRate = 1'000'000'000.0;
constexpr double kRepairedRate = 1000.0;

// The digits of an address in its type's width: three after a two-letter code, four otherwise.
int DigitWidth(long type) { return type >= 5 && type <= 10 ? 3 : 4; }

// The largest address the type's digits can carry.
long WidestAddress(long type) {
    // Relay addresses are written in octal, so four digits reach 7777, which is 4095.
    if (type == 0 || type == 1) {
        return 07777;
    }
    return DigitWidth(type) == 3 ? 999 : 9999;
}

// A run of characters matching pred from at; at moves past it.
std::string_view Run(std::string_view text, std::size_t& at, int (*pred)(int)) {
    const std::size_t start = at;
    // The cast is needed because isdigit and isalpha are undefined for negative values, which a
    // plain char can hold.
    while (at < text.size() && pred(static_cast<unsigned char>(text[at])) != 0) {
        ++at;
    }
    return text.substr(start, at - start);
}

// True when a check must end with its status; with repair the value is fixed instead and checking goes on.
template <class Fix>
bool Ends(bool repair, Fix&& fix) {
    // The fix is not run, so a check without repair leaves the item as it was.
    if (!repair) {
        return true;
    }
    fix();
    return false;
}

}  // namespace

const MemoryType* FindMemoryType(long type) noexcept {
    return type >= 0 && type < kMemoryTypeCount ? &kMemoryTypes[static_cast<std::size_t>(type)] : nullptr;
}

// The match is exact, including case. Any other text gives kSeriesOther, for which
// CheckMitsubishiItemSettings checks nothing.
int MitsubishiSeries(std::string_view model) noexcept {
    if (model == "A Series") return kSeriesA;
    if (model == "FX Series") return kSeriesFx;
    if (model == "FX0N Series") return kSeriesFx0n;
    if (model == "FX2C Series") return kSeriesFx2c;
    return kSeriesOther;
}

std::string_view MitsubishiDeviceCode(long type) noexcept {
    const MemoryType* found = FindMemoryType(type);
    return found != nullptr ? found->code : std::string_view{};
}

bool MitsubishiAddressRange(int series, long type, long& first, long& last) noexcept {
    if (series < kSeriesOther || series > kSeriesFx2c) {
        return false;
    }
    // A type number outside the table, such as 15, keeps this default in the known series and the
    // call succeeds, so success does not prove that the type exists.
    Range range{0, 9999};
    if (series == kSeriesOther) {
        range = type == 0 || type == 1 ? Range{0, 4095} : Range{0, 9999};
    } else if (type >= 0 && type < kMemoryTypeCount) {
        range = (series == kSeriesFx0n ? kFx0nRanges : kFullRanges)[static_cast<std::size_t>(type)];
    }
    // Catches kMissing; first and last keep the caller's values.
    if (range.last < range.first) {
        return false;
    }
    first = range.first;
    last = range.last;
    return true;
}

// The limit counts values, not bytes, and depends on the data type: an FX Series read from D100
// may reach D163 (64 words), but an FX0N one only D110 (11 words).
long MitsubishiMaxCount(int series, VARTYPE vt) noexcept {
    switch (series) {
        case kSeriesOther: return 9999;
        case kSeriesA: return 1;
        case kSeriesFx:
        case kSeriesFx2c: return vt == VT_BOOL ? 160 : vt == VT_UI4 ? 32 : 64;
        case kSeriesFx0n: return vt == VT_BOOL ? 46 : vt == VT_UI4 ? 5 : 11;
        default: return 0;
    }
}

std::string_view DataTypeName(VARTYPE vt) noexcept {
    switch (vt) {
        case VT_BOOL: return "VT_BOOL";
        case VT_UI2: return "VT_UI2";
        case VT_UI4: return "VT_UI4";
        default: return {};
    }
}

DWORD ParseMitsubishiAddress(std::string_view text, MitsubishiAddress& out) {
    std::size_t at = 0;
    const std::string_view typeDigits = Run(text, at, [](int c) { return std::isdigit(c); });
    long type = -1;
    // The number must fit a long and be followed directly by the colon; an overflow sets ec and is
    // refused.
    if (typeDigits.empty() ||
        std::from_chars(typeDigits.data(), typeDigits.data() + typeDigits.size(), type).ec != std::errc{} ||
        at >= text.size() || text[at] != ':') {
        return status::kInvalidItem;
    }
    ++at;
    std::string letters(Run(text, at, [](int c) { return std::isalpha(c); }));
    for (char& c : letters) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    const std::string_view digits = Run(text, at, [](int c) { return std::isdigit(c); });
    const MemoryType* memory = FindMemoryType(type);
    if (memory == nullptr || letters.empty() || digits.empty() || at != text.size()) {
        return status::kInvalidItem;
    }
    // Two forms pass. Letters and digits together make five characters, as in "0:X0010" (1 + 4) or
    // "5:TS012" (2 + 3); or a two-letter code is followed by four digits, as in "5:TS0012", which
    // gives the same address 12. WidestAddress later refuses "5:TS1000".
    const bool stored = letters.size() + digits.size() == 5;
    const bool padded = letters == memory->code && letters.size() == 2 && digits.size() == 4;
    if (!stored && !padded) {
        return status::kInvalidItem;
    }
    long address = 0;
    const int base = memory->octal ? 8 : 10;
    const auto parsed = std::from_chars(digits.data(), digits.data() + digits.size(), address, base);
    // An 8 or a 9 in an octal address ends from_chars early: refused, not read as the digits before it.
    if (parsed.ec != std::errc{} || parsed.ptr != digits.data() + digits.size() || address > WidestAddress(type)) {
        return status::kInvalidItem;
    }
    // Written only once every test has passed, so a refused text leaves out untouched.
    out.type = type;
    out.letters = std::move(letters);
    out.address = address;
    return status::kSuccess;
}

// Writes the five-character form that ParseMitsubishiAddress reads: type 0 and address 8 give
// "0:X0010", type 8 and address 200 give "8:CS200".
std::string FormatMitsubishiAddress(long type, long address) {
    char digits[24];
    if (type == 0 || type == 1) {
        std::snprintf(digits, sizeof digits, "%04lo", static_cast<unsigned long>(address));
    } else {
        std::snprintf(digits, sizeof digits, DigitWidth(type) == 3 ? "%03ld" : "%04ld", address);
    }
    std::string_view kept(digits);
    const std::size_t width = static_cast<std::size_t>(DigitWidth(type));
    // The printf width is only a minimum, so longer numbers are cut to their last digits: 12345 in
    // a four-digit type becomes 2345. Callers must keep addresses in range.
    if (kept.size() > width) {
        kept.remove_prefix(kept.size() - width);
    }
    return std::to_string(type) + ":" + std::string(MitsubishiDeviceCode(type)) + std::string(kept);
}

std::string WireAddress(long type, long address) {
    const std::string text = FormatMitsubishiAddress(type, address);
    // Drops the type number and colon, so "0:X0010" goes out as "X0010".
    return text.substr(text.find(':') + 1);
}

// Without repair the first failed test decides the status. With repair each failed test changes
// the item in place and the later tests see the changed values, so their order matters.
DWORD CheckMitsubishiItemSettings(ItemSettings& item, bool repair) {
    const int series = MitsubishiSeries(item.model);
    if (series == kSeriesOther) {
        return status::kSuccess;
    }
    if ((item.count < 1 || item.count > MitsubishiMaxCount(series, item.vt)) &&
        Ends(repair, [&] { item.count = 1; })) {
        return status::kCountInvalid;
    }
    long first = 0;
    long last = 0;
    if (!MitsubishiAddressRange(series, item.type, first, last)) {
        if (Ends(repair, [&] {
                item.type = 0;
                if (item.count < 1 || item.count > 256) item.count = 1;
            })) {
            return status::kMemoryTypeInvalid;
        }
        // The type is now 0, which every series has, so this call fills the limits that the failed
        // one left at 0.
        MitsubishiAddressRange(series, item.type, first, last);
    }
    if ((item.address < first || item.address > last) && Ends(repair, [&] { item.address = 0; })) {
        return status::kAddressRangeInvalid;
    }
    // last is itself a valid address, hence the - 1: on an FX Series, 10 states from S990 end at
    // 999 and pass, while 20 would end at 1009.
    if (item.address + item.count - 1 > last && Ends(repair, [&] { item.count = 1; })) {
        return status::kAddressRangeInvalid;
    }
    if ((item.rate < 0.0 || item.rate > kMaxRate) && Ends(repair, [&] { item.rate = kRepairedRate; })) {
        return status::kRateInvalid;
    }
    // Type numbers outside the table get through the range lookup above and are refused here, even
    // with repair.
    const MemoryType* memory = FindMemoryType(item.type);
    if (memory == nullptr) {
        return status::kMemoryTypeInvalid;
    }
    if (item.typeName != DataTypeName(memory->vt) &&
        Ends(repair, [&] { item.typeName = std::string(DataTypeName(memory->vt)); })) {
        return status::kNativeTypeInvalid;
    }
    if (item.vt != memory->vt && Ends(repair, [&] { item.vt = memory->vt; })) {
        return status::kClientTypeInvalid;
    }
    return status::kSuccess;
}

}  // namespace qy::mitsubishi
