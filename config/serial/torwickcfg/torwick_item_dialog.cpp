/*
 * Edits a Torwick item row and keeps the displayed data type in step with the address being typed.
 * A change in the address control runs OnChangeAddress, which asks TypeOfAddress for a type name
 * and puts it in the read-only type control, from where DoDataExchange brings it into type_.
 * CheckFields submits the address and count to the server's check, WriteFields stores the members
 * in the row, and CopyOut hands them back through the request.
 */
#include "config/serial/torwickcfg/torwick_item_dialog.h"

#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/torwick/protocol/torwick_address.h"

namespace qy::torwickcfg {
namespace {

using namespace item_control;

ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(103, "TORWICK Item Configuration")
        .Label("Item Name")
        .Edit(kName)
        .Label("Device Name")
        .Edit(kDevice, ui::ES_READONLY)
        .Label("Address")
        .Edit(kAddress)
        .Label("Data Type")
        .Edit(kType, ui::ES_READONLY)
        .Label("Advise Rate")
        .Edit(kRate, ui::ES_NUMBER)
        .Label("Count")
        .Edit(kCount, ui::ES_NUMBER)
        .Label("Mode")
        .Edit(kMode, ui::ES_READONLY)
        .OkCancel()
        .Build();
}

}  // namespace

// Decides from the first three characters alone: '%', an area letter, a size letter. "%MW0" gives
// VT_UI2, "%M" gives nullopt and "%MZ" gives an empty string. Whatever follows the size letter is
// left to CheckFields. Each length test must stay ahead of the index it guards.
std::optional<std::string> TypeOfAddress(const std::string& address) {
    // Upper-case letters only, as the server reads them.
    if (address.empty() || address[0] != '%') return std::string();
    if (address.size() == 1) return std::nullopt;
    const char area = address[1];
    if (area != 'I' && area != 'M' && area != 'Q') return std::string();
    if (address.size() == 2) return std::nullopt;
    switch (address[2]) {
        case 'B': return std::string("VT_UI1");
        case 'W': return std::string("VT_UI2");
        case 'D': return std::string("VT_UI4");
        case 'X': return std::string("VT_BOOL");
        default: return std::string();
    }
}

CTorwickItemDlg::CTorwickItemDlg(const std::string& device, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::nullopt) {
    SetDefaults();
    // The handler holds a plain pointer to this dialog, so it must not run after the dialog is
    // gone. Both constructors need the registration, or the type would stop following the address
    // in one of the two cases.
    OnCommand(kAddress, ui::EN_CHANGE, [this] { OnChangeAddress(); });
}

CTorwickItemDlg::CTorwickItemDlg(const std::string& device, const std::string& item,
                                 const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, item) {
    SetDefaults();
    OnCommand(kAddress, ui::EN_CHANGE, [this] { OnChangeAddress(); });
}

void CTorwickItemDlg::SetDefaults() {
    // The address and type defaults must agree, as TypeOfAddress turns "%MW0" into VT_UI2; change
    // them as a pair.
    address_ = "%MW0";
    type_ = "VT_UI2";
    rate_ = 100.0;
    count_ = 1;
    // The mode is for display: ReadRecord, WriteFields and CopyOut leave it alone.
    mode_ = "PACKED";
}

void CTorwickItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kAddress, address_);
    // Follows the address, so when the members are loaded into the controls type_ is set last and
    // replaces anything the address handler put there.
    ui::DDX_Text(dx, kType, type_);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDX_Text(dx, kCount, count_);
    // The lower limit of 1 also keeps negative counts away from the DWORD conversion in
    // CheckFields.
    ui::DDV_MinMaxInt(dx, count_, 1, 256);
    ui::DDX_Text(dx, kMode, mode_);
}

void CTorwickItemDlg::OnChangeAddress() {
    // Sets the data-type edit, whose own change runs no handler: nothing here can come back round.
    if (const std::optional<std::string> type = TypeOfAddress(Edit(kAddress).GetWindowText())) {
        // The branch tests for a value, not for text: an empty string gets here and clears the
        // type, while nullopt leaves the shown type standing.
        Edit(kType).SetWindowText(*type);
    }
}

void CTorwickItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    device_ = items.GetDevice();
    address_ = items.GetAddress();
    const ComVariant rate = items.GetRate();
    // A rate that is not a double leaves the 100.0 from SetDefaults; the count below likewise
    // stays 1 unless it is a VT_I4.
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    type_ = items.GetNativeDataType();
    const ComVariant count = items.GetCount();
    if (count.vt() == VT_I4) count_ = count.get().lVal;
}

bool CTorwickItemDlg::CheckFields() {
    if (!NameGiven(kName, name_)) return false;
    VARTYPE vt = 0;
    WORD access = 0;
    // Only the return code matters here, 0 meaning accepted. vt and access are outputs the call
    // requires; the type that gets stored is type_.
    if (torwick::CheckTorwickItem(device_, address_, static_cast<DWORD>(count_), vt, access) != 0) {
        return RefuseField(kAddress, "The \"" + FieldLabel(kAddress) + "\" \"" + address_ + "\" with a \"" +
                                         FieldLabel(kCount) + "\" of " + std::to_string(count_) +
                                         " is none the server can read.");
    }
    return true;
}

void CTorwickItemDlg::WriteFields() {
    const IVEXAItems& items = database_.Items();
    items.SetAddress(address_);
    // Rate and count go out as double and long variants to match the types ReadRecord accepts when
    // the row is opened again.
    items.SetRate(cfg::DoubleVariant(rate_).get());
    items.SetCount(cfg::LongVariant(count_).get());
    items.SetNativeDataType(type_);
}

std::vector<cfg::DialogTool> CTorwickItemDlg::Tools() const {
    return {{kName, 1023}, {kDevice, 1025}, {kAddress, 1006}, {kType, 1007},
            {kRate, 1008}, {kCount, 1010}, {kMode, 1011}};
}

void CTorwickItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = address_;
    request.item.nativeDataType = type_;
    request.item.count = count_;
    // The dialog neither shows nor writes the flag: a new row's own value, FALSE.
    request.item.onDataChange = FALSE;
    request.item.rate = rate_;
}

}  // namespace qy::torwickcfg
