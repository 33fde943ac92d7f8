#pragma once
// CDirectNETItemDialog: the DirectNET item dialog (template 142): one item row of a "Hollend" device. It offers
// the areas of the device's controller family and the data types of each area's width, keeps non-Boolean
// items of bit areas on byte boundaries, and refuses what the server's item check refuses, so every row it
// writes loads. It always writes the area form ("DW:2000"); a stored native form ("31:1025") is translated
// for showing. Runs on the caller's thread with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"
#include "servers/serial/hollend/protocol/directnet_areas.h"

namespace qy::cfg::hollend {

enum ItemControl : int {
    kItemName = 40013,
    kItemDevice = 40009,
    kMemoryType = 1002,
    kDataType = 1049,
    kItemAddress = 1045,
    kItemCount = 1050,
    kAdviseRate = 1037,
    kOnChange = 1038,
};

class CDirectNETItemDialog : public ItemRecordDialog {
public:
    // request.device: the item's device; a new item, or the existing one named by request.name.
    CDirectNETItemDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);

    void CopyOut(RecordDialogRequest& request) const override;

protected:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<DialogTool> Tools() const override;

private:
    void OnSelChangeMemoryType();
    void OnSelChangeDataType();
    void OnKillFocusAddress();
    // Fills the data-type list for the area's width: "Boolean", then the width's two names.
    void FillDataTypes(const std::string& areaName);
    // The width of the area named in the family's table; 0 when the family has no such area.
    int WidthOf(const std::string& areaName) const;
    bool IsBoolean() const { return dataType_ == "Boolean"; }
    // A non-Boolean item in a bit area starts on a byte: the address text moves down to a multiple of 8.
    void CoerceToByte();
    void EnableCount();
    std::string AreaCode() const;

    dnet::Family family_ = dnet::Family::Other;
    std::string area_;
    std::string dataType_;
    std::string address_;
    int count_ = 1;
    double rate_ = 1000.0;
    int onChange_ = 1;
    std::string written_;  // the address text written after OK
};

}  // namespace qy::cfg::hollend
