#pragma once
// CABDeviceDlg: creates and edits one device of the Allen-Bradley (RSLinx) server: its name, RSLinx driver,
// PLC type, station, default rate, the route fields the device address text is built from, and advise
// grouping (block optimisation, on PLC-5 and SLC-500 only) with its block and gap limits. The driver list is
// RSLinx's, read when the dialog opens; a stored driver RSLinx no longer has opens on the first one.
//
// The route fields go into the address text the server hands to RSLinx, whose third comma-separated field it
// takes as the PLC type: each is refused at OK unless it holds what the field can (octal digits within the
// field's range; pushwheel 0 to 8; channel 0, 2 or 3), so no "," or "/" ever shifts the text's fields. The
// row is written in one transaction (the dialog base). Runs on the configuration utility's thread.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/device_record_dialog.h"
#include "config/vendor/wenlowcfg/ab_device_address.h"

namespace qy::wenlowcfg {

namespace device_control {
enum : int {
    kName = 1015,
    kDriver = 1112,
    kType = 1027,
    kStation = 1016,
    kRate = 1018,
    kConnection = 1026,
    kBridge = 1009,
    kLink = 1008,
    kGateway = 1013,
    kPushwheel = 1012,
    kModule = 1025,
    kChannel = 1014,
    kEthernet = 1011,
    kKa = 1021,
    kBlockOptimization = 1003,
    kMaxBlock = 1023,
    kMaxBlockLabel = 1005,
    kMaxGap = 1031,
    kMaxGapLabel = 1007,
    kStoredAddress = 1029,
};
}

inline constexpr int kMaxBlockBytes = 230;

class CABDeviceDlg : public cfg::DeviceRecordDialog {
public:
    // drivers: the RSLinx driver names (never throws: RSLinx's failures are shown, and the list is what was
    // read); existing: the device to edit, nullopt for a new one.
    CABDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister drivers,
                 std::optional<std::string> existing);

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    void OnSelChangeDeviceType();
    void OnBlockOptimization();
    bool Grouped() const;  // the type takes block optimisation
    // A refusal naming the field, or true when the route field holds what it can.
    bool RouteFieldHolds(int control, const std::string& value);

    std::string type_ = "PLC-5";
    double rate_ = 0.0;
    DeviceRoute route_;
    int ka_ = 0;
    int blockOptimization_ = 1;
    int maxBlock_ = 64;
    int maxGap_ = 8;
    std::string storedAddress_;
};

}  // namespace qy::wenlowcfg
