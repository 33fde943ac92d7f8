/*
 * Edits a port as a name and a type, through steps the base dialog calls. ReadRecord takes the
 * type from the port's section of the settings file, CheckFields refuses what must not be stored,
 * and WriteFields puts the type in the row. Committed then brings the section in line with the
 * row; opened_ tells it whether an old name's section is left to clear.
 */
#include "config/vendor/durnholtcfg/gef_comm_dialog.h"

#include "config/framework/dialog/record_values.h"
#include "config/vendor/durnholtcfg/gef_records.h"
#include "config/vendor/durnholtcfg/gef_settings.h"
#include "config/vendor/durnholtcfg/gef_strings.h"
#include "platform/ui/data_exchange.h"
#include "servers/ge-ethernet/toolkit/settings_file.h"

namespace qy::durnholtcfg {
namespace {

using namespace comm_control;

ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(130, "GE Comm Configuration")
        .Label("Port Name")
        .Edit(kName)
        .Label("Port Type")
        .DropList(kType, ui::CBS_SORT | ui::CBS_UPPERCASE, {hct::kTcpType, hct::kVmeType})
        .OkCancel()
        .Build();
}

}  // namespace

CGefCommDlg::CGefCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), true), database_(database), type_(hct::kTcpType) {}

CGefCommDlg::CGefCommDlg(const std::string& port, const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), false),
      database_(database),
      name_(port),
      type_(hct::kTcpType),
      opened_(port) {}

void CGefCommDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    // The name is also the section's name in the settings file, hence this limit.
    ui::DDV_MaxChars(dx, name_, kMaxSectionName);
    ui::DDX_CBString(dx, kType, type_);
    ui::DDV_MaxChars(dx, type_, 255);
}

void CGefCommDlg::ReadRecord() {
    // SetName and SetSettings name no row, so they act on the one selected here or in
    // CreateRecord.
    database_.GenericResource().Select(FALSE, opened_, library_.serverName);
    // A port without TYPE is a TCP/IP port to the list repair too.
    type_ = ReadSetting(opened_, hct::kTypeKey).value_or(hct::kTcpType);
}

void CGefCommDlg::SelectListEntries() {
    // A stored type the list lacks ("SNP_SERIAL") is not replaced by the default's: OK asks for a choice.
    if (!IsNewRecord()) SelectStoredEntry(Combo(kType), type_, false);
}

bool CGefCommDlg::CheckFields() {
    if (!NameGiven(kName, name_)) return false;
    if (const std::optional<std::string> refusal = SectionNameRefusal(name_, FieldLabel(kName))) {
        return RefuseField(kName, *refusal);
    }
    try {
        // Ports and devices share the file's sections: one with an address key belongs to a
        // device. If the lookup fails, the name is refused too, as it could not be checked.
        if (SectionHolds(name_, hct::kIpAddressKey) || DeviceRowNamed(library_, manager_, name_)) {
            return RefuseField(kName, NamedMessage(library_, message::kDeviceNameTaken, name_));
        }
    } catch (const std::exception& error) {
        return RefuseField(kName, std::string("The device names could not be read: ") + error.what());
    }
    // VME can be chosen in the list, but OK turns it down here.
    if (type_ == hct::kVmeType) return RefuseField(kType, message::kVmeNotSupported);
    if (type_.empty()) return RefuseField(kType, "A type must be chosen in the \"" + FieldLabel(kType) + "\" field.");
    return true;
}

void CGefCommDlg::CreateRecord() { database_.GenericResource().Select(TRUE, name_, library_.serverName); }

void CGefCommDlg::RenameRecord() { database_.GenericResource().SetName(name_); }

void CGefCommDlg::WriteFields() { database_.GenericResource().SetSettings(cfg::TextVariant(type_).get()); }

void CGefCommDlg::Committed() {
    bool written = DeleteSection(name_) && WriteSetting(name_, hct::kTypeKey, type_);
    // If both names mean the same section, forgetting the old one would remove the type just
    // written.
    if (written && !opened_.empty() && !SameSection(opened_, name_)) {
        written = ForgetRecord(opened_, hct::kTypeKey, hct::kIpAddressKey);
    }
    // The row is already committed, so a failure here can only be reported.
    if (!written) MessageBox(SettingsNotWritten("port", name_), ui::MB_ICONEXCLAMATION);
}

void CGefCommDlg::DeleteCreatedRecord() { database_.GenericResource().Delete(name_, library_.serverName); }

std::vector<cfg::DialogTool> CGefCommDlg::Tools() const { return {{kName, 503}, {kType, 504}}; }

}  // namespace qy::durnholtcfg
