#pragma once
// The simulation server's device dialog (template 139): a device of server "WZ Test" on one of its threads;
// the advise rate is always 100 ms and no address or settings are written.
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "framework/configload/configdb/ivexa_devices.h"

namespace qy::cfg::yarrock {

enum TestDeviceControl : int { kTestDeviceName = 39000, kTestDeviceThread = 39006 };

inline constexpr const char* kInvalidThreadText = "The thread name selection is invalid!";

class CTestDeviceDlg : public RecordDialog {
public:
    // A new device.
    CTestDeviceDlg(const DialogLibrary& library, const IManager& manager, const IVEXADevices& devices);
    // The existing device of that name.
    CTestDeviceDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                   const IVEXADevices& devices);

    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;

private:
    const IVEXADevices& devices_;
    std::string original_;
    std::string name_;
    std::string thread_;
};

}  // namespace qy::cfg::yarrock
