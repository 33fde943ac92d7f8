#pragma once
// CSiemensItemDialog: the S5 item dialog (template 103): one item row of a "Quarnel" device. The user picks
// the memory area and the data format from lists that fit the device's transfer procedure and the area, and
// types (or spins) the data block, data word or memory location; the dialog builds the address with the
// server's FormatSiemensAddress after every change and shows the native type and the access.
//
// UpdateControls runs on every change of the fields and itself changes controls whose notifications would
// run it again: a guard keeps it from running inside itself, so each keystroke makes one update. Runs on the
// caller's thread with the library's database objects (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::cfg::quarnel {

enum ItemControl : int {
    kItemName = 34,
    kItemDevice = 35,
    kArea = 44,
    kFormat = 45,
    kBlock = 46,
    kBlockSpin = 1455,
    kWord = 47,
    kWordSpin = 1457,
    kLocation = 48,
    kLocationSpin = 1459,
    kBlockLabel = 1449,
    kWordLabel = 1450,
    kLocationLabel = 1452,
    kAreaLabel = 1451,
    kCount = 37,
    kOnChange = 38,
    kAdviseRate = 50,
    kAddress = 43,
    kNativeType = 36,
    kAccess = 49,
};

class CSiemensItemDialog : public ItemRecordDialog {
public:
    CSiemensItemDialog(const DialogLibrary& library, ConfigDatabase& database, const RecordDialogRequest& request);

    void CopyOut(RecordDialogRequest& request) const override;

protected:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override { return NameGiven(kItemName, name_); }
    void WriteFields() override;
    std::vector<DialogTool> Tools() const override;

private:
    // The Protocol setting of the item's device, or -1 when it cannot be read.
    int GetDeviceProtocol() const;
    // fromControls: the texts and the selected entries are read first (a person changed one); otherwise
    // the fields are as the code set them.
    void UpdateControls(bool fromControls = true);
    void FillAreas();
    void FillFormats();
    LRESULT OnDeltaPos(int edit, unsigned largest, const ui::NMUPDOWN& change);

    int area_ = 0;
    int format_ = 0;
    std::string block_;
    std::string word_;
    std::string location_;
    int count_ = 1;
    int onChange_ = 0;
    double rate_ = 0.0;
    std::string address_;
    std::string nativeType_ = "Unknown";
    std::string access_;
    int protocol_ = -1;
    bool updating_ = false;
    bool shown_ = false;  // the fields went to the controls
};

}  // namespace qy::cfg::quarnel
