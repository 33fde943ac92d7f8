#pragma once
// The simulation server's communication-resource dialog (template 140): a resource of type "WZ Test" is a
// bare name, shown as a thread; no settings are written.
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "framework/configload/configdb/igeneric_resource.h"

namespace qy::cfg::yarrock {

inline constexpr int kThreadName = 1017;

class CTestThreadDlg : public RecordDialog {
public:
    // A new thread.
    CTestThreadDlg(const DialogLibrary& library, const IManager& manager, const IGenericResource& resources);
    // The existing thread of that name.
    CTestThreadDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                   const IGenericResource& resources);

    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

protected:
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    // The row is the whole record: nothing to write after it is created or renamed.
    void WriteFields() override {}
    void DeleteCreatedRecord() override;

private:
    const IGenericResource& resources_;
    std::string original_;
    std::string name_;
};

}  // namespace qy::cfg::yarrock
