#pragma once
// CGefItemDlg: creates and edits one item of the GE Fanuc Ethernet server. The user picks a memory region
// ("access data"), an offset, byte or bit access, a data type and a count; the dialog composes the item
// address from them ("%R:100", "%I:BIT:17", or a special item's own name) and parses a stored one back. The
// bit form is offered only for the regions the server has one for. The special items are checked as the
// server reads them ("CPU TYPE" and "STATE": one 2-byte UInt; "DATE": none). Writes, in one transaction:
// native data type, access 2, rate, on data change, count, address, device, and for "Boolean" the bit count.
// The dialog never touches GEF_CFG.INI. Runs on the configuration utility's thread (RecordDialog).
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::durnholtcfg {

namespace item_control {
enum : int {
    kName = 40013,
    kDevice = 1041,
    kDataType = 1062,
    kAccessData = 1119,
    kOffset = 1049,
    kByte = 1123,
    kBit = 1124,
    kRate = 1038,
    kOnChange = 1040,
    kCount = 1110,
};
}

// A stored item address as the dialog shows it: the region (or special item), the offset (1 when the text
// gives none within 1..32768) and whether it is the bit form.
struct ParsedAddress {
    std::string accessData;
    int offset = 1;
    bool bit = false;
};
ParsedAddress ParseItemAddress(const std::string& address);
// The address of the choices: a special item's name as it is, else region + ":" (":BIT:" for bit) + offset.
std::string ComposeItemAddress(const std::string& accessData, int offset, bool bit);

class CGefItemDlg : public cfg::ItemRecordDialog {
public:
    CGefItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    CGefItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;
    int HelpTopic(int control) const override;
    void OnSelChangeAccessData();

    int onChange_ = 1;
    std::string accessData_;
    int mode_ = 0;  // 0 byte, 1 bit
    double rate_ = 1000.0;
    int count_ = 1;
    int offset_ = 1;
    std::string dataType_;
    std::string nativeType_;
    std::string address_;
};

}  // namespace qy::durnholtcfg
