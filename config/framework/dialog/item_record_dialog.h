#pragma once
// The base of the serial libraries' item dialogs: one item row of the library's server under its device,
// kept in the configuration database's item wrapper under the name in the name field. The base holds the
// keys: a new item starts as "New Item"; an existing one is selected by the device and the name it had when
// the dialog opened, so a renamed name never goes to another row. It creates, renames and deletes the row by
// those keys; the concrete dialog has its own template, fields, checks, writes and what it hands back.
//
// Runs on the configuration utility's thread, with the library-wide database objects (RecordDialog).
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg {

class ItemRecordDialog : public RecordDialog {
protected:
    // device: the item's device; existing: the item to edit (its name goes into the name field), nullopt for a
    // new one.
    ItemRecordDialog(ui::DialogTemplate t, const DialogLibrary& library, ConfigDatabase& database,
                     std::string device, std::optional<std::string> existing);

    // The device the dialog was opened for (the device field may be edited since).
    const std::string& OpenedDevice() const { return openedDevice_; }

    // Selects the row the dialog was opened on (throws when there is none); the wrapper, for reading it.
    const IVEXAItems& SelectItem() const;

    void CreateRecord() override;
    void RenameRecord() override;
    void DeleteCreatedRecord() override;

    ConfigDatabase& database_;
    // The dialog's device and name fields.
    std::string device_;
    std::string name_;

private:
    std::string openedDevice_;
    std::string original_;  // the name the item had when the dialog opened
};

}  // namespace qy::cfg
