/*
 * Holds the area tables of the three controller families and the functions that search and check
 * against them. AreasOf picks the table, FindArea finds a code in it, and the name lookup and the
 * item check build on those two. Family Other has an empty table, so lookups for it find nothing.
 * The tables are constant and live as long as the program, so the returned pointers, spans and
 * views stay valid.
 */
#include "servers/serial/hollend/protocol/directnet_areas.h"

#include <array>
#include <cctype>

namespace qy::dnet {
namespace {

// Addresses are octal in every table below.
constexpr std::array<AreaInfo, 11> kDL405{{
    {"X", "Input Points (X)", '2', 0, 0477, 8},
    {"Y", "Output Points (Y)", '3', 0, 0477, 8},
    {"C", "Control Relays (C)", '3', 0, 01777, 8},
    {"SP", "Special Relays (SP)", '2', 0, 0717, 8},
    {"TV", "Timer Current Values", '1', 0, 0377, 16},
    {"TSB", "Timer Status Bits (T)", '3', 0, 0377, 8},
    {"CTV", "Counter Current Values", '1', 0, 0177, 16},
    {"CTSB", "Counter Status Bits (CT)", '3', 0, 0177, 8},
    {"DW", "Data Words", '1', 01400, 017777, 16},
    {"S", "Stages", '3', 0, 01777, 8},
    {"GX", "Remote In/Out (GX)", '2', 0, 01777, 8},
}};

// R keeps the width 8 the configuration has always checked it with, although its requests address the
// registers in pairs (one reference for two addresses) and a native address gives it a 16-bit working
// type: R400-R573 are made but not validated, R600-R677 validated but not made. The check and the
// configuration library agree on this table, so it stays as stored configurations rely on it.
constexpr std::array<AreaInfo, 6> kDL305{{
    {"IOP", "Input/Output Points", '3', 0, 0767, 8},
    {"C", "Control Relays (C)", '3', 0160, 01067, 8},
    {"TCT", "Timers/Counters", '1', 0600, 0677, 16},
    {"TCTSB", "Timer/Counter Status Bits", '3', 0600, 0677, 8},
    {"SR", "Shift Registers (SR)", '3', 0400, 0577, 8},
    {"R", "Register Memory (R)", '1', 0574, 0777, 8},
}};

// Data words fall into two adjoining ranges with separate codes: octal 4000 is accepted under DWNV
// but is out of range under DW, which ends at 3777.
constexpr std::array<AreaInfo, 11> kDL205{{
    {"X", "Input Points (X)", '2', 0, 0177, 8},
    {"Y", "Output Points (Y)", '3', 0, 0177, 8},
    {"C", "Control Relays (C)", '3', 0, 0377, 8},
    {"SP", "Special Relays (SP)", '2', 0, 0617, 8},
    {"TV", "Timer Current Values", '1', 0, 0177, 16},
    {"TSB", "Timer Status Bits (T)", '3', 0, 0177, 8},
    {"CTV", "Counter Current Values", '1', 0, 0177, 16},
    {"CTSB", "Counter Status Bits (CT)", '3', 0, 0177, 8},
    {"DW", "Data Words", '1', 02000, 03777, 16},
    {"DWNV", "Data Words Non-volatile", '1', 04000, 04377, 16},
    {"S", "Stages (S)", '3', 0, 0777, 8},
}};

bool SameLetters(std::string_view a, std::string_view b) noexcept {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // toupper is undefined for negative values other than EOF, hence the cast of a possibly
        // signed char.
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Nothing is trimmed: "dl305" gives DL305, but the same text with a trailing blank gives Other.
Family FamilyOf(std::string_view protocol) noexcept {
    for (Family family : {Family::DL405, Family::DL305, Family::DL205}) {
        if (SameLetters(protocol, FamilyName(family))) return family;
    }
    return Family::Other;
}

std::string_view FamilyName(Family family) noexcept {
    switch (family) {
        case Family::DL405: return "DL405";
        case Family::DL305: return "DL305";
        case Family::DL205: return "DL205";
        case Family::Other: break;
    }
    return {};
}

std::span<const AreaInfo> AreasOf(Family family) noexcept {
    switch (family) {
        case Family::DL405: return kDL405;
        case Family::DL305: return kDL305;
        case Family::DL205: return kDL205;
        case Family::Other: break;
    }
    return {};
}

// Compares exactly, including case, and the tables hold upper-case codes, so callers must
// upper-case the code first, as CheckIOPoint does with the whole address.
const AreaInfo* FindArea(Family family, std::string_view code) noexcept {
    for (const AreaInfo& area : AreasOf(family)) {
        if (area.code == code) return &area;
    }
    return nullptr;
}

std::string_view LookupDirectNETArea(Family family, std::string_view code) noexcept {
    const AreaInfo* area = FindArea(family, code);
    return area == nullptr ? std::string_view{} : area->name;
}

// Needs the exact name from the same family's table: "Stages" gives S for DL405 but nothing for
// DL205, where the name is "Stages (S)".
std::string_view LookupDirectNETAreaCode(Family family, std::string_view name) noexcept {
    for (const AreaInfo& area : AreasOf(family)) {
        if (area.name == name) return area.code;
    }
    return {};
}

// The order of the tests decides which code is returned when several rules are broken: area,
// range, type, byte boundary, count. CheckIOPoint relies on the type being tested before the
// boundary, since it tries another type only on 4.
WORD CheckDirectNETItemSettings(int familyIndex, std::uint32_t address, std::string_view code,
                                std::string_view vartypeName, long count, long /*adviseRate*/) noexcept {
    // These bounds match the enum values of the three families with tables, so the cast below
    // yields one of them; Family::Other is 3 and goes straight to the count.
    if (familyIndex >= 0 && familyIndex <= 2) {
        const AreaInfo* area = FindArea(static_cast<Family>(familyIndex), code);
        if (area == nullptr) return 3;
        // Both ends are included. The range is applied to the item's first address; the count has
        // its own limits below.
        if (address < area->first || address > area->last) return 2;
        const bool byteArea = area->width == 8;
        // VT_BOOL fits either width. The other names must match the width: one-byte types for
        // width 8, two-byte types for width 16.
        const bool typeFits = vartypeName == "VT_BOOL" || (byteArea ? vartypeName == "VT_UI1" || vartypeName == "VT_I1"
                                                                    : vartypeName == "VT_UI2" || vartypeName == "VT_I2");
        if (!typeFits) return 4;
        // The remainder is the last octal digit, so a byte area takes only addresses ending in
        // octal 0: 10 (8) passes, 11 (9) gives 2. VT_BOOL is held to this as well.
        if (byteArea && address % 8 != 0) return 2;
    }
    if (count < 1 || count > 32767) return 5;
    return 0;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return upper;
}

}  // namespace qy::dnet
