// A configuration library for the tests: the framework with three small dialogs on the record dialog base
// (a resource, a device, an item), opened through the library's dialog entry. A person drives them in a
// window, a test or a non-interactive run through the scripted host (qy-config's --set, --ok, --cancel).
#include <memory>

#include "config/framework/config_lib_app.h"
#include "config/framework/dialog/library_dialogs.h"
#include "config/framework/dialog/tests/sample_comm_dialog.h"
#include "config/framework/tests/testcfg/test_device_dialog.h"
#include "config/framework/tests/testcfg/test_dialog_support.h"
#include "config/framework/tests/testcfg/test_item_dialog.h"

namespace {

using qy::cfg::ConfigDatabase;
using qy::cfg::DialogLibrary;
using qy::cfg::RecordDialog;
using qy::cfg::RecordDialogRequest;

template <class Dialog>
std::unique_ptr<RecordDialog> Make(const DialogLibrary& library, ConfigDatabase& database,
                                   const RecordDialogRequest& request) {
    return std::make_unique<Dialog>(library, database, request);
}

}  // namespace

qy::cfg::CConfigLibApp& qy::cfg::TheConfigLibApp() {
    static CConfigLibApp app(
        [] {
            ConfigLibraryIdentity identity;
            identity.serverName = QY_TEST_SERVER_NAME;
            identity.helpFile = "cfgtest.hlp";
            identity.supportedProcedures = 0x5FFBC;
            identity.strings = testcfg::TestStrings(identity.serverName);
            return identity;
        }(),
        OpenLibraryDialogs(
            {testing::MakeSampleCommDialog, Make<testcfg::TestDeviceDialog>, Make<testcfg::TestItemDialog>}));
    return app;
}
