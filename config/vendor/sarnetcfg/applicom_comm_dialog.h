#pragma once
// CCommDialog: creates and edits one Applicom communication resource, a channel of an interface board: the
// board (1 to 8), the mode (Local: the board's own database; Image: the equipment on a channel), the channel
// (0 to 3) and the protocol the board's configuration gives the channel, read from the board library while
// the choices change. One Local resource per board: choosing Local, or another board in Local mode, is
// refused with message 402 when another resource holds the board already, and so is OK. Stored values out
// of range open as the defaults with the "Applicom Resource Error" message. Runs on the configuration
// utility's thread.
#include <optional>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/comm_resource_names.h"
#include "config/framework/dialog/record_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_boards.h"

namespace qy::sarnetcfg {

namespace comm_control {
enum : int { kName = 1017, kBoard = 1011, kChannel = 1012, kStatus = 1013, kMode = 1025 };
}

inline constexpr int kLocalMode = 0;
inline constexpr int kImageMode = 1;
inline constexpr const char* kLocalStatus = "Using local event FIFO";

class CCommDialog : public cfg::RecordDialog {
public:
    CCommDialog(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, cfg::CommResourceLister lister,
                const ApplicomBoards& boards);
    CCommDialog(const std::string& resource, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                cfg::CommResourceLister lister, const ApplicomBoards& boards);

    void CopyOut(cfg::RecordDialogRequest& request) const override { request.name = name_; }

private:
    void Connect();
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<cfg::DialogTool> Tools() const override;

    void OnSelchangeMode();
    void OnSelchangeBoard();
    void UpdateResourceStatus();
    // Another resource in Local mode on the board (0 to 7): its name. The dialog's own row is skipped, and
    // so is a row whose settings cannot be read; the list not to be had counts as none, a failure while the
    // rows are read as the row read last.
    std::optional<std::string> LocalResourceOnBoard(int boardIndex) const;
    void RefuseLocal(const std::string& other, int boardIndex);

    cfg::ConfigDatabase& database_;
    cfg::CommResourceLister lister_;
    const ApplicomBoards& boards_;
    int boardIndex_ = 0;
    int channel_ = 0;
    std::string name_ = "New Resource";
    std::string status_;
    int mode_ = kImageMode;
    int protocol_ = kNoProtocol;
    std::string original_;
};

}  // namespace qy::sarnetcfg
