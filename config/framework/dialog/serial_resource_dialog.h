#pragma once
// The communication-resource dialog of a serial device server's configuration library: a resource name, a
// port, a baud rate, the line's parity, data bits and stop bits, and a time-out, stored as the resource's
// settings text (the communication settings text of comm_settings.h unless the library says otherwise).
//
// The libraries' dialogs differ in their template, control ids, lists, defaults, tooltips and help topics,
// in which line settings the person may choose (radio buttons, a drop list, a read-only text, or a fixed
// value the dialog always writes), in the time-out's range, and in their checks; a SerialResourceLayout
// states all of that, and a library's dialog is this class with its layout (and, for a settings text of
// another form, ParseSettings/FormatSettings).
//
// The port list offers its COMn names (the template's or the layout's `ports`), then the serial devices the
// registry's SERIALCOMM key offers, by path and with their own letters (DevicePortEntries).
//
// Opening an existing resource: its row is selected (no row: the dialog ends with 3), its settings value
// decoded as the device server decodes it (SettingsValueText), and parsed; a text that does not parse gives
// the layout's defaults under the resource's own name (after the layout's `unparsable` message, if any).
// Then, while the layout's check refuses the values, the refused value is repaired (after its notice, if
// any), each rule at most once. The stored port is offered and selected as it is, also when the list lacks
// it (a device path, which every check accepts as the platform opens it directly); another stored value that
// no button or entry stands for shows the default's.
//
// OK: an empty name is refused (with the layout's `nameRequired` message, else the framework's naming the
// field: the server cannot load a resource without a name); a baud rate that is not a
// number (no entry selected) is refused with `baudRequired`, a port not chosen with `portRequired`; then the check, each refusal with its rule's
// message. Nothing is written after a refusal. The settings are then written in one transaction (the
// record dialog base creates or renames the row first and undoes a failed write).
//
// Runs on the configuration utility's thread, with the library-wide database wrappers (RecordDialog).
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "config/framework/comm_settings.h"
#include "config/framework/dialog/record_dialog.h"
#include "framework/configload/configdb/igeneric_resource.h"

namespace qy::cfg {

// A message box: the string-table number of its text and its type (buttons and icon). text 0: none.
struct DialogMessage {
    UINT text = 0;
    UINT type = ui::MB_OK;
};

// How the person sets one line setting (parity, data bits or stop bits).
struct SerialChoice {
    enum class Kind {
        Fixed,     // no control: `value` is always written
        Radio,     // a radio group; control is its first button, values[i] the value of button i
        DropList,  // a drop list (its entries in the template); values[i] the value of entry i
        Text,      // a read-only edit showing texts[i] for values[i]; what was read is written back
    };
    Kind kind = Kind::Fixed;
    int control = 0;
    std::vector<int> values;
    std::vector<std::string> texts;
    int value = 0;  // the default (of a Fixed choice: the value written)
};

// The time-out edit. control 0: the dialog has none and writes what was read (the default for a new one).
struct SerialTimeout {
    int control = 0;
    bool isSigned = true;   // signed 32-bit; else unsigned 32-bit (stored with the same 32 bits)
    std::optional<std::pair<long long, long long>> range;  // refused by the exchange outside it
};

// What a check's refusal code means: its message on OK, and, when an existing resource is opened with such a
// value, the notice shown (text 0: silently) and the repair.
struct SerialCheckRule {
    int code = 0;
    DialogMessage refusal;
    DialogMessage repairNotice;
    std::function<void(CommSettings&)> repair;
};

struct SerialResourceLayout {
    ui::DialogTemplate dialogTemplate;
    int nameControl = 0;
    int portControl = 0;
    int baudControl = 0;
    int nameMaxChars = 0;  // 0: no limit of the dialog's own
    int portMaxChars = 0;
    int baudMaxChars = 0;
    // Entries OnInitDialog adds to the port and baud-rate lists (the default's entry then selected first);
    // empty: the template carries them.
    std::vector<std::string> ports;
    std::vector<std::string> bauds;
    // A baud rate that no entry begins with: Clear leaves the list without a selection (OK then needs a
    // choice), Keep leaves the entry selected before (the default's), which OK then writes.
    enum class ListMiss { Clear, Keep };
    ListMiss listMiss = ListMiss::Clear;
    SerialChoice parity;
    SerialChoice dataBits;
    SerialChoice stopBits;
    SerialTimeout timeout;

    std::string defaultName = "New Resource";
    CommSettings defaults{"COM1", 9600, 0, 8, 0, 1000};

    std::vector<DialogTool> tools;
    std::map<int, int> helpTopics;  // a control asking for another's topic (a radio button for its group's first)

    DialogMessage nameRequired;
    DialogMessage portRequired;
    DialogMessage baudRequired;
    DialogMessage unparsable;
    // 0 when the values are valid, else the code of the first refused one (a rule's code).
    std::function<int(const CommSettings&)> check;
    std::vector<SerialCheckRule> rules;
};

class SerialResourceDialog : public RecordDialog {
public:
    void CopyOut(RecordDialogRequest& request) const override { request.name = name_; }

    // The values as they would be written now (the controls' last exchange).
    CommSettings Values() const;
    const std::string& Name() const { return name_; }

protected:
    // existingName: the resource to edit; nullopt: a new one.
    SerialResourceDialog(SerialResourceLayout layout, const DialogLibrary& library, const IManager& manager,
                         const IGenericResource& resources, std::optional<std::string> existingName);

    // The stored text into settings, which holds the defaults; false when it is not a settings text.
    virtual bool ParseSettings(const std::string& text, CommSettings& settings) const;
    // The text to store; false when it cannot be made.
    virtual bool FormatSettings(const CommSettings& settings, std::string& text) const;

    const SerialResourceLayout& Layout() const { return layout_; }

    void DoDataExchange(ui::DataExchange& dx) override;
    void FillLists() override;
    void ReadRecord() override;
    void SelectListEntries() override;
    bool CheckFields() override;
    void CreateRecord() override;
    void RenameRecord() override;
    void WriteFields() override;
    void DeleteCreatedRecord() override;
    std::vector<DialogTool> Tools() const override { return layout_.tools; }
    int HelpTopic(int control) const override;

private:
    void SetDefaults();
    void ShowValues(const CommSettings& settings);
    void RepairStoredValues(CommSettings& settings) const;
    const SerialCheckRule* RuleFor(int code) const;
    CommSettings Checked(CommSettings settings) const;
    void ExchangeChoice(ui::DataExchange& dx, const SerialChoice& choice, int& index);
    void ExchangeTimeout(ui::DataExchange& dx);

    SerialResourceLayout layout_;
    const IGenericResource& resources_;
    std::string original_;  // the name the resource had when the dialog opened

    // The dialog fields.
    std::string name_;
    std::string port_;
    std::string baud_;
    long long timeout_ = 0;
    int parityIndex_ = 0;
    int dataBitsIndex_ = 0;
    int stopBitsIndex_ = 0;
    // The values read (or the defaults): what a Text choice and a dialog without a time-out edit write back.
    CommSettings shown_;
};

// The baud rate of a list entry's text: its leading decimal digits; nullopt when there are none or they do
// not fit a 32-bit rate.
std::optional<int> BaudRateOfText(const std::string& text);

}  // namespace qy::cfg
