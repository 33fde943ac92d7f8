#include "config/serial/torwickcfg/torwick_comm_dialog.h"

#include <vector>

#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"

namespace qy::torwickcfg {
namespace {

using namespace comm_control;

const std::vector<std::string> kPorts{"COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9"};
const std::vector<std::string> kBaudRates{"300", "1200", "2400", "4800", "9600", "19200"};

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

std::vector<std::string> SplitAtColons(const std::string& text) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find(':', start);
        fields.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) return fields;
        start = end + 1;
    }
}

}  // namespace

CTorwickCommDlg::CTorwickCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), true), database_(database) {
    SetDefaults();
}

CTorwickCommDlg::CTorwickCommDlg(const std::string& resource, const cfg::DialogLibrary& library,
                                 cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), false), database_(database), original_(resource) {
    SetDefaults();
    name_ = resource;
}

void CTorwickCommDlg::SetDefaults() {
    name_ = "New Resource";
    port_ = "COM1";
    baudRate_ = "9600";
    parity_ = "Even";
    dataBits_ = 8;
    stopBits_ = 2;
}

void CTorwickCommDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    ui::DDX_CBStringExact(dx, kPort, port_);
    ui::DDX_CBStringExact(dx, kBaudRate, baudRate_);
    ui::DDX_Text(dx, kParity, parity_);
    ui::DDX_Text(dx, kDataBits, dataBits_);
    ui::DDX_Text(dx, kStopBits, stopBits_);
}

void CTorwickCommDlg::FillLists() {
    // The defaults stay selected when a stored port or rate is none of the entries (COM12, 38400): a
    // prefix must not pick COM1 for "COM" or 300 for "3".
    ui::ComboBox& ports = Combo(kPort);
    for (const std::string& port : kPorts) ports.AddString(port);
    ports.SetCurSel(0);
    ui::ComboBox& rates = Combo(kBaudRate);
    for (const std::string& rate : kBaudRates) rates.AddString(rate);
    rates.SetCurSel(rates.FindStringExact(-1, "9600"));
}

void CTorwickCommDlg::ReadSettings(const std::string& text) {
    if (text.empty()) return;
    const std::vector<std::string> fields = SplitAtColons(text);
    port_ = fields[0];
    if (fields.size() > 1) baudRate_ = fields[1];
    if (fields.size() > 2) parity_ = fields[2];
    if (fields.size() > 3) dataBits_ = cfg::LeadingDigits(fields[3]);
    if (fields.size() > 4) stopBits_ = cfg::LeadingDigits(fields[4]);
}

std::string CTorwickCommDlg::SettingsText() const {
    return port_ + ":" + baudRate_ + ":Even:" + std::to_string(dataBits_) + ":" + std::to_string(stopBits_);
}

void CTorwickCommDlg::ReadRecord() {
    const IGenericResource& resources = database_.GenericResource();
    resources.Select(FALSE, original_, library_.serverName);
    const ComVariant settings = resources.GetSettings();
    if (settings.vt() == VT_BSTR) ReadSettings(BstrToUtf8(settings.get().bstrVal));
}

void CTorwickCommDlg::CreateRecord() { database_.GenericResource().Select(TRUE, name_, library_.serverName); }

void CTorwickCommDlg::RenameRecord() { database_.GenericResource().SetName(name_); }

void CTorwickCommDlg::WriteFields() { database_.GenericResource().SetSettings(cfg::TextVariant(SettingsText()).get()); }

void CTorwickCommDlg::DeleteCreatedRecord() { database_.GenericResource().Delete(name_, library_.serverName); }

std::vector<cfg::DialogTool> CTorwickCommDlg::Tools() const {
    return {{kName, 1004}, {kPort, 1016}, {kBaudRate, 1017}, {kParity, 1013}, {kDataBits, 1015}, {kStopBits, 1018}};
}

}  // namespace qy::torwickcfg
