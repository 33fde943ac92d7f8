// Pictures of Hollendcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include <cstdio>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/hollendcfg/directnet_comm_dialog.h"
#include "config/serial/hollendcfg/directnet_device_dialog.h"
#include "config/serial/hollendcfg/directnet_item_dialog.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::hollend {
namespace {

class HollendcfgPictureTest : public testing::LibraryDialogTest {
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

TEST_F(HollendcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=19200;Parity=1;Databits=8;Stopbits=0;Timeout=1000");
    AddDevice("PLC", "DL405", "1", "Line", moxl::testing::Text("Retry Count=3;Max Transfer=50;Model=DL440").get());
    auto comm = RecordDialogOf<CDirectNETCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CDirectNETDeviceDialog>();
    auto item = RecordDialogOf<CDirectNETItemDialog>(RecordKind::Item, "PLC", {});
    struct Shot {
        ui::Dialog* dialog;
        const char* file;
        int control;
        const char* tip;
    };
    for (const Shot& shot : {Shot{comm.get(), "hollendcfg_comm_dialog.png", kPort, "Communications port"},
                             Shot{device.get(), "hollendcfg_device_dialog.png", kFamily, "Type of DirectNET PLC"},
                             Shot{item.get(), "hollendcfg_item_dialog.png", kDataType, "Data type of item"}}) {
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
}  // namespace qy::cfg::hollend
