#pragma once
// CGefDeviceDlg: creates and edits one device of the GE Fanuc Ethernet server: a Series 90 controller reached
// over TCP. Its devices row holds the port, the IP address text, the default advise rate and the model; its
// section of GEF_CFG.INI holds IP_ADDR, which the toolkit connects to. The row is written in one transaction;
// IP_ADDR after the commit (the section's other keys stay), and on a rename the old name's section is removed
// last, so a failed rename or transaction leaves it as it was.
//
// The IP address is free text, as the toolkit reads it (the server refuses one it cannot use when it
// connects), bounded by what the toolkit reads back. The port is matched whole against the port list. A name
// the file cannot hold, the toolkit's time-out section and a name a port of the server holds are refused
// before anything is written. Runs on the configuration utility's thread (RecordDialog).
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"

namespace qy::durnholtcfg {

namespace device_control {
enum : int { kName = 39000, kModel = 1001, kPort = 39006, kAddress = 1122, kRate = 1120 };
}

class CGefDeviceDlg : public cfg::DeviceRecordDialog {
public:
    // ports: the library's port list (GetCommResourceList, with its repairs).
    CGefDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister ports);
    CGefDeviceDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                  cfg::CommResourceLister ports);

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    void Committed() override;
    std::vector<cfg::DialogTool> Tools() const override;
    int HelpTopic(int control) const override;

    double rate_ = 1000.0;
    std::string address_;
    std::string model_;
    std::string opened_;  // the name the device had when the dialog opened; empty for a new one
};

}  // namespace qy::durnholtcfg
