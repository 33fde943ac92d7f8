#pragma once
// CModbusPlusDeviceDlg: creates and edits one device of the Modbus Plus server: a slave reached through the
// adapter of its communication resource along a transaction path ("DM.a.b.c.d.e", stored as typed; the
// server normalises it and refuses at load what it cannot read), with its advise rate and the server's
// settings text "Reg Width=2;Retry Count=n;Timeout=n;Max Transfer=n;".
//
// Settings the server cannot read open with register width 2, retry count 2, time-out 1000 and maximum
// transfer 1000, which OK refuses until a transfer of 1 to 256 bytes is given. The stored resource is
// selected only by its whole name. Without the resource list (GetCommResourceList failing or throwing) the
// dialog does not open and ends with 3, so OK never writes to a row it did not select.
//
// OK refuses an advise rate below 1 (message 410: the rate is stored as whole milliseconds) or above
// 2147483647, 4-byte registers (message 411), a time-out above 2147483647 (the settings text carries
// signed 32-bit numbers), no resource (the server could not load the device), and the template's ranges.
// An empty device name is refused by the configuration database, which the dialog reports. Runs on the
// configuration utility's thread.
#include <optional>
#include <string>

#include "config/framework/dialog/device_record_dialog.h"

namespace qy::farrendelcfg {

namespace device_control {
enum : int {
    kName = 1036,
    kResource = 1038,
    kPath = 1039,
    kRetryCount = 1005,
    kRegisterWidth = 1001,
    kTimeout = 1009,
    kMaxTransfer = 1012,
    kRate = 1037,
};
}

class CModbusPlusDeviceDlg : public cfg::DeviceRecordDialog {
public:
    // A new device.
    CModbusPlusDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                         cfg::CommResourceLister resources);
    // The existing device of that name.
    CModbusPlusDeviceDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                         cfg::CommResourceLister resources);

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    bool CheckFields() override;
    void RenameRecord() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    double rate_ = 1000.0;
    int widthIndex_ = 0;  // 0: 2 bytes, 1: 4 bytes
    unsigned retryCount_ = 2;
    unsigned timeout_ = 1000;
    std::string path_ = "DM.0.0.0.0.0";
    unsigned maxTransfer_ = 256;
};

}  // namespace qy::farrendelcfg
