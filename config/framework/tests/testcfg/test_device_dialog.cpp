/*
 * Edits one device row through a dialog with a name, a resource list and free settings text. The
 * record dialog base drives the overrides; text moves between controls and members in
 * DoDataExchange, and between members and the database in ReadRecord and WriteFields. The setters
 * name no row, so they act on the device selected last.
 */
#include "config/framework/tests/testcfg/test_device_dialog.h"

#include <stdexcept>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/tests/sample_comm_dialog.h"
#include "config/framework/list_queries.h"
#include "config/framework/query_rows.h"
#include "config/framework/tests/testcfg/test_dialog_support.h"
#include "platform/ui/data_exchange.h"

namespace qy::cfg::testcfg {
namespace {

ui::DialogTemplate DeviceTemplate() {
    return ui::TemplateBuilder(102, "Test Device Configuration")
        .Label("Device Name:")
        .Edit(kDeviceName)
        .Label("Comm Resource:")
        .DropList(kDeviceResource, ui::CBS_SORT)
        .Label("Settings:")
        .Edit(kDeviceSettings)
        .OkCancel()
        .Build();
}

}  // namespace

TestDeviceDialog::TestDeviceDialog(const DialogLibrary& library, ConfigDatabase& database,
                                   const RecordDialogRequest& request)
    : RecordDialog(DeviceTemplate(), library, database.Manager(), request.isNew), database_(database) {
    // original_ keeps the stored key while name_ follows the edit box; for a new device name_
    // keeps its default text and original_ stays empty.
    if (!request.isNew) {
        name_ = original_ = request.name;
    }
}

void TestDeviceDialog::DoDataExchange(ui::DataExchange& dx) {
    ui::DDX_Text(dx, kDeviceName, name_);
    ui::DDV_MaxChars(dx, name_, 256);
    ui::DDX_CBString(dx, kDeviceResource, resource_);
    ui::DDX_Text(dx, kDeviceSettings, settings_);
}

void TestDeviceDialog::FillLists() {
    ComVariant rows;
    // A failed query throws, so it is not mistaken for a server without resources.
    if (GetCommResourceList(TheConfigLibApp(), &rows.get()) != 0) {
        throw std::runtime_error("the server's resources cannot be listed");
    }
    ui::ComboBox& list = Combo(kDeviceResource);
    for (LONG row = 0; row < RowCount(rows.get()); ++row) {
        list.AddString(FieldText(rows.get(), 0, row));
    }
}

void TestDeviceDialog::ReadRecord() {
    const IVEXADevices& devices = database_.Devices();
    // FALSE opens an existing row without creating one, and original_ is used because name_ may
    // have been edited.
    devices.Select(FALSE, library_.serverName, original_);
    resource_ = devices.GetCommResource();
    settings_ = SettingsText(devices.GetSettings().get());
}

bool TestDeviceDialog::CheckFields() { return NameGiven(kDeviceName, name_, kNameMissing, ui::MB_OK); }

void TestDeviceDialog::CreateRecord() { database_.Devices().Select(TRUE, library_.serverName, name_); }

void TestDeviceDialog::RenameRecord() { database_.Devices().SetName(name_); }

void TestDeviceDialog::WriteFields() {
    const IVEXADevices& devices = database_.Devices();
    devices.SetCommResource(resource_);
    devices.SetSettings(VariantOf(settings_).get());
}

void TestDeviceDialog::DeleteCreatedRecord() { database_.Devices().Delete(library_.serverName, name_); }

// Pairs each control with the string id of its hint; 1016 is "name of this device" in TestStrings.
std::vector<DialogTool> TestDeviceDialog::Tools() const {
    return {{kDeviceName, 1016}, {kDeviceResource, 1021}, {kDeviceSettings, 1027}};
}

}  // namespace qy::cfg::testcfg
