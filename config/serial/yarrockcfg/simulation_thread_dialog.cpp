/*
 * Edits a comm resource whose one editable field is its name. The name travels from the control
 * through DoDataExchange into name_, is checked, and then either creates a resource or renames the
 * selected one.
 */
#include "config/serial/yarrockcfg/simulation_thread_dialog.h"

#include "platform/ui/data_exchange.h"

namespace qy::cfg::yarrock {
namespace {

ui::DialogTemplate ThreadTemplate() {
    return ui::TemplateBuilder(140, "WZ Test Comm Configuration").Label("Thread Name").Edit(kThreadName).OkCancel().Build();
}

}  // namespace

CTestThreadDlg::CTestThreadDlg(const DialogLibrary& library, const IManager& manager,
                               const IGenericResource& resources)
    : RecordDialog(ThreadTemplate(), library, manager, true), resources_(resources) {}

CTestThreadDlg::CTestThreadDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                               const IGenericResource& resources)
    : RecordDialog(ThreadTemplate(), library, manager, false), resources_(resources), original_(name), name_(name) {}

void CTestThreadDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kThreadName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
}

bool CTestThreadDlg::CheckFields() { return NameGiven(kThreadName, name_); }

// Nothing is read back, but the selection is needed: RenameRecord passes no key and acts on the
// selected resource. It looks for original_, since name_ may be edited. The name comes before the
// server here, the reverse of the device and item calls.
void CTestThreadDlg::ReadRecord() { resources_.Select(FALSE, original_, library_.serverName); }

void CTestThreadDlg::CreateRecord() { resources_.Select(TRUE, name_, library_.serverName); }

void CTestThreadDlg::RenameRecord() { resources_.SetName(name_); }

void CTestThreadDlg::DeleteCreatedRecord() { resources_.Delete(name_, library_.serverName); }

}  // namespace qy::cfg::yarrock
