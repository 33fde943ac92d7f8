/*
 * Maps octal area addresses to controller references and native addresses back to area form, using
 * one pair of constant tables per family. TypeAndAddress picks a rule, computes the reference and
 * accepts it if it falls in one of the rule's runs. TranslateDirectNETAddress goes the other way,
 * from a type code and reference to text that SplitAreaAddress and TypeAndAddress then take like a
 * configured address. The two directions must agree, so a change to a rule usually needs the
 * matching native row changed too.
 */
#include "servers/serial/hollend/protocol/directnet_references.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <span>

#include "platform/com/oleauto.h"

namespace qy::dnet {
namespace {

constexpr DWORD kGeneralFailure = 32800;
constexpr DWORD kMalformed = 32819;

// One rule of an area: addresses from `from` (octal) up to the next rule of the area take
// r = (address - base) / divisor + offset, allowed within runs.
struct Rule {
    // Matched exactly, case included; ParseItem upper-cases the address beforehand.
    std::string_view area;
    char type;
    std::uint16_t from;
    std::uint16_t base;
    // Addresses per reference: 8 bits to a byte in the bit areas, 1 or 2 addresses to a word in
    // the others.
    int divisor;
    int offset;
    std::array<ReferenceRun, 2> runs;  // a run {0, 0} is unused
};

constexpr ReferenceRun kNone{0, 0};

// X 17 is 15 decimal, so it gives 15 / 8 + 257 = 258 with bit offset 7. The second SP rule starts
// at 0140 but has base 0320, which leaves 0140-0317 refused; SP 320 gives reference 411.
constexpr std::array<Rule, 12> kDL405Rules{{
    {"X", '2', 0, 0, 8, 257, {{{257, 296}, kNone}}},
    {"Y", '3', 0, 0, 8, 257, {{{257, 296}, kNone}}},
    {"C", '3', 0, 0, 8, 385, {{{385, 512}, kNone}}},
    {"SP", '2', 0, 0, 8, 385, {{{385, 396}, kNone}}},
    {"SP", '2', 0140, 0320, 8, 411, {{{411, 442}, kNone}}},
    {"TV", '1', 0, 0, 1, 1, {{{1, 256}, kNone}}},
    {"TSB", '3', 0, 0, 8, 769, {{{769, 800}, kNone}}},
    {"CTV", '1', 0, 0, 1, 513, {{{513, 640}, kNone}}},
    {"CTSB", '3', 0, 0, 8, 833, {{{833, 848}, kNone}}},
    {"DW", '1', 0, 0, 1, 1, {{{769, 3840}, {4097, 8192}}}},
    {"S", '3', 0, 0, 8, 641, {{{641, 768}, kNone}}},
    {"GX", '2', 0, 0, 8, 1, {{{1, 128}, kNone}}},
}};

// IOP, C, SR and TCTSB share one formula, so their runs alone tell them apart: address 160 gives
// 112 / 8 + 1 = 15, which C allows and IOP refuses. R has two addresses to a word: 400 and 401
// both give reference 65.
constexpr std::array<Rule, 7> kDL305Rules{{
    {"IOP", '3', 0, 0, 8, 1, {{{1, 14}, {57, 63}}}},
    {"C", '3', 0, 0, 8, 1, {{{15, 32}, {65, 71}}}},
    {"TCT", '1', 0, 0577, 1, 0, {{{1, 64}, kNone}}},
    {"TCTSB", '3', 0, 0, 8, 1, {{{49, 56}, kNone}}},
    {"SR", '3', 0, 0, 8, 1, {{{33, 48}, kNone}}},
    {"R", '1', 0, 0400, 2, 65, {{{65, 128}, kNone}}},
    {"R", '1', 0600, 0700, 2, 129, {{{129, 160}, kNone}}},
}};

// DW and DWNV use the same formula with adjoining runs: address 4000 gives reference 2049, which
// is refused under DW and accepted under DWNV.
constexpr std::array<Rule, 12> kDL205Rules{{
    {"X", '2', 0, 0, 8, 257, {{{257, 296}, kNone}}},
    {"Y", '3', 0, 0, 8, 257, {{{257, 296}, kNone}}},
    {"C", '3', 0, 0, 8, 385, {{{385, 416}, kNone}}},
    {"SP", '2', 0, 0, 8, 385, {{{385, 396}, kNone}}},
    {"SP", '2', 0140, 0540, 8, 429, {{{429, 434}, kNone}}},
    {"TV", '1', 0, 0, 1, 1, {{{1, 128}, kNone}}},
    {"TSB", '3', 0, 0, 8, 769, {{{769, 784}, kNone}}},
    {"CTV", '1', 0, 0, 1, 513, {{{513, 640}, kNone}}},
    {"CTSB", '3', 0, 0, 8, 833, {{{833, 848}, kNone}}},
    {"DW", '1', 0, 0, 1, 1, {{{1025, 2048}, kNone}}},
    {"DWNV", '1', 0, 0, 1, 1, {{{2049, 2304}, kNone}}},
    {"S", '3', 0, 0, 8, 641, {{{641, 704}, kNone}}},
}};

// A row of the native translation: references of a type code; the area address is
// (r - base) x factor + offset.
struct NativeRow {
    unsigned code;
    std::array<ReferenceRun, 2> runs;
    std::string_view area;
    int base;
    // Area addresses per reference: 16 where a bit area is reached through word references, 8
    // where it is reached through byte references.
    int factor;
    int offset;
};

// The same bit area can appear under two codes: 31:16706 gives (16706 - 16705) x 16 = 16, and
// 33:259 gives (259 - 257) x 8 = 16, both Y:20.
constexpr std::array<NativeRow, 19> kDL405Native{{
    {0x31, {{{1, 256}, kNone}}, "TV", 1, 1, 0},
    {0x31, {{{513, 640}, kNone}}, "CTV", 513, 1, 0},
    {0x31, {{{769, 3840}, {4097, 8192}}}, "DW", 1, 1, 0},
    {0x31, {{{16385, 16448}, kNone}}, "GX", 16385, 16, 0},
    {0x31, {{{16641, 16660}, kNone}}, "X", 16641, 16, 0},
    {0x31, {{{16705, 16724}, kNone}}, "Y", 16705, 16, 0},
    {0x31, {{{16769, 16832}, kNone}}, "C", 16769, 16, 0},
    {0x31, {{{16897, 16960}, kNone}}, "S", 16897, 16, 0},
    {0x31, {{{16961, 16976}, kNone}}, "TSB", 16961, 16, 0},
    {0x31, {{{16993, 17000}, kNone}}, "CTSB", 16993, 16, 0},
    {0x31, {{{17025, 17030}, {17038, 17053}}}, "SP", 17025, 16, 0},
    {0x32, {{{1, 128}, kNone}}, "GX", 1, 8, 0},
    {0x32, {{{257, 296}, kNone}}, "X", 257, 8, 0},
    {0x32, {{{385, 396}, {411, 442}}}, "SP", 385, 8, 0},
    {0x33, {{{257, 296}, kNone}}, "Y", 257, 8, 0},
    {0x33, {{{385, 512}, kNone}}, "C", 385, 8, 0},
    {0x33, {{{641, 768}, kNone}}, "S", 641, 8, 0},
    {0x33, {{{769, 800}, kNone}}, "TSB", 769, 8, 0},
    {0x33, {{{833, 848}, kNone}}, "CTSB", 833, 8, 0},
}};

// The word rows use base 0 and put the whole shift in offset: reference 65 gives 65 x 2 + 126 =
// 256, which is R:400.
constexpr std::array<NativeRow, 7> kDL305Native{{
    {0x31, {{{65, 128}, kNone}}, "R", 0, 2, 126},
    {0x31, {{{129, 160}, kNone}}, "R", 0, 2, 190},
    {0x31, {{{1, 64}, kNone}}, "TCT", 0, 1, 383},
    {0x33, {{{1, 14}, {57, 63}}}, "IOP", 1, 8, 0},
    {0x33, {{{65, 71}, {15, 32}}}, "C", 1, 8, 0},
    {0x33, {{{33, 48}, kNone}}, "SR", 1, 8, 0},
    {0x33, {{{49, 56}, kNone}}, "TCTSB", 1, 8, 0},
}};

// SP has two word rows because its second run needs another base: 17039 gives (17039 - 17017) x 16
// = 352, which is SP:540.
constexpr std::array<NativeRow, 19> kDL205Native{{
    {0x31, {{{1, 128}, kNone}}, "TV", 1, 1, 0},
    {0x31, {{{513, 640}, kNone}}, "CTV", 513, 1, 0},
    {0x31, {{{1025, 2048}, kNone}}, "DW", 1, 1, 0},
    {0x31, {{{2049, 2304}, kNone}}, "DWNV", 1, 1, 0},
    {0x31, {{{16641, 16660}, kNone}}, "X", 16641, 16, 0},
    {0x31, {{{16705, 16724}, kNone}}, "Y", 16705, 16, 0},
    {0x31, {{{16769, 16784}, kNone}}, "C", 16769, 16, 0},
    {0x31, {{{16897, 16920}, kNone}}, "S", 16897, 16, 0},
    {0x31, {{{16961, 16968}, kNone}}, "TSB", 16961, 16, 0},
    {0x31, {{{16993, 17000}, kNone}}, "CTSB", 16993, 16, 0},
    {0x31, {{{17025, 17030}, kNone}}, "SP", 17025, 16, 0},
    {0x31, {{{17039, 17049}, kNone}}, "SP", 17017, 16, 0},
    {0x32, {{{257, 296}, kNone}}, "X", 257, 8, 0},
    {0x32, {{{385, 396}, {429, 434}}}, "SP", 385, 8, 0},
    {0x33, {{{257, 296}, kNone}}, "Y", 257, 8, 0},
    {0x33, {{{385, 416}, kNone}}, "C", 385, 8, 0},
    {0x33, {{{641, 704}, kNone}}, "S", 641, 8, 0},
    {0x33, {{{769, 784}, kNone}}, "TSB", 769, 8, 0},
    {0x33, {{{833, 848}, kNone}}, "CTSB", 833, 8, 0},
}};

const ReferenceRun* RunOf(const std::array<ReferenceRun, 2>& runs, long reference) noexcept {
    for (const ReferenceRun& run : runs) {
        // The test of last keeps an unused {0, 0} run from accepting reference 0, which TCT 577 on
        // a DL305 or a native address without a readable number would otherwise get. The pointer
        // returned leads into the caller's array.
        if (run.last != 0 && reference >= run.first && reference <= run.last) return &run;
    }
    return nullptr;
}

// The rule for an address: the last rule of the area whose start it has reached.
const Rule* RuleFor(Family family, std::string_view area, std::uint16_t address) noexcept {
    std::span<const Rule> rules;
    switch (family) {
        case Family::DL405: rules = kDL405Rules; break;
        case Family::DL305: rules = kDL305Rules; break;
        case Family::DL205: rules = kDL205Rules; break;
        case Family::Other: return nullptr;
    }
    const Rule* found = nullptr;
    for (const Rule& rule : rules) {
        // A later match replaces an earlier one, so the rules of one area must stay in ascending
        // order of from. SP 320 on a DL405 matches both SP rules and takes the second.
        if (rule.area == area && address >= rule.from) found = &rule;
    }
    return found;
}

std::span<const NativeRow> NativeRowsOf(Family family) noexcept {
    switch (family) {
        case Family::DL405: return kDL405Native;
        case Family::DL305: return kDL305Native;
        case Family::DL205: return kDL205Native;
        case Family::Other: break;
    }
    return {};
}

// Signedness is kept while the width follows the area; VT_BOOL becomes the unsigned type of that
// width. Types not listed pass through unchanged.
VARTYPE AdjustedToWidth(VARTYPE type, bool wordArea) noexcept {
    switch (type) {
        case VT_I2: return wordArea ? VT_I2 : VT_I1;
        case VT_I1: return wordArea ? VT_I2 : VT_I1;
        case VT_UI2: return wordArea ? VT_UI2 : VT_UI1;
        case VT_UI1: return wordArea ? VT_UI2 : VT_UI1;
        case VT_BOOL: return wordArea ? VT_UI2 : VT_UI1;
        default: return type;
    }
}

}  // namespace

DWORD TypeAndAddress(Family family, std::string_view area, std::uint16_t address, Reference& out) {
    if (family == Family::Other) return 32902;
    if (FindArea(family, area) == nullptr) return 32903;
    const Rule* rule = RuleFor(family, area, address);
    if (rule == nullptr || address < rule->base) return 32899;
    // DW 2000 on a DL405 is 1024 decimal: (1024 - 0) / 1 + 1 = 1025, inside the run 769-3840.
    const long reference = (static_cast<long>(address) - rule->base) / rule->divisor + rule->offset;
    const ReferenceRun* run = RunOf(rule->runs, reference);
    if (run == nullptr) return 32899;
    // out is written after the last check, so a refused address leaves it as it was.
    out.type = rule->type;
    out.reference = static_cast<std::uint16_t>(reference);
    // address % 8 is the bit within the reference because the bit rules divide by 8 and their
    // bases are multiples of 8. The -1 for words makes ByteCountOf use its plain product.
    out.bitOffset = rule->type == '1' ? -1 : address % 8;
    out.run = *run;
    return 0;
}

DWORD TranslateDirectNETAddress(Family family, std::string_view native, std::string& areaAddress,
                                VARTYPE& workingType) {
    const std::size_t colon = native.find(':');
    if (colon == std::string_view::npos || native.find(':', colon + 1) != std::string_view::npos) return kMalformed;
    if (family == Family::Other) return kGeneralFailure;
    const std::string first(native.substr(0, colon));
    const std::string second(native.substr(colon + 1));
    // The code is read as hexadecimal to match the rows, so "31" is 0x31, the character '1'. Text
    // without a number becomes 0 here and in the reference: code 0 skips the search, and reference
    // 0 lies in no run.
    const unsigned long code = std::strtoul(first.c_str(), nullptr, 16);
    const long reference = std::atol(second.c_str());
    // 31 searches its own rows, then those of 32 and 33; 32 its own, then 33's; 33 only its own.
    for (unsigned long searched = code; code >= 0x31 && searched <= 0x33; ++searched) {
        // On a DL405, 31:257 fits no row of 31, so the search goes on to 32 and gives X:0, whereas
        // 33:257 gives Y:0.
        for (const NativeRow& row : NativeRowsOf(family)) {
            if (row.code != searched || RunOf(row.runs, reference) == nullptr) continue;
            const long address = (reference - row.base) * row.factor + row.offset;
            char octal[16];
            std::snprintf(octal, sizeof octal, "%lo", static_cast<unsigned long>(address));
            areaAddress = std::string(row.area) + ":" + octal;
            const AreaInfo* info = FindArea(family, row.area);
            // The width comes from the area found, not from the code in the address, since code 31
            // also reaches bit areas. An area without an entry counts as a bit area.
            workingType = AdjustedToWidth(workingType, info != nullptr && info->type == '1');
            return 0;
        }
    }
    // This still returns 0; ParseItem recognises the leading colon and refuses the item.
    areaAddress = ":" + second;
    return 0;
}

bool IsNativeForm(std::string_view address) noexcept {
    // Without a colon the whole text is tested. The area codes in the rule tables hold no digits,
    // so one of these digits cannot come from them.
    const std::string_view first = address.substr(0, address.find(':'));
    return first.find_first_of("1239") != std::string_view::npos;
}

// The area code is copied as it stands, blanks included, while ParseOctal trims the number. On
// failure neither output is changed.
DWORD SplitAreaAddress(std::string_view text, std::string& area, std::uint16_t& octal) {
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || text.find(':', colon + 1) != std::string_view::npos ||
        !ParseOctal(text.substr(colon + 1), octal)) {
        return 32899;
    }
    area = std::string(text.substr(0, colon));
    return 0;
}

bool ParseOctal(std::string_view text, std::uint16_t& value) noexcept {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string_view::npos) return false;
    const std::size_t end = text.find_last_not_of(" \t") + 1;
    std::uint32_t number = 0;
    for (char c : text.substr(begin, end - begin)) {
        if (c < '0' || c > '7') return false;
        number = number * 8 + static_cast<std::uint32_t>(c - '0');
        // Testing after each digit keeps number far from the 32-bit limit however long the text
        // is; 200000 reaches 65536 on its sixth digit and is refused.
        if (number > 0xFFFF) return false;
    }
    value = static_cast<std::uint16_t>(number);
    return true;
}

}  // namespace qy::dnet
