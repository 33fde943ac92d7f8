// The Modbus server's configuration library, librudlowcfg.so: the configuration framework with the
// library's identity and its dialogs.
#include <memory>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/serial/rudlowcfg/modbus_comm_dlg.h"
#include "config/serial/rudlowcfg/rudlow_strings.h"

namespace {

using qy::cfg::ConfigDatabase;
using qy::cfg::DialogLibrary;
using qy::cfg::RecordDialog;
using qy::cfg::RecordDialogRequest;

std::unique_ptr<RecordDialog> MakeCommDialog(const DialogLibrary& library, ConfigDatabase& database,
                                             const RecordDialogRequest& request) {
    using qy::cfg::rudlow::CModbusCommDlg;
    if (request.isNew) {
        return std::make_unique<CModbusCommDlg>(library, database.Manager(), database.GenericResource());
    }
    return std::make_unique<CModbusCommDlg>(request.name, library, database.Manager(), database.GenericResource());
}

}  // namespace

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(rudlow::RudlowIdentity(), OpenLibraryDialogs({MakeCommDialog, nullptr, nullptr}));
    return app;
}
