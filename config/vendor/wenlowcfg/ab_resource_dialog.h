#pragma once
// CABResourceDlg: the notice RegisterCommResource and EditCommResource show instead of a resource dialog:
// RSLinx drivers are added, changed and deleted with RSLinx's own utility, and the library only lists them.
// Whichever way it closes, its result is 5 and nothing is written. Runs on the configuration utility's thread.
#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::wenlowcfg {

namespace resource_control {
enum : int { kNotice = 1001 };
}

inline constexpr const char* kResourceNotice =
    "The RSLinx configuration utility must be used to add, modify, or delete communication resources or drivers.";

class CABResourceDlg : public cfg::RecordDialog {
public:
    CABResourceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, bool newRecord);

    void CopyOut(cfg::RecordDialogRequest&) const override {}

private:
    // OK closes the notice as Cancel does: nothing was written.
    void OnOK() override { RecordDialog::OnCancel(); }
    void ReadRecord() override {}
    void CreateRecord() override {}
    void RenameRecord() override {}
    void WriteFields() override {}
    void DeleteCreatedRecord() override {}
};

}  // namespace qy::wenlowcfg
