#pragma once
// The data-type list of a Modbus item dialog, refilled from the reference and data-format lists: the types
// an item of that reference and format can have; and the texts of the item checks in a library's string
// table. Shared by the item dialogs of the libraries that speak Modbus (each passes its own control ids and
// its server's texts); they run on the dialog's thread.
#include <string_view>

#include "platform/ui/dialog.h"
#include "platform/ui/string_table.h"

namespace qy::cfg::rudlow {

// The three drop lists: the reference ("0X Coil", "1X ICoil", "3X IReg", "4X HReg", in that order), the data
// format ("HEX", "BCD") and the data type.
struct ModbusTypeLists {
    int reference;
    int format;
    int dataType;
};

// Refills the data-type list with the display names for the reference index (0 to 3) and the format list's
// selection (HEX when none), and selects the name that was selected before when the new list holds it, else
// the first. A reference index outside 0 to 3 leaves the list empty.
void FillDataTypes(ui::Dialog& dialog, const ModbusTypeLists& lists, int referenceIndex);

// The handler of a selection change of the reference or format list: FillDataTypes with the reference list's
// selection.
void OnSelChangeReference(ui::Dialog& dialog, const ModbusTypeLists& lists);

// The reference number (0, 1, 3, 4) of a reference index, and back; -1 for one outside the list.
int ReferenceOfIndex(int index);
int IndexOfReference(int reference);

// Puts the texts of the codes the item check answers (32896 to 32904 and 32915) into the table, each as
// serverText gives it (a code it has no text for is left out), so the dialog refuses an item in the words
// its server uses.
void SetItemCheckTexts(ui::StringTable& table, std::string_view (*serverText)(DWORD code));

}  // namespace qy::cfg::rudlow
