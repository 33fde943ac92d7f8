/*
 * Builds the serial resource dialog for Torwick lines and converts between the stored colon text
 * and CommSettings. CommLayout gives the shared base everything it displays: template, control
 * numbers, lists, defaults and tooltips. Both constructors pass that same layout and differ in the
 * last argument, nullopt for a new resource or the name of an existing one. ParseSettings writes
 * over the settings it is handed, while FormatSettings builds the whole text anew and does not
 * read the parity.
 */
#include "config/serial/torwickcfg/torwick_comm_dialog.h"

#include <algorithm>
#include <array>
#include <vector>

#include "config/framework/dialog/record_values.h"

namespace qy::torwickcfg {
namespace {

using namespace comm_control;
using cfg::CommSettings;

// The parity words of the colon form, by parity code.
constexpr std::array<const char*, 5> kParityWords{"None", "Odd", "Even", "Mark", "Space"};

ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "TORWICK Comm Configuration")
        .Label("Resource Name")
        .Edit(kName)
        .Label("Com Port")
        .DropList(kPort)
        .Label("Baud Rate")
        .DropList(kBaudRate)
        .Label("Parity")
        .Edit(kParity, ui::ES_READONLY)
        .Label("Data Bits")
        .Edit(kDataBits, ui::ES_READONLY)
        .Label("Stop Bits")
        .Edit(kStopBits, ui::ES_READONLY)
        .OkCancel()
        .Build();
}

// A read-only choice showing each of the values as its own number.
cfg::SerialChoice NumberText(int control, std::vector<int> values, int fallback) {
    // The texts are built before values is moved into the result, since the loop still needs it.
    // Both lists keep the same order, so a position in one matches the same position in the other.
    std::vector<std::string> texts;
    for (const int value : values) texts.push_back(std::to_string(value));
    return {cfg::SerialChoice::Kind::Text, control, std::move(values), std::move(texts), fallback};
}

cfg::SerialResourceLayout CommLayout() {
    cfg::SerialResourceLayout layout;
    layout.dialogTemplate = CommTemplate();
    layout.nameControl = kName;
    layout.portControl = kPort;
    layout.baudControl = kBaudRate;
    layout.nameMaxChars = cfg::kMaxRecordName;
    layout.ports = {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
    layout.bauds = {"300", "1200", "2400", "4800", "9600", "19200"};
    // A stored port or rate no entry begins with (COM12, 38400) leaves the default's entry, which OK writes.
    layout.listMiss = cfg::SerialResourceLayout::ListMiss::Keep;
    // The codes 0 to 4 are also the positions in kParityWords, which ParseSettings relies on when
    // it turns a word into a code. The fallback 2 is therefore "Even".
    layout.parity = {cfg::SerialChoice::Kind::Text, kParity, {0, 1, 2, 3, 4},
                     {kParityWords.begin(), kParityWords.end()}, 2};
    layout.dataBits = NumberText(kDataBits, {5, 6, 7, 8}, 8);
    layout.stopBits = NumberText(kStopBits, {0, 1, 2}, 2);
    layout.defaultName = "New Resource";
    // The parity, data bits and stop bits here (2, 8, 2) repeat the fallbacks of the three choices
    // above; change them together.
    layout.defaults = {"COM1", 9600, 2, 8, 2, 0};
    layout.tools = {{kName, 1004}, {kPort, 1016}, {kBaudRate, 1017}, {kParity, 1013}, {kDataBits, 1015}, {kStopBits, 1018}};
    return layout;
}

// Empty fields are kept, so positions stay fixed: "COM1::Even" gives "COM1", "" and "Even". Empty
// text gives one empty field, so the result has at least one element.
std::vector<std::string> SplitAtColons(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(':', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        // After a trailing colon start equals the text's length; find then fails and substr yields
        // a last empty field.
        start = end + 1;
    }
}

}  // namespace

CTorwickCommDlg::CTorwickCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), std::nullopt) {}

CTorwickCommDlg::CTorwickCommDlg(const std::string& resource, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database)
    : SerialResourceDialog(CommLayout(), library, database.Manager(), database.GenericResource(), resource) {}

bool CTorwickCommDlg::ParseSettings(const std::string& text, CommSettings& settings) const {
    // Without this return the single empty field from SplitAtColons would replace the default port
    // with an empty name.
    if (text.empty()) return true;
    const std::vector<std::string> fields = SplitAtColons(text);
    settings.port = fields[0];
    if (fields.size() > 1) settings.baudRate = cfg::BaudRateOfText(fields[1]).value_or(settings.baudRate);
    if (fields.size() > 2) {
        const auto word = std::find(kParityWords.begin(), kParityWords.end(), fields[2]);
        // The distance from the start of the array is the parity code, so "Even" gives 2. The
        // match is exact, including letter case, and an unknown word leaves the parity as it was.
        if (word != kParityWords.end()) settings.parity = static_cast<int>(word - kParityWords.begin());
    }
    if (fields.size() > 3) settings.dataBits = static_cast<int>(cfg::LeadingDigits(fields[3]));
    if (fields.size() > 4) settings.stopBits = static_cast<int>(cfg::LeadingDigits(fields[4]));
    return true;
}

bool CTorwickCommDlg::FormatSettings(const CommSettings& settings, std::string& text) const {
    // COM1 at 9600 with 8 data bits and stop-bit code 2 becomes "COM1:9600:Even:8:2".
    text = settings.port + ":" + std::to_string(settings.baudRate) + ":Even:" + std::to_string(settings.dataBits) +
           ":" + std::to_string(settings.stopBits);
    return true;
}

}  // namespace qy::torwickcfg
