#pragma once
// Pictures of the serial configuration dialogs in the window view (Qt's offscreen platform): each dialog is
// run modally, grabbed into a PNG in the test's build folder, and cancelled. Include in one source file per
// test program (it includes the offscreen support, which must be there once).
#include <string>

#include <QDir>
#include <QImage>

#include "config/framework/dialog/record_dialog.h"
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

    // Runs the dialog, saves its picture as file, cancels it; the picture's size (empty when none was taken).
    static QSize Picture(RecordDialog& dialog, const std::string& file) {
        QSize size;
        QTimer::singleShot(0, [&] {
            ui::qt::DialogView* view = ui::testing::ShownView();
            if (view == nullptr) {
                ADD_FAILURE() << "no view for " << file;
                return;
            }
            const QString path = QDir::current().absoluteFilePath(QString::fromStdString(file));
            const QImage image = view->grab().toImage();
            if (image.save(path)) size = image.size();
            std::printf("picture of the dialog: %s\n", path.toStdString().c_str());
            view->done(ui::IDCANCEL);
        });
        dialog.DoModal();
        return size;
    }

    ui::qt::QtServices services_;
    ui::UiServices* previous_ = nullptr;
};

}  // namespace qy::cfg::testing
