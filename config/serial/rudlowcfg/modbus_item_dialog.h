#pragma once
// The Modbus item dialog (template 103): an item of a Modbus device, chosen as reference, data format, data
// type, 1-based address and count, checked against the device's transfer maximums with the server's own
// limits check, and stored as the server's item address text ("[B:]reference:offset") with the access and
// coil count that follow from the reference.
//
// The device's maximums are read when the dialog opens, as the server reads them; when they cannot be, the
// dialog says so and OK refuses to write (there is nothing to check the item against). An existing item's
// own row is always the one selected before anything is read or written. A stored address the server would
// refuse (no ':', an unknown reference, an offset that is no number) shows the server's message for it and
// the default reference, format and address, so OK writes an address the server takes.
#include <optional>
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "config/serial/rudlowcfg/modbus_data_types.h"
#include "framework/configload/configdb/ivexa_devices.h"
#include "framework/configload/configdb/ivexa_items.h"
#include "servers/serial/modbus/modbus_device_settings.h"

namespace qy::cfg::rudlow {

enum ItemControl : int {
    kItemName = 1300,
    kItemDevice = 1301,
    kItemAddress = 1302,
    kItemDataType = 1303,
    kItemReference = 1304,
    kItemOnDataChange = 1305,
    kItemRate = 1306,
    kItemFormat = 1307,
    kItemCount = 1308,
};

inline constexpr ModbusTypeLists kModbusItemTypeLists{kItemReference, kItemFormat, kItemDataType};

class CModbusItemDlg : public RecordDialog {
public:
    // A new item of the device.
    CModbusItemDlg(const std::string& device, const DialogLibrary& library, const IManager& manager,
                   const IVEXADevices& devices, const IVEXAItems& items);
    // The existing item of the device.
    CModbusItemDlg(const std::string& device, const std::string& item, const DialogLibrary& library,
                   const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items);

    void CopyOut(RecordDialogRequest& request) const override;

    void FillDataTypes(int referenceIndex) { rudlow::FillDataTypes(*this, kModbusItemTypeLists, referenceIndex); }
    void OnSelChangeReference() { rudlow::OnSelChangeReference(*this, kModbusItemTypeLists); }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<DialogTool> Tools() const override;

private:
    CModbusItemDlg(bool isNew, const std::string& device, const std::string& item, const DialogLibrary& library,
                   const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items);
    void SetDefaults();
    void ReadDeviceLimits();
    void ReadAddress(const std::string& text);

    const IVEXADevices& devices_;
    const IVEXAItems& items_;
    std::string original_;

    std::string name_;
    std::string device_;
    int address_ = 1;
    // A stored address the server cannot read, shown in the address edit as it is until a number replaces
    // it: OK then refuses it as no number rather than store another register.
    std::optional<std::string> unreadableAddress_;
    int referenceIndex_ = 3;
    int formatIndex_ = 0;
    std::string dataType_;
    double rate_ = 1000.0;
    int count_ = 1;
    int onDataChange_ = 1;

    bool limitsKnown_ = false;
    modbus::ModbusDeviceSettings limits_;
    // Set by the check on OK, written with the row.
    DWORD quantity_ = 0;
    std::string vtName_;
    std::string addressText_;
};

}  // namespace qy::cfg::rudlow
