#pragma once
// CGefCommDlg: creates and edits one port of the GE Fanuc Ethernet server: a generic-resource row whose
// settings hold the port's type, and the port's section of GEF_CFG.INI holding TYPE, which the device
// server's toolkit reads when it opens the port. The row is written first, in one transaction; the section
// only after the commit: written afresh with TYPE alone, and on a rename the old name's section removed
// last, so a failed rename or transaction leaves the old section and its keys as they were.
//
// A name the file cannot hold, the toolkit's time-out section and a name a device of the server holds (its
// row or its section) are refused before anything is written. Runs on the configuration utility's thread
// (RecordDialog).
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::durnholtcfg {

namespace comm_control {
enum : int { kName = 1017, kType = 1019 };
}

class CGefCommDlg : public cfg::RecordDialog {
public:
    CGefCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    CGefCommDlg(const std::string& port, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override { request.name = name_; }

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void Committed() override;
    void DeleteCreatedRecord() override;
    std::vector<cfg::DialogTool> Tools() const override;

    cfg::ConfigDatabase& database_;
    std::string name_;
    std::string type_;
    std::string opened_;  // the name the port had when the dialog opened; empty for a new one
};

}  // namespace qy::durnholtcfg
