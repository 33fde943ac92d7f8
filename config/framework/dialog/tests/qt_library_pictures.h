#pragma once
// Pictures of a configuration library's dialogs in the window view under Qt's offscreen platform, on the
// library dialog fixture: each shot's view must carry the dialog's caption and the tooltip of one data
// control; the PNGs are left in the test's build folder. Include in one source file per test program.
#include <cstdio>

#include "config/framework/dialog/tests/library_dialog_fixture.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::testing {

struct Shot {
    ui::Dialog* dialog;
    const char* file;
    int control;
    const char* tip;
};

class LibraryPictureTest : public LibraryDialogTest {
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

    static void ExpectPictures(std::initializer_list<Shot> shots) {
        for (const Shot& shot : shots) {
            const Picture picture = PictureOf(*shot.dialog, shot.file, [&](ui::qt::DialogView& view) {
                EXPECT_EQ(view.windowTitle().toStdString(), shot.dialog->Caption());
                EXPECT_EQ(view.WidgetOf(shot.control)->toolTip().toStdString(), shot.tip);
            });
            EXPECT_FALSE(picture.path.empty()) << shot.file;
            EXPECT_EQ(picture.end, ui::IDCANCEL) << shot.file;
            std::printf("picture of the dialog: %s\n", picture.path.c_str());
        }
    }

    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

}  // namespace qy::cfg::testing
