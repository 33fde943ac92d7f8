#pragma once
// The Modbus device dialog (template 102): a slave device of the Modbus server with its address, advise
// rate, communication resource and device settings string (register width, retry count, time-out and the
// four transfer maximums). A row still holding the legacy settings bytes is rewritten as the settings string
// as soon as it is opened (outside any transaction), decoded as the server decodes it.
//
// Beyond the template's ranges, OK refuses what the server could not use: an advise rate that is not a
// whole number of milliseconds from 1 to 2147483647 once its fraction is dropped, 4-byte registers, and a
// device without a communication resource (a stored one the list lacks must be chosen again). The slave address is 0 to 255 (one byte on the line) and the
// time-out at most 2147483647 ms (the settings string carries signed 32-bit numbers).
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "framework/configload/configdb/ivexa_devices.h"

namespace qy::cfg::rudlow {

enum DeviceControl : int {
    kDeviceName = 1200,
    kRetryCount = 1201,
    kSlaveAddress = 1202,
    kDeviceTimeout = 1203,
    kRegisterWidth = 1204,
    kDeviceResource = 1205,
    kMaxDiscretes = 1206,
    kMaxCoils = 1207,
    kMaxIRegs = 1208,
    kMaxHRegs = 1209,
    kDeviceRate = 1210,
};

// The message of settings that do not parse (a text of the library, not of its string table).
inline constexpr const char* kUnrecognisedDeviceText = "Unable to recognize Modbus Device, format!\r\nUsing default settings.";

class CModbusDeviceDlg : public RecordDialog {
public:
    // A new device.
    CModbusDeviceDlg(const DialogLibrary& library, const IManager& manager, const IVEXADevices& devices);
    // The existing device of that name.
    CModbusDeviceDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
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
    std::vector<DialogTool> Tools() const override;

private:
    void SetDefaults();
    void SetSettingsDefaults();
    void ReadSettings();

    const IVEXADevices& devices_;
    std::string original_;

    std::string name_;
    std::string resource_;
    int address_ = 1;
    unsigned retryCount_ = 2;
    double rate_ = 1000.0;
    int widthIndex_ = 0;
    unsigned timeout_ = 1000;
    unsigned maxDiscretes_ = 1000;
    unsigned maxCoils_ = 1000;
    unsigned maxIRegs_ = 100;
    unsigned maxHRegs_ = 100;
};

}  // namespace qy::cfg::rudlow
