#pragma once
// The base of the serial libraries' device dialogs: one device row of the library's server, kept in the
// configuration database's device wrapper under the name in the name field, with its communication
// resource chosen from the library's resource list. The base holds the keys: a new device starts as "New
// Device"; an existing one is selected by the name it had when the dialog opened, so a renamed name never
// goes to another row. It creates, renames and deletes the row by those keys and hands the name back after
// OK; the concrete dialog has its own template, fields, checks and writes.
//
// Runs on the configuration utility's thread, with the library-wide database objects (RecordDialog).
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg {

class DeviceRecordDialog : public RecordDialog {
public:
    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

protected:
    // existing: the device to edit (its name goes into the name field); nullopt: a new one.
    DeviceRecordDialog(ui::DialogTemplate t, const DialogLibrary& library, ConfigDatabase& database,
                       CommResourceLister resources, std::optional<std::string> existing);

    // Fills the resource list control from the library's lister; the first entry. Throws when the list
    // cannot be had, so the dialog ends with 3 rather than write to a row it never selected.
    std::string FillResources(int control);
    // Selects the row the dialog was opened on (throws when there is none); the wrapper, for reading it.
    const IVEXADevices& SelectDevice() const;
    // The name the device had when the dialog opened; empty for a new one.
    const std::string& OpenedName() const { return original_; }

    // Whether the name and resource fields are filled, as the server needs them to load the device; an empty
    // one is refused with a text naming its field.
    bool NameAndResourceGiven(int nameControl, int resourceControl);
    // The same for the resource field alone.
    bool ResourceGiven(int resourceControl);

    void CreateRecord() override;
    void RenameRecord() override;
    void DeleteCreatedRecord() override;

    ConfigDatabase& database_;
    // The dialog's name and resource fields.
    std::string name_;
    std::string resource_;

private:
    CommResourceLister resources_;
    std::string original_;  // the name the device had when the dialog opened
};

}  // namespace qy::cfg
