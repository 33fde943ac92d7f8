// The simulation server's configuration library, libyarrockcfg.so: the configuration framework with the
// library's identity and its dialogs.
#include <memory>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/serial/yarrockcfg/simulation_device_dialog.h"
#include "config/serial/yarrockcfg/simulation_item_dialog.h"
#include "config/serial/yarrockcfg/simulation_thread_dialog.h"
#include "config/serial/yarrockcfg/yarrock_strings.h"

namespace {

using qy::cfg::ConfigDatabase;
using qy::cfg::DialogLibrary;
using qy::cfg::RecordDialog;
using qy::cfg::RecordDialogRequest;

// Items need a factory of their own: their dialog takes the owning device's name and both the
// device and the item records, while NamedRecordFactory is given one kind of record.
std::unique_ptr<RecordDialog> MakeItemDialog(const DialogLibrary& library, ConfigDatabase& database,
                                             const RecordDialogRequest& request) {
    using qy::cfg::yarrock::CTestItemDlg;
    // A new item has only its device so far; request.name is not used.
    if (request.isNew) {
        return std::make_unique<CTestItemDlg>(request.device, library, database.Manager(), database.Devices(),
                                              database.Items());
    }
    // Device first, then item: both are strings, so swapping them would still compile.
    return std::make_unique<CTestItemDlg>(request.device, request.name, library, database.Manager(),
                                          database.Devices(), database.Items());
}

}  // namespace

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    // Built on the first call and shared by all later ones. The dialogs are listed in the order
    // thread, device, item.
    static CConfigLibApp app(yarrock::YarrockIdentity(),
                             OpenLibraryDialogs({NamedRecordFactory<yarrock::CTestThreadDlg>(&ConfigDatabase::GenericResource),
                                                 NamedRecordFactory<yarrock::CTestDeviceDlg>(&ConfigDatabase::Devices),
                                                 MakeItemDialog}));
    return app;
}
