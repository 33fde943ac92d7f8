/*
 * Fills the dialog's controls, moves values between them and the members, and composes the address
 * text from those members. FillLists reads the device's type first, because the module list, the
 * correction of a stored item in ReadRecord and the check in CheckFields depend on deviceType_.
 * From then on module_ decides which controls apply: UpdateOptionControls enables the probe list
 * and the two option boxes to suit it. On OK the checked members go through AddressText into the
 * row in WriteFields, and CopyOut builds the same text for the caller's request.
 */
#include "config/serial/velbrincfg/optomux_item_dialog.h"

#include <array>
#include <cstdio>
#include <vector>

#include "config/framework/dialog/record_values.h"
#include "config/serial/velbrincfg/optomux_stored_settings.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/velbrin/protocol/optomux_item.h"

namespace qy::velbrincfg {
namespace {

using namespace item_control;
namespace module = optomux::module;

struct ModuleName {
    std::int32_t code;
    const char* name;
};
// The first entry is the preselected one on a new item. Both tables must keep the same length,
// since the loops over {&kDigitalModules, &kAnalogModules} need one pointer type.
constexpr std::array<ModuleName, 5> kDigitalModules{{{module::kDigitalInput, "Digital Input"},
                                                      {module::kDigitalOutput, "Digital Output"},
                                                      {module::kPulseDurationCounter, "Pulse Duration Counter"},
                                                      {module::kPulseEventCounter, "Pulse Event Counter"},
                                                      {module::kDigitalLatch, "Digital Latch"}}};
constexpr std::array<ModuleName, 5> kAnalogModules{{{module::kAnalogInput, "Analog Input"},
                                                     {module::kAnalogOutput, "Analog Output"},
                                                     {module::kTemperatureFirst, "Temperature"},
                                                     {module::kMinimumValue, "Minimum Value"},
                                                     {module::kMaximumValue, "Maximum Value"}}};
// The index is the offset from kTemperatureFirst: entry 5, Type K, gives 32 + 5 = 37. Reordering
// these strings would change the meaning of addresses already stored.
constexpr std::array<const char*, 10> kProbes{"No Temperature Probe",
                                              "ICTD Probe (AD4 Module)",
                                              "10 Ohm RTD Probe (AD14T Module)",
                                              "100 Ohm RTD Probe (AD10T Module)",
                                              "Type J Thermocouple (AD5/AD5T)",
                                              "Type K Thermocouple (AD8/AD8T)",
                                              "Type R Thermocouple (AD17T)",
                                              "Type S Thermocouple (AD17T)",
                                              "Type T Thermocouple (AD18T)",
                                              "Type E Thermocouple (AD19T)"};

bool HasClearOption(const std::string& module) {
    return module == "Maximum Value" || module == "Minimum Value" || module == "Pulse Duration Counter" ||
           module == "Pulse Event Counter" || module == "Digital Latch";
}
// AddressText spells out the same two names instead of calling this, so a module type added here
// must be added there too.
bool HasAverageOption(const std::string& module) { return module == "Analog Input" || module == "Temperature"; }

// The device box stays disabled because the dialog is opened for one device. ES_NUMBER limits
// typing, not pasting, so CheckFields still has to check the position.
ui::DialogTemplate ItemTemplate() {
    return ui::TemplateBuilder(142, "Optomux Item Configuration")
        .Label("Name")
        .Edit(kName)
        .Label("Device")
        .Edit(kDevice, ui::WS_DISABLED)
        .Label("Address (Decimal)")
        .Edit(kPosition, ui::ES_NUMBER)
        .Label("Advise Rate (msec)")
        .Edit(kRate, ui::ES_NUMBER)
        .Label("Module Type")
        .DropList(kModule)
        .Label("Temperature Probe Type", kProbeLabel)
        .DropList(kProbe, ui::WS_DISABLED)
        .CheckBox(kClear, "Clear on read", ui::WS_DISABLED)
        .CheckBox(kAverage, "Average inputs")
        .CheckBox(kOnChange, "On Data Change")
        .OkCancel()
        .Build();
}

}  // namespace

std::int32_t COptomuxItemDlg::ModuleTypeFromName(const std::string& name) {
    for (const auto* list : {&kDigitalModules, &kAnalogModules}) {
        for (const ModuleName& entry : *list) {
            if (name == entry.name) return entry.code;
        }
    }
    return -1;
}

std::string COptomuxItemDlg::ModuleNameFromType(std::int32_t code) {
    // Tested before the tables because they hold just the first temperature code: 37 has bit 0x20
    // (32) and would otherwise find no name.
    if ((code & module::kTemperatureFirst) != 0) return "Temperature";
    for (const auto* list : {&kDigitalModules, &kAnalogModules}) {
        for (const ModuleName& entry : *list) {
            if (code == entry.code) return entry.name;
        }
    }
    return {};
}

std::string COptomuxItemDlg::AddressText(const std::string& module, std::int32_t probe, const std::string& position,
                                         bool clear, bool average) {
    // The probe is added to the code, not written as a field of its own: Type K on position 3 with
    // averaging gives "37:3:1".
    const std::int32_t code =
        module == "Temperature" ? module::kTemperatureFirst + probe : ModuleTypeFromName(module);
    char head[16];
    // At least two digits, zero padded, so Pulse Event Counter is written as "03:". The longest
    // 32-bit number with its colon and terminator takes 13 of the 16 bytes.
    std::snprintf(head, sizeof head, "%.2d:", static_cast<int>(code));
    std::string text = head + position;
    if (module == "Temperature" || module == "Analog Input") {
        text += average ? ":1" : ":0";
    } else if (HasClearOption(module)) {
        text += clear ? ":1" : ":0";
    }
    return text;
}

COptomuxItemDlg::COptomuxItemDlg(const std::string& device, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, std::nullopt) {
    SetDefaults();
    OnCommand(kModule, ui::CBN_SELCHANGE, [this] { OnSelChangeModuleType(); });
}

COptomuxItemDlg::COptomuxItemDlg(const std::string& device, const std::string& item,
                                 const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : ItemRecordDialog(ItemTemplate(), library, database, device, item) {
    SetDefaults();
    OnCommand(kModule, ui::CBN_SELCHANGE, [this] { OnSelChangeModuleType(); });
}

// Starting values for both constructors. FillLists replaces the empty module name with the
// device's first module type, and ReadRecord replaces what a stored item holds.
void COptomuxItemDlg::SetDefaults() {
    position_ = "0";
    rate_ = 1000.0;
    module_.clear();
    probe_ = -1;
    clear_ = 0;
    average_ = 0;
    onChange_ = 1;
    typeName_ = "VT_I2";
    count_ = 1;
}

void COptomuxItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kDevice, device_);
    ui::DDV_MaxChars(dx, device_, cfg::kMaxRecordName);
    ui::DDX_Text(dx, kPosition, position_);
    ui::DDV_MaxChars(dx, position_, 4);
    ui::DDX_Text(dx, kRate, rate_);
    ui::DDX_CBStringExact(dx, kModule, module_);
    ui::DDX_CBIndex(dx, kProbe, probe_);
    ui::DDX_Check(dx, kClear, clear_);
    ui::DDX_Check(dx, kAverage, average_);
    ui::DDX_Check(dx, kOnChange, onChange_);
}

// Takes the type from the settings value, not from the protocol column. A value that cannot be
// decoded is reported and treated as digital; one that is neither text nor bytes makes
// ReadStoredDeviceSettings throw, and that is not caught here.
void COptomuxItemDlg::ReadDeviceType() {
    const IVEXADevices& devices = database_.Devices();
    devices.Select(FALSE, library_.serverName, OpenedDevice());
    const StoredDeviceSettings stored = ReadStoredDeviceSettings(devices.GetSettings().get());
    if (stored.settings) {
        deviceType_ = stored.settings->deviceType;
    } else {
        MessageBox("Unable to recognize Optomux Item, format!\r\nUsing default settings.");
        deviceType_ = optomux::device_type::kDigital;
    }
}

void COptomuxItemDlg::FillLists() {
    ReadDeviceType();
    ui::ComboBox& modules = Combo(kModule);
    if (deviceType_ == optomux::device_type::kDigital || deviceType_ == optomux::device_type::kAnalog) {
        const auto& names = deviceType_ == optomux::device_type::kDigital ? kDigitalModules : kAnalogModules;
        for (const ModuleName& entry : names) modules.AddString(entry.name);
        module_ = names[0].name;
    } else {
        // Neither digital nor analog: no module type fits, so the list is hidden and OK refuses the type.
        modules.ShowWindow(false);
        deviceType_ = -1;
    }
}

void COptomuxItemDlg::ReadRecord() {
    const IVEXAItems& items = SelectItem();
    const std::string address = items.GetAddress();
    typeName_ = items.GetNativeDataType();
    const ComVariant count = items.GetCount();
    // A count or rate of another variant type is ignored, and the value from SetDefaults remains.
    if (count.vt() == VT_I4) count_ = count.get().lVal;
    onChange_ = items.GetOnDataChange() ? 1 : 0;
    const ComVariant rate = items.GetRate();
    if (rate.vt() == VT_R8) rate_ = rate.get().dblVal;
    device_ = items.GetDevice();

    const optomux::ItemFields fields = optomux::SplitItemAddress(address);
    std::int32_t code = fields.moduleType;
    position_ = fields.position;
    // The address has one option field, so both flags take it; UpdateOptionControls later clears
    // the one the module type lacks.
    clear_ = average_ = fields.optionOn ? 1 : 0;
    // One correction per field at most: on a device of neither type nothing can be corrected into a valid
    // item, and the dialog opens with what it has rather than asking for ever.
    optomux::CorrectOptomuxItemSettings(static_cast<std::int16_t>(deviceType_), code, position_, [this](WORD refused) {
        MessageBox(refused == 2 ? "The type specified in the MOXL is invalid.  Using default."
                                : "The address specified in the MOXL is invalid.  Using default.");
    });
    // Named after the correction, which may have changed the code: "19:4" on a digital device
    // becomes code 0, Digital Input.
    module_ = ModuleNameFromType(code);
    probe_ = optomux::IsTemperature(code) ? code - module::kTemperatureFirst : -1;
}

// Refilling the list sets the probe to the first entry, so a caller that wants to keep a probe
// must save it beforehand, as SelectListEntries does.
void COptomuxItemDlg::UpdateOptionControls() {
    ui::ComboBox& probes = Combo(kProbe);
    const bool temperature = module_ == "Temperature";
    probes.ResetContent();
    if (temperature) {
        for (const char* probe : kProbes) probes.AddString(probe);
        probes.SetCurSel(0);
        probe_ = 0;
    } else {
        probe_ = -1;
    }
    probes.EnableWindow(temperature);
    Item(kProbeLabel).EnableWindow(temperature);
    const auto option = [this](int id, bool enabled, int& flag) {
        ButtonAt(id).EnableWindow(enabled);
        // Clearing the member as well as the box keeps an old tick from returning when a module
        // type with that option is chosen again.
        if (!enabled) {
            flag = 0;
            ButtonAt(id).SetCheck(ui::BST_UNCHECKED);
        }
    };
    option(kClear, HasClearOption(module_), clear_);
    option(kAverage, HasAverageOption(module_), average_);
}

void COptomuxItemDlg::SelectListEntries() {
    // Saved first, because UpdateOptionControls sets probe_ to 0 for Temperature; without this,
    // reopening "36:2:1" and pressing OK would write "32:2:1".
    const int stored = probe_;
    UpdateOptionControls();
    if (module_ == "Temperature" && stored >= 0) {
        probe_ = stored;
        Combo(kProbe).SetCurSel(stored);
    }
}

void COptomuxItemDlg::OnSelChangeModuleType() {
    // UpdateData(TRUE) copies the new choice into module_, which UpdateOptionControls reads; if
    // the exchange fails, the option controls are left as they were.
    if (UpdateData(TRUE)) UpdateOptionControls();
}

// Has to give the same code as AddressText, so that what CheckFields approves is what WriteFields
// stores.
std::int32_t COptomuxItemDlg::CheckedCode() const {
    const std::int32_t code = ModuleTypeFromName(module_);
    return code == module::kTemperatureFirst ? code + probe_ : code;
}

bool COptomuxItemDlg::CheckFields() {
    if (name_.empty()) {
        MessageBox("A name must be specified");
        return false;
    }
    // Result 2 refuses the module type, any other non-zero result the position. For a device of
    // neither type deviceType_ is -1, and the check answers 2.
    switch (optomux::CheckOptomuxItemSettings(static_cast<std::int16_t>(deviceType_), CheckedCode(), position_)) {
        case 0: return true;
        case 2: MessageBox("The type is invalid."); return false;
        default: MessageBox("The address specified in is invalid."); return false;
    }
}

void COptomuxItemDlg::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.Select(FALSE, library_.serverName, device_);
    // The data type follows the first letter of the protocol column, while the module list
    // followed the settings value. On a digital device the two pulse counters are VT_I4 and the
    // rest VT_BOOL; otherwise Temperature is VT_R4 and the rest VT_I4.
    const std::string deviceType = devices.GetProtocol();
    VARTYPE vt = VT_I4;
    if (!deviceType.empty() && deviceType[0] == 'D') {
        vt = module_ == "Pulse Duration Counter" || module_ == "Pulse Event Counter" ? VT_I4 : VT_BOOL;
    } else if (module_ == "Temperature") {
        vt = VT_R4;
    }
    typeName_ = vt == VT_BOOL ? "VT_BOOL" : vt == VT_R4 ? "VT_R4" : "VT_I4";
    const IVEXAItems& items = database_.Items();
    items.SetDataType(static_cast<SHORT>(vt));
    items.SetNativeDataType(typeName_);
    items.SetCount(cfg::LongVariant(count_).get());
    items.SetOnDataChange(onChange_ != 0 ? TRUE : FALSE);
    items.SetRate(cfg::DoubleVariant(rate_).get());
    items.SetAccess(2);
    items.SetAddress(AddressText(module_, probe_, position_, clear_ != 0, average_ != 0));
}

std::vector<cfg::DialogTool> COptomuxItemDlg::Tools() const {
    return {{kName, 1020},     {kDevice, 1021}, {kPosition, 1022}, {kRate, 1023},   {kModule, 1024},
            {kOnChange, 1025}, {kProbe, 1026},  {kClear, 1027},    {kAverage, 1028}};
}

// typeName_ is the name WriteFields set, so the request matches the stored row only once that has
// run.
void COptomuxItemDlg::CopyOut(cfg::RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = AddressText(module_, probe_, position_, clear_ != 0, average_ != 0);
    request.item.nativeDataType = typeName_;
    request.item.count = count_;
    request.item.onDataChange = onChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

}  // namespace qy::velbrincfg
