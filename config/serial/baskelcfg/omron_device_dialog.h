#pragma once
// COmronDeviceDlg: creates and edits one device row of the Baskel (Host Link) server: its communication
// resource, unit number, model and Max Transfer ("Max Transfer=%d"), checked and decoded with the server's
// own code. Stored values the check refuses are corrected, one message each, before they are shown; values
// typed are refused with a message. Runs on the configuration utility's thread.
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"
#include "config/framework/dialog/record_values.h"

namespace qy::baskelcfg {

namespace device_control {
enum : int { kName = 39000, kResource = 39006, kUnit = 1019, kMaxTransfer = 1007, kModel = 39007 };
}

// "A name must be specified in the name field." (warning icon), shared by the library's dialogs.
inline constexpr UINT kNameRequired = 39001;

class COmronDeviceDlg : public cfg::DeviceRecordDialog {
public:
    COmronDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister lister);
    COmronDeviceDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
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

    int unit_ = 0;
    int maxTransfer_ = 25;
    std::string model_;
};

}  // namespace qy::baskelcfg
