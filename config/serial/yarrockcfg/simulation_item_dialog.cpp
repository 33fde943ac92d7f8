/*
 * Translates between an item's address text and the function, parameters and rate shown in the
 * dialog. ReadRecord splits the stored text into members, DoDataExchange moves them to and from
 * the controls, and AddressText and NativeType turn them back into what is stored. CheckFields,
 * WriteFields and CopyOut all go through those two helpers, so the text that is checked is the
 * text that is saved and handed back.
 */
#include "config/serial/yarrockcfg/simulation_item_dialog.h"

#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <string_view>

#include "config/framework/type_maps.h"
#include "framework/base/status_error.h"
#include "platform/com/variant_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/serial/yarrock/item_definition.h"

namespace qy::cfg::yarrock {
namespace {

// Fills the hidden second parameter of an item whose function has none, so changing an INT32 item
// to SINE starts with a period of 4000.
constexpr int kDefaultParameter2 = 4000;

// The functions in list order, with the names of their parameters (none: the label keeps its text and the
// second parameter is hidden).
struct FunctionView {
    const char* name;
    const char* parameter1;
    const char* parameter2;
};
// The order matters: these rows fill an unsorted drop list, and OnSelChangeTestFunction uses the
// selected index to find the row again, so index 3 is INT32. A null parameter2 must agree with
// HasSecondParameter.
constexpr std::array<FunctionView, 5> kFunctions{{
    {"RANDOM", "Minimum", "Maximum"},
    {"SINE", "Amplitude", "Period (msec)"},
    {"LINE", "Slope", "Y-Intercept"},
    {"INT32", "Address", nullptr},
    {"FLOAT32", "Address", nullptr},
}};

// Compares exact upper-case names, which is why ReadRecord passes an upper-case copy.
bool HasSecondParameter(std::string_view function) {
    return function == "RANDOM" || function == "SINE" || function == "LINE";
}

// A field read as a signed decimal whole number; 0 when it is missing or no number, held to int's range.
int WholeField(const std::vector<std::string_view>& fields, std::size_t at) {
    if (at >= fields.size()) return 0;
    const std::string_view field = fields[at];
    long long value = 0;
    // Parsing stops at the first character that is no digit, and end is not examined: "2.5" gives
    // 2.
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    // Too large even for long long, so value was not set and the sign alone picks the limit.
    if (error == std::errc::result_out_of_range) return field.starts_with('-') ? INT_MIN : INT_MAX;
    if (error != std::errc()) return 0;
    // Fits long long but perhaps not int: 3000000000 becomes INT_MAX.
    return value < INT_MIN ? INT_MIN : value > INT_MAX ? INT_MAX : static_cast<int>(value);
}

ui::DialogTemplate ItemTemplate() {
    std::vector<std::string> functions;
    for (const FunctionView& f : kFunctions) functions.emplace_back(f.name);
    return ui::TemplateBuilder(142, "WZ Test Item Configuration")
        .Label("Item Name").Edit(kTestItemName)
        .Label("Device").Edit(kTestItemDevice, ui::ES_READONLY)
        .Label("Test Function").DropList(kTestFunction, 0, functions)
        .Label("Amplitude", kTestParameter1Label).Edit(kTestParameter1)
        .Label("Period (msec)", kTestParameter2Label).Edit(kTestParameter2)
        .Label("Advise Rate (msec)").Edit(kTestRate, ui::ES_NUMBER)
        .CheckBox(kTestOnDataChange, "On Data Change")
        .OkCancel()
        .Build();
}

}  // namespace

CTestItemDlg::CTestItemDlg(const std::string& device, const DialogLibrary& library, const IManager& manager,
                           const IVEXADevices& devices, const IVEXAItems& items)
    : CTestItemDlg(true, device, std::string(), library, manager, devices, items) {}

CTestItemDlg::CTestItemDlg(const std::string& device, const std::string& item, const DialogLibrary& library,
                           const IManager& manager, const IVEXADevices& devices, const IVEXAItems& items)
    : CTestItemDlg(false, device, item, library, manager, devices, items) {}

// Both public constructors end here; a new item comes with an empty name. The handler captures
// this, so it is tied to this very object.
CTestItemDlg::CTestItemDlg(bool isNew, const std::string& device, const std::string& item,
                           const DialogLibrary& library, const IManager& manager, const IVEXADevices& devices,
                           const IVEXAItems& items)
    : RecordDialog(ItemTemplate(), library, manager, isNew), devices_(devices), items_(items), original_(item),
      name_(item),
      device_(device) {
    OnCommand(kTestFunction, ui::CBN_SELCHANGE, [this] { OnSelChangeTestFunction(); });
}

void CTestItemDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kTestItemName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_Text(dx, kTestItemDevice, device_);
    ui::DDV_MaxChars(dx, device_, 256);
    ui::DDX_CBString(dx, kTestFunction, function_);
    ui::DDX_Text(dx, kTestParameter1, parameter1_);
    ui::DDX_Text(dx, kTestParameter2, parameter2_);
    ui::DDX_Text(dx, kTestRate, rate_);
    ui::DDX_Check(dx, kTestOnDataChange, onDataChange_);
}

void CTestItemDlg::ReadRecord() {
    items_.Select(FALSE, library_.serverName, device_, original_);
    // The fields are views into this string, so it has to stay alive until the last of them is
    // read.
    const std::string address = items_.GetAddress();
    const std::vector<std::string_view> fields = qy::yarrock::SplitFields(address);
    function_ = std::string(fields[0]);
    parameter1_ = WholeField(fields, 1);
    // Only the copy is upper-cased; function_ keeps the stored spelling. "INT32:12" gives 12 and
    // the default 4000, "SINE:2:4000" gives 2 and 4000.
    std::string upper = function_;
    // The cast to unsigned char is needed because toupper is undefined for negative char values.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    parameter2_ = HasSecondParameter(upper) ? WholeField(fields, 2) : kDefaultParameter2;
    onDataChange_ = items_.GetOnDataChange() ? 1 : 0;
    const ComVariant rate = items_.GetRate();
    // A rate of another variant type is ignored, and rate_ keeps its initial 100.
    if (rate.get().vt == VT_R8) rate_ = rate.get().dblVal;
}

void CTestItemDlg::OnSelChangeTestFunction() {
    const int at = Combo(kTestFunction).GetCurSel();
    // With nothing selected the index is negative; labels and visibility then stay as they are.
    if (at < 0 || at >= static_cast<int>(kFunctions.size())) return;
    const FunctionView& f = kFunctions[static_cast<std::size_t>(at)];
    Item(kTestParameter1Label).SetWindowText(f.parameter1);
    const bool second = f.parameter2 != nullptr;
    // The null name must not reach SetWindowText. The label keeps its old text, unseen, as it is
    // hidden below together with its field.
    if (second) Item(kTestParameter2Label).SetWindowText(f.parameter2);
    Item(kTestParameter2).ShowWindow(second);
    Item(kTestParameter2Label).ShowWindow(second);
}

// The second parameter is left out where the function has none, though parameter2_ still holds a
// number: INT32 with 12 and 4000 gives "INT32:12".
std::string CTestItemDlg::AddressText() const {
    std::string text = function_ + ":" + std::to_string(parameter1_);
    if (HasSecondParameter(function_)) text += ":" + std::to_string(parameter2_);
    return text;
}

// The three functions with two parameters fall through to VT_R8.
std::string CTestItemDlg::NativeType() const {
    if (function_ == "FLOAT32") return "VT_R4";
    if (function_ == "INT32") return "VT_I4";
    return "VT_R8";
}

// Select reports a missing row by throwing. Every exception counts as "no", so a failing database
// looks the same as an absent device. The call also moves the selection of devices_.
bool CTestItemDlg::DeviceExists() const {
    try {
        devices_.Select(FALSE, library_.serverName, device_);
        return true;
    } catch (...) {
        return false;
    }
}

bool CTestItemDlg::CheckFields() {
    if (!NameGiven(kTestItemName, name_)) return false;
    if (!DeviceExists()) {
        return RefuseField(kTestItemDevice, "The \"" + FieldLabel(kTestItemDevice) + "\" \"" + device_ +
                                                "\" is no device of the server: its item could never load.");
    }
    // The server's own parse, on the text and type OK would write.
    std::string item = AddressText();
    try {
        // The parsed result is dropped; what counts is whether a StatusError is thrown. The count
        // of 1 is the one WriteFields stores. Other exceptions pass through to the caller.
        qy::yarrock::ParseItem(item, 1, LookupVTType(NativeType()));
    } catch (const StatusError& refused) {
        return RefuseField(kTestParameter1, "The \"" + FieldLabel(kTestFunction) + "\" item \"" + AddressText() +
                                                "\" is refused by the server (status " +
                                                std::to_string(refused.status()) + "): check its parameters.");
    }
    return true;
}

void CTestItemDlg::CreateRecord() { items_.Select(TRUE, library_.serverName, device_, name_); }

// Acts on the item selected last in items_, as the setters in WriteFields do.
void CTestItemDlg::RenameRecord() { items_.SetName(name_); }

void CTestItemDlg::WriteFields() {
    items_.SetDevice(device_);
    items_.SetOnDataChange(onDataChange_ != 0 ? TRUE : FALSE);
    items_.SetRate(RealVariant(rate_).get());
    items_.SetCount(LongVariant(1).get());
    items_.SetAddress(AddressText());
    items_.SetNativeDataType(NativeType());
}

void CTestItemDlg::DeleteCreatedRecord() { items_.Delete(library_.serverName, device_, name_); }

// Hands the caller the same values that WriteFields stores, so a field added to one belongs in the
// other too.
void CTestItemDlg::CopyOut(RecordDialogRequest& request) const {
    request.name = name_;
    request.device = device_;
    request.item.address = AddressText();
    request.item.nativeDataType = NativeType();
    request.item.count = 1;
    request.item.onDataChange = onDataChange_ != 0 ? TRUE : FALSE;
    request.item.rate = rate_;
}

}  // namespace qy::cfg::yarrock
