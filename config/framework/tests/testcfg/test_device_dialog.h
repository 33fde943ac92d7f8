#pragma once
// The test configuration library's device dialog: the device's name, its communication resource (one of
// the server's, from the list query) and its settings text, as free text. A person or the scripted host
// drives it like any configuration dialog (record_dialog.h).
#include <string>
#include <vector>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg::testcfg {

enum : int { kDeviceName = 1200, kDeviceResource = 1205, kDeviceSettings = 1211 };

class TestDeviceDialog final : public RecordDialog {
public:
    // request.isNew false: the device request.name. library and database outlive the dialog.
    TestDeviceDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);

    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<DialogTool> Tools() const override;

    ConfigDatabase& database_;
    std::string original_;
    std::string name_ = "New Device";
    std::string resource_;
    std::string settings_;
};

}  // namespace qy::cfg::testcfg
