#pragma once
// CTorwickItemDlg: creates and edits one item row of the Torwick server. The address is typed in the
// server's syntax ("%MW0"); the data type follows the size letter as it is typed (B VT_UI1, W VT_UI2,
// D VT_UI4, X VT_BOOL). The address is stored as typed: the server refuses a bad one when it loads it.
// Writes, in one transaction: address, rate, count, native data type. Runs on the configuration utility's
// thread (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::torwickcfg {

namespace item_control {
enum : int { kName = 1300, kDevice = 1301, kAddress = 1406, kType = 1409, kRate = 1410, kCount = 1411, kMode = 1415 };
}

// The data type the address text implies as it is typed: the VARTYPE name, "" for a text that cannot be an
// address, nullopt while the text is too short to tell (keep what is shown).
std::optional<std::string> TypeOfAddress(const std::string& address);

class CTorwickItemDlg : public cfg::ItemRecordDialog {
public:
    // A new item of the device.
    CTorwickItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    // The existing item of the device.
    CTorwickItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                    cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    // A name, and an address the server's own check takes with the count.
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;
    void OnChangeAddress();

    std::string address_;
    std::string type_;
    double rate_ = 0.0;
    int count_ = 1;
    std::string mode_;
};

}  // namespace qy::torwickcfg
