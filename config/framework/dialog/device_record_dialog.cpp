/*
 * Keys a device row by server and device name for the steps RecordDialog runs, reading with the
 * name held at opening and creating or deleting with the one in the name field.
 */
#include "config/framework/dialog/device_record_dialog.h"

#include <utility>

namespace qy::cfg {

DeviceRecordDialog::DeviceRecordDialog(ui::DialogTemplate t, const DialogLibrary& library, ConfigDatabase& database,
                                       CommResourceLister resources, std::optional<std::string> existing)
    : RecordDialog(std::move(t), library, database.Manager(), !existing.has_value()),
      database_(database),
      name_(existing.value_or("New Device")),
      resources_(std::move(resources)),
      original_(existing.value_or(std::string())) {}

std::string DeviceRecordDialog::FillResources(int control) { return FillResourceList(Combo(control), resources_); }

const IVEXADevices& DeviceRecordDialog::SelectDevice() const {
    const IVEXADevices& devices = database_.Devices();
    devices.Select(FALSE, library_.serverName, original_);
    return devices;
}

bool DeviceRecordDialog::NameAndResourceGiven(int nameControl, int resourceControl) {
    // The name is checked first and && stops there, so one refusal is shown at a time.
    return NameGiven(nameControl, name_) && ResourceGiven(resourceControl);
}

bool DeviceRecordDialog::ResourceGiven(int resourceControl) {
    if (!resource_.empty()) return true;
    return RefuseField(resourceControl,
                       "A comm resource must be chosen in the \"" + FieldLabel(resourceControl) + "\" field.");
}

void DeviceRecordDialog::CreateRecord() { database_.Devices().Select(TRUE, library_.serverName, name_); }

// Passes no key, so SelectDevice must have chosen the row first and nothing may select another in
// between.
void DeviceRecordDialog::RenameRecord() { database_.Devices().SetName(name_); }

// Needs name_ as CreateRecord used it, or the delete would miss the new row.
void DeviceRecordDialog::DeleteCreatedRecord() { database_.Devices().Delete(library_.serverName, name_); }

}  // namespace qy::cfg
