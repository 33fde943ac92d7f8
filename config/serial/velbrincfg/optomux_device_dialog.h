#pragma once
// COptomuxDeviceDlg: creates and edits one device row of the Velbrin server (one Optomux unit): its
// communication resource, decimal address, device type ("Digital" or "Analog", kept in the protocol column)
// and retry count, with the settings string "Retry Count=%d;Device Type=%d" and the device check of the
// server's own code. Stored values the check refuses are corrected, one message each, before they are
// shown; values typed are refused with a message. Runs on the configuration utility's thread.
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"
#include "config/framework/dialog/record_values.h"

namespace qy::velbrincfg {

namespace device_control {
enum : int { kName = 39000, kResource = 39006, kAddress = 2051, kType = 2050, kRetries = 2115 };
}

class COptomuxDeviceDlg : public cfg::DeviceRecordDialog {
public:
    COptomuxDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister lister);
    COptomuxDeviceDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                      cfg::CommResourceLister lister);

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;
    void ReadSettings(const IVEXADevices& devices);

    std::string address_;
    std::string type_;
    int retries_ = 0;
};

}  // namespace qy::velbrincfg
