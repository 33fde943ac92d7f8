#pragma once
// COptomuxItemDlg: creates and edits one item row of the Velbrin server. The module types offered are the
// device's (digital or analog, from its settings); the probe type and the option (clear on read, average
// inputs) are offered where the module type has them. Writes the item address "<code>:<position>[:<option>]",
// data type, count, on-change flag, rate and access, checked with the server's own item check. A stored
// item the check refuses is corrected, one message per correction, at most once per field. Runs on the
// configuration utility's thread.
#include <cstdint>
#include <string>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::velbrincfg {

namespace item_control {
enum : int {
    kName = 40013,
    kDevice = 40009,
    kPosition = 2108,
    kRate = 2106,
    kModule = 1012,
    kProbe = 1014,
    kProbeLabel = 1016,
    kClear = 1019,
    kAverage = 1026,
    kOnChange = 2103,
};
}

class COptomuxItemDlg : public cfg::ItemRecordDialog {
public:
    COptomuxItemDlg(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database);
    COptomuxItemDlg(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                    cfg::ConfigDatabase& database);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

    // The module code of a name: the server's codes, 32 for "Temperature", -1 for any other name.
    static std::int32_t ModuleTypeFromName(const std::string& name);
    // Every code with bit 0x20 is "Temperature"; a code without a name gives "".
    static std::string ModuleNameFromType(std::int32_t code);
    // The address text the dialog writes for its fields.
    static std::string AddressText(const std::string& module, std::int32_t probe, const std::string& position,
                                   bool clear, bool average);

private:
    void SetDefaults();
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;
    void ReadDeviceType();
    void UpdateOptionControls();
    void OnSelChangeModuleType();
    std::int32_t CheckedCode() const;

    std::string position_;
    double rate_ = 0.0;
    std::string module_;
    int probe_ = -1;
    int clear_ = 0;
    int average_ = 0;
    int onChange_ = 1;
    std::string typeName_;
    LONG count_ = 1;
    std::int32_t deviceType_ = 0;
};

}  // namespace qy::velbrincfg
