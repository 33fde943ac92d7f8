/*
 * Translates list positions into Modbus reference numbers and offers the data types that suit the
 * chosen reference and format. A selection change hands the reference position to the fill
 * routine, which picks one of four name sets and tries to keep the earlier choice. A separate
 * routine copies the server's item-check messages into a string table under their own codes.
 */
#include "config/serial/rudlowcfg/modbus_data_types.h"

#include <array>
#include <string>
#include <vector>

#include "servers/serial/modbus/modbus_status.h"

namespace qy::cfg::rudlow {
namespace {

using Names = std::vector<std::string>;

// [bit or register references][HEX or BCD]
const Names& TypeNames(bool registers, bool bcd) {
    // Static, so the reference returned stays valid after the call.
    static const std::array<std::array<Names, 2>, 2> table{{
        {{{"Boolean", "1-byte UInt", "2-byte UInt", "4-byte UInt", "1-byte Int", "2-byte Int", "4-byte Int"},
          {"1-byte UInt", "2-byte UInt", "4-byte UInt"}}},
        {{{"2-byte UInt", "4-byte UInt", "2-byte Int", "4-byte Int", "4-byte Real", "8-byte Real"},
          {"2-byte UInt", "4-byte UInt"}}},
    }};
    return table[registers ? 1 : 0][bcd ? 1 : 0];
}

// Indexed by list position: position 2 is reference 3. The list's texts begin with these digits,
// so sorting them keeps this order.
constexpr std::array<int, 4> kReferences{0, 1, 3, 4};

}  // namespace

int ReferenceOfIndex(int index) {
    return index >= 0 && index < static_cast<int>(kReferences.size()) ? kReferences[static_cast<std::size_t>(index)]
                                                                       : -1;
}

int IndexOfReference(int reference) {
    for (std::size_t i = 0; i < kReferences.size(); ++i) {
        if (kReferences[i] == reference) return static_cast<int>(i);
    }
    return -1;
}

void FillDataTypes(ui::Dialog& dialog, const ModbusTypeLists& lists, int referenceIndex) {
    ui::ComboBox& types = dialog.Combo(lists.dataType);
    // Must be read before ResetContent, which discards the selection and its text.
    const std::string remembered = types.GetCurSel() >= 0 ? types.GetLBText(types.GetCurSel()) : std::string();
    types.ResetContent();
    if (ReferenceOfIndex(referenceIndex) < 0) return;
    const bool bcd = dialog.Combo(lists.format).GetCurSel() == 1;
    // Positions 2 and 3 are the register references, 0 and 1 the bit references.
    for (const std::string& name : TypeNames(referenceIndex >= 2, bcd)) types.AddString(name);
    const int again = remembered.empty() ? ui::CB_ERR : types.FindStringExact(-1, remembered);
    // With "Boolean" selected, a move from coils to holding registers finds no such name and falls
    // back to "2-byte UInt".
    types.SetCurSel(again != ui::CB_ERR ? again : 0);
}

void OnSelChangeReference(ui::Dialog& dialog, const ModbusTypeLists& lists) {
    FillDataTypes(dialog, lists, dialog.Combo(lists.reference).GetCurSel());
}

void SetItemCheckTexts(ui::StringTable& table, std::string_view (*serverText)(DWORD code)) {
    // 32905 to 32914 are the slave's and the line's, not the check's.
    for (DWORD code = modbus::status::kBitCountNotOne; code <= modbus::status::kBeyondAddressRange; ++code) {
        if (code > modbus::status::kRegisterTypeRefused && code != modbus::status::kBeyondAddressRange) continue;
        const std::string_view text = serverText(code);
        if (!text.empty()) table.Set(static_cast<UINT>(code), std::string(text));
    }
}

}  // namespace qy::cfg::rudlow
