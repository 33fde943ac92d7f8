#pragma once
// The test configuration library's item dialog: the item's name, address, data type (a VARTYPE name), count
// (1 to 2048), on-data-change flag and advise rate, on the device the request names. After OK the entry
// point hands these back as the item's attributes.
#include <string>
#include <vector>

#include "config/framework/config_database.h"
#include "config/framework/dialog/record_dialog.h"

namespace qy::cfg::testcfg {

enum : int { kItemName = 1300, kItemAddress = 1301, kItemType = 1302, kItemCount = 1303, kItemOnChange = 1304,
             kItemRate = 1305 };

class TestItemDialog final : public RecordDialog {
public:
    // request.device: the item's device; request.isNew false: the item request.name. library and database
    // outlive the dialog.
    TestItemDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);

    void CopyOut(RecordDialogRequest& request) const override;

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<DialogTool> Tools() const override;

    ConfigDatabase& database_;
    std::string device_;
    std::string original_;
    std::string name_ = "New Item";
    std::string address_ = "40001";
    std::string type_ = "VT_UI2";
    int count_ = 1;
    int onChange_ = 0;
    double rate_ = 1000.0;
};

}  // namespace qy::cfg::testcfg
