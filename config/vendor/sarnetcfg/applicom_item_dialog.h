#pragma once
// CItemDialog: creates and edits one item of an Applicom device. The address is checked, after each keystroke
// and again at OK, by the item-syntax library of the device's resource protocol and address syntax, then
// taken as the server takes it (count 1 to 4095, a local address within 16 bits, a type with a VARTYPE);
// the type, count and access written come from the descriptor the library filled. A device or resource that
// cannot be read leaves the dialog without a context: "Unknown syntax", and OK refused. Runs on the
// configuration utility's thread.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"
#include "servers/vendor/applicom/protocol/applicom_items.h"

namespace qy::sarnetcfg {

namespace item_control {
enum : int { kName = 40013, kDevice = 40009, kAddress = 1014, kRate = 1005, kOnChange = 1004, kStatus = 1026 };
}

class CItemDialog : public cfg::ItemRecordDialog {
public:
    CItemDialog(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    CItemDialog(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

private:
    // The device's resource protocol and mode and the device's syntax, as last read.
    struct DeviceContext {
        int protocol = 0;
        int mode = 0;
        int syntax = 0;
    };

    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    void ReadDeviceContext();
    void OnChangeItemAddress();
    // 0 with the item's fields, or the code refusing the address: 32800 without a context or library, the
    // item-syntax library's verdicts (32946 to 32955), 32949 for a count the server cannot read, 32948 for a
    // local address beyond the database, 32956 for a type without a VARTYPE.
    DWORD Check(applicom::ItemFields& fields) const;

    std::string address_;
    std::string status_;
    int onChange_ = 1;
    double rate_ = 100.0;
    std::optional<DeviceContext> context_;
    applicom::ItemFields written_;
};

}  // namespace qy::sarnetcfg
