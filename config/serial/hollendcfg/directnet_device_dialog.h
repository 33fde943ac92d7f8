#pragma once
// CDirectNETDeviceDialog: the DirectNET device dialog (template 139): name, communication resource,
// controller family and model, retry count, Max Transfer and slave address of one "Hollend" device row.
// Stored values that do not fit the lists are replaced, each with its message, before the dialog shows them;
// settings that older tools stored as numbers are rewritten as the settings text when the dialog opens.
// Runs on the caller's thread with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"

namespace qy::cfg::hollend {

enum DeviceControl : int {
    kDeviceName = 39000,
    kCommResource = 39006,
    kFamily = 1015,
    kModel = 1001,
    kRetryCount = 1008,
    kMaxTransfer = 1018,
    kSlaveAddress = 1019,
};

class CDirectNETDeviceDialog : public DeviceRecordDialog {
public:
    // request: a new device, or the existing one named by request.name.
    CDirectNETDeviceDialog(const DialogLibrary& library, ConfigDatabase& database, CommResourceLister resources,
                           const RecordDialogRequest& request);

protected:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<DialogTool> Tools() const override;

private:
    void OnSelChangeType();
    // Fills the model list with the family's models ("Unknown" for none); false when it has none.
    bool FillModels(const std::string& family);
    void ReadSettings();

    std::string family_;
    std::string model_;
    int retryCount_ = 3;  // the list position
    int maxTransfer_ = 50;
    int address_ = 1;
};

}  // namespace qy::cfg::hollend
