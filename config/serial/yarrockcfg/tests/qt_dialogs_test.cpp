// Pictures of the simulation dialogs in the window view (Qt offscreen), saved in the test's build folder.
#include <cstdio>
#include <string>

#include "platform/ui/qt/tests/offscreen_qt.h"  // first: the leak checker's suppressions

#include "config/framework/dialog/tests/dialog_database_test.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/yarrockcfg/simulation_device_dialog.h"
#include "config/serial/yarrockcfg/simulation_item_dialog.h"
#include "config/serial/yarrockcfg/simulation_thread_dialog.h"
#include "config/serial/yarrockcfg/yarrock_strings.h"
#include "platform/ui/qt/qt_services.h"

namespace qy::cfg::yarrock::testing {
namespace {

class QtSimulationDialogsTest : public cfg::testing::DialogDatabaseTest {
protected:
    // One Qt application serves the whole suite: it starts before the first test and stops after
    // the last.
    static void SetUpTestSuite() { ui::testing::StartOffscreenApp(); }
    static void TearDownTestSuite() { ui::testing::StopOffscreenApp(); }
    void SetUp() override {
        DialogDatabaseTest::SetUp();
        // InstallServices hands back the services that were installed before; they are kept so
        // that TearDown can restore them.
        previous_ = ui::InstallServices(&services_);
    }
    void TearDown() override {
        // The installed pointer refers to a member of this fixture, so it must be replaced before
        // the fixture is destroyed.
        ui::InstallServices(previous_);
        DialogDatabaseTest::TearDown();
    }
    // A picture counts when a path came back and the dialog ended by cancel, so taking it stores
    // no record. The checks are EXPECTs, so one failed picture does not keep the next dialogs from
    // being tried.
    void ExpectPicture(ui::Dialog& dialog, const std::string& file) {
        const cfg::testing::Picture picture = cfg::testing::PictureOf(dialog, file);
        EXPECT_FALSE(picture.path.empty()) << file;
        EXPECT_EQ(picture.end, ui::IDCANCEL) << file;
        std::printf("picture of the dialog: %s\n", picture.path.c_str());
    }

    const DialogLibrary& library_ = YarrockDialogLibrary();
    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

TEST_F(QtSimulationDialogsTest, EachDialogIsShownAndPictured) {
    // Gives the device dialog's thread list an entry to show.
    resources_.Select(TRUE, "T1", kServerName);
    CTestThreadDlg thread(library_, *manager_, resources_);
    ExpectPicture(thread, "simulation_thread_dialog.png");
    CTestDeviceDlg device(library_, *manager_, devices_);
    ExpectPicture(device, "simulation_device_dialog.png");
    CTestItemDlg item("Sim", library_, *manager_, devices_, items_);
    ExpectPicture(item, "simulation_item_dialog.png");
    EXPECT_EQ(item.Result(), kDialogCancelled);
}

}  // namespace
}  // namespace qy::cfg::yarrock::testing
