/*
 * Turns item addresses into fields, looks up the fixed facts of each data area and judges whether
 * an item's settings are acceptable. One constant table serves the prefix search, the header
 * lookup and the settings check, so they agree on which areas exist. Splitting an address reports
 * no errors, so a caller that needs a valid item has to pass the resulting fields through the
 * check.
 */
#include "servers/serial/baskel/protocol/hostlink_item.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>

#include "platform/com/oleauto.h"

namespace qy::hostlink {
namespace {

// InfoOf uses the Area value as the row number, so the rows must stay in the enum's order. A
// swapped pair would still compile but send one area's commands to the other.
constexpr std::array<AreaInfo, 7> kAreas{{
    {Area::IR, "IR", "IR / SR Area", "RR", "WR", "KSCIO ", "KRCIO ", "FKCIO "},
    {Area::DM, "DM", "DM Area", "RD", "WD", "", "", ""},
    {Area::HR, "HR", "HR Area", "RH", "WH", "KSHR  ", "KRHR  ", "FKHR  "},
    {Area::AR, "AR", "AR Area", "RJ", "WJ", "KSAR  ", "KRAR  ", "FKAR  "},
    {Area::LR, "LR", "LR Area", "RL", "WL", "KSLR  ", "KRLR  ", "FKLR  "},
    {Area::TC, "TC", "TC Area", "RG", "WG", "", "", ""},
    {Area::PV, "PV", "PV Area", "RC", "WC", "KSPV  ", "KRPV  ", ""},
}};

long Number(const std::string& field) { return std::atol(field.c_str()); }

}  // namespace

const AreaInfo& InfoOf(Area area) noexcept { return kAreas[static_cast<std::size_t>(area)]; }

std::optional<Area> FindArea(std::string_view prefix) noexcept {
    for (const AreaInfo& info : kAreas) {
        if (info.prefix == prefix) return info.area;
    }
    return std::nullopt;
}

std::optional<ItemKind> KindOf(Area area, VARTYPE type) noexcept {
    if (type == VT_BOOL) return area == Area::TC ? ItemKind::Flag : ItemKind::Bit;
    if ((type == VT_UI2 || type == VT_I2) && area != Area::TC) return ItemKind::Word;
    return std::nullopt;
}

std::string UpperCase(std::string_view text) {
    std::string upper(text);
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    std::transform(upper.begin(), upper.end(), upper.begin(),
                   [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
    return upper;
}

ItemFields SplitItemAddress(std::string_view address) {
    const std::string text = UpperCase(address);
    std::array<std::string, 4> parts;
    std::size_t count = 0;
    std::size_t start = 0;
    // Stops after three colons, which leaves the fourth slot for the remainder. "dm:100:3" gives
    // DM, 100 and 3 with count 3, so hasBit is set and forceMode falls back to 1.
    while (count < 3) {
        const std::size_t colon = text.find(':', start);
        if (colon == std::string::npos) break;
        parts[count++] = text.substr(start, colon - start);
        start = colon + 1;
    }
    parts[count++] = text.substr(start);
    ItemFields fields;
    fields.area = parts[0];
    fields.word = count > 1 ? Number(parts[1]) : 0;
    fields.bit = count > 2 ? Number(parts[2]) : 0;
    fields.hasBit = count > 2;
    fields.forceMode = count > 3 ? Number(parts[3]) : 1;
    return fields;
}

WORD CheckOmronItemSettings(long word, long bit, std::string_view area, std::string_view typeName, long count,
                            int) {
    if (word < 0 || word > kLargestOperand) return 1;
    if (typeName != "VT_UI2" && typeName != "VT_I2" && typeName != "VT_BOOL") return 4;
    const bool known = std::any_of(kAreas.begin(), kAreas.end(), [&](const AreaInfo& info) {
        return info.prefix == area || info.dialogName == area;
    });
    if (!known) return 3;
    const bool tc = area == "TC" || area == "TC Area";
    if (tc && typeName != "VT_BOOL") return 4;
    // The bit matters for bit items only: a VT_UI2 item with bit 99 passes.
    if (typeName == "VT_BOOL" && !tc && (bit < 0 || bit > 15)) return 2;
    if (count < 1 || count > kLargestOperand) return 5;
    return 0;
}

}  // namespace qy::hostlink
