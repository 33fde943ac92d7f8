#pragma once
// CKembrelDeviceDialog: the Mitsubishi device dialog (template 102): name, communication resource, model,
// station, PC number, message wait and batching of one "Kembrel" device row. Stored values are repaired
// silently when it opens and checked with the server's own device check on OK. Runs on the caller's thread
// with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/record_dialog.h"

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

class CKembrelDeviceDialog : public RecordDialog {
public:
    CKembrelDeviceDialog(const DialogLibrary& library, ConfigDatabase& database, CommResourceLister resources,
                         const RecordDialogRequest& request);

    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

protected:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<DialogTool> Tools() const override;

private:
    void RepairSettings();
    void SelectResource();
    void OnKillFocusWait();

    ConfigDatabase& database_;
    CommResourceLister resources_;
    std::string original_;
    std::string name_;
    std::string resource_;
    std::string model_;
    std::string station_;
    std::string pc_;
    int wait_ = 0;
    int batch_ = 1;
};

}  // namespace qy::cfg::kembrel
