/*
 * Selects, creates, renames and deletes an item row through the library's shared item wrapper,
 * keyed by server, device and item name.
 */
#include "config/framework/dialog/item_record_dialog.h"

#include <utility>

namespace qy::cfg {

// Members initialise in declaration order, so device_ copies the argument before openedDevice_
// moves from it; swapping the two declarations would build device_ from a moved-from string.
ItemRecordDialog::ItemRecordDialog(ui::DialogTemplate t, const DialogLibrary& library, ConfigDatabase& database,
                                   std::string device, std::optional<std::string> existing)
    : RecordDialog(std::move(t), library, database.Manager(), !existing.has_value()),
      database_(database),
      device_(device),
      name_(existing.value_or("New Item")),
      openedDevice_(std::move(device)),
      original_(existing.value_or(std::string())) {}

const IVEXAItems& ItemRecordDialog::SelectItem() const {
    const IVEXAItems& items = database_.Items();
    items.Select(FALSE, library_.serverName, openedDevice_, original_);
    return items;
}

void ItemRecordDialog::CreateRecord() { database_.Items().Select(TRUE, library_.serverName, device_, name_); }

// Passes no key, so SelectItem must have chosen the row beforehand.
void ItemRecordDialog::RenameRecord() { database_.Items().SetName(name_); }

void ItemRecordDialog::DeleteCreatedRecord() { database_.Items().Delete(library_.serverName, device_, name_); }

}  // namespace qy::cfg
