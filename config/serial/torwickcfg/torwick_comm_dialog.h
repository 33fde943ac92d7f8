#pragma once
// CTorwickCommDlg: creates and edits one communication resource of the Torwick server, stored in the
// server's colon form "<port>:<baud rate>:Even:<data bits>:<stop-bit code>" (the line is always even
// parity; the parity shown is the stored word, the one written is always "Even"). Runs on the configuration
// utility's thread (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::torwickcfg {

namespace comm_control {
enum : int { kName = 1100, kPort = 1401, kBaudRate = 1402, kParity = 1412, kDataBits = 1413, kStopBits = 1414 };
}

class CTorwickCommDlg : public cfg::RecordDialog {
public:
    CTorwickCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    CTorwickCommDlg(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override { request.name = name_; }

    // The stored text's fields, in order; every field keeps what it held when the text has fewer.
    void ReadSettings(const std::string& text);
    std::string SettingsText() const;

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<cfg::DialogTool> Tools() const override;

    cfg::ConfigDatabase& database_;
    std::string original_;
    std::string name_;
    std::string port_;
    std::string baudRate_;
    std::string parity_;
    unsigned dataBits_ = 8;
    unsigned stopBits_ = 2;
};

}  // namespace qy::torwickcfg
