// Pictures of Quarnelcfg's three dialogs in the window view under Qt's offscreen platform, left in the test's
// build folder; each view carries the dialog's caption and the tooltips of its data controls.
#include <cstdio>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/quarnelcfg/siemens_comm_dialog.h"
#include "config/serial/quarnelcfg/siemens_device_dialog.h"
#include "config/serial/quarnelcfg/siemens_item_dialog.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::quarnel {
namespace {

class QuarnelcfgPictureTest : public testing::LibraryDialogTest {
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

TEST_F(QuarnelcfgPictureTest, EachDialogIsShownAndPictured) {
    AddResource("Line", "Port=COM1;BaudRate=9600;Parity=2;Databits=8;Stopbits=0;Timeout=0");
    AddDevice("PLC", "Siemens S5-115U", "", "Line", moxl::testing::Text("Protocol=0;Retry=1;Batch=1;MaxTransfer=128").get());
    auto comm = RecordDialogOf<CSiemensCommDialog>(RecordKind::CommResource, {}, {});
    auto device = DeviceDialog<CSiemensDeviceDialog>();
    auto item = RecordDialogOf<CSiemensItemDialog>(RecordKind::Item, "PLC", {});
    struct Shot {
        ui::Dialog* dialog;
        const char* file;
        int control;
        const char* tip;
    };
    for (const Shot& shot : {Shot{comm.get(), "quarnelcfg_comm_dialog.png", kBaudRate, "baud rate of this communication resource"},
                             Shot{device.get(), "quarnelcfg_device_dialog.png", kProtocol, "Siemens communications protocol"},
                             Shot{item.get(), "quarnelcfg_item_dialog.png", kFormat, "how data is converted by the server"}}) {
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
}  // namespace qy::cfg::quarnel
