#pragma once
// CKembrelItemDialog: the Mitsubishi item dialog (template 103): one item row of a "Kembrel" device. The user
// picks one of the fifteen memory types and types the numeric part of the head address; the dialog shows the
// type's letters, its valid range on the device's model, the largest count that fits, and builds the address
// with the server's FormatMitsubishiAddress. Stored values are repaired when it opens and checked on OK with
// the server's item check, except on devices whose model is "Other". Runs on the caller's thread with the
// library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::cfg::kembrel {

enum ItemControl : int {
    kItemName = 10031,
    kItemDevice = 10032,
    kMemoryType = 10035,
    kLetters = 10034,
    kHeadAddress = 10033,
    kCountLabel = 1450,
    kCount = 10036,
    kOnChange = 10037,
    kAdviseRate = 10038,
    kValidRange = 1467,
};

class CKembrelItemDialog : public ItemRecordDialog {
public:
    CKembrelItemDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);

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
    void RepairSettings();
    void OnSelChangeMemoryType();
    void OnChangeHeadAddress();
    void OnKillFocusHeadAddress();
    // The head-address text as a number of the type's notation (octal for types 0 and 1); false when it
    // is none.
    bool ReadHeadAddress(long& address) const;
    bool IsOctal() const { return memoryType_ == 0 || memoryType_ == 1; }
    bool IsOther() const;

    int memoryType_ = 0;
    std::string letters_;
    std::string headAddress_;
    int count_ = 1;
    int onChange_ = 0;
    double rate_ = 1000.0;
    std::string model_;
    int series_ = 0;
    std::string typeName_ = "VT_BOOL";
    VARTYPE vt_ = VT_BOOL;
    WORD access_ = 0;
    long first_ = 0;
    long last_ = 0;
    long address_ = 0;
};

}  // namespace qy::cfg::kembrel
