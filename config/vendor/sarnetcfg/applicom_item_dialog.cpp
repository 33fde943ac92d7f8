/*
 * Edits one item record. The typed address is judged against the protocol, mode and syntax behind
 * the item's device, and the data type, count and access stored with the item come out of that
 * check rather than from the user. SelectListEntries loads this context and shows the first
 * verdict, and later keystrokes reuse it. OK reads the context afresh and keeps the parsed fields
 * in written_. WriteFields and CopyOut both draw on written_, so CheckFields has to succeed before
 * their output means anything.
 */
#include "config/vendor/sarnetcfg/applicom_item_dialog.h"

#include <limits>

#include "config/framework/dialog/record_values.h"
#include "config/framework/type_maps.h"
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_records.h"
#include "config/vendor/sarnetcfg/sarnet_strings.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"
#include "servers/vendor/applicom/protocol/applicom_item_check.h"
#include "servers/vendor/applicom/protocol/applicom_status.h"

namespace qy::sarnetcfg {
namespace {

using namespace item_control;

// Means the address could not be judged, as opposed to judged and refused. It is nonzero, so it
// stops OK like a refusal does.
constexpr DWORD kNoCheck = 32800;
constexpr DWORD kCountRefused = 32824;  // the server's code for a count a point cannot read
// Rates are exchanged with the server as signed 32-bit milliseconds.
constexpr double kMaxRate = std::numeric_limits<int>::max();

ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(142, "Applicom Item Configuration")
        .Label("Item Name")
        .Edit(kName)
        .Label("Equipment Name")
        .Edit(kDevice, ui::ES_READONLY)
        .Label("Item Address")
        .Edit(kAddress)
        .Label("Advise Rate (msec)")
        .Edit(kRate)
        .CheckBox(kOnChange, "On Data Change")
        .Label("Item Address Status")
        .Edit(kStatus, ui::ES_READONLY)
        .OkCancel()
        .Build();
}

}  // namespace

CItemDialog::CItemDialog(const std::string& device, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::nullopt) {
    OnCommand(kAddress, ui::EN_CHANGE, [this] { OnChangeItemAddress(); });
}

CItemDialog::CItemDialog(const std::string& device, const std::string& item, const cfg::DialogLibrary& library,
                         cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, item) {
    OnCommand(kAddress, ui::EN_CHANGE, [this] { OnChangeItemAddress(); });
}

// Each limit check follows the transfer of its own field, so it tests the value just moved. The
// rate may run from 0 to 2147483647.
void CItemDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Check(dx, kOnChange, onChange_);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, kMaxRate);
    ui::DDX_Text(dx, kAddress, address_);
    ui::DDV_MaxChars(dx, address_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kStatus, status_);
}

void CItemDialog::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    address_ = items.GetAddress();
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    const ComVariant rate = items.GetRate();
    // A rate held in another variant type is not converted; rate_ then keeps its initial 100.0.
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
}

void CItemDialog::SelectListEntries() {
    // The context has to be read before the check, or the stored address would show as "Unknown
    // syntax" until the next keystroke.
    ReadDeviceContext();
    OnChangeItemAddress();
}

void CItemDialog::ReadDeviceContext() {
    // A context is had whole or not at all: a check with another device's protocol or syntax would pass
    // addresses the server refuses.
    context_.reset();
    try {
        const IVEXADevices& devices = database_.Devices();
        // The resource name and the device parameters are read from the selected record, so the
        // selection comes first.
        devices.Select(FALSE, library_.serverName, device_);
        const std::string resource = devices.GetCommResource();
        const std::optional<applicom::ApplicomDeviceParams> device = DeviceParams(devices);
        if (!device) return;
        const std::optional<applicom::ApplicomResourceParams> params =
            UsableResource(database_.GenericResource(), resource, library_.serverName);
        if (!params) return;
        context_ = DeviceContext{params->protocol, params->mode, device->syntax};
    } catch (...) {
        context_.reset();
    }
}

DWORD CItemDialog::Check(applicom::ItemFields& fields) const {
    if (!context_) return kNoCheck;
    // A mode other than kLocalMode is checked as Image.
    const applicom::ItemMode mode = context_->mode == kLocalMode ? applicom::ItemMode::Local : applicom::ItemMode::Image;
    const DWORD code = applicom::CheckApplicomItem(address_.c_str(), mode, context_->protocol, context_->syntax,
                                                  applicom::kMaxItemElements, fields);
    // 32824 has no text in this library's string table, so it is turned into the count refusal
    // that has one: 32949, "Invalid number of values requested."
    return code == kCountRefused ? applicom::status::kInvalidCount : code;
}

void CItemDialog::OnChangeItemAddress() {
    // Taken straight from the control, so a keystroke does not run the exchange and its limit
    // checks on the other fields.
    address_ = Item(kAddress).GetWindowText();
    // A scratch result: typing leaves written_ alone, and only the check at OK fills it.
    applicom::ItemFields fields;
    const DWORD code = Check(fields);
    status_ = code == 0 ? "Valid" : code == kNoCheck ? "Unknown syntax" : LoadText(library_, code);
    Edit(kStatus).SetWindowText(status_);
}

bool CItemDialog::CheckFields() {
    if (!NameGiven(kName, name_, message::kNameRequired, ui::MB_OK)) return false;
    // The device or its resource may have changed since the dialog opened, so the final verdict
    // uses their present settings.
    ReadDeviceContext();
    const DWORD code = Check(written_);
    // The verdict doubles as the string ID of the message. This case is told apart because the
    // address itself is well formed; the focus is not sent back to the address field.
    if (code == applicom::status::kUnsupportedItem) {
        MessageBox(static_cast<UINT>(code), ui::MB_OK);
        return false;
    }
    if (code != 0) {
        // 32800 has no entry in the string table and would give an empty message, so an address
        // that could not be judged is reported as an invalid one.
        const UINT text = code == kNoCheck ? applicom::status::kInvalidAddress : code;
        ui::Services().MessageBox(this, LoadText(library_, text), "Applicom Item Error", ui::MB_ICONERROR);
        GotoDlgCtrl(kAddress);
        return false;
    }
    return true;
}

void CItemDialog::WriteFields() {
    const IVEXAItems& items = database_.Items();
    // The server's access of the type: 0 for the types neither mode writes, 2 for the others.
    items.SetAccess(written_.access);
    items.SetAddress(address_);
    items.SetDevice(device_);
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetRate(cfg::DoubleVariant(rate_).get());
    items.SetCount(cfg::LongVariant(written_.count).get());
    items.SetDataType(static_cast<SHORT>(written_.varType));
    items.SetNativeDataType(cfg::LookupVTName(written_.varType));
}

// Pairs each control with the string ID of its help text; 506 to 511 are defined in SarnetIdentity
// and have to stay in step with it.
std::vector<cfg::DialogTool> CItemDialog::Tools() const {
    return {{kName, 506}, {kDevice, 507}, {kAddress, 508}, {kRate, 509}, {kOnChange, 510}, {kStatus, 511}};
}

void CItemDialog::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = address_;
    request.item.nativeDataType = cfg::LookupVTName(written_.varType);
    request.item.count = written_.count;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

}  // namespace qy::sarnetcfg
