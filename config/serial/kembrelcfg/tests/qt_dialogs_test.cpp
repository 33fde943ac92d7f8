// Pictures of Kembrelcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include <cstdio>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/kembrelcfg/kembrel_comm_dialog.h"
#include "config/serial/kembrelcfg/kembrel_device_dialog.h"
#include "config/serial/kembrelcfg/kembrel_item_dialog.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::kembrel {
namespace {

class KembrelcfgPictureTest : public testing::LibraryDialogTest {
protected:
    static void SetUpTestSuite() { ui::testing::StartOffscreenApp(); }
    static void TearDownTestSuite() { ui::testing::StopOffscreenApp(); }
    void SetUp() override {
        LibraryDialogTest::SetUp();
        previous_ = ui::InstallServices(&services_);
    }
    void TearDown() override {
        ui::InstallServices(previous_);
        LibraryDialogTest::TearDown();
    }
    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

TEST_F(KembrelcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=9600;Parity=0;Databits=7;Stopbits=0;Timeout=1000");
    AddDevice("PLC", "FX Series", "Station=00;PC=FF;Wait=0;Batch=1", "Line", moxl::testing::Text("").get());
    auto comm = RecordDialogOf<CKembrelCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CKembrelDeviceDialog>();
    auto item = RecordDialogOf<CKembrelItemDialog>(RecordKind::Item, "PLC", {});
    struct Shot {
        ui::Dialog* dialog;
        const char* file;
        int control;
        const char* tip;
    };
    for (const Shot& shot : {Shot{comm.get(), "kembrelcfg_comm_dialog.png", kPort, "communications port for this resource"},
                             Shot{device.get(), "kembrelcfg_device_dialog.png", kModel, "model number of this Mitsubishi device"},
                             Shot{item.get(), "kembrelcfg_item_dialog.png", kMemoryType, "PLC data type (or device) to access"}}) {
        const testing::Picture picture = testing::PictureOf(*shot.dialog, shot.file, [&](ui::qt::DialogView& view) {
            EXPECT_EQ(view.windowTitle().toStdString(), shot.dialog->Caption());
            EXPECT_EQ(view.WidgetOf(shot.control)->toolTip().toStdString(), shot.tip);
        });
        EXPECT_FALSE(picture.path.empty()) << shot.file;
        EXPECT_EQ(picture.end, ui::IDCANCEL) << shot.file;
        std::printf("picture of the dialog: %s\n", picture.path.c_str());
    }
}

}  // namespace
}  // namespace qy::cfg::kembrel
