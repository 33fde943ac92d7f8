/*
 * Edits one S5 device record: its name, comm resource, model and the settings text that the server
 * reads. A new record starts from the server's own defaults and the first list entries, while an
 * existing one is read through the server's parser. The member variables are the shared state:
 * reading fills them, DoDataExchange moves them to and from the controls, and WriteFields stores
 * them, so the limits checked in the exchange have to hold before writing.
 */
#include "config/serial/quarnelcfg/siemens_device_dialog.h"

#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/list_text_exchange.h"
#include "config/framework/dialog/record_values.h"
#include "config/serial/quarnelcfg/quarnelcfg_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/quarnel/protocol/s5_address.h"
#include "servers/serial/quarnel/protocol/s5_device_settings.h"

namespace qy::cfg::quarnel {
namespace {

// The settings text holds MaxTransfer as an int.
constexpr unsigned kLargestMaxTransfer = 2147483647u;

// The protocol list is sorted, and its entries are already in alphabetical order, so the position
// of each equals the protocol number that is stored. An entry that sorted in between would shift
// those numbers. The type list is unsorted and keeps the order given here.
ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(102, "Siemens Device Configuration")
        .Label("Device Name:")
        .Edit(kDeviceName)
        .Label("Comm Resource:")
        .DropList(kCommResource, ui::CBS_SORT)
        .Label("Type:")
        .DropList(kType, 0,
                  {"Siemens S5-90U", "Siemens S5-95U", "Siemens S5-95F", "Siemens S5-100U", "Siemens S5-115U",
                   "Siemens S5-115H", "Siemens S5-115F", "Siemens S5-135U", "Siemens S5-155U", "Siemens S5-155H",
                   "Other"})
        .Label("Protocol:")
        .DropList(kProtocol, ui::CBS_SORT, {"3964", "3964(R)", "AS511"})
        .Label("Retry Count:")
        .Edit(kRetry)
        .CheckBox(kBatch, "Enable Batch Reads")
        .Label("Maximum Transfer:")
        .Edit(kMaxTransfer)
        .OkCancel()
        .Build();
}

}  // namespace

CSiemensDeviceDialog::CSiemensDeviceDialog(const DialogLibrary& library, ConfigDatabase& database,
                                           CommResourceLister resources, const RecordDialogRequest& request)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), ExistingRecordName(request)) {
    // Gives the members the server's defaults at once, so they hold defined values before a list
    // is filled or a record is read.
    SetDefaults();
    OnCommand(kBatch, ui::BN_CLICKED, [this] { OnEnableBatchReads(); });
}

void CSiemensDeviceDialog::SetDefaults() {
    model_.clear();
    const s5::DeviceSettings defaults;
    protocol_ = defaults.protocol;
    retry_ = defaults.retry;
    batch_ = defaults.batch;
    maxTransfer_ = static_cast<unsigned>(defaults.maxTransfer);
}

// Each limit check comes directly after the exchange of its own field, because a refusal sends the
// user back to the control exchanged last.
void CSiemensDeviceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kCommResource, resource_);
    ui::DDV_MaxChars(dx, resource_, 256);
    ExchangeListText(dx, Combo(kType), model_);  // a model the list lacks is kept
    ui::DDX_CBIndex(dx, kProtocol, protocol_);
    ui::DDX_Text(dx, kRetry, retry_);
    ui::DDV_MinMaxInt(dx, retry_, 1, 1000);
    ui::DDX_Check(dx, kBatch, batch_);
    ui::DDX_Text(dx, kMaxTransfer, maxTransfer_);
    ui::DDV_MinMaxUInt(dx, maxTransfer_, 0, kLargestMaxTransfer);
}

void CSiemensDeviceDialog::FillLists() {
    // A list that cannot be had ends the dialog with 3 (it throws): neither a success nor a dialog whose OK
    // would write to a row it never selected.
    const std::string first = FillResources(kCommResource);
    // A new device takes the first resource and the first type, and is named after that type:
    // "Siemens S5-90U".
    if (IsNewRecord()) {
        resource_ = first;
        model_ = Combo(kType).GetLBText(0);
        name_ = model_;
    }
}

// The names cross over: the record's protocol column holds the PLC model, while the communication
// protocol is a number inside the settings text.
void CSiemensDeviceDialog::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    resource_ = devices.GetCommResource();
    model_ = devices.GetProtocol();
    const ComVariant settings = devices.GetSettings();
    // The server's own reader: fields missing or malformed keep the defaults, as the server runs them.
    const s5::DeviceSettings read = s5::ParseDeviceSettings(settings.vt() == VT_BSTR ? SettingsText(settings.get()) : "");
    // The number is used as a list position, so one outside the three known procedures becomes 0.
    protocol_ = read.protocol >= s5::kProcedure3964 && read.protocol <= s5::kProcedureAS511 ? read.protocol : 0;
    retry_ = read.retry;
    batch_ = read.batch != 0 ? 1 : 0;
    // A negative size becomes 0. Converted directly, -1 would turn into 4294967295, which is above
    // the largest value the exchange accepts.
    maxTransfer_ = read.maxTransfer >= 0 ? static_cast<unsigned>(read.maxTransfer) : 0u;
}

// The resource is selected by looking up its entry, since the list is sorted. The transfer size
// can be edited only while batch reads are on, so its state is set here for the value just loaded.
void CSiemensDeviceDialog::SelectListEntries() {
    ui::ComboBox& list = Combo(kCommResource);
    list.SetCurSel(FindResourceEntry(list, resource_));
    Item(kMaxTransfer).EnableWindow(batch_ != 0);
}

void CSiemensDeviceDialog::OnEnableBatchReads() {
    // The click has not gone through the exchange, so the member still has the old state and the
    // button is asked directly.
    batch_ = ButtonAt(kBatch).GetCheck() == ui::BST_CHECKED ? 1 : 0;
    Item(kMaxTransfer).EnableWindow(batch_ != 0);
}

void CSiemensDeviceDialog::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    // The conversion to int keeps the value, because the exchange limits it to 2147483647. Turning
    // batch reads off does not clear the size; it is still written.
    const s5::DeviceSettings settings{protocol_, retry_, batch_, static_cast<int>(maxTransfer_)};
    devices.SetSettings(TextVariant(s5::FormatDeviceSettings(settings)).get());
    devices.SetCommResource(resource_);
    devices.SetProtocol(model_);
}

std::vector<DialogTool> CSiemensDeviceDialog::Tools() const {
    return {{kDeviceName, text::kTipDeviceName}, {kCommResource, text::kTipCommResource},
            {kBatch, text::kTipBatch},           {kMaxTransfer, text::kTipMaxTransfer},
            {kType, text::kTipType},             {kProtocol, text::kTipProtocol},
            {kRetry, text::kTipRetry}};
}

}  // namespace qy::cfg::quarnel
