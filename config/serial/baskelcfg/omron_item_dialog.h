#pragma once
// COmronItemDlg: creates and edits one item row of the Baskel (Host Link) server. The item address
// "AREA:word[:bit:force]" is composed from the data area, word, data type, bit and force mode, and taken
// apart again with the server's own splitter; the server's item check refuses what it cannot serve. The
// advise rate is in milliseconds, 0 to 2147483647, checked. Stored values the checks refuse are corrected,
// one message each, at most once per field. Runs on the configuration utility's thread.
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::baskelcfg {

namespace item_control {
enum : int {
    kName = 40013,
    kDevice = 40009,
    kArea = 1009,
    kWord = 1045,
    kType = 1049,
    kBit = 1046,
    kBitLabel = 1011,
    kForce = 1012,
    kCount = 1050,
    kCountLabel = 1013,
    kRate = 1037,
    kOnChange = 1038,
};
}

class COmronItemDlg : public cfg::ItemRecordDialog {
public:
    COmronItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    COmronItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                  cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

    // "DM:100", "IR:10:5:1", "TC:7".
    static std::string AddressText(const std::string& area, int word, const std::string& typeName, int bit,
                                   bool force);

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void ReadRecord() override;
    void SelectListEntries() override { OnSelChangeAreaType(); }
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;
    void OnSelChangeAreaType();
    std::string TypeName() const;
    // 0 when accepted, else the first refusal: the server's item check (1-5), then 6 for the rate.
    WORD Check() const;

    std::string area_;
    int word_ = 0;
    std::string type_;
    int bit_ = 0;
    int force_ = 1;
    int count_ = 1;
    double rate_ = 1000.0;
    int onChange_ = 1;
    std::string writtenType_;
    std::string writtenAddress_;
};

}  // namespace qy::baskelcfg
