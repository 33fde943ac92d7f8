/*
 * Edits one device row through the hooks of RecordDialog. DoDataExchange moves the name and thread
 * between the controls and the members, CheckFields judges those members, and the record hooks
 * carry them to the database through devices_. FillLists has to run before ReadRecord, which looks
 * up the stored thread in the filled list.
 */
#include "config/serial/yarrockcfg/simulation_device_dialog.h"

#include <vector>

#include "config/framework/list_queries.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::yarrock {
namespace {

constexpr LONG kDeviceRate = 100;

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(139, "WZ Test Device Configuration")
        .Label("Device Name").Edit(kTestDeviceName)
        .Label("Thread Name").DropList(kTestDeviceThread, ui::CBS_SORT)
        .OkCancel()
        .Build();
}

}  // namespace

CTestDeviceDlg::CTestDeviceDlg(const DialogLibrary& library, const IManager& manager, const IVEXADevices& devices)
    : RecordDialog(DeviceTemplate(), library, manager, true), devices_(devices) {}

// original_ keeps the name the row is stored under, while name_ follows the edit field. ReadRecord
// can thus find the row whatever is typed.
CTestDeviceDlg::CTestDeviceDlg(const std::string& name, const DialogLibrary& library, const IManager& manager,
                               const IVEXADevices& devices)
    : RecordDialog(DeviceTemplate(), library, manager, false), devices_(devices), original_(name), name_(name) {}

void CTestDeviceDlg::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kTestDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kTestDeviceThread, thread_);
    ui::DDV_MaxChars(dx, thread_, 256);
}

void CTestDeviceDlg::FillLists() {
    // A failing query leaves the list empty: OK then asks for a thread.
    std::vector<std::string> names;
    CommResourceNames(manager_, *library_.strings, library_.serverName, names);
    ui::ComboBox& list = Combo(kTestDeviceThread);
    for (const std::string& name : names) list.AddString(name);
    // The list is sorted, so entry 0 is the first in sort order, not the first queried: COM2 then
    // COM1 preselects COM1.
    if (list.GetCount() > 0) thread_ = list.GetLBText(0);
}

void CTestDeviceDlg::ReadRecord() {
    devices_.Select(FALSE, library_.serverName, original_);
    const std::string stored = devices_.GetCommResource();
    // A thread the list lacks leaves the first entry selected.
    if (Combo(kTestDeviceThread).FindString(-1, stored) != ui::CB_ERR) thread_ = stored;
}

bool CTestDeviceDlg::CheckFields() {
    if (!NameGiven(kTestDeviceName, name_)) return false;
    // Still empty when the list had no entry to preselect.
    if (thread_.empty()) {
        MessageBox(kInvalidThreadText);
        return false;
    }
    return true;
}

void CTestDeviceDlg::CreateRecord() { devices_.Select(TRUE, library_.serverName, name_); }

// No key is passed: the new name goes to the row devices_ has selected, so a Select must come
// first.
void CTestDeviceDlg::RenameRecord() { devices_.SetName(name_); }

void CTestDeviceDlg::WriteFields() {
    devices_.SetCommResource(thread_);
    devices_.SetRate(kDeviceRate);
}

// Must use the same server and name as CreateRecord to hit the row added there.
void CTestDeviceDlg::DeleteCreatedRecord() { devices_.Delete(library_.serverName, name_); }

}  // namespace qy::cfg::yarrock
