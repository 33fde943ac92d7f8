/*
 * Edits one adapter resource: its name and its adapter number, held in name_ and adapter_ and
 * moved to and from the controls by DoDataExchange. The number is stored as text in the row's
 * settings. Writing it addresses whichever row is currently selected, so a selection has to come
 * first.
 */
#include "config/vendor/farrendelcfg/modbus_plus_comm_dialog.h"

#include "config/framework/dialog/record_values.h"
#include "platform/ui/data_exchange.h"
#include "servers/vendor/modbus-plus/protocol/modbus_plus_settings.h"

namespace qy::farrendelcfg {
namespace {

using namespace comm_control;

ui::DialogTemplate CommTemplate() {
    return ui::TemplateBuilder(140, "QY-Modbus+ Comm Configuration")
        .Label("Adapter Name")
        .Edit(kName)
        .Label("Adapter Number")
        .DropList(kAdapter, 0, {"0", "1"})
        .OkCancel()
        .Build();
}

}  // namespace

CModbusPlusCommDlg::CModbusPlusCommDlg(const cfg::DialogLibrary& library, cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), true), database_(database) {}

// The name is kept twice: original_ still finds the stored row after the user has edited name_.
CModbusPlusCommDlg::CModbusPlusCommDlg(const std::string& resource, const cfg::DialogLibrary& library,
                                       cfg::ConfigDatabase& database)
    : RecordDialog(CommTemplate(), library, database.Manager(), false), database_(database), original_(resource),
      name_(resource) {}

void CModbusPlusCommDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kName, name_);
    ui::DDV_MaxChars(dx, name_, cfg::kMaxRecordName);
    // The list holds "0" and "1" in that order, so the selected index is itself the adapter
    // number.
    ui::DDX_CBIndex(dx, kAdapter, adapter_);
}

void CModbusPlusCommDlg::ReadRecord() {
    const IGenericResource& resources = database_.GenericResource();
    resources.Select(FALSE, original_, library_.serverName);
    // The manager takes only adapters 0 and 1; whatever else is stored opens as 0, silently.
    int adapter = 0;
    // A nonzero answer means the settings text gave no usable adapter.
    if (modbusplus::ModbusPlusAdapterOf(cfg::SettingsText(resources.GetSettings().get()), adapter) != 0) adapter = 0;
    adapter_ = adapter;
}

// TRUE makes the row and leaves it selected for WriteFields.
void CModbusPlusCommDlg::CreateRecord() { database_.GenericResource().Select(TRUE, name_, library_.serverName); }

void CModbusPlusCommDlg::RenameRecord() {
    // By the name it was opened with: the library-wide wrapper may have been pointed at another row since.
    database_.GenericResource().Select(FALSE, original_, library_.serverName);
    database_.GenericResource().SetName(name_);
}

void CModbusPlusCommDlg::WriteFields() {
    database_.GenericResource().SetSettings(cfg::TextVariant(modbusplus::FormatModbusPlusAdapter(adapter_)).get());
}

// Uses name_, the name CreateRecord made the row under; original_ is not set for a new record.
void CModbusPlusCommDlg::DeleteCreatedRecord() { database_.GenericResource().Delete(name_, library_.serverName); }

std::vector<cfg::DialogTool> CModbusPlusCommDlg::Tools() const { return {{kName, 1006}, {kAdapter, 1008}}; }

}  // namespace qy::farrendelcfg
