#pragma once
// CKembrelDeviceDialog: the Mitsubishi device dialog (template 102): name, communication resource, model,
// station, PC number, message wait and batching of one "Kembrel" device row. Stored values are repaired
// silently when it opens and checked with the server's own device check on OK. Runs on the caller's thread
// with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"

namespace qy::cfg::kembrel {

enum DeviceControl : int {
    kDeviceName = 10024,
    kCommResource = 10028,
    kModel = 10025,
    kStation = 10026,
    kPcNumber = 10029,
    kWait = 10027,
    kBatch = 10030,
};

class CKembrelDeviceDialog : public DeviceRecordDialog {
public:
    CKembrelDeviceDialog(const DialogLibrary& library, ConfigDatabase& database, CommResourceLister resources,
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
    void RepairSettings();
    void SelectResource();
    void OnKillFocusWait();

    std::string model_;
    std::string station_;
    std::string pc_;
    int wait_ = 0;
    int batch_ = 1;
};

}  // namespace qy::cfg::kembrel
