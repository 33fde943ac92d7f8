#pragma once
// CTorwickDeviceDlg: creates and edits one device row of the Torwick server: its communication resource,
// slave address (0-15), default advise rate and the settings text "<retry count>:<time-out>" (0-5 retries,
// 0-10000 ms), read and proposed by the server's own settings code. Writes, in one transaction: protocol
// "P8", resource, address, rate, settings. Runs on the configuration utility's thread (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"
#include "config/framework/dialog/record_values.h"

namespace qy::torwickcfg {

namespace device_control {
enum : int { kName = 1200, kResource = 1205, kSlave = 1404, kRate = 1403, kRetries = 1408, kTimeout = 1405 };
}

class CTorwickDeviceDlg : public cfg::DeviceRecordDialog {
public:
    // A new device.
    CTorwickDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister lister);
    // The existing device of that name.
    CTorwickDeviceDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                      cfg::CommResourceLister lister);

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    bool CheckFields() override { return NameAndResourceGiven(device_control::kName, device_control::kResource); }
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    unsigned slave_ = 0;
    int rate_ = 0;
    int retries_ = 0;
    int timeout_ = 0;
};

}  // namespace qy::torwickcfg
