/*
 * Edits a device record whose mode follows the communication resource it is attached to. Choosing
 * a resource drives the rest: OnSelchangeResource reads its settings, takes over its mode,
 * rebuilds the syntax list when the protocol or mode has changed, and refreshes the equipment
 * status. resource_, mode_, cachedProtocol_ and listMode_ carry that state between the handlers,
 * and CheckFields and WriteFields rely on it at OK. The search for another Local device moves the
 * device selection in the database, so RenameRecord selects the dialog's own row again before it
 * is written.
 */
#include "config/vendor/sarnetcfg/applicom_device_dialog.h"

#include <charconv>
#include <cstdio>
#include <limits>

#include "config/framework/dialog/record_values.h"
#include "config/vendor/sarnetcfg/applicom_comm_dialog.h"
#include "config/vendor/sarnetcfg/sarnet_records.h"
#include "config/vendor/sarnetcfg/sarnet_strings.h"
#include "platform/ui/data_exchange.h"
#include "platform/ui/ui_services.h"
#include "servers/vendor/applicom/protocol/applicom_syntax.h"

namespace qy::sarnetcfg {
namespace {

using namespace device_control;

constexpr int kMaxEquipment = 255;
// Rates are exchanged with the server as signed 32-bit milliseconds.
constexpr unsigned kMaxRate = std::numeric_limits<int>::max();

// The resource list is sorted, so its entries are found by text, not by a remembered position. The
// syntax list is unsorted because its position is the syntax index, with 0 for "Standard"; its
// empty entry is a placeholder until the list is rebuilt.
ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "Applicom Device Configuration")
        .Label("Equipment Name")
        .Edit(kName)
        .Label("Resource Name")
        .DropList(kResource, ui::CBS_SORT)
        .Label("Equipment ID (0 - 255)")
        .Edit(kEquipment, ui::ES_NUMBER)
        .Label("Advise Rate (msec)")
        .Edit(kRate, ui::ES_NUMBER)
        .Label("Equipment Status")
        .Edit(kStatus, ui::ES_READONLY)
        .Label("Address Syntax")
        .DropList(kSyntax, 0, {""})
        .OkCancel()
        .Build();
}

// The whole text as a number in 0 to 255; nullopt otherwise.
std::optional<int> EquipmentId(const std::string& text) {
    int value = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The end check refuses trailing characters, so "12a" fails although 12 was parsed. Empty text
    // fails with an error code, and "300" parses but is over the limit.
    if (error != std::errc() || end != text.data() + text.size() || value < 0 || value > kMaxEquipment) {
        return std::nullopt;
    }
    return value;
}

// A family's syntax in the list: the family and the item-syntax library that checks its addresses,
// "Telemecanique (ITEMTSX.DLL)", so that two syntaxes of one family read apart.
std::string SyntaxEntry(const char* family, int protocol, int code) {
    // The null test is needed because a std::string cannot be built from a null pointer.
    return std::string(family != nullptr ? family : "") + " (" +
           std::string(applicom::ItemSyntaxLibraryName(protocol, code)) + ")";
}

}  // namespace

CDeviceDialog::CDeviceDialog(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database,
                             cfg::CommResourceLister resources, DeviceLister devices, const ApplicomBoards& boards)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), std::nullopt),
      devices_(std::move(devices)), boards_(boards) {
    Connect();
}

CDeviceDialog::CDeviceDialog(const std::string& device, const cfg::DialogLibrary& library,
                             cfg::ConfigDatabase& database, cfg::CommResourceLister resources, DeviceLister devices,
                             const ApplicomBoards& boards)
    : DeviceRecordDialog(DeviceTemplate(), library, database, std::move(resources), device),
      devices_(std::move(devices)), boards_(boards) {
    Connect();
}

void CDeviceDialog::Connect() {
    OnCommand(kResource, ui::CBN_SELCHANGE, [this] { OnSelchangeResource(); });
    OnCommand(kEquipment, ui::EN_CHANGE, [this] { OnChangeEquipmentId(); });
}

void CDeviceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    // The resource goes to the list by selection (OnSelchangeResource); only OK reads it back, whole.
    if (dx.Saving()) {
        ui::DDX_CBStringExact(dx, kResource, resource_);
        ui::DDV_MaxChars(dx, resource_, cfg::kMaxRecordName);
    }
    ui::DDX_Text(dx, kRate, rate_);
    // The upper limit keeps the cast to LONG in WriteFields from turning a large rate negative.
    ui::DDV_MinMaxUInt(dx, rate_, 0, kMaxRate);
    // Saving puts the list position into syntax_, and WriteFields turns it into a code. ReadRecord
    // puts the stored code there instead, and RebuildSyntaxList finds its position, so the field
    // is not sent to the list from here.
    if (dx.Saving()) ui::DDX_CBIndex(dx, kSyntax, syntax_);
    ui::DDX_Text(dx, kEquipment, equipment_);
    // In Local mode the equipment field is disabled, and a user could not correct a value refused
    // for its range.
    if (mode_ != kLocalMode) ui::DDV_MinMaxInt(dx, equipment_, 0, kMaxEquipment);
}

void CDeviceDialog::FillLists() {
    try {
        FillResources(kResource);
    } catch (...) {
        // An existing device is not shown without its resource: the dialog ends with 3. A new one opens with
        // the empty list, and OK asks for a resource.
        if (!IsNewRecord()) throw;
    }
}

// resource_ is not filled here. OnSelchangeResource takes it from the list selection made below,
// and would stop early if the two already agreed.
void CDeviceDialog::ReadRecord() {
    const IVEXADevices& devices = SelectDevice();
    // The stored resource is selected only by its whole name: a prefix would move the device.
    const int entry = cfg::FindResourceEntry(Combo(kResource), devices.GetCommResource());
    Combo(kResource).SetCurSel(entry);
    bool repaired = false;
    const std::optional<int> equipment = EquipmentId(devices.GetAddress());
    // An address that is not a number from 0 to 255 shows as 0; whether that is worth a message
    // depends on the mode, which is read further down.
    equipment_ = equipment.value_or(0);
    const LONG rate = devices.GetRate();
    // A stored rate of 0 is kept; a negative one, such as -5, becomes 1000 and is reported.
    rate_ = rate >= 0 ? static_cast<unsigned>(rate) : 1000;
    // This is the mode stored with the device. Once its resource has been read,
    // OnSelchangeResource replaces it with the resource's mode.
    if (const std::optional<applicom::ApplicomDeviceParams> params = DeviceParams(devices)) {
        mode_ = params->mode;
        syntax_ = params->syntax;
        // The list offers nothing but "Standard" in Local mode, so another stored syntax could not
        // be shown.
        if (mode_ == kLocalMode && syntax_ != 0) {
            syntax_ = 0;
            repaired = true;
        }
        if (mode_ != kLocalMode && mode_ != kImageMode) {
            mode_ = kImageMode;
            syntax_ = 0;
            repaired = true;
        }
    } else {
        syntax_ = 0;
        mode_ = kImageMode;
        repaired = true;
    }
    // A local device keeps no equipment: its address is not looked at.
    if (!equipment && mode_ != kLocalMode) repaired = true;
    if (rate < 0) repaired = true;
    if (repaired) {
        ui::Services().MessageBox(this, LoadText(library_, message::kDeviceDefaults), "Applicom Device Error",
                                  ui::MB_ICONERROR);
    }
}

void CDeviceDialog::RefuseLocal(const std::string& resource, const std::string& other) {
    char text[900];
    // The message text is the format string and must take two strings: the resource first, then
    // the device that holds it.
    std::snprintf(text, sizeof text, LoadText(library_, message::kLocalDeviceTaken).c_str(), resource.c_str(),
                  other.c_str());
    MessageBox(text, ui::MB_ICONINFORMATION);
}

void CDeviceDialog::SelectListEntries() {
    // The device's own resource is shown, not chosen: a second Local device stored beside it is refused at OK.
    opening_ = true;
    OnSelchangeResource();
    // This line is reached even after a failure, because OnSelchangeResource catches its own
    // exceptions. If opening_ stayed set, later choices would skip the Local check.
    opening_ = false;
}

void CDeviceDialog::OnSelchangeResource() {
    try {
        ui::ComboBox& list = Combo(kResource);
        const int at = list.GetCurSel();
        const std::string text = at >= 0 ? list.GetLBText(at) : std::string();
        // No selection and an empty entry are treated alike. resource_ keeps its value, and the
        // status is left alone.
        if (text.empty()) {
            Combo(kSyntax).ResetContent();
            Combo(kSyntax).AddString("Standard");
            Combo(kSyntax).SetCurSel(0);
            return;
        }
        if (text == resource_) return;
        // Checked before resource_ changes, so that a refusal can still put the list back on the
        // earlier resource.
        if (const std::optional<std::string> other = opening_ ? std::nullopt : LocalDeviceOnResource(text)) {
            RefuseLocal(text, *other);
            list.SetCurSel(cfg::FindResourceEntry(list, resource_));
            return;
        }
        resource_ = text;
        const std::optional<applicom::ApplicomResourceParams> params =
            UsableResource(database_.GenericResource(), resource_, library_.serverName);
        // Remembered for two later steps: OnChangeEquipmentId shows "Invalid" while it is set, and
        // CheckFields refuses OK.
        resourceUnreadable_ = !params;
        if (!params) {
            // Nothing of the resource is known: no mode, no protocol. "Standard" only, and OK refuses it.
            cachedProtocol_ = -1;
            // With -1 here, the next resource in Local or Image mode differs from listMode_ and
            // gets its list rebuilt, whatever its protocol.
            listMode_ = -1;
            Combo(kSyntax).ResetContent();
            Combo(kSyntax).AddString("Standard");
            Combo(kSyntax).SetCurSel(0);
            Item(kEquipment).EnableWindow(TRUE);
            Edit(kStatus).SetWindowText("Invalid");
            return;
        }
        // The mode is the resource's on every change, also when its protocol is the one cached.
        mode_ = params->mode;
        // The protocol alone is not enough. Going from a Local to an Image resource with the same
        // protocol still has to add the family's syntaxes and enable the equipment field.
        if (params->protocol != cachedProtocol_ || mode_ != listMode_) {
            cachedProtocol_ = params->protocol;
            RebuildSyntaxList();
        }
        // Runs even when the list was kept, since a resource with the same protocol may be on
        // another board or channel.
        OnChangeEquipmentId();
    } catch (...) {
        // The handler's failure leaves the dialog as it was.
    }
}

// Expects cachedProtocol_ and mode_ to be those of the chosen resource already.
void CDeviceDialog::RebuildSyntaxList() {
    ui::ComboBox& syntaxes = Combo(kSyntax);
    syntaxes.ResetContent();
    syntaxes.AddString("Standard");
    listMode_ = mode_;
    if (mode_ == kLocalMode) {
        syntaxes.SetCurSel(0);
        Item(kEquipment).EnableWindow(FALSE);
        return;
    }
    const char* family = nullptr;
    const int count = applicom::EquipmentFamilyName(cachedProtocol_, &family);
    // Starts at 1 because "Standard" holds position 0. A count of 2 gives positions 0 to 2, and a
    // count of 0 leaves "Standard" alone.
    for (int index = 1; index <= count; ++index) {
        syntaxes.AddString(SyntaxEntry(family, cachedProtocol_, applicom::SyntaxIndexToCode(cachedProtocol_, index)));
    }
    const int selected = applicom::SyntaxCodeToIndex(cachedProtocol_, syntax_);
    // A code with no position above 0 under this protocol falls back to "Standard".
    syntaxes.SetCurSel(selected > 0 ? selected : 0);
    Item(kEquipment).EnableWindow(TRUE);
}

void CDeviceDialog::OnChangeEquipmentId() {
    ui::EditControl& status = Edit(kStatus);
    // The order of these tests matters: an unreadable resource has no known mode, and a Local one
    // uses no equipment number, so both are settled before the text is parsed.
    if (resourceUnreadable_) {
        status.SetWindowText("Invalid");
        return;
    }
    if (mode_ == kLocalMode) {
        status.SetWindowText(kLocalStatus);
        return;
    }
    // Read from the control, because equipment_ does not follow the typing; it changes with a data
    // exchange.
    const std::optional<int> equipment = EquipmentId(Item(kEquipment).GetWindowText());
    if (!equipment) {
        status.SetWindowText("Invalid");
        return;
    }
    std::optional<applicom::ApplicomResourceParams> params;
    try {
        // The dialog keeps no board or channel number, so the resource is read again for them. An
        // exception leaves params empty, which ends as "Invalid" just below.
        params = UsableResource(database_.GenericResource(), resource_, library_.serverName);
    } catch (...) {
    }
    if (!params) {
        status.SetWindowText("Invalid");
        return;
    }
    const short answer = boards_.EquipmentStatus(params->boardId, params->channelNumber, *equipment);
    // Answer 0 is valid and 1 is unknown; other answers, negative ones included, show as
    // "Invalid".
    status.SetWindowText(answer == 0 ? "Valid" : answer == 1 ? "Unknown" : "Invalid");
}

// Returns the name of another Local device on the resource. The loop leaves the last row it
// examined selected.
std::optional<std::string> CDeviceDialog::LocalDeviceOnResource(const std::string& resource) const {
    std::vector<std::string> names;
    try {
        names = devices_();
    } catch (...) {
        return std::nullopt;
    }
    std::string examined;
    try {
        const IVEXADevices& devices = database_.Devices();
        for (const std::string& name : names) {
            if (!IsNewRecord() && name == OpenedName()) continue;
            // Set after the dialog's own row is skipped and before the read, so a failure names
            // the other device being read.
            examined = name;
            devices.Select(FALSE, library_.serverName, name);
            // Compared first, so settings are parsed just for devices on this resource.
            if (devices.GetCommResource() != resource) continue;
            const std::optional<applicom::ApplicomDeviceParams> params = DeviceParams(devices);
            if (params && params->mode == kLocalMode) return name;
        }
    } catch (...) {
        // An unfinished scan counts as the resource being taken: if A reads well and B throws, B
        // is returned and the caller refuses. A device list that cannot be had at all counts as
        // free.
        return examined;
    }
    return std::nullopt;
}

bool CDeviceDialog::CheckFields() {
    if (resource_.empty()) {
        MessageBox(message::kResourceRequired, ui::MB_OK);
        return false;
    }
    if (!NameGiven(kName, name_, message::kNameRequired, ui::MB_OK)) return false;
    if (resourceUnreadable_) {
        char text[600];
        std::snprintf(text, sizeof text, LoadText(library_, message::kResourceUnreadable).c_str(), resource_.c_str());
        ui::Services().MessageBox(this, text, "Applicom Resource Error", ui::MB_ICONERROR);
        return false;
    }
    // opening_ is not consulted here, so a second Local device that was let through when the
    // dialog opened is caught now.
    if (const std::optional<std::string> other = LocalDeviceOnResource(resource_)) {
        RefuseLocal(resource_, *other);
        return false;
    }
    return true;
}

void CDeviceDialog::RenameRecord() {
    // The Local-device scans select other rows: the dialog's own is selected again first.
    SelectDevice();
    DeviceRecordDialog::RenameRecord();
}

// Writes to the row selected at the time, so no device scan may come between selecting the
// dialog's own row and this call.
void CDeviceDialog::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetAddress(std::to_string(equipment_));
    devices.SetRate(static_cast<LONG>(rate_));
    devices.SetCommResource(resource_);
    applicom::ApplicomDeviceParams params;
    params.mode = mode_;
    // syntax_ is a list position here, and cachedProtocol_ is the protocol that list was built
    // for, so the two must be used together. Position 0, "Standard", or a position without a
    // positive code is stored as 0.
    const int code = applicom::SyntaxIndexToCode(cachedProtocol_, syntax_);
    params.syntax = code > 0 ? code : 0;
    devices.SetSettings(cfg::TextVariant(applicom::FormatApplicomDeviceParams(params)).get());
}

std::vector<cfg::DialogTool> CDeviceDialog::Tools() const {
    return {{kName, 512}, {kResource, 513}, {kEquipment, 514}, {kRate, 515}, {kStatus, 516}, {kSyntax, 517}};
}

}  // namespace qy::sarnetcfg
