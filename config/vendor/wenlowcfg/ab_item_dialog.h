#pragma once
// CABItemDlg: creates and edits one item of the Allen-Bradley (RSLinx) server: name, device, address, data
// type (nine), count, advise rate as typed, read-only and notify-on-change flags, and the byte order of a
// character item (a 1-byte type of more than one element). RegisterItem and EditItem hand back its
// attributes with the rate as the text typed.
//
// Everything is checked before anything is written: the count (1 to 2147483647), the rate (empty, or a
// number from 0 to 2147483647), an address with no "," (it goes into the definition text RSLinx reads) and a
// device chosen. An empty rate leaves an existing item's stored rate as it is. A device list that cannot be
// read ends an existing item's dialog with 3 (it never writes to a row it did not read); a new item's opens
// with no device, which OK refuses. Runs on the configuration utility's thread.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "config/framework/config_database.h"
#include "config/framework/dialog/item_record_dialog.h"

namespace qy::wenlowcfg {

namespace item_control {
enum : int {
    kName = 1017,
    kDevice = 1200,
    kAddress = 1020,
    kType = 1010,
    kCount = 1022,
    kRate = 1024,
    kReadOnly = 1028,
    kOnChange = 1030,
    kBigEndian = 1115,
    kLittleEndian = 1116,
};
}

// The device names of the library's server, as GetDeviceList gives them; throws when they cannot be had.
using DeviceLister = std::function<std::vector<std::string>()>;

class CABItemDlg : public cfg::ItemRecordDialog {
public:
    // device: for a new item, the device preselected when it is listed (else the first); for an existing
    // one, the item's device. existing: the item to edit, nullopt for a new one.
    CABItemDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database, DeviceLister devices,
               const std::string& device, std::optional<std::string> existing);

    void CopyOut(cfg::RecordDialogRequest& request) const override;

private:
    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void WriteFields() override;
    std::vector<cfg::DialogTool> Tools() const override;

    VARTYPE Type() const;
    std::optional<std::string> Option() const;

    DeviceLister devices_;
    std::string address_;
    std::string type_ = "2-byte Int";
    unsigned count_ = 1;
    std::string rate_;
    double rateValue_ = 0.0;  // the rate text's number, once checked
    int readOnly_ = 0;
    int onChange_ = 0;
    int byteOrder_ = 1;  // 0 big endian, 1 little endian
    std::string written_;  // the address as written
};

}  // namespace qy::wenlowcfg
