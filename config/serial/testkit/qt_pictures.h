#pragma once
// Pictures of the serial configuration dialogs in the window view (Qt's offscreen platform), on the serial
// libraries' dialog fixture: each dialog is run modally, grabbed into a PNG in the test's build folder, and
// cancelled. Include in one source file per
// test program (it includes the offscreen support, which must be there once).
#include <string>

#include "config/framework/dialog/record_dialog.h"
#include "config/framework/dialog/tests/qt_dialog_picture.h"
#include "config/serial/testkit/dialog_fixture.h"
#include "platform/ui/qt/qt_services.h"
#include "platform/ui/qt/tests/offscreen_qt.h"

namespace qy::cfg::testing {

// A library's dialogs under the window view, on the fixture's database.
class QtPictureTest : public DialogTest {
protected:
    using DialogTest::DialogTest;
    static void SetUpTestSuite() { ui::testing::StartOffscreenApp(); }
    static void TearDownTestSuite() { ui::testing::StopOffscreenApp(); }
    void SetUp() override {
        DialogTest::SetUp();
        previous_ = ui::InstallServices(&services_);
    }
    void TearDown() override {
        ui::InstallServices(previous_);
        DialogTest::TearDown();
    }

    // Runs the dialog, saves its picture as file, cancels it; false (and a failure) when no picture was taken.
    static bool Picture(RecordDialog& dialog, const std::string& file) {
        const testing::Picture picture = PictureOf(dialog, file);
        std::printf("picture of the dialog: %s\n", picture.path.c_str());
        return !picture.path.empty() && picture.end == ui::IDCANCEL;
    }

    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

}  // namespace qy::cfg::testing
