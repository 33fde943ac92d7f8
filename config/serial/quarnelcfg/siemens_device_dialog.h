#pragma once
// CSiemensDeviceDialog: the S5 device dialog (template 102): name, communication resource, PLC type (the
// model text, kept in the protocol column and used by nothing), transfer procedure, retries, batching and
// the largest batch of one "Quarnel" device row. The settings text is the server's own
// ("Protocol=%d;Retry=%d;Batch=%d;MaxTransfer=%d", read and written with its functions). Runs on the
// caller's thread with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"

namespace qy::cfg::quarnel {

enum DeviceControl : int {
    kDeviceName = 30,
    kCommResource = 31,
    kType = 41,
    kProtocol = 42,
    kRetry = 32,
    kBatch = 39,
    kMaxTransfer = 40,
};

class CSiemensDeviceDialog : public DeviceRecordDialog {
public:
    CSiemensDeviceDialog(const DialogLibrary& library, ConfigDatabase& database, CommResourceLister resources,
                         const RecordDialogRequest& request);

protected:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override { return NameAndResourceGiven(kDeviceName, kCommResource); }
    void WriteFields() override;
    std::vector<DialogTool> Tools() const override;

private:
    void OnEnableBatchReads();

    std::string model_;
    int protocol_ = 0;
    int retry_ = 1;
    int batch_ = 1;
    unsigned maxTransfer_ = 128;
};

}  // namespace qy::cfg::quarnel
