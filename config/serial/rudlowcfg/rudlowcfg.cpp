// The Modbus server's configuration library, librudlowcfg.so: the configuration framework with the
// library's identity and its dialogs.
#include <memory>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/serial/rudlowcfg/modbus_comm_dialog.h"
#include "config/serial/rudlowcfg/modbus_device_dialog.h"
#include "config/serial/rudlowcfg/modbus_item_dialog.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"

namespace {

using qy::cfg::ConfigDatabase;
using qy::cfg::DialogLibrary;
using qy::cfg::RecordDialog;
using qy::cfg::RecordDialogRequest;

// Items have a function of their own because their dialog needs the device's name and two record
// sets, where the other two dialogs are bound to one record set each. The dialog keeps references
// to the devices and items, so the database must outlive it.
std::unique_ptr<RecordDialog> MakeItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                                             const RecordDialogRequest& request) {
    using qy::cfg::rudlow::CModbusItemDlg;
    // A new item has only its device to go by, so request.name is left unread; the extra string
    // argument below selects the constructor for an existing item.
    if (request.isNew) {
        return std::make_unique<CModbusItemDlg>(request.device, library, database.Manager(), database.Devices(),
                                                database.Items());
    }
    return std::make_unique<CModbusItemDlg>(request.device, request.name, library, database.Manager(),
                                            database.Devices(), database.Items());
}

}  // namespace

// The app is built on the first call and shared afterwards. The dialog factories stand in the
// order resource, device, item.
qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(rudlow::RudlowIdentity(), OpenLibraryDialogs({NamedRecordFactory<rudlow::CModbusCommDlg>(&ConfigDatabase::GenericResource),
                                                 NamedRecordFactory<rudlow::CModbusDeviceDlg>(&ConfigDatabase::Devices),
                                                 MakeItemDialog}));
    return app;
}
