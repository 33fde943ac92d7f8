#pragma once
// CModbusPlusItemDlg: creates and edits one item of a Modbus Plus device: reference (0X, 1X, 3X, 4X), data
// format (HEX, BCD), data type (the Modbus item dialogs' lists for the reference and format), 1-based address
// and count, checked before it is saved against the device's register width and byte limit with the
// Modbus unit's limits check, and stored as the server's item address ("[B:]reference:offset") with the
// access and bit count that follow from the reference.
//
// The device's limits are read when the dialog opens, from its settings text: a text the server cannot read
// gives a limit of 100 bytes and 2-byte registers; a row that cannot be read leaves 256 bytes and 2-byte
// registers, with a message. Either limit is held to what one transfer of the server carries (250 data
// bytes), so the dialog refuses what the server would. An existing item whose stored address the server
// cannot read (no ":", a reference other than 0, 1, 3 and 4, an offset that is no number or beyond the
// address space) is not shown: the dialog ends with 3 and nothing is written. Runs on the configuration
// utility's thread.
#include <optional>
#include <string>

#include "config/framework/dialog/item_record_dialog.h"
#include "config/serial/rudlowcfg/modbus_data_types.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::farrendelcfg {

namespace item_control {
enum : int {
    kName = 1025,
    kDevice = 1023,
    kAddress = 1021,
    kReference = 1014,
    kDataType = 1004,
    kFormat = 1016,
    kRate = 1024,
    kCount = 1022,
    kOnDataChange = 1026,
    kCountLabel = 1002,
};
}

inline constexpr cfg::rudlow::ModbusTypeLists kItemTypeLists{item_control::kReference, item_control::kFormat,
                                                            item_control::kDataType};

class CModbusPlusItemDlg : public cfg::ItemRecordDialog {
public:
    // A new item of the device.
    CModbusPlusItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    // The existing item of the device.
    CModbusPlusItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                       cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

private:
    CModbusPlusItemDlg(const std::string& device, std::optional<std::string> item, const cfg::DialogLibrary& library,
                       cfg::ConfigDatabase& database);
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    void ReadDeviceLimits();
    void ReadAddress(const std::string& text);

    int address_ = 1;
    double rate_ = 1000.0;
    int onDataChange_ = 1;
    int count_ = 1;
    int referenceIndex_ = 3;  // 4X
    int formatIndex_ = 0;     // HEX
    std::string dataType_;    // the display name
    std::string vtName_;      // the native data type name
    std::string addressText_;
    // The device's register width and maximum transfer (the other two fields are not used).
    modbusplus::ModbusPlusDeviceSettings limits_{2, 2, 1000, 256};
    DWORD span_ = 0;  // coils or registers the item covers, set by the check on OK
};

}  // namespace qy::farrendelcfg
