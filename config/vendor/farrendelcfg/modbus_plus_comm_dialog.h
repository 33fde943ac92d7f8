#pragma once
// CModbusPlusCommDlg: creates and edits one communication resource of the Modbus Plus server: a host adapter
// (0 or 1) under a name, stored as the server's settings text "Adapter Number=n". A stored adapter the
// server would refuse (an unreadable number, one other than 0 and 1, settings of another kind) opens as
// adapter 0 without a message. An empty name is not refused here: the configuration database refuses it,
// as it does for every writer, and the dialog reports that. Runs on the configuration utility's thread.
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::farrendelcfg {

namespace comm_control {
enum : int { kName = 1007, kAdapter = 1003 };
}

class CModbusPlusCommDlg : public cfg::RecordDialog {
public:
    // A new resource.
    CModbusPlusCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    // The existing resource of that name.
    CModbusPlusCommDlg(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override { request.name = name_; }

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<cfg::DialogTool> Tools() const override;

    cfg::ConfigDatabase& database_;
    std::string original_;  // the name the resource had when the dialog opened
    std::string name_ = "New Comm Res";
    int adapter_ = 0;
};

}  // namespace qy::farrendelcfg
