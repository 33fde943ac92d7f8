#pragma once
// The simulation server's item dialog (template 142): a test function with its parameters, stored as the
// server's item text ("SINE:2:4000", "INT32:12") with the native type the function gives, count 1.
// Parameters are whole numbers here (the server also reads fractions written by other tools).
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"

namespace qy::cfg::yarrock {

enum TestItemControl : int {
    kTestParameter2 = 1001,
    kTestParameter1 = 1002,
    kTestFunction = 1003,
    kTestOnDataChange = 1004,
    kTestRate = 1005,
    kTestParameter1Label = 1006,
    kTestParameter2Label = 1007,
    kTestItemDevice = 40009,
    kTestItemName = 40013,
};

class CTestItemDlg : public RecordDialog {
public:
    // A new item of the device. OK refuses a device the server has no row for.
    CTestItemDlg(const std::string& device, const DialogLibrary& library, const IManager& manager,
                 const IVEXADevices& devices, const IVEXAItems& items);
    // The existing item of the device.
    CTestItemDlg(const std::string& device, const std::string& item, const DialogLibrary& library,
                 const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items);

    void CopyOut(RecordDialogRequest& request) const override;

    // Names the parameters after the selected function and hides the second where it has none.
    void OnSelChangeTestFunction();

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override { OnSelChangeTestFunction(); }
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    // A name, a device that exists, and an item text the server's own parse takes.
    bool CheckFields() override;

private:
    CTestItemDlg(bool isNew, const std::string& device, const std::string& item, const DialogLibrary& library,
                 const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items);
    bool DeviceExists() const;
    std::string AddressText() const;
    std::string NativeType() const;

    const IVEXADevices& devices_;
    const IVEXAItems& items_;
    std::string original_;

    std::string name_;
    std::string device_;
    std::string function_ = "SINE";
    int parameter1_ = 2;
    int parameter2_ = 4000;
    double rate_ = 100.0;
    int onDataChange_ = 1;
};

}  // namespace qy::cfg::yarrock
