/*
 * Fills the device dialog from a stored row, checks what the user typed and writes it back.
 * Reading splits the stored address into route_ and the settings text into the grouping fields,
 * DoDataExchange carries the members to and from the controls, and WriteFields joins them into one
 * address text again, relying on CheckFields having passed them. The KA tick travels through ka_,
 * which is copied from route_.ka on reading and back to it on writing. Two handlers keep the block
 * and gap fields shown and enabled to suit the chosen type and the tick.
 */
#include "config/vendor/wenlowcfg/ab_device_dialog.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "config/framework/dialog/list_text_exchange.h"
#include "config/framework/dialog/record_values.h"
#include "config/vendor/wenlowcfg/wenlow_library.h"
#include "platform/ui/data_exchange.h"
#include "servers/vendor/allen-bradley/protocol/ab_settings.h"

namespace qy::wenlowcfg {
namespace {

using namespace device_control;

// Rates are exchanged with the server as signed 32-bit milliseconds.
constexpr double kMaxRate = std::numeric_limits<LONG>::max();

// The driver list starts empty and is filled by FillLists; the last label starts blank and
// receives the stored address. The type names are also compared as text in PLCTypeCode and
// Grouped, so a changed name must be changed there too.
ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "A-B Device Configuration")
        .Label("Device Name")
        .Edit(kName)
        .Label("Driver Name")
        .DropList(kDriver)
        .Label("Device Type")
        .DropList(kType, 0, {"PLC-2", "PLC-3", "PLC-5", "PLC5-250", "SLC-500"})
        .Label("Station Number (octal)")
        .Edit(kStation)
        .Label("Default Rate")
        .Edit(kRate)
        .Label("Connection Type")
        .DropList(kConnection, 0, {kNoChoice, "LOCAL", "OFFLINK", "PIGATEWAY", "DF1MASTER"})
        .Label("Bridge Address (octal)")
        .Edit(kBridge)
        .Label("Destination Link ID (octal)")
        .Edit(kLink)
        .Label("Gateway to Final DH-485 Link (octal)")
        .Edit(kGateway)
        .Label("Pushwheel Number")
        .Edit(kPushwheel)
        .Label("Module Type")
        .DropList(kModule, 0, {kNoChoice, "KT", "KA", "RM"})
        .Label("Channel Number (0, 2, 3)")
        .Edit(kChannel)
        .Label("Ethernet Interface Station Number (octal)")
        .Edit(kEthernet)
        .CheckBox(kKa, "Bridge Requires 1785-KA Addressing Mode")
        .CheckBox(kBlockOptimization, "Block Optimization")
        .Label("Max Block Size   (0-230 Bytes)", kMaxBlockLabel)
        .Edit(kMaxBlock)
        .Label("Max Gap Size     (0-230 Bytes)", kMaxGapLabel)
        .Edit(kMaxGap)
        .Label("", kStoredAddress)
        .OkCancel()
        .Build();
}

// What a route field can hold: octal digits from low to high, or a decimal number from low to high, or one
// of a few values.
struct RouteRule {
    // The control id is both the key RouteFieldHolds searches by and the field a refusal points
    // at.
    int control;
    bool octal;
    long low;
    long high;
    const char* says;  // the values, as the refusal names them
};

// The bounds of the octal fields are written as octal literals, so they read like the text the
// user types: 0376 is 254 in decimal. The channel has no row, because 0, 2 and 3 are not a range;
// CheckFields tests it by itself.
constexpr RouteRule kRouteRules[] = {
    {kStation, true, 0, 0777777, "octal digits (at most 6)"},
    {kBridge, true, 1, 0376, "octal digits from 1 to 376"},
    {kLink, true, 0, 0177777, "octal digits from 0 to 177777"},
    {kGateway, true, 1, 0376, "octal digits from 1 to 376"},
    {kPushwheel, false, 0, 8, "a number from 0 to 8"},
    {kEthernet, true, 0, 077, "octal digits from 0 to 77"},
};

// The whole text as a number of the base within low to high; nullopt otherwise (a text longer than any such
// number is none).
std::optional<long> RouteNumber(const std::string& text, bool octal, long high) {
    // The length limit comes before the arithmetic, so the value cannot overflow a long: six
    // decimal digits reach 999999 at most. Leading zeros count towards the six.
    if (text.empty() || text.size() > 6) return std::nullopt;
    long value = 0;
    for (char c : text) {
        const int digit = c - '0';
        if (digit < 0 || digit > (octal ? 7 : 9)) return std::nullopt;
        // For octal "376" the value goes 3, then 3 * 8 + 7 = 31, then 31 * 8 + 6 = 254.
        value = value * (octal ? 8 : 10) + digit;
    }
    // Only the upper bound is tested here; the caller compares the result with the lower one.
    if (value > high) return std::nullopt;
    return value;
}

}  // namespace

CABDeviceDlg::CABDeviceDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                           cfg::CommResourceLister drivers, std::optional<std::string> existing)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(drivers), existing) {
    // A new device opens with an empty name field, whatever the base put into name_.
    if (!existing) name_.clear();
    OnCommand(kType, ui::CBN_SELCHANGE, [this] { OnSelChangeDeviceType(); });
    OnCommand(kBlockOptimization, ui::BN_CLICKED, [this] { OnBlockOptimization(); });
}

// Runs in both directions, from the members to the controls and, when saving, back. The rate and
// the two limits have their ranges checked here; the route fields are taken as plain text and left
// to CheckFields.
void CABDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    cfg::ExchangeListText(dx, Combo(kDriver), resource_);
    cfg::ExchangeListText(dx, Combo(kType), type_);
    ui::DDX_Text(dx, kStation, route_.station);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDV_MinMaxDouble(dx, rate_, 0.0, kMaxRate);
    cfg::ExchangeListText(dx, Combo(kConnection), route_.connection);
    ui::DDX_Text(dx, kBridge, route_.bridge);
    ui::DDX_Text(dx, kLink, route_.link);
    ui::DDX_Text(dx, kGateway, route_.gateway);
    ui::DDX_Text(dx, kPushwheel, route_.pushwheel);
    cfg::ExchangeListText(dx, Combo(kModule), route_.module);
    ui::DDX_Text(dx, kChannel, route_.channel);
    ui::DDX_Text(dx, kEthernet, route_.ethernetStation);
    ui::DDX_Check(dx, kKa, ka_);
    ui::DDX_Check(dx, kBlockOptimization, blockOptimization_);
    ui::DDX_Text(dx, kMaxBlock, maxBlock_);
    ui::DDV_MinMaxInt(dx, maxBlock_, 0, kMaxBlockBytes);
    ui::DDX_Text(dx, kMaxGap, maxGap_);
    ui::DDV_MinMaxInt(dx, maxGap_, 0, kMaxBlockBytes);
    // The stored address is only shown, never read back from its label; the address written at OK
    // is built from the route fields.
    if (!dx.Saving()) Item(kStoredAddress).SetWindowText(storedAddress_);
}

void CABDeviceDlg::FillLists() {
    // The driver list never fails the dialog: RSLinx's failures were shown, and the list holds what was read.
    resource_ = FillResources(kDriver);
}

void CABDeviceDlg::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    type_ = devices.GetProtocol();
    rate_ = static_cast<double>(devices.GetRate());
    resource_ = devices.GetCommResource();
    storedAddress_ = devices.GetAddress();
    // Parts the stored text does not have keep the defaults of DeviceRoute, such as an empty
    // bridge.
    ParseDeviceAddress(storedAddress_, route_);
    ka_ = route_.ka ? 1 : 0;
    const ComVariant settings = devices.GetSettings();
    const ab::ABSettings grouping = ab::ParseABSettings(DeviceSettingsText(settings.get()));
    blockOptimization_ = grouping.grouping ? 1 : 0;
    // Without stored grouping the limits keep their defaults, 64 and 8, ready for when the user
    // ticks the box.
    if (grouping.grouping) {
        // A stored limit beyond an int shows as the largest; OK refuses it with the range message.
        maxBlock_ = static_cast<int>(std::min<DWORD>(grouping.maxBlockSize, std::numeric_limits<int>::max()));
        maxGap_ = static_cast<int>(std::min<DWORD>(grouping.maxGapSize, std::numeric_limits<int>::max()));
    }
}

void CABDeviceDlg::SelectListEntries() {
    // The stored driver only when RSLinx still has it by that exact name, else the first.
    const int driver = cfg::FindResourceEntry(Combo(kDriver), resource_);
    Combo(kDriver).SetCurSel(driver != ui::CB_ERR ? driver : 0);
    // A new device has no stored address to show, so the label is hidden.
    Item(kStoredAddress).ShowWindow(!IsNewRecord());
    // Called directly so that the block and gap fields already suit the type when the dialog
    // opens. It reads the type list, so it has to come after the list has its selection.
    OnSelChangeDeviceType();
}

// Reads the list itself rather than type_, which is brought up to date only by a data exchange and
// would lag behind while the user is choosing. No selection counts as not grouped.
bool CABDeviceDlg::Grouped() const {
    const ui::ComboBox& types = Combo(kType);
    if (types.GetCurSel() == ui::CB_ERR) return false;
    const std::string type = types.GetLBText(types.GetCurSel());
    return type == "PLC-5" || type == "SLC-500";
}

void CABDeviceDlg::OnSelChangeDeviceType() {
    // Only the type and the box are read here: the other fields are checked at OK, not while a type is chosen.
    const bool grouped = Grouped();
    // The tick box stays visible for each type and is greyed for those without grouping, while the
    // limits and their labels disappear altogether.
    Item(kBlockOptimization).ShowWindow(true);
    Item(kBlockOptimization).EnableWindow(grouped);
    for (int control : {kMaxBlock, kMaxBlockLabel, kMaxGap, kMaxGapLabel}) Item(control).ShowWindow(grouped);
    // The limits' enabled state depends on the tick, so it is set again whenever they are shown.
    if (grouped) OnBlockOptimization();
}

void CABDeviceDlg::OnBlockOptimization() {
    const bool ticked = ButtonAt(kBlockOptimization).GetCheck() == ui::BST_CHECKED;
    // Only the enabled state changes: unticking keeps the numbers in the fields, and ticking again
    // brings them back into use.
    for (int control : {kMaxBlock, kMaxBlockLabel, kMaxGap, kMaxGapLabel}) Item(control).EnableWindow(ticked);
}

// Looks up the control's rule and tests the text against it. A bridge of "400" is octal 256, above
// 254, and gives no number; a bridge of "0" is a number but lies below the low bound of 1. Both
// end in the same refusal.
bool CABDeviceDlg::RouteFieldHolds(int control, const std::string& value) {
    for (const RouteRule& rule : kRouteRules) {
        if (rule.control != control) continue;
        const std::optional<long> number = RouteNumber(value, rule.octal, rule.high);
        if (number && *number >= rule.low) return true;
        return RefuseField(control, "The \"" + FieldLabel(control) + "\" field takes " + rule.says + ".");
    }
    // A control without a rule in the table is accepted as it is.
    return true;
}

bool CABDeviceDlg::CheckFields() {
    if (!NameAndResourceGiven(kName, kDriver)) return false;
    // The type's code becomes part of the address, so a type without one is refused before
    // anything is written.
    if (PLCTypeCode(type_).empty()) {
        return RefuseField(kType, "A PLC type must be chosen in the \"" + FieldLabel(kType) + "\" field.");
    }
    // The station is required: an empty text is no number to RouteNumber and is refused. The
    // fields in the list below may stay empty and are checked only when they hold something.
    if (!RouteFieldHolds(kStation, route_.station)) return false;
    const std::pair<int, const std::string*> optional[] = {{kBridge, &route_.bridge},
                                                           {kLink, &route_.link},
                                                           {kGateway, &route_.gateway},
                                                           {kPushwheel, &route_.pushwheel},
                                                           {kEthernet, &route_.ethernetStation}};
    for (const auto& [control, value] : optional) {
        if (!value->empty() && !RouteFieldHolds(control, *value)) return false;
    }
    const std::string& channel = route_.channel;
    // Compared as text, not as a number, so "02" is refused although its value is 2.
    if (!channel.empty() && channel != "0" && channel != "2" && channel != "3") {
        return RefuseField(kChannel, "The \"" + FieldLabel(kChannel) + "\" field takes 0, 2 or 3.");
    }
    return true;
}

void CABDeviceDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetProtocol(type_);
    devices.SetDeviceFlag2(FALSE);
    devices.SetDeviceFlag1(FALSE);
    // Whole milliseconds, truncated toward zero: 1500.9 is 1500.
    devices.SetRate(static_cast<LONG>(rate_));
    devices.SetCommResource(resource_);
    // Must come before the address is built, since BuildDeviceAddress looks at route_.ka and not
    // at ka_.
    route_.ka = ka_ != 0;
    devices.SetAddress(BuildDeviceAddress(route_, type_));
    // Both conditions are needed: the greyed box may still be ticked for a PLC-2, which must not
    // get grouping settings.
    if (Grouped() && blockOptimization_ != 0) {
        devices.SetSettings(cfg::TextVariant(ab::FormatABSettings(static_cast<DWORD>(maxBlock_),
                                                                  static_cast<DWORD>(maxGap_)))
                                .get());
    } else {
        // A null is written rather than nothing, so that a device that was grouped before loses
        // its old settings.
        VARIANT none;
        VariantInit(&none);
        none.vt = VT_NULL;
        devices.SetSettings(none);
    }
}

std::vector<cfg::DialogTool> CABDeviceDlg::Tools() const {
    std::vector<cfg::DialogTool> tools;
    for (int control : {kName, kDriver, kType, kStation, kRate, kConnection, kBridge, kLink, kGateway, kPushwheel,
                        kModule, kChannel, kEthernet, kKa, kBlockOptimization, kMaxBlock, kMaxGap}) {
        tools.push_back({control, ToolTipText(control)});
    }
    return tools;
}

}  // namespace qy::wenlowcfg
